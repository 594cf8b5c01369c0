#!/usr/bin/env bash
# Installs every Debian package the builds and tests need. Idempotent and quiet:
# packages already present are not fetched again. The 32-bit Wine loader
# (wine32:i386), which runs the release program, is added where this machine
# runs 32-bit x86 code (scripts/can_run_x86.sh). Where the kernel refuses
# 32-bit code ("IA-32 emulation off"), QEMU's user-mode emulator runs it: the
# qemu-user of Debian's bookworm-backports suite (10.x; the 7.2 of bookworm
# shares TLS entries between threads, and 32-bit Wine hangs under it), from
# the archive the machine's apt sources already name, pinned so that nothing
# else comes from that suite, and registered with binfmt_misc for the whole
# machine until reboot. Where the kernel runs 32-bit code, nothing of that is
# done. One line says which path this machine takes and why.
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

# The Debian archive of the machine's own bookworm sources (one-line or
# deb822 form), to which the backports suite is added.
debian_archive() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -r "$f" ] || continue
    awk '$1 == "deb" { for (i = 2; i < NF; i++) if ($i !~ /^\[/) { if ($(i + 1) == "bookworm") { print $i; exit } break } }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -r "$f" ] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
      { uri = ""; ok = 0
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^URIs:/) { split($i, u, /[ \t]+/); uri = u[2] }
          if ($i ~ /^Suites:/) { n = split($i, s, /[ \t]+/); for (j = 2; j <= n; j++) if (s[j] == "bookworm") ok = 1 }
        }
        if (ok && uri != "") { print uri; exit } }' "$f"
  done
}

backports_list=/etc/apt/sources.list.d/plugin-bookworm-backports.list
backports_pin=/etc/apt/preferences.d/plugin-bookworm-backports
# qemu-user 8.0 or later from bookworm-backports, and its i386 binfmt entry.
install_emulator() {
  local have archive
  have=$(dpkg-query -W -f='${Version}' qemu-user 2>/dev/null || true)
  if ! installed qemu-user || ! dpkg --compare-versions "$have" ge 1:8.0; then
    if [ ! -e "$backports_list" ]; then
      archive=$(debian_archive | head -n 1)
      [ -n "$archive" ] || { echo "setup: no bookworm suite in the apt sources: cannot add bookworm-backports for qemu-user" >&2; return 1; }
      echo "deb $archive bookworm-backports main" | $sudo_cmd tee "$backports_list" >/dev/null
      printf 'Package: *\nPin: release n=bookworm-backports\nPin-Priority: 100\n' | $sudo_cmd tee "$backports_pin" >/dev/null
    fi
    $sudo_cmd apt-get update -qq
    $sudo_cmd apt-get install -y -qq --no-install-recommends qemu-user/bookworm-backports >/dev/null
  fi
  # The probe of the emulator's TLS entries is built with gcc -m32.
  install_missing gcc-multilib
  bash "$scripts/qemu_i386.sh" register
}

x86=$(bash "$scripts/can_run_x86.sh") || true
install_missing "${packages[@]}"
# A kernel that refuses 32-bit code gets the emulator. An emulator
# registered by hand that fails the TLS probe is replaced the same way.
case "$x86" in
  native) ;;
  *)
    install_emulator
    x86=$(bash "$scripts/can_run_x86.sh") || true ;;
esac

case "$x86" in
  native | emulated)
    if [ "$x86" = native ]; then
      echo "setup: the kernel runs 32-bit x86 code: the release program runs natively in a WOW64 prefix"
    else
      echo "setup: the kernel refuses 32-bit x86 code: QEMU's user-mode emulator ($(qemu-i386 --version | head -n 1)) runs it, through the binfmt_misc entry qemu-i386 (for the whole machine until reboot)"
    fi
    dpkg --print-foreign-architectures | grep -qx i386 || $sudo_cmd dpkg --add-architecture i386
    install_missing wine32:i386 ;;
  *)
    echo "setup: this machine runs no 32-bit x86 code (${x86#none: }): wine32:i386 not installed, the 32-bit release program cannot run under Wine on this machine" ;;
esac
