#!/usr/bin/env bash
# Installs every Debian package the builds and tests need. Idempotent and quiet:
# packages already present are not fetched again. The 32-bit Wine loader
# (wine32:i386), which runs the release program, is added where this machine
# runs 32-bit x86 code (scripts/can_run_x86.sh), natively or through QEMU's
# emulator registered by hand; elsewhere one line says that wine32:i386 was
# left out.
set -euo pipefail
scripts=$(dirname "$0")

packages=(
  cmake ninja-build g++ clang-14 libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libcli11-dev
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine64 gcab python3 python3-jsonschema
)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
export DEBIAN_FRONTEND=noninteractive

install_missing() {
  local missing=() p
  for p in "$@"; do
    installed "$p" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    $sudo_cmd apt-get update -qq
    $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

x86=$(bash "$scripts/can_run_x86.sh") || true
install_missing "${packages[@]}"
# QEMU's emulator is not registered here: Debian's QEMU 7.2 shares a
# thread's TLS entry between the threads of a process, so 32-bit Wine's
# threads can take each other's TEB and hang (docs/contributing.md).
# Registered by hand (apt-get install qemu-user-static; bash
# scripts/qemu_i386.sh register), it makes the emulated path of test.sh.

case "$x86" in
  native | emulated)
    [ "$x86" = native ] || echo "setup: 32-bit x86 code runs through QEMU's user-mode emulator (binfmt_misc entry qemu-i386, for the whole machine until reboot), about a minute per 32-bit process start"
    dpkg --print-foreign-architectures | grep -qx i386 || $sudo_cmd dpkg --add-architecture i386
    install_missing wine32:i386 ;;
  *)
    echo "setup: this machine runs no 32-bit x86 code (${x86#none: }): wine32:i386 not installed, the 32-bit release program cannot run under Wine on this machine" ;;
esac
