#!/bin/sh
# Moves the debug sections of a shipped binary into DEBUGDIR/NAME.debug and leaves a debug
# link to it, so that the binary Wine maps carries no debug sections while debuggers still
# find the symbols (gdb looks in the binary's .debug folder). Binaries outside BINDIR are
# left as they are. A binary without debug sections (already stripped) is left alone, so
# the debug file of an earlier run is never overwritten with an empty one.
# Then lays the binary's sections out on 4 KB pages in the file. Wine maps an image whose
# sections lie on page boundaries straight from the file; one with the linker's usual
# 512-byte alignment is read into private memory, code and constant data included (about
# 4 MB for DOLK at start, 1.5 MB of it libstdc++'s). Windows loads both alike.
# Usage: strip-debug.sh OBJCOPY STRIP BINDIR FILE
objcopy=$1; strip=$2; bindir=$3
objdump=${objcopy%objcopy}objdump
file="$(cd "$(dirname "$4")" && pwd)/$(basename "$4")"
[ "$(dirname "$file")" = "$bindir" ] || exit 0
if "$objdump" -h "$file" | grep -q ' \.debug_info '; then
  dir="$bindir/.debug"
  mkdir -p "$dir"
  debug="$dir/$(basename "$file").debug"
  "$objcopy" --only-keep-debug "$file" "$debug" &&
  "$strip" --strip-debug "$file" &&
  (cd "$dir" && "$objcopy" --add-gnu-debuglink="$(basename "$debug")" "$file") || exit 1
fi
alignment=$("$objdump" -p "$file" | awk '$1 == "FileAlignment" { print $2 }')
case "$alignment" in
  *1000) ;;
  *) "$objcopy" --file-alignment 4096 "$file" "$file.aligned" && mv -f "$file.aligned" "$file" ;;
esac
