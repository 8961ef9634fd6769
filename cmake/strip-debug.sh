#!/bin/sh
# Moves the debug sections of a shipped binary into DEBUGDIR/NAME.debug and leaves a debug
# link to it, so that the binary Wine maps carries no debug sections while debuggers still
# find the symbols (gdb looks in the binary's .debug folder). Binaries outside BINDIR are
# left as they are. A binary without debug sections (already stripped) is left alone, so
# the debug file of an earlier run is never overwritten with an empty one.
# Usage: strip-debug.sh OBJCOPY STRIP BINDIR FILE
objcopy=$1; strip=$2; bindir=$3
file="$(cd "$(dirname "$4")" && pwd)/$(basename "$4")"
[ "$(dirname "$file")" = "$bindir" ] || exit 0
"${objcopy%objcopy}objdump" -h "$file" | grep -q ' \.debug_info ' || exit 0
dir="$bindir/.debug"
mkdir -p "$dir"
debug="$dir/$(basename "$file").debug"
"$objcopy" --only-keep-debug "$file" "$debug" &&
"$strip" --strip-debug "$file" &&
(cd "$dir" && "$objcopy" --add-gnu-debuglink="$(basename "$debug")" "$file")
