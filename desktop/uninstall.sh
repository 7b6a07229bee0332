#!/bin/sh
# desktop/uninstall.sh: removes what an install put in place, as its manifests list it (the
# build folder's install_manifest*.txt, which CMake writes without DESTDIR: the same DESTDIR
# is given here), then every folder that the install made and that is empty again, deepest
# first, as the install_dirs*.txt beside each manifest lists them (desktop/install_dirs.cmake).
# The prefix, a folder that was there before the install and a folder that still holds
# anything stay. Usage: [DESTDIR=...] uninstall.sh MANIFEST...
set -eu
[ $# -gt 0 ] || { echo "usage: uninstall.sh MANIFEST..." >&2; exit 2; }
for manifest in "$@"; do
    if [ ! -f "$manifest" ]; then
        echo "uninstall: $manifest is missing: nothing was installed from that build" >&2
        exit 1
    fi
done
root=${DESTDIR:-}
# Each manifest's last line has no newline after it.
listed() {
    for manifest in "$@"; do
        sed -e '$a\' "$manifest"
    done
}
# The record of the folders beside a manifest: install_manifest_X.txt, install_dirs_X.txt.
record_of() {
    base=$(basename "$1")
    printf "%s\n" "$(dirname "$1")/install_dirs${base#install_manifest}"
}
# The records made with this DESTDIR; one made with another describes other folders.
records() {
    for manifest in "$@"; do
        record=$(record_of "$manifest")
        if [ -f "$record" ] && [ "$(sed -n 1p "$record")" = "destdir=$root" ]; then
            printf "%s\n" "$record"
        fi
    done
}
listed "$@" | while IFS= read -r file; do
    if [ -n "$file" ]; then
        rm -f -- "$root$file"
    fi
done
used=$(records "$@")
if [ -n "$used" ]; then
    # A folder sorts after its parent, so in reverse order it comes before it; rmdir refuses
    # a folder that still holds anything.
    printf "%s\n" "$used" | while IFS= read -r record; do
        prefix=$(sed -n 's/^prefix=//p' "$record")
        sed -n '3,$p' "$record" | grep -v -x -F -e "$prefix" -e '' || true
    done | LC_ALL=C sort -r -u | while IFS= read -r dir; do
        rmdir -- "$root$dir" 2>/dev/null || true
    done
    printf "%s\n" "$used" | while IFS= read -r record; do
        rm -f -- "$record"
    done
else
    # An install from before the folders were recorded: the browser's own folders go once
    # nothing is left in them.
    listed "$@" |
        sed -n 's,^\(.*/lib/pelaro\)/pelaro$,\1,p; s,^\(.*/share/pelaro\)/pelaro\.gif$,\1,p' |
        while IFS= read -r dir; do
            if [ -d "$root$dir" ]; then
                find "$root$dir" -depth -type d -empty -delete
            fi
        done
fi
