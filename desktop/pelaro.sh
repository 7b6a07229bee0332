#!/bin/sh
# pelaro: starts the installed browser. The program reads ./pelaro.gif and ./catalog/ from its
# working directory, so it runs in its data folder, PREFIX/share/pelaro, with the caller's
# arguments; its exit status is the launcher's.
prefix=$(dirname "$(dirname "$(readlink -f "$0")")")
cd "$prefix/share/pelaro" || exit 1
exec "$prefix/lib/pelaro/pelaro" "$@"
