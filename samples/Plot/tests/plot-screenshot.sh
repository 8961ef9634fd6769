#!/bin/sh
# Makes docs/plot.png: the Plot view in dolk.exe on a private display and prefix, fed by a
# device on a pty pair (COM31/COM32). Usage: samples/Plot/tests/plot-screenshot.sh [BUILD]
set -e
root=$(cd "$(dirname "$0")/../../.." && pwd)
. "$root/scripts/wine-paths"
build=$(cd "${1:-$root/build}" && pwd)
if [ -z "$DOLK_IN_XVFB" ]; then
  DOLK_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build"
fi
export WINEPREFIX="$build/wine-shot"
"$root/scripts/wineprefix" "$WINEPREFIX"
dir=$(mktemp -d /tmp/dolk-shot.XXXXXX)
trap '"$WINESERVER" -k 2>/dev/null || true; rm -rf "$dir"' EXIT
cd "$build"
DOLK_PLOT_SCREENSHOT='Z:'$(printf '%s' "$dir" | tr / '\\') DOLK_SERIAL_PORT=COM31 \
  sh "$root/scripts/with-pty-pair" com31 com32 "$build/tests/PlotE2ETest.exe" \
  --gtest_also_run_disabled_tests --gtest_filter='*DISABLED_Screenshot' &
test=$!
i=0
while [ ! -f "$dir/ready" ]; do
  i=$((i + 1)); [ $i -gt 600 ] && { echo "the view did not get ready" >&2; kill $test; exit 1; }
  kill -0 $test 2>/dev/null || { echo "the test ended early" >&2; exit 1; }
  sleep 0.1
done
import -window root "$root/docs/plot.png"
touch "$dir/taken"
wait $test
