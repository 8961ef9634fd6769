#!/bin/sh
# Every binary of the product (the names in LIST, one a line) carries no debug sections and a
# debug link to BINDIR/.debug/NAME.debug, whose CRC matches (objcopy refuses to add a link to a
# missing file, so it is re-added into a copy and compared with the shipped one). Anything else in
# BINDIR, such as a plug-in a user dropped there, is not ours to check. Each also keeps its
# sections on 4 KB pages in the file, so that Wine maps it rather than copying it.
# Usage: check-stripped.sh OBJCOPY BINDIR LIST
objcopy=$1; bindir=$2; list=$3
objdump=${objcopy%objcopy}objdump
status=0
[ -s "$list" ] || { echo "no product list at $list"; exit 1; }
tmp=$(mktemp -d)
while IFS= read -r name; do
  name=${name%$(printf '\r')}
  [ -n "$name" ] || continue
  f="$bindir/$name"
  [ -f "$f" ] || { echo "$name: listed but not in $bindir"; status=1; continue; }
  if "$objdump" -h "$f" | grep -q ' \.debug_'; then
    echo "$name: still carries debug sections"; status=1; continue
  fi
  case "$("$objdump" -p "$f" | awk '$1 == "FileAlignment" { print $2 }')" in
    *1000) ;;
    *) echo "$name: its sections are not on 4 KB pages in the file"; status=1 ;;
  esac
  debug="$bindir/.debug/$name.debug"
  if [ ! -s "$debug" ] || ! "$objdump" -h "$debug" | grep -q ' \.debug_info '; then
    echo "$name: no symbols in .debug/$name.debug"; status=1; continue
  fi
  "$objcopy" --dump-section .gnu_debuglink="$tmp/link" "$f" "$tmp/out" 2>/dev/null || { echo "$name: no debug link"; status=1; continue; }
  "$objcopy" --remove-section .gnu_debuglink "$f" "$tmp/bare"
  (cd "$bindir/.debug" && "$objcopy" --add-gnu-debuglink="$name.debug" "$tmp/bare" "$tmp/relinked")
  "$objcopy" --dump-section .gnu_debuglink="$tmp/link2" "$tmp/relinked" "$tmp/out2"
  cmp -s "$tmp/link" "$tmp/link2" || { echo "$name: its debug link does not name .debug/$name.debug as it is"; status=1; }
done < "$list"
rm -rf "$tmp"
[ $status -eq 0 ] && echo "every shipped binary is stripped, page-aligned and linked to its symbols"
exit $status
