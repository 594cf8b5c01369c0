#!/usr/bin/env bash
# The whole test suite on a fresh machine: set-up, the include rules, the
# Linux unit tests and docs checks under ASan+UBSan, the threaded ones under TSan, short
# fuzz runs, both Windows builds, and the Wine integration tests. Which Wine
# suite runs follows how the machine runs 32-bit x86 code
# (scripts/can_run_x86.sh, after set-up):
#   native    the release program, the 32-bit build, runs the whole suite in a
#             WOW64 prefix, the x64 build only its smoke subset (label "smoke");
#   emulated  the same, with 32-bit code run by QEMU's user-mode emulator
#             (qemu-user 10 from bookworm-backports, which set-up installs and
#             registers where the kernel refuses 32-bit code), and the Wine
#             harness's time limits scaled;
#   none      one line says the 32-bit suite was not run, and the x64 build
#             runs the whole suite instead.
# Beside the last Wine suites, the release programs of both builds are made
# again in a copy of the tree at another path and must come out byte for
# byte the same. The closing count names the path. Every build treats
# warnings in the project's own code as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
export CI="${CI:-}"

step() { printf '\n=== %s\n' "$*"; }

# Every ctest run's summary is kept for the closing count.
summary=$(mktemp)
release_log=""
# On any exit the temporary files go.
cleanup() { rm -f "$summary" ${release_log:+"$release_log"}; }
trap cleanup EXIT
run_ctest() { ctest "$@" 2>&1 | tee -a "$summary"; }
# A Wine module that fails runs once more: under load Wine now and then fails
# to start a process at all (exit status 1 within 0.02 s, nothing on either
# stream; docs/benchmarks.md, the soaks), which no code of ours can answer.
# A module that fails twice fails the run.
run_wine_ctest() { run_ctest --repeat until-pass:2 "$@"; }
not_run=""
win32_seconds=""
# How much longer the Wine harness may wait where 32-bit processes run emulated.
EMULATED_TIME_FACTOR=3

step "set-up"
bash scripts/setup.sh
x86=$(bash scripts/can_run_x86.sh) || true
[ -x /usr/lib/wine/wine ] || [ "${x86%%:*}" = none ] || x86="none: /usr/lib/wine/wine (wine32:i386) is missing"
# PLUGIN_X86=none takes the path of a machine without 32-bit code, to see
# (and time) here what such a CI machine runs.
[ "${PLUGIN_X86:-}" != none ] || x86="none: PLUGIN_X86=none"
time_factor=1
case "$x86" in
  native) x64_preset=win64-smoke
    path="the native path: the release program ran the whole Wine suite, the x64 build its smoke subset" ;;
  emulated) x64_preset=win64-smoke time_factor=$EMULATED_TIME_FACTOR
    path="the emulated path: the release program ran the whole Wine suite under QEMU's user-mode emulator ($(qemu-i386 --version | head -n 1)), the x64 build its smoke subset" ;;
  *) x64_preset=win64
    path="the path without 32-bit code: the x64 build ran the whole Wine suite"
    not_run="NOT RUN: the Wine suite of the 32-bit release program (ctest --preset win32; its test programs not built): this machine cannot run 32-bit x86 code (${x86#none: }); the x64 build ran the whole Wine suite in its place" ;;
esac
echo "32-bit x86 code: $x86"

step "include rules"
bash scripts/check_includes.sh

# One Linux build serves the unit tests, the docs checks and the fuzzers, under
# the sanitizers (clang, which libFuzzer needs: no second build for them); the
# Windows builds compile the same portable code optimised with g++, with
# warnings as errors. The benchmarks are built so that they keep compiling.
step "Linux: build, unit tests and docs checks under ASan+UBSan"
cmake --preset linux-asan -DPLUGIN_WERROR=ON -DPLUGIN_BENCHMARKS=ON >/dev/null
cmake --build --preset linux-asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_ctest --preset linux-asan

step "fuzzers: short runs over the committed seeds (the unoptimised build above)"
FUZZ_BUILD=build/linux-asan bash scripts/fuzz.sh "${FUZZ_SECONDS:-10}"

step "Linux: the threaded unit tests (server, time limit, logger) under TSan"
cmake --preset linux-tsan -DPLUGIN_WERROR=ON >/dev/null
cmake --build --preset linux-tsan
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_ctest --preset linux-tsan

step "Windows x86: the release artifact, and its test programs where they can run"
cmake --preset win32 -DPLUGIN_WERROR=ON -DPLUGIN_WINE_TIME_FACTOR=$time_factor >/dev/null
if [ "$x86" = native ] || [ "$x86" = emulated ]; then
  cmake --build --preset win32
else
  cmake --build --preset win32 --target vtl_os_patching_plugin
fi
ls -l build/win32/src/vtl_os_patching_plugin.exe
if [ "$x86" = native ] || [ "$x86" = emulated ]; then
  step "Windows x86 in a WOW64 prefix ($x86): integration tests"
  start=$SECONDS
  run_wine_ctest --preset win32
  win32_seconds=$((SECONDS - start))
elif [ -n "$not_run" ]; then
  echo "$not_run"
fi

step "Windows x64: build, and its integration tests under wine64 (preset $x64_preset)"
cmake --preset win64 -DPLUGIN_WERROR=ON >/dev/null
cmake --build --preset win64

# The Wine suites leave most of the CPU idle (they wait on the programs they
# run, 50-90% idle measured on 2 cores): the reproducible release test's
# builds take it meanwhile, at the lowest priority so that the suites' time
# limits do not feel them. Its run in this tree leaves the suites' build trees
# as they are (same commit, nothing to rebuild).
release_log=$(mktemp)
release_start=$SECONDS
nice -n 19 /usr/bin/python3 tests/release/test_reproducible.py -v >"$release_log" 2>&1 &
release_pid=$!

suites_status=0
start=$SECONDS
run_wine_ctest --preset "$x64_preset" || suites_status=$?
x64_seconds=$((SECONDS - start))

release_status=0
wait "$release_pid" || release_status=$?
step "release: scripts/release.sh here and in a copy of the tree elsewhere, byte for byte (beside the Wine suite)"
cat "$release_log"
echo "reproducible release test: $((SECONDS - release_start)) s"
[ "$suites_status" -eq 0 ] && [ "$release_status" -eq 0 ] || exit 1

step "all tests passed"
total=$(grep -Eo 'tests failed out of [0-9]+' "$summary" | awk '{n += $5} END {print n + 0}')
failed=$(grep -Eo '[0-9]+ tests failed out of' "$summary" | awk '{n += $1} END {print n + 0}')
echo "$((total - failed)) passed, $failed failed ($path)"
times="the whole run ${SECONDS} s, ctest --preset $x64_preset ${x64_seconds} s"
[ -z "$win32_seconds" ] || times="$times, ctest --preset win32 ${win32_seconds} s"
echo "times: $times"
[ -z "$not_run" ] || echo "$not_run"
