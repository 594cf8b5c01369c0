#!/usr/bin/env bash
# The plugin's main job, end to end: set up the machine, build the Windows
# program, and serve one sample request from examples/ under Wine, printing
# the reply (standard output) and the log (standard error).
#   bash scripts/run_example.sh [examples/<request>.http]
set -euo pipefail
cd "$(dirname "$0")/.."
request="${1:-examples/assessment.http}"

bash scripts/setup.sh
cmake --preset win64 >/dev/null
cmake --build --preset win64 >/dev/null

export WINEPREFIX="$PWD/build/win64/wineprefix" WINEDEBUG=-all PLUGIN_BUILD_DIR="$PWD/build/win64"
/usr/bin/python3 tests/integration/prefix.py setup >/dev/null
trap '/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true' EXIT

cp examples/os-patching_agent_plugin_cfg.json build/win64/os-patching_agent_plugin_cfg.json
echo "--- request: $request"
cat "$request"
echo "--- reply (standard output)"
WINEDLLOVERRIDES="mscoree=d;mshtml=d" /usr/lib/wine/wine64 build/win64/src/vtl_os_patching_plugin.exe \
  "$(pwd)/build/win64/os-patching_agent_plugin_cfg.json" "$(pwd)/build/win64/plugin.log" \
  <"$request" 2>build/win64/example.log
echo
echo "--- log (standard error)"
cat build/win64/example.log
