#!/usr/bin/env bash
# The plugin's main job, end to end: set up the machine, build the Windows
# program, and serve one sample request from examples/ under Wine against the
# simulated update agent (tests/wua_simulator, default scenario) with
# tools/run_plugin.py, which prints the request, the reply head, its JSON body
# pretty-printed, the log (standard error) and a one-line summary. The program
# is the release one, the 32-bit build in a WOW64 prefix, where this machine
# can run 32-bit x86 code; elsewhere the x64 build, and a line says so.
#   bash scripts/run_example.sh [examples/<request>.http]
set -euo pipefail
cd "$(dirname "$0")/.."
request="${1:-examples/assessment.http}"

bash scripts/setup.sh
if why=$(bash scripts/can_run_x86.sh --why) && [ -x /usr/lib/wine/wine ]; then
  preset=win32
  echo "run_example: serving with the win32 build (the 32-bit release program) in a WOW64 prefix"
else
  [ -n "$why" ] || why="/usr/lib/wine/wine (wine32:i386) is missing"
  preset=win64
  echo "run_example: serving with the win64 build, NOT the 32-bit release program: this machine cannot run 32-bit x86 code ($why)"
fi
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" >/dev/null

# --make-package: the install-cab and install-msu examples name packages that the runner makes.
exec /usr/bin/python3 tools/run_plugin.py --build-dir "build/$preset" "$request" --make-package
