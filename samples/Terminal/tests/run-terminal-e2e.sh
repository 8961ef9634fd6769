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
DOLK_SERIAL_PORT=COM35 exec sh "$root/scripts/with-pty-pair" com35 com36 "$exe"
