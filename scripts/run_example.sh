#!/usr/bin/env bash
# The plugin's main job, end to end: set up the machine, build the Windows
# program, and serve one sample request from examples/ under Wine against the
# simulated update agent (tests/wua_simulator, default scenario) with
# tools/run_plugin.py, which prints the request, the reply head, its JSON body
# pretty-printed, the log (standard error) and a one-line summary.
#   bash scripts/run_example.sh [examples/<request>.http]
set -euo pipefail
cd "$(dirname "$0")/.."
request="${1:-examples/assessment.http}"

bash scripts/setup.sh
cmake --preset win64 >/dev/null
cmake --build --preset win64 >/dev/null

# --make-package: the install-cab and install-msu examples name packages that the runner makes.
exec /usr/bin/python3 tools/run_plugin.py "$request" --make-package
