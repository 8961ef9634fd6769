#!/bin/sh
# Where the pipe rows' time goes under Wine: every call into the Wine server, counted per
# thread and per record, for DOLK and for the bare completion-port server, in the 1-client
# pipe row. The server is one process for the whole prefix and serves one request at a time,
# so its requests, from whatever thread, are what the records per second pay for.
# Usage: bench/server-requests.sh BUILD [RECORDS] [ROWS]   (default 2000 records; the trace
# of a run of the pipe rows is a few hundred megabytes, kept in BUILD/server-requests.trace).
# ROWS b (the pipe path stage by stage, one round) adds BenchPipeHost's server stage.
set -e
build=$(cd "$1" && pwd)
records=${2:-2000}
rows=${3:-p}
extra=""
[ "$rows" = b ] && extra="--bisect-rounds 1"
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/wine-paths"
trace="$build/server-requests.trace"
export WINEPREFIX="$build/wine-bench"
"$root/scripts/wineprefix" "$WINEPREFIX"
"$WINESERVER" -k 2>/dev/null || true
# A server started in the foreground with tracing on; the bench's processes attach to it.
# It must be persistent (-p): a server that is not exits once its last process has ended,
# and between the prefix's warm-up and the bench's first process there may be no process at
# all, most of all on a loaded machine; the bench would then start a server of its own that
# traces nothing. The bench's own exit (run-bench.sh) stops it. Its first line, once it holds
# the prefix's lock and listens, says that it is starting.
rm -f "$trace"
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c "
  \"$WINESERVER\" -f -p -d1 2> \"$trace\" &
  i=0
  until grep -qs '^wineserver: starting' \"$trace\"; do
    i=\$((i + 1))
    if [ \$i -gt 300 ] || ! kill -0 \$! 2>/dev/null; then
      echo 'the tracing Wine server did not start:' >&2; head -3 \"$trace\" >&2; exit 1
    fi
    sleep 0.1
  done
  DOLK_IN_XVFB=1 \"$root/bench/run-bench.sh\" \"$build\" --rows $rows --records $records $extra > \"$build/server-requests.rows\" 2>&1"
grep 'client' "$build/server-requests.rows" || true
python3 "$root/bench/server-requests.py" "$trace"
