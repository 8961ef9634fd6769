#!/bin/sh
# The SDK's documented routes, pasted as written, outside the source tree: the CMake route
# of docs/plugins.md (the SDK's own toolchain file and package) and the one command that
# builds the log client example of docs/sending-records.md.
# Usage: sdk_routes.sh SDK_DIR DOCS_DIR
set -e
SDK=$1; docs=$2
export SDK
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The block right after "Or with CMake" in plugins.md.
awk '/^Or with CMake/{want=1} want && /^```sh$/{on=1; next} on && /^```$/{exit} on' "$docs/plugins.md" > cmake-route.sh
grep -q 'mingw-w64-x86_64.cmake' cmake-route.sh
cat cmake-route.sh
sh -e cmake-route.sh >cmake.log 2>&1 || { cat cmake.log; exit 1; }
x86_64-w64-mingw32-objdump -p out/Hello.dll | grep -q 'MultiViewDll'

cmd=$(grep '^x86_64-w64-mingw32-gcc-posix .*log_example' "$docs/sending-records.md")
echo "$cmd"
eval "$cmd"
x86_64-w64-mingw32-objdump -p log_example.exe | grep -q 'KERNEL32.dll'
echo "both routes built"
