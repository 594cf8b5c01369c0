#!/usr/bin/env bash
# The plugin's main job, end to end: set up the machine, build the Windows
# program, and serve one sample request from examples/ under Wine against the
# simulated update agent (tests/wua_simulator, default scenario) with
# tools/run_plugin.py, which prints the request, the reply head, its JSON body
# pretty-printed, the log (standard error) and a one-line summary. The program
# is the release one, the 32-bit build in a WOW64 prefix, where this machine
# runs 32-bit x86 code, natively or under QEMU's user-mode emulator (set-up
# installs it where the kernel refuses 32-bit code); elsewhere the x64 build,
# and a line says why.
#   bash scripts/run_example.sh [examples/<request>.http]
set -euo pipefail
cd "$(dirname "$0")/.."
request="${1:-examples/assessment.http}"

bash scripts/setup.sh
x86=$(bash scripts/can_run_x86.sh) || true
[ -x /usr/lib/wine/wine ] || [ "${x86%%:*}" = none ] || x86="none: /usr/lib/wine/wine (wine32:i386) is missing"
case "$x86" in
  native | emulated) preset=win32
    how="natively"
    [ "$x86" = native ] || how="under QEMU's user-mode emulator"
    echo "run_example: serving with the win32 build (the 32-bit release program) in a WOW64 prefix, 32-bit code run $how" ;;
  *) preset=win64
    echo "run_example: serving with the win64 build, NOT the 32-bit release program: this machine cannot run 32-bit x86 code (${x86#none: })" ;;
esac
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" >/dev/null

# --make-package: the install-cab and install-msu examples name packages that the runner makes.
status=0
/usr/bin/python3 tools/run_plugin.py --build-dir "build/$preset" "$request" --make-package || status=$?
exit "$status"
