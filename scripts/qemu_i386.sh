#!/usr/bin/env bash
# QEMU's user-mode emulator as the runner of 32-bit x86 programs, through the
# binfmt_misc entry qemu-i386; no systemd needed. The entry applies to the
# whole machine until reboot, and while it is enabled every 32-bit program
# runs emulated, even on a kernel that could run it.
#   qemu_i386.sh state      prints enabled, disabled or absent
#   qemu_i386.sh register   mounts binfmt_misc when needed and registers the
#                           entry of the installed qemu-user package
#                           (/usr/share/qemu/binfmt.d/qemu-i386.conf); an entry
#                           that names another emulator (QEMU 7.2's
#                           qemu-i386-static, registered by hand) is replaced,
#                           since an entry with the F flag keeps the emulator
#                           it opened
#   qemu_i386.sh interpreter  prints the registered entry's emulator
set -euo pipefail
dir=/proc/sys/fs/binfmt_misc
entry=$dir/qemu-i386
conf=/usr/share/qemu/binfmt.d/qemu-i386.conf

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
write() { printf '%s' "$2" | as_root tee "$1" >/dev/null; }
interpreter() { sed -n 's/^interpreter //p' "$entry"; }

case "${1:-}" in
  state)
    if [ ! -e "$entry" ]; then echo absent
    elif [ "$(head -n 1 "$entry")" = enabled ]; then echo enabled
    else echo disabled
    fi ;;
  interpreter) [ -e "$entry" ] && interpreter ;;
  register)
    [ -r "$conf" ] || { echo "qemu_i386.sh: $conf missing (install qemu-user)" >&2; exit 1; }
    rule=$(grep -v '^#' "$conf" | head -n 1)
    wanted=$(printf '%s' "$rule" | awk -F: '{print $(NF-1)}')
    mountpoint -q "$dir" || as_root mount -t binfmt_misc binfmt_misc "$dir"
    if [ -e "$entry" ] && [ "$(interpreter)" != "$wanted" ]; then
      echo "qemu_i386.sh: replacing the qemu-i386 entry of $(interpreter) by $wanted"
      write "$entry" -1
    fi
    if [ -e "$entry" ]; then write "$entry" 1; else write "$dir/register" "$rule"; fi ;;
  *) echo "usage: $0 state | interpreter | register" >&2; exit 2 ;;
esac
