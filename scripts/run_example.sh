#!/usr/bin/env bash
# The plugin's main job, end to end: set up the machine, build the Windows
# program, and serve one sample request from examples/ under Wine against the
# simulated update agent (tests/wua_simulator, default scenario, registered in
# the example's prefix), printing the reply head, its JSON body pretty-printed
# and the log (standard error).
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
echo
WUA_SIM_SCENARIO="$PWD/tests/wua_simulator/scenarios/default.json" WINEDLLOVERRIDES="mscoree=d;mshtml=d" \
  /usr/lib/wine/wine64 build/win64/src/vtl_os_patching_plugin.exe \
  "$(pwd)/build/win64/os-patching_agent_plugin_cfg.json" "$(pwd)/build/win64/plugin.log" \
  <"$request" >build/win64/example.reply 2>build/win64/example.log
/usr/bin/python3 - build/win64/example.reply <<'PY'
import json, sys
raw = open(sys.argv[1], "rb").read()
head, _, body = raw.partition(b"\r\n\r\n")
print("--- reply head (standard output)")
print(head.decode("ascii", "replace").replace("\r\n", "\n"))
print("--- reply body")
try:
    print(json.dumps(json.loads(body), indent=2))
except ValueError:
    print(body.decode("utf-8", "replace"))
PY
echo "--- log (standard error)"
cat build/win64/example.log
