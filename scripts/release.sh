#!/usr/bin/env bash
# The release folder: the 32-bit release program (and with --win64 the x64
# one in x64/), stripped, its symbols file beside it, and SHA256SUMS over
# them; the checksums are printed at the end. The program is the one that the
# win32 (win64) build makes and its tests run, so it is built in that build
# tree. One commit gives the same bytes in any folder and at any time
# (docs/release.md).
#   bash scripts/release.sh [--win64] [--out DIR] [--build-root DIR]
# --out: the release folder (default build/release); files of an earlier
#   release there are replaced.
# --build-root: the folder of the build trees <root>/win32 and <root>/win64
#   (default build, the trees of the presets).
# Outside a git checkout, SOURCE_DATE_EPOCH must give the commit's time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage="usage: bash scripts/release.sh [--win64] [--out DIR] [--build-root DIR]"

presets=(win32)
out=$root/build/release
build_root=$root/build
while [ $# -gt 0 ]; do
  case "$1" in
    --win64) presets+=(win64) ;;
    --out) [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }; out=$(realpath -m "$2"); shift ;;
    --build-root) [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }; build_root=$(realpath -m "$2"); shift ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
  shift
done
cd "$root"

if git rev-parse --git-dir >/dev/null 2>&1; then
  commit=$(git rev-parse HEAD)
  if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "release: NOTE: the tree has uncommitted changes; the program is not that of commit $commit"
  fi
elif [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  commit="unknown (not a git checkout)"
else
  echo "release: not a git checkout: set SOURCE_DATE_EPOCH to the commit's time (seconds since 1970)" >&2
  exit 2
fi

names=(vtl_os_patching_plugin.exe vtl_os_patching_plugin.debug)
files=()
for preset in "${presets[@]}"; do
  dir=$build_root/$preset
  # Configured again, so that the version record takes the commit's time.
  cmake --preset "$preset" -B "$dir" >/dev/null
  cmake --build "$dir" --target vtl_os_patching_plugin -j2 >/dev/null
  sub=""
  [ "$preset" = win32 ] || sub="x64/"
  mkdir -p "$out/$sub"
  for name in "${names[@]}"; do
    cp "$dir/src/$name" "$out/$sub$name"
    files+=("$sub$name")
  done
done
# A folder that held an x64 program before keeps none that SHA256SUMS does not name.
[[ " ${presets[*]} " == *" win64 "* ]] || rm -f "${names[@]/#/$out/x64/}"
(cd "$out" && sha256sum "${files[@]}" > SHA256SUMS)

echo "release: commit $commit, folder $out"
cat "$out/SHA256SUMS"
