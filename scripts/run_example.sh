#!/usr/bin/env bash
# The plugin's main job, end to end: set up the machine, build the Windows
# program, and serve one sample request from examples/ under Wine against the
# simulated update agent (tests/wua_simulator, default scenario) with
# tools/run_plugin.py, which prints the request, the reply head, its JSON body
# pretty-printed, the log (standard error) and a one-line summary. The program
# is the release one, the 32-bit build in a WOW64 prefix, where this machine
# runs 32-bit x86 code natively; elsewhere the x64 build, and a line says why.
# Where 32-bit code runs only emulated, the emulator is switched off while the
# x64 build serves, so that its prefix's 32-bit set-up does not run emulated.
#   bash scripts/run_example.sh [examples/<request>.http]
set -euo pipefail
cd "$(dirname "$0")/.."
request="${1:-examples/assessment.http}"

bash scripts/setup.sh
x86=$(bash scripts/can_run_x86.sh) || true
[ -x /usr/lib/wine/wine ] || [ "${x86%%:*}" = none ] || x86="none: /usr/lib/wine/wine (wine32:i386) is missing"
case "$x86" in
  native) preset=win32
    echo "run_example: serving with the win32 build (the 32-bit release program) in a WOW64 prefix" ;;
  emulated) preset=win64
    echo "run_example: serving with the win64 build, NOT the 32-bit release program: this machine runs 32-bit x86 code only emulated (QEMU, about a minute per 32-bit process start; scripts/test.sh runs the release program's WOW64 smoke there)" ;;
  *) preset=win64
    echo "run_example: serving with the win64 build, NOT the 32-bit release program: this machine cannot run 32-bit x86 code (${x86#none: })" ;;
esac
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" >/dev/null

if [ "$x86" = emulated ]; then
  # Off for the whole machine while the example is served; back on whatever happens.
  trap 'bash scripts/qemu_i386.sh on' EXIT
  bash scripts/qemu_i386.sh off
fi
# --make-package: the install-cab and install-msu examples name packages that the runner makes.
status=0
/usr/bin/python3 tools/run_plugin.py --build-dir "build/$preset" "$request" --make-package || status=$?
exit "$status"
