#!/bin/sh
# Runs the Monitor's flood benchmark against build/bin on a private display and prefix, with
# a pty pair as COM29 (DOLK's port) and COM30 (the device). Usage:
#   samples/Monitor/bench/run-monitor-bench.sh [BUILD] [--lines N] [--records N] [--clients N]
set -e
root=$(cd "$(dirname "$0")/../../.." && pwd)
. "$root/scripts/wine-paths"
build=$(cd "${1:-$root/build}" && pwd)
[ $# -gt 0 ] && shift
if [ -z "$DOLK_IN_XVFB" ]; then
  DOLK_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build" "$@"
fi
# A prefix of its own, so that the benchmark can run beside the tests.
export WINEPREFIX="${DOLK_BENCH_PREFIX:-$build/wine-bench}"
"$root/scripts/wineprefix" "$WINEPREFIX"
trap '"$WINESERVER" -k 2>/dev/null || true' EXIT
cd "$build"
WINEPATH="Z:$(printf '%s' "$build/bin" | tr / '\\')" "$WINE64" "$build/tests/MonitorSearchBench.exe"
DOLK_SERIAL_PORT=COM29 sh "$root/scripts/with-pty-pair" com29 com30 "$build/tests/MonitorFloodBench.exe" "$@"
