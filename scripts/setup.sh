#!/usr/bin/env bash
# Installs every Debian package the builds and tests need. Idempotent and quiet:
# packages already present are not fetched again. The 32-bit Wine loader
# (wine32:i386), which runs the release program, is added only where the
# kernel executes 32-bit x86 code (scripts/can_run_x86.sh); elsewhere one line
# says it was left out.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang-14 libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libcli11-dev
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine64 gcab python3
)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
export DEBIAN_FRONTEND=noninteractive

if why=$(bash "$(dirname "$0")/can_run_x86.sh" --why); then
  packages+=(wine32:i386)
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    # wine32:i386 is then missing, so the package lists are fetched again below.
    $sudo_cmd dpkg --add-architecture i386
  fi
else
  echo "setup: this kernel does not execute 32-bit x86 code ($why): wine32:i386 not installed, the 32-bit release program cannot run under Wine on this machine"
fi

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
