#!/usr/bin/env bash
# tests/package/package_test.sh: `make deb` in a scratch copy, then the three packages read
# back with dpkg-deb -c: together they hold exactly what the build's install puts in place
# (as a package build installs it: prefix /usr, staged under DESTDIR), each file in the
# package it belongs to; lintian, where it is installed, reports no error.
# Usage: package_test.sh SOURCE_DIR BUILD_DIR WORK_DIR CMAKE. Exit status 77: skipped.
set -u
src=$1; build=$2; work=$3; cmake=$4
if ! command -v dh >/dev/null || ! command -v dpkg-buildpackage >/dev/null; then
    echo "package test skipped: debhelper is missing (scripts/install-deps package)"
    exit 77
fi
rm -rf "$work" && mkdir -p "$work"
check_log=$work/log
. "$src/tests/support/check.sh"
finish() { summary; exit; }

jobs=$(nproc); [ "$jobs" -gt 8 ] && jobs=8
check "make deb" make -C "$src" --no-print-directory deb DEB_DIR="$work/deb" JOBS="$jobs"
[ "$failed" -eq 0 ] || finish

# The files of each package, as paths without the leading "./"; the library folder and the
# compressed manual pages as the build's own install names them.
contents() {
    dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sed -e 's,^\./,,' \
        -e 's,^usr/lib/[^/]*-linux-[^/]*/,usr/lib/,' -e 's,^\(usr/share/man/.*\)\.gz$,\1,' |
        grep -v '^usr/share/doc/' | sort
}
for pkg in pelaro libparlo0 libparlo-dev; do
    deb=$(ls "$work/deb/${pkg}_"*.deb 2>/dev/null | head -n 1)
    check "the package $pkg was built" test -n "$deb"
    [ -n "$deb" ] && contents "$deb" >"$work/$pkg.list"
done
[ "$failed" -eq 0 ] || finish

release=$(sed -n 's/^#define PELARO_VERSION "\(.*\)"$/\1/p' "$build/generated/pelaro_version.h")
for pkg in pelaro libparlo0 libparlo-dev; do
    check "$pkg's version is the release, $release" \
        bash -c '[ "$(dpkg-deb -f "$0"/deb/"$1"_*.deb Version)" = "$2-1" ]' "$work" "$pkg" "$release"
done

for component in browser parlo; do
    check "the build installs its $component component" env DESTDIR="$work/stage" \
        "$cmake" --install "$build" --prefix /usr --component "$component"
done
(cd "$work/stage" && find . -type f -o -type l) | sed 's,^\./,,' | sort >"$work/installed.list"
sort "$work/pelaro.list" "$work/libparlo0.list" "$work/libparlo-dev.list" >"$work/packaged.list"
check "the packages hold what the install puts in place, nothing more" \
    diff -u "$work/installed.list" "$work/packaged.list"
check "the packages share no file" \
    bash -c '[ -z "$(uniq -d "$0")" ]' "$work/packaged.list"

in_package() {   # in_package PACKAGE PATH...
    local pkg=$1; shift
    for path; do grep -qx "$path" "$work/$pkg.list" || { echo "$path is not in $pkg"; return 1; }; done
}
check "pelaro: the launcher, the program, its data, entry, icons and page" \
    in_package pelaro usr/bin/pelaro usr/lib/pelaro/pelaro usr/share/pelaro/pelaro.gif \
        usr/share/applications/pelaro.desktop usr/share/icons/hicolor/48x48/apps/pelaro.png \
        usr/share/man/man1/pelaro.1 usr/share/pelaro/catalog/de_AT.UTF-8/pelaro.18c
check "libparlo0: the library under its soname" \
    in_package libparlo0 usr/lib/libparlo.so.0
check "libparlo-dev: headers, link, pkg-config file, parlo-mkcat, pages" \
    in_package libparlo-dev usr/include/parlo.h usr/include/i18nutil.h usr/lib/libparlo.so \
        usr/lib/pkgconfig/parlo.pc usr/bin/parlo-mkcat usr/share/man/man3/parlo.3 \
        usr/share/man/man3/parlo_open.3 usr/share/man/man1/parlo-mkcat.1

if command -v lintian >/dev/null; then
    check "lintian reports no error" \
        bash -c 'lintian "$0"/deb/*.changes >"$0/lintian.log" 2>&1; cat "$0/lintian.log";
                 ! grep -q "^E: " "$0/lintian.log"' "$work"
else
    echo "lintian is missing: its check is skipped (scripts/install-deps package)"
fi
finish
