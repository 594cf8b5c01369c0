#!/usr/bin/env bash
# The whole test suite on a fresh machine: set-up, the include rules, Linux
# unit tests, the same under ASan+UBSan, the threaded ones under TSan, short
# fuzz runs, both Windows builds, and the Wine integration tests. Those run
# the release program, the 32-bit build, in a WOW64 prefix, and the x64 build
# only through its smoke subset (ctest label "smoke"). Where the kernel cannot
# execute 32-bit x86 code, one line says the 32-bit suite was not run and the
# x64 build runs the whole Wine suite instead. Last, the release programs of
# both builds are made again in a copy of the tree at another path and must
# come out byte for byte the same. Every build treats warnings in the
# project's own code as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
export CI="${CI:-}"

step() { printf '\n=== %s\n' "$*"; }

# Every ctest run's summary is kept for the closing count.
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
run_ctest() { ctest "$@" 2>&1 | tee -a "$summary"; }
not_run=""

if why=$(bash scripts/can_run_x86.sh --why) && [ -x /usr/lib/wine/wine ]; then
  wine32_suite=yes
  x64_preset=win64-smoke
else
  wine32_suite=no
  x64_preset=win64
  [ -n "$why" ] || why="/usr/lib/wine/wine (wine32:i386) is missing"
  not_run="NOT RUN: the Wine suite of the 32-bit release program (ctest --preset win32; its test programs not built): this machine cannot run 32-bit x86 code ($why); the x64 build ran the whole Wine suite in its place"
fi

step "set-up"
bash scripts/setup.sh

step "include rules"
bash scripts/check_includes.sh

step "Linux: build and unit tests"
cmake --preset linux -DPLUGIN_WERROR=ON >/dev/null
cmake --build --preset linux
run_ctest --preset linux

step "Linux: unit tests under ASan+UBSan"
cmake --preset linux-asan -DPLUGIN_WERROR=ON >/dev/null
cmake --build --preset linux-asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_ctest --preset linux-asan

step "Linux: the threaded unit tests (server, time limit, logger) under TSan"
cmake --preset linux-tsan -DPLUGIN_WERROR=ON >/dev/null
cmake --build --preset linux-tsan
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_ctest --preset linux-tsan

step "fuzzers: short runs over the committed seeds"
cmake --preset fuzz -DPLUGIN_WERROR=ON >/dev/null
cmake --build --preset fuzz
bash scripts/fuzz.sh "${FUZZ_SECONDS:-10}"

step "Windows x86: the release artifact, and its test programs where they can run"
cmake --preset win32 -DPLUGIN_WERROR=ON >/dev/null
if [ "$wine32_suite" = yes ]; then
  cmake --build --preset win32
else
  cmake --build --preset win32 --target vtl_os_patching_plugin
fi
ls -l build/win32/src/vtl_os_patching_plugin.exe
if [ "$wine32_suite" = yes ]; then
  step "Windows x86 in a WOW64 prefix: integration tests"
  run_ctest --preset win32
else
  echo "$not_run"
fi

step "Windows x64: build, and its integration tests under wine64 (preset $x64_preset)"
cmake --preset win64 -DPLUGIN_WERROR=ON >/dev/null
cmake --build --preset win64
run_ctest --preset "$x64_preset"

step "release: scripts/release.sh here and in a copy of the tree elsewhere, byte for byte (the slow part)"
release_start=$SECONDS
/usr/bin/python3 tests/release/test_reproducible.py -v
echo "reproducible release test: $((SECONDS - release_start)) s"

step "all tests passed"
total=$(grep -Eo 'tests failed out of [0-9]+' "$summary" | awk '{n += $5} END {print n + 0}')
failed=$(grep -Eo '[0-9]+ tests failed out of' "$summary" | awk '{n += $1} END {print n + 0}')
echo "$((total - failed)) passed, $failed failed"
[ -z "$not_run" ] || echo "$not_run"
