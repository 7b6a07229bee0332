#!/bin/sh
# desktop/uninstall.sh: removes what an install put in place, as its manifests list it (the
# build folder's install_manifest*.txt, which CMake writes without DESTDIR: the same DESTDIR
# is given here), then the browser's own folders, lib/pelaro and share/pelaro, once nothing
# is left in them. Usage: [DESTDIR=...] uninstall.sh MANIFEST...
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
listed "$@" | while IFS= read -r file; do
    if [ -n "$file" ]; then
        rm -f -- "$root$file"
    fi
done
listed "$@" | sed -n 's,^\(.*/lib/pelaro\)/pelaro$,\1,p; s,^\(.*/share/pelaro\)/pelaro\.gif$,\1,p' |
    while IFS= read -r dir; do
        if [ -d "$root$dir" ]; then
            find "$root$dir" -depth -type d -empty -delete
        fi
    done
