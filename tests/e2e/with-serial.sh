#!/bin/sh
# Runs a test with a pty pair mapped as COM5 (for DOLK) and COM6 (for the test's device end).
# Usage: with-serial.sh WINE-RUN TEST-EXE [args]
set -e
wine_run=$1; shift
dir=$(mktemp -d)
socat pty,raw,echo=0,link="$dir/ttyA" pty,raw,echo=0,link="$dir/ttyB" 2>/dev/null &
socat_pid=$!
trap 'kill $socat_pid 2>/dev/null; rm -f "$WINEPREFIX/dosdevices/com5" "$WINEPREFIX/dosdevices/com6"; rm -rf "$dir"' EXIT
for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do [ -e "$dir/ttyB" ] && break; sleep 0.1; done
ln -sf "$dir/ttyA" "$WINEPREFIX/dosdevices/com5"
ln -sf "$dir/ttyB" "$WINEPREFIX/dosdevices/com6"
DOLK_SERIAL_PORT=COM5 "$wine_run" "$@"
