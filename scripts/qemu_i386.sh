#!/usr/bin/env bash
# QEMU's user-mode emulator (Debian's qemu-user-static) as the runner of 32-bit
# x86 programs, through the binfmt_misc entry qemu-i386; no systemd needed.
# The entry applies to the whole machine until reboot, and while it is enabled
# every 32-bit program runs emulated, even on a kernel that could run it.
#   qemu_i386.sh state      prints enabled, disabled or absent
#   qemu_i386.sh register   mounts binfmt_misc when needed, then registers the
#                           entry, or enables it when it is there
#   qemu_i386.sh on | off   enables or disables the entry
set -euo pipefail
dir=/proc/sys/fs/binfmt_misc
entry=$dir/qemu-i386
# i386 ELF executables (e_machine 3); the "F" flag opens the emulator now, so
# it serves programs in any mount namespace.
rule=':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F'

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
write() { printf '%s' "$2" | as_root tee "$1" >/dev/null; }

case "${1:-}" in
  state)
    if [ ! -e "$entry" ]; then echo absent
    elif [ "$(head -n 1 "$entry")" = enabled ]; then echo enabled
    else echo disabled
    fi ;;
  register)
    mountpoint -q "$dir" || as_root mount -t binfmt_misc binfmt_misc "$dir"
    if [ -e "$entry" ]; then write "$entry" 1; else write "$dir/register" "$rule"; fi ;;
  on) write "$entry" 1 ;;
  off) write "$entry" 0 ;;
  *) echo "usage: $0 state | register | on | off" >&2; exit 2 ;;
esac
