#!/bin/sh
# desktop/uninstall.sh: removes what an install put in place, as its manifests list it (the
# build folder's install_manifest*.txt, which CMake writes without DESTDIR), then every folder
# that the install made and that is empty again, deepest first, and prints each file and folder
# it removed. The record beside each manifest (install_dirs*.txt, desktop/install_dirs.cmake)
# says where that install went: its DESTDIR, its prefix and the folders it made. An uninstall
# whose DESTDIR (or PREFIX, when one is given) is not the record's removes nothing, since the
# files it would remove belong to another installation; so does a manifest without a record, or
# one that lists a file outside the recorded prefix. The prefix, a folder that was there before
# the install and a folder that still holds anything stay. Once done, the manifest and its
# record go too: they describe nothing any more.
# Usage: [DESTDIR=...] [PREFIX=...] uninstall.sh MANIFEST...
set -eu
[ $# -gt 0 ] || { echo "usage: uninstall.sh MANIFEST..." >&2; exit 2; }
root=${DESTDIR:-}
given_prefix=${PREFIX:-}
refuse() {
    echo "uninstall: nothing was removed: $*" >&2
    exit 1
}
# The record of the folders beside a manifest: install_manifest_X.txt, install_dirs_X.txt.
record_of() {
    base=$(basename "$1")
    printf "%s\n" "$(dirname "$1")/install_dirs${base#install_manifest}"
}
staged() {
    if [ -n "$1" ]; then printf "DESTDIR=%s" "$1"; else printf "no DESTDIR"; fi
}
# Every check comes before the first file goes.
for manifest in "$@"; do
    if [ ! -f "$manifest" ]; then
        echo "uninstall: $manifest is missing: nothing was installed from that build" >&2
        exit 1
    fi
    record=$(record_of "$manifest")
    [ -f "$record" ] ||
        refuse "$record is missing, so $manifest does not say where its files were installed"
    destdir=$(sed -n '1s/^destdir=//p' "$record")
    prefix=$(sed -n '2s/^prefix=//p' "$record")
    if [ "$(sed -n '1p' "$record")" != "destdir=$destdir" ] || [ -z "$prefix" ]; then
        refuse "$record is not an install record"
    fi
    if [ "$destdir" != "$root" ]; then
        refuse "$manifest lists an install made with $(staged "$destdir") (prefix $prefix)," \
            "and this uninstall has $(staged "$root"); give DESTDIR=$destdir to remove that install"
    fi
    if [ -n "$given_prefix" ] && [ "$prefix" != "$given_prefix" ]; then
        refuse "$manifest lists an install into $prefix, not $given_prefix"
    fi
    # The record's folders as well as the manifest's files.
    under=${prefix%/}
    outside=$({ sed -e '$a\' "$manifest"; sed -n '3,$p' "$record"; } | while IFS= read -r path; do
        case $path in "" | "$under"/?*) ;; *) printf "%s\n" "$path"; break ;; esac
    done)
    [ -z "$outside" ] || refuse "$manifest lists $outside, outside its prefix $prefix"
done

for manifest in "$@"; do
    # Each manifest's last line has no newline after it.
    sed -e '$a\' "$manifest" | while IFS= read -r file; do
        if [ -n "$file" ] && { [ -e "$root$file" ] || [ -L "$root$file" ]; }; then
            rm -f -- "$root$file"
            printf "removed %s\n" "$root$file"
        fi
    done
done
# A folder sorts after its parent, so in reverse order it comes before it; rmdir refuses a
# folder that still holds anything.
for manifest in "$@"; do
    record=$(record_of "$manifest")
    prefix=$(sed -n '2s/^prefix=//p' "$record")
    sed -n '3,$p' "$record" | grep -v -x -F -e "$prefix" -e '' || true
done | LC_ALL=C sort -r -u | while IFS= read -r dir; do
    if rmdir -- "$root$dir" 2>/dev/null; then
        printf "removed %s/\n" "$root$dir"
    fi
done
for manifest in "$@"; do
    rm -f -- "$(record_of "$manifest")" "$manifest"
done
