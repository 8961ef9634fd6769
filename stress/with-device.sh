#!/bin/sh
# Runs the reliability suite with a serial device: a pty pair mapped as COM5 (DOLK's port)
# and COM6 (the suite's device end). The suite unplugs and replugs the device by creating
# "unplug" or "replug" in DOLK_STRESS_CTL; this loop kills or restarts socat and answers
# with "unplugged" or "replugged".
# When it may, it also mounts a 1 MB file system (DOLK_STRESS_SMALL) for the full-disk row:
# "link" in DOLK_STRESS_CTL, holding a Windows path, makes that path a link to a file there.
# Usage: with-device.sh WINE-RUN SUITE-EXE [args]
set -e
wine_run=$1; shift
dir=$(mktemp -d)
mkdir "$dir/ctl"
socat_pid=""

plug() {
  rm -f "$dir/ttyA" "$dir/ttyB"
  socat pty,raw,echo=0,link="$dir/ttyA" pty,raw,echo=0,link="$dir/ttyB" 2>/dev/null &
  socat_pid=$!
  for i in $(seq 50); do [ -e "$dir/ttyA" ] && [ -e "$dir/ttyB" ] && break; sleep 0.1; done
}
unplug() {
  [ -n "$socat_pid" ] && kill "$socat_pid" 2>/dev/null && wait "$socat_pid" 2>/dev/null || true
  socat_pid=""
}

plug
ln -sf "$dir/ttyA" "$WINEPREFIX/dosdevices/com5"
ln -sf "$dir/ttyB" "$WINEPREFIX/dosdevices/com6"

mkdir "$dir/small"
small=""
if mount -t tmpfs -o size=1m tmpfs "$dir/small" 2>/dev/null; then small=1; fi

trap 'unplug; rm -f "$WINEPREFIX/dosdevices/com5" "$WINEPREFIX/dosdevices/com6"; [ -n "$small" ] && umount "$dir/small"; rm -rf "$dir"' EXIT

# This shell owns socat's pid, so it acts on the suite's requests while the suite runs.
# Standard error goes to a file the suite reads back (Wine's trace of the pipe's creation
# lands there) and is passed on, without the trace, when the suite ends.
win() { printf 'Z:%s' "$1" | tr / '\\'; }
if [ -n "$small" ]; then export DOLK_STRESS_SMALL="$(win "$dir/small")"; fi
DOLK_SERIAL_PORT=COM5 DOLK_STRESS_CTL="$(win "$dir/ctl")" DOLK_STRESS_STDERR="$(win "$dir/stderr.txt")" \
  "$wine_run" "$@" 2>"$dir/stderr.txt" &
suite_pid=$!
while kill -0 "$suite_pid" 2>/dev/null; do
  if [ -e "$dir/ctl/unplug" ]; then rm -f "$dir/ctl/unplug"; unplug; touch "$dir/ctl/unplugged"; fi
  if [ -e "$dir/ctl/replug" ]; then rm -f "$dir/ctl/replug"; plug; touch "$dir/ctl/replugged"; fi
  if [ -e "$dir/ctl/link" ]; then
    target=$(sed 's/^[A-Za-z]://; s#\\#/#g' "$dir/ctl/link" | tr -d '\r\n')
    rm -f "$dir/ctl/link"; : >"$dir/small/log.txt"; ln -sf "$dir/small/log.txt" "$target"; touch "$dir/ctl/linked"
  fi
  sleep 0.1
done
set +e
wait "$suite_pid"
rc=$?
grep -v ':trace:' "$dir/stderr.txt" >&2
exit $rc
