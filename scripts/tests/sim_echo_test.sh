#!/bin/sh
# The simulated device's echo (scripts/sim-echo), byte for byte: Enter comes back as CR LF,
# a bare LF too, a CR LF pair once, even when the pair arrives in two reads.
# Usage: sim_echo_test.sh SIM_ECHO
set -e
echo_cmd=$1
failed=0
check() {  # name, input (printf format), expected (printf format)
  got=$(printf "$2" | "$echo_cmd" | od -An -c | tr -s ' ')
  want=$(printf "$3" | od -An -c | tr -s ' ')
  if [ "$got" != "$want" ]; then echo "FAIL $1: got [$got] want [$want]"; failed=1; else echo "ok $1"; fi
}
check "typed line"        'hello\r'            'hello\r\n'
check "two typed lines"   'ab\rcd\r'           'ab\r\ncd\r\n'
check "CR LF"             'ab\r\ncd\r\n'       'ab\r\ncd\r\n'
check "bare LF"           'ab\ncd\n'           'ab\r\ncd\r\n'
check "LF LF"             '\n\n'               '\r\n\r\n'
check "other bytes"       'a\tb\001\377'       'a\tb\001\377'
# A CR at the end of one read and its LF at the start of the next.
got=$( (printf 'x\r'; sleep 0.3; printf '\ny') | "$echo_cmd" | od -An -c | tr -s ' ')
want=$(printf 'x\r\ny' | od -An -c | tr -s ' ')
[ "$got" = "$want" ] && echo "ok CR LF across reads" || { echo "FAIL CR LF across reads: got [$got]"; failed=1; }
exit $failed
