#!/bin/sh
# Runs DolkBench in a Wine prefix of its own (build/wine-bench) on a private X display, with a
# pty pair mapped as COM31 (DOLK's serial port) and COM32 (the device's end), and syslog
# collectors on loopback ports.
# Usage: bench/run-bench.sh BUILD [DolkBench args]
set -e
build=$(cd "$1" && pwd); shift
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/wine-paths"
if [ -z "$DOLK_IN_XVFB" ]; then
  DOLK_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build" "$@"
fi
export WINEPREFIX="$build/wine-bench"
"$root/scripts/wineprefix" "$WINEPREFIX"
trap '"$WINESERVER" -k 2>/dev/null || true' EXIT
WINEPATH="Z:$(printf '%s' "$build/bin" | tr / '\\')"
export WINEPATH DOLK_SERIAL_PORT=COM31 DOLK_SERIAL_BAUD=115200 DOLK_BENCH_DEVICE_PORT=COM32
# The forwarding row sends to a real collector (rsyslogd) that scripts/with-rsyslog starts.
"$root/scripts/with-rsyslog" sh "$root/scripts/with-pty-pair" com31 com32 "$build/tests/DolkBench.exe" "$@"
# The Monitor's searches over a full store, against a plain byte search of the same rows.
"$WINE64" "$build/tests/MonitorSearchBench.exe"
