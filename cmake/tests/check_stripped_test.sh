#!/bin/sh
# check-stripped.sh judges the product's files only: an unstripped plug-in a user dropped into the
# folder passes, the same file passes no more once the product list names it, and a listed file
# that is missing fails, and so does a listed file whose sections are not on 4 KB pages in the file.
# Usage: check_stripped_test.sh OBJCOPY BINDIR UNSTRIPPED_EXE
objcopy=$1; bindir=$2; unstripped=$3
here=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/bin/.debug"
cp "$bindir/dolk-log.exe" "$tmp/bin/" && cp "$bindir/.debug/dolk-log.exe.debug" "$tmp/bin/.debug/"
cp "$unstripped" "$tmp/bin/UserDropped.dll"
status=0
expect() { # expect PASS|FAIL LINES...
  want=$1; shift
  printf '%s\n' "$@" > "$tmp/list"
  if sh "$here/check-stripped.sh" "$objcopy" "$tmp/bin" "$tmp/list" > "$tmp/out" 2>&1; then got=PASS; else got=FAIL; fi
  if [ "$got" != "$want" ]; then echo "FAIL: list [$*] gave $got, wanted $want:"; cat "$tmp/out"; status=1; fi
}
expect PASS dolk-log.exe
expect FAIL dolk-log.exe UserDropped.dll
expect FAIL dolk-log.exe Missing.dll
# A list written on Windows ends its lines with CR.
printf 'dolk-log.exe\r\n' > "$tmp/list"
sh "$here/check-stripped.sh" "$objcopy" "$tmp/bin" "$tmp/list" > "$tmp/out" 2>&1 || { echo "FAIL: CRLF list:"; cat "$tmp/out"; status=1; }
# The same stripped file laid out as the linker leaves it, on 512-byte boundaries.
mkdir -p "$tmp/bin512/.debug"
cp "$bindir/.debug/dolk-log.exe.debug" "$tmp/bin512/.debug/"
"$objcopy" --file-alignment 512 "$bindir/dolk-log.exe" "$tmp/bin512/dolk-log.exe"
printf 'dolk-log.exe\n' > "$tmp/list"
if sh "$here/check-stripped.sh" "$objcopy" "$tmp/bin512" "$tmp/list" > "$tmp/out" 2>&1; then
  echo "FAIL: a file on 512-byte boundaries passed:"; cat "$tmp/out"; status=1
elif ! grep -q "not on 4 KB pages" "$tmp/out"; then
  echo "FAIL: a file on 512-byte boundaries failed for another reason:"; cat "$tmp/out"; status=1
fi
[ $status -eq 0 ] && echo "check-stripped.sh checks exactly the listed files"
exit $status
