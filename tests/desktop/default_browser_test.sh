#!/usr/bin/env bash
# tests/desktop/default_browser_test.sh: the browser component installed for one user (prefix
# HOME/.local, so that its entry lands in the data home's applications folder), the folder's
# MIME cache made as a package's install makes it, then xdg-mime, in a session of nothing but
# these folders, names the entry as the handler of web pages and of http and https addresses;
# and where the user has made another browser the default, xdg-mime makes Pelaro it again.
# Usage: default_browser_test.sh SOURCE_DIR BUILD_DIR WORK_DIR CMAKE. Exit status 77: skipped.
set -u
unset DESTDIR PREFIX     # the caller's would send the install and uninstall elsewhere
src=$1; build=$2; work=$3; cmake=$4
for tool in xdg-mime update-desktop-database; do
    if ! command -v "$tool" >/dev/null; then
        echo "default browser test skipped: $tool is missing (scripts/install-deps test)"
        exit 77
    fi
done
rm -rf "$work" && mkdir -p "$work/home" "$work/none"
check_log=$work/log
. "$src/tests/support/check.sh"
local_prefix=$work/home/.local
apps=$local_prefix/share/applications
types="text/html application/xhtml+xml x-scheme-handler/http x-scheme-handler/https"

check "the browser component installs into HOME/.local" \
    "$cmake" --install "$build" --prefix "$local_prefix" --component browser
entry=$apps/pelaro.desktop
check "the entry passes an address to the program" grep -qx 'Exec=pelaro %u' "$entry"
check "update-desktop-database reads the entry" update-desktop-database "$apps"

# xdg-mime in a generic session whose only folders are the test's.
session() {
    env -i PATH="$local_prefix/bin:/usr/bin:/bin" HOME="$work/home" \
        XDG_DATA_HOME="$local_prefix/share" XDG_CONFIG_HOME="$work/home/.config" \
        XDG_DATA_DIRS="$work/none" XDG_CONFIG_DIRS="$work/none" XDG_CURRENT_DESKTOP=X-Generic \
        "$@"
}
# Each type's default handler, as "TYPE=ENTRY" lines.
defaults() {
    local type
    for type in $types text/plain; do
        printf "%s=%s\n" "$type" "$(session xdg-mime query default "$type")"
    done
}
want() {
    local type
    for type in $types; do printf "%s=%s\n" "$type" "$1"; done
    printf "text/plain=\n"
}
check "xdg-mime names it for each type it declares, and for no other" \
    diff -u <(want pelaro.desktop) <(defaults)

# Another browser that handles the same types, made the default by the user, then Pelaro.
sed -e 's/^Name=.*/Name=Another/' -e 's/^Exec=.*/Exec=true %u/' -e '/^StartupWMClass=/d' \
    "$entry" >"$apps/another.desktop"
check "update-desktop-database reads both" update-desktop-database "$apps"
for browser in another pelaro; do
    for type in $types; do
        check "xdg-mime makes $browser the default for $type" \
            session xdg-mime default $browser.desktop "$type"
    done
    check "and names $browser from then on" diff -u <(want $browser.desktop) <(defaults)
done

rm -f "$apps/another.desktop" "$apps/mimeinfo.cache"
check "the uninstall takes the entry away" \
    "$src/desktop/uninstall.sh" "$build/install_manifest_browser.txt"
check "and nothing of the install stays" \
    bash -c '[ -z "$(find "$0" ! -type d)" ]' "$local_prefix"
summary
