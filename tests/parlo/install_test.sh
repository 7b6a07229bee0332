#!/usr/bin/env bash
# tests/parlo/install_test.sh: installs the parlo component into a prefix that already holds a
# folder of its own, builds and runs the C client against what was installed, found through
# parlo.pc, builds and runs the parlo(3) example as the page prints it and as its notes say,
# and uninstalls again, which must leave the prefix as it was.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR CATALOG_FOLDER
set -u
# Where a DESTDIR or PREFIX of the caller would send the install and uninstall elsewhere.
unset DESTDIR PREFIX
build=$1; src=$2; catalogs=$3
prefix=$(mktemp -d "${TMPDIR:-/tmp}/parlo-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
check_log=$prefix/log
. "$src/tests/support/check.sh"
mkdir -p "$prefix/usr/share/man" "$prefix/usr/include/other"
echo "not parlo's" >"$prefix/usr/include/other/other.h"
before=$(cd "$prefix/usr" && find . | LC_ALL=C sort)
check "cmake --install of the parlo component" \
    cmake --install "$build" --prefix "$prefix/usr" --component parlo
for f in include/parlo.h include/i18nutil.h bin/parlo-mkcat; do
    check "installed $f" test -e "$prefix/usr/$f"
done
pc=$(find "$prefix/usr" -name parlo.pc | head -n 1)
check "installed parlo.pc" test -n "$pc"
libdir=$(dirname "$(dirname "${pc:-$prefix/usr/lib/pkgconfig/parlo.pc}")")
check "the library answers to its soname" test -e "$libdir/libparlo.so.0"
export PKG_CONFIG_PATH="$libdir/pkgconfig"
check "parlo.pc names the installed prefix" \
    bash -c '[ "$(pkg-config --variable=prefix parlo)" = "$0" ]' "$prefix/usr"
check "a C program builds with pkg-config" \
    bash -c 'cc -std=c99 -D_POSIX_C_SOURCE=200809L -o "$0/client" "$1" \
             $(pkg-config --cflags --libs parlo)' "$prefix" "$src/tests/parlo/c_client_test.c"
check "it runs on the installed library" \
    env LD_LIBRARY_PATH="$libdir" "$prefix/client" "$catalogs"
check "the installed parlo-mkcat compiles a catalog" \
    "$prefix/usr/bin/parlo-mkcat" "$src/tests/parlo/data/c_client.po" "$prefix/c.18c"

# The example of parlo(3): the first no-fill block of its EXAMPLE section, with the page's
# escapes for '-' and '\' undone, built with the commands that the page gives.
example=$prefix/example
mkdir -p "$example/catalogs/C.UTF-8"
sed -n -e '/^\.SH EXAMPLE/,/^\.fi/{/^\.nf$/,/^\.fi$/p}' "$src/man/parlo.3.in" |
    sed -e '/^\.nf$/d' -e '/^\.fi$/d' -e 's/\\-/-/g' -e 's/\\e/\\/g' >"$example/myprog.c"
check "the page's example selects the locale" grep -q 'setlocale(LC_ALL, "")' "$example/myprog.c"
check "it builds with pkg-config and an rpath, as the page says" \
    bash -c 'cc -std=c89 -pedantic -Werror -o "$0/myprog" "$0/myprog.c" \
             $(pkg-config --cflags --libs parlo) \
             -Wl,-rpath,$(pkg-config --variable=libdir parlo)' "$example"
check "it loads the installed library" \
    bash -c 'ldd "$0/myprog" | grep -q -F "libparlo.so.0 => $1/libparlo.so.0"' "$example" "$libdir"
printf 'msgid "Quit"\nmsgstr "Beenden"\n' >"$example/de.po"
check "the installed parlo-mkcat compiles its catalog" \
    "$prefix/usr/bin/parlo-mkcat" "$example/de.po" "$example/catalogs/C.UTF-8/myprog.18c"
# Runs the example in an environment of the locale variables and NLSPATH given, and nothing
# else of either; it must print `want`.
run_example() {
    local want=$1 got; shift
    got=$(env -u LANG -u LC_ALL -u LC_MESSAGES -u NLSPATH "$@" "$example/myprog")
    [ "$got" = "$want" ] || { echo "printed \"$got\", not \"$want\""; return 1; }
}
templates="$example/catalogs/%L/%N"
check "LANG names the catalog's folder" run_example Beenden NLSPATH="$templates" LANG=C.UTF-8
check "so does LC_ALL" run_example Beenden NLSPATH="$templates" LC_ALL=C.UTF-8
check "templates are separated by ';'" \
    run_example Beenden NLSPATH="missing/%N;$templates" LANG=C.UTF-8
check "LC_MESSAGES alone gives a composite locale name, which names no folder" \
    run_example Quit NLSPATH="$templates" LC_MESSAGES=C.UTF-8
check "without NLSPATH, the program's own text" run_example Quit LANG=C.UTF-8

manifest=$build/install_manifest_parlo.txt
listed=$(sed -e '$a\' "$manifest" | sed -e 's/^/removed /')
"$src/desktop/uninstall.sh" "$manifest" >"$prefix/removed" 2>&1
check "the uninstall" test $? -eq 0
check "prints each file it removed, then each folder" \
    bash -c '[ "$(grep -v "/$" "$0")" = "$1" ] && grep -qx "removed $2/include/parlo.h" "$0" &&
             grep -qx "removed $2/lib/pkgconfig/" "$0"' "$prefix/removed" "$listed" "$prefix/usr"
check "leaves the prefix as it was before the install" \
    bash -c '[ "$(cd "$0" && find . | LC_ALL=C sort)" = "$1" ]' "$prefix/usr" "$before"

# Two installations of one build into one prefix, one of them staged: the build's record is
# the last one's, and an uninstall that names another DESTDIR or prefix removes nothing of
# either. The prefix holds a space, which install and uninstall take as it is.
live="$prefix/live tree/usr"
stage="$prefix/stage"
tree() { find "$prefix/live tree" "$stage" | LC_ALL=C sort; }
install_parlo() { cmake --install "$build" --prefix "$live" --component parlo >/dev/null; }
check "an install into a prefix with a space" install_parlo
check "the same install staged under DESTDIR" env DESTDIR="$stage" \
    cmake --install "$build" --prefix "$live" --component parlo
both=$(tree)
# Runs the uninstall with the environment given; it must fail with `message` and leave both.
refused() {
    local message=$1; shift
    env -u DESTDIR -u PREFIX "$@" "$src/desktop/uninstall.sh" "$manifest" >"$prefix/out" 2>&1
    local status=$?
    [ $status -eq 1 ] || { echo "status $status"; cat "$prefix/out"; return 1; }
    [ "$(cat "$prefix/out")" = "uninstall: nothing was removed: $message" ] ||
        { cat "$prefix/out"; return 1; }
    [ "$(tree)" = "$both" ] || { echo "the installed files changed"; return 1; }
}
check "without DESTDIR, the uninstall refuses and removes nothing" refused \
    "$manifest lists an install made with DESTDIR=$stage (prefix $live), and this uninstall has no DESTDIR; give DESTDIR=$stage to remove that install"
check "with another DESTDIR as well" refused \
    "$manifest lists an install made with DESTDIR=$stage (prefix $live), and this uninstall has DESTDIR=$prefix/other; give DESTDIR=$stage to remove that install" \
    DESTDIR="$prefix/other"
check "with the DESTDIR, but another prefix" refused \
    "$manifest lists an install into $live, not $prefix/usr" DESTDIR="$stage" PREFIX="$prefix/usr"
check "with the install's DESTDIR and prefix, the staged files go" \
    env DESTDIR="$stage" PREFIX="$live" "$src/desktop/uninstall.sh" "$manifest"
check "and only they" \
    bash -c '[ -z "$(find "$0" -type f)" ] && [ -e "$1/include/parlo.h" ]' "$stage" "$live"
check "once done, the build holds no record of it" bash -c '[ ! -e "$0" ] &&
    "$1/desktop/uninstall.sh" "$0" 2>&1 | grep -q "nothing was installed from that build"' \
    "$manifest" "$src"
# A new install into the live prefix finds its folders there, and its uninstall leaves them.
check "the live prefix installed again" install_parlo
check "and uninstalled" env -u DESTDIR "$src/desktop/uninstall.sh" "$manifest"
check "leaves no file in it" bash -c '[ -z "$(find "$0" ! -type d)" ]' "$live"

# A line break in the prefix or in DESTDIR would split the manifest's lines into other paths.
check "a prefix with a line break is refused" \
    bash -c '! cmake --install "$0" --prefix "$1" --component parlo' "$build" "$prefix/nl
usr"
check "so is a DESTDIR with one" \
    bash -c '! DESTDIR="$2" cmake --install "$0" --prefix "$1" --component parlo' \
    "$build" "$prefix/usr" "$prefix/nl
stage"
check "and so is a prefix with a semicolon, which CMake's lists split" \
    bash -c '! cmake --install "$0" --prefix "$1" --component parlo' "$build" "$prefix/nl;usr"
check "and nothing was installed" bash -c '[ -z "$(find "$0" -name "nl*")" ] &&
    [ -z "$(find "$0/usr" -name parlo.h)" ]' "$prefix"
summary
