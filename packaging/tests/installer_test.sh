#!/bin/sh
# The installer under Wine, in a fresh prefix: a silent install, the installed DOLK started
# and sent a record by the installed dolk-log, a silent uninstall that keeps only the day's
# log and the settings, and a second install removed with /PURGE leaving nothing of DOLK's,
# files or registry keys, while another program's key beside them stays. Also checks the zip.
# Usage: installer_test.sh BUILD VERSION   (VERSION as the build declares it, e.g. 2.14.3)
set -e
build=$(cd "$1" && pwd); version=$2
here=$(cd "$(dirname "$0")/.." && pwd)
root=$(cd "$here/.." && pwd)
work="$build/installer-test-$$"
. "$root/scripts/wine-paths"
wine=$WINE64
fail() { echo "FAIL: $*"; exit 1; }

dolk_pid=""
cleanup() {
  [ -n "$dolk_pid" ] && kill "$dolk_pid" 2>/dev/null || true
  [ -d "$work/wine" ] && WINEPREFIX="$work/wine" "$WINESERVER" -k 2>/dev/null || true
  [ -n "$KEEP" ] || rm -rf "$work"
}
trap cleanup EXIT INT TERM

"$here/make-dist" "$build" "$work/dist" >/dev/null
setup="$work/dist/dolk-$version-setup.exe"
zip="$work/dist/dolk-$version-win64.zip"
[ -f "$setup" ] || fail "no $setup: the installer's name does not carry the version $version"
for f in dolk.exe dolk-log.exe dolkfw.dll Com_Connection.dll Send.dll libstdc++-6.dll sdk/include/dolklog.h \
         licences/libstdc++-libgcc.txt README.md dolk-ctl.exe sdk/include/dolkctl.h docs/scripting.md; do
  unzip -l "$zip" "dolk-$version-win64/$f" >/dev/null || fail "the zip lacks $f"
done

export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
start=$(date +%s)
"$root/scripts/wineprefix" "$WINEPREFIX"
echo "fresh prefix in $(( $(date +%s) - start )) s"

user_dir=$(ls -d "$WINEPREFIX"/drive_c/users/* | grep -v '/Public$' | head -1)
inst="$user_dir/AppData/Local/Programs/DOLK"
menu="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/DOLK"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\DOLK'

$wine "$setup" /S </dev/null || fail "the silent install failed"
[ -f "$inst/dolk.exe" ] && [ -f "$inst/dolk-log.exe" ] && [ -f "$inst/uninstall.exe" ] || fail "nothing in $inst"
[ -f "$inst/dolk-ctl.exe" ] || fail "the installer left out dolk-ctl.exe"
[ -f "$menu/DOLK.lnk" ] || fail "no Start-menu entry"
shown=$($wine reg query "$key" /v DisplayVersion 2>/dev/null | tr -d '\r' | awk '$1 == "DisplayVersion" { print $3 }')
[ "$shown" = "$version" ] || fail "the uninstall entry shows version '$shown', not $version"
echo "installed into ${inst#$WINEPREFIX/}"

$wine "$inst/dolk.exe" </dev/null >/dev/null 2>&1 &
dolk_pid=$!
# dolk-log waits for the pipe while DOLK starts.
$wine "$inst/dolk-log.exe" --timeout 60000 "the installed DOLK got this" </dev/null || fail "the installed dolk-log could not send (status $?)"
# DOLK replies before it writes the log: give it a moment.
for i in $(seq 1 50); do grep -qs "the installed DOLK got this" "$inst"/RuRIdo_*.txt && break; sleep 0.1; done
grep -qs "the installed DOLK got this" "$inst"/RuRIdo_*.txt || fail "the record is not in the installed DOLK's daily log"
echo "record sent and logged"

$wine taskkill /im dolk.exe >/dev/null 2>&1 || true
for i in $(seq 1 100); do kill -0 "$dolk_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$dolk_pid" 2>/dev/null && fail "DOLK did not close"
dolk_pid=""

# The uninstaller copies itself away and runs from there: wait for its work to be done.
uninstall() {
  $wine "$inst/uninstall.exe" /S "$@" </dev/null || fail "the uninstaller failed"
  for i in $(seq 1 150); do
    [ ! -e "$inst/uninstall.exe" ] && ! $wine reg query "$key" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  fail "the uninstaller did not finish"
}

settings_keys='HKCU\Software\Local AppWizard-Generated Applications\DOLK
HKCU\Software\YX\SerialMonitorService
HKCU\Software\YX\Send
HKCU\Software\YX\Terminal
HKCU\Software\YX\DOLK'
# The keys DOLK did not write in this short run, and a neighbour that is not DOLK's.
for k in 'HKCU\Software\YX\SerialMonitorService' 'HKCU\Software\YX\Send' 'HKCU\Software\YX\Terminal' 'HKCU\Software\YX\DOLK' \
         'HKCU\Software\YX\OtherTool'; do
  # reg.exe can fail while the closed DOLK's last writes are still going on: tried again.
  n=0
  until $wine reg add "$k" /v Probe /t REG_SZ /d kept /f >/dev/null 2>"$work/reg.err" </dev/null; do
    n=$((n + 1))
    [ $n -lt 10 ] || fail "could not write $k: $(tr -d '\r' < "$work/reg.err")"
    sleep 0.5
  done
done
keys_left() {
  echo "$settings_keys" | while IFS= read -r k; do $wine reg query "$k" >/dev/null 2>&1 </dev/null && echo "$k"; done
}
[ "$(keys_left | wc -l)" -eq 5 ] || fail "DOLK's run left no settings key: $(keys_left | tr '\n' ' ')"

uninstall
[ "$(keys_left | wc -l)" -eq 5 ] || fail "a silent uninstall without /PURGE removed settings; left: $(keys_left | tr '\n' ' ')"
left=$(cd "$inst" && find . -mindepth 1 | sed 's|^\./||')
for f in $left; do
  case "$f" in
    RuRIdo_*.txt|RuRIdo_*.jsonl) ;;
    *) fail "after the uninstall, besides the day's logs: $(echo "$left" | tr '\n' ' ')" ;;
  esac
done
[ -e "$menu" ] && fail "the Start-menu entry is left"
echo "uninstalled; the day's log and the settings are kept"

$wine "$setup" /S </dev/null || fail "the second install failed"
uninstall /PURGE
[ -e "$inst" ] && fail "after /PURGE: $(ls -A "$inst" | tr '\n' ' ')"
[ -e "$menu" ] && fail "the Start-menu entry is left"
[ -z "$(keys_left)" ] || fail "after /PURGE, settings keys are left: $(keys_left | tr '\n' ' ')"
$wine reg query 'HKCU\Software\YX\OtherTool' >/dev/null 2>&1 </dev/null || fail "/PURGE removed another program's key"
echo "PASS: installed, ran, sent, uninstalled, nothing left behind ($(( $(date +%s) - start )) s)"
