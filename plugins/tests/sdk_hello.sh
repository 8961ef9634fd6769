#!/bin/sh
# Builds the walk-through's plug-in from docs/plugins.md against build/sdk with the one
# command the walk-through gives, outside the source tree, then has the in-process host load
# it from a plug-in folder and checks its view is listed as "Hello"; with E2E_TEST_EXE, also
# starts dolk.exe with it and checks the view is there.
# Usage: sdk_hello.sh SDK_DIR DOC HOST_TEST_EXE WINE_RUN [E2E_TEST_EXE]
set -e
SDK=$1; doc=$2; host=$3; winerun=$4; e2e=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
awk '/^```cpp$/{on=1;next} /^```$/{if(on){exit}} on' "$doc" > hello.cpp
cmd=$(awk '/^```sh$/{getline; print; exit}' "$doc")
echo "$cmd"
export SDK
eval "$cmd"
test -f Hello.dll
DOLK_TEST_PLUGIN="Z:$(printf '%s' "$work/Hello.dll" | tr / '\\')" DOLK_TEST_PLUGIN_TITLE=Hello
export DOLK_TEST_PLUGIN DOLK_TEST_PLUGIN_TITLE
"$winerun" "$host" --gtest_filter='ExternalPluginTest.*'
if [ -n "$e2e" ]; then
  "$winerun" "$e2e" --gtest_filter='PluginsE2ETest.ExternalPluginShows'
fi
