#!/bin/sh
# Runs the sample views' tests against a pty pair made by socat: COM23 is the serial
# service's port and COM24 the device's end, which the test opens itself. The test unplugs
# and replugs the device by creating "unplug" / "replug" in DOLK_TEST_SERIAL_DIR and waits
# for "unplugged" / "replugged".
# Usage: serial-views.sh TEST.EXE [gtest args]   (WINEPREFIX as set by scripts/run-tests)
exe=$1; shift
root=$(cd "$(dirname "$0")/../.." && pwd)
: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"
command -v socat >/dev/null || { echo "socat is needed (apt-get install socat)" >&2; exit 1; }
dir=$(mktemp -d /tmp/dolk-samples.XXXXXX)
dos=$WINEPREFIX/dosdevices

start_pair() {
  rm -f "$dir/ttyA" "$dir/ttyB"
  socat pty,raw,echo=0,link="$dir/ttyA" pty,raw,echo=0,link="$dir/ttyB" 2>>"$dir/socat.log" &
  echo $! >"$dir/socat.pid"
  i=0
  while [ ! -e "$dir/ttyA" ] || [ ! -e "$dir/ttyB" ]; do
    i=$((i + 1)); [ $i -gt 200 ] && { echo "socat did not start" >&2; return 1; }
    sleep 0.02
  done
  ln -sfn "$dir/ttyA" "$dos/com23"
  ln -sfn "$dir/ttyB" "$dos/com24"
}

stop_pair() {
  pid=$(cat "$dir/socat.pid" 2>/dev/null) || return 0
  kill "$pid" 2>/dev/null
  while kill -0 "$pid" 2>/dev/null; do sleep 0.02; done
  rm -f "$dir/socat.pid"
}

start_pair || exit 1
(
  while [ ! -f "$dir/done" ]; do
    if [ -f "$dir/unplug" ]; then rm -f "$dir/unplug"; stop_pair; touch "$dir/unplugged"; fi
    if [ -f "$dir/replug" ]; then rm -f "$dir/replug"; start_pair; touch "$dir/replugged"; fi
    sleep 0.02
  done
) &
control=$!

DOLK_TEST_SERIAL_DIR="Z:$(printf '%s' "$dir" | tr / '\\')"
export DOLK_TEST_SERIAL_DIR
"$root/scripts/wine-run" "$exe" "$@"
rc=$?

touch "$dir/done"
wait $control
stop_pair
rm -f "$dos/com23" "$dos/com24"
rm -rf "$dir"
exit $rc
