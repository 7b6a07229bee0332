#!/usr/bin/env bash
# tests/parlo/install_test.sh: installs the parlo component into a fresh prefix, then builds
# and runs the C client against what was installed, found through parlo.pc.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR CATALOG_FOLDER
set -u
build=$1; src=$2; catalogs=$3
prefix=$(mktemp -d "${TMPDIR:-/tmp}/parlo-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
check_log=$prefix/log
. "$src/tests/support/check.sh"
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
summary
