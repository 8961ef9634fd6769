#!/bin/sh
# Generates the model's screens (python3-pyte, real programs on a pty) and runs the
# Terminal's end-to-end test against them, on a pty pair mapped as COM35 and COM36.
# Usage: run-terminal-e2e.sh BUILD_DIR TEST_EXE
set -e
build=$1; exe=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
cases=$build/terminal-cases.txt
/usr/bin/python3 "$here/pyte_screens.py" "$cases"
DOLK_TERMINAL_CASES="Z:$(echo "$cases" | sed 's|/|\\|g')"
export DOLK_TERMINAL_CASES
# A second pty pair for a device the view opens itself: COM37 (the view's) and COM38 (the
# device's end).
: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"
dir=$(mktemp -d /tmp/dolk-pty2.XXXXXX)
socat pty,raw,echo=0,link="$dir/ttyA" pty,raw,echo=0,link="$dir/ttyB" 2>>"$dir/socat.log" &
socat_pid=$!
i=0
while [ ! -e "$dir/ttyA" ] || [ ! -e "$dir/ttyB" ]; do
  i=$((i + 1)); [ $i -gt 500 ] && { echo "socat did not start" >&2; kill $socat_pid; exit 1; }
  sleep 0.02
done
ln -sfn "$dir/ttyA" "$WINEPREFIX/dosdevices/com37"
ln -sfn "$dir/ttyB" "$WINEPREFIX/dosdevices/com38"
set +e
DOLK_SERIAL_PORT=COM35 sh "$root/scripts/with-pty-pair" com35 com36 "$exe"
rc=$?
kill $socat_pid 2>/dev/null
wait $socat_pid 2>/dev/null
rm -f "$WINEPREFIX/dosdevices/com37" "$WINEPREFIX/dosdevices/com38"
rm -rf "$dir"
exit $rc
