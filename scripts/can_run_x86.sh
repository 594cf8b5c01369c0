#!/usr/bin/env bash
# How this machine runs 32-bit x86 programs; prints one line:
#   native     the kernel executes them
#   emulated   QEMU's user-mode emulator does (the binfmt_misc entry qemu-i386,
#              scripts/qemu_i386.sh, is enabled), and it keeps a thread's TLS
#              entry per thread, as 32-bit Wine needs
#              (tests/emulation/tls_entry_per_thread.c). A binfmt_misc handler
#              is consulted before the kernel's own loader, so this holds on
#              any kernel.
#   none: WHY  neither; WHY is the refusal. An emulator that shares TLS
#              entries between threads (Debian 12's QEMU 7.2) is "none", with
#              a warning on standard error: 32-bit Wine hangs under it.
# Exit status 0 for native and emulated, 1 for none. The first probe is the
# smallest static i386 Linux program (exit(0) through int 0x80); a kernel
# without IA-32 emulation refuses it with "Exec format error".
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/x86-probe.XXXXXX)
trap 'rm -rf "$work"' EXIT
probe=$work/exit0
/usr/bin/python3 - "$probe" <<'PY'
import struct, sys
code = bytes([0xb8, 1, 0, 0, 0, 0x31, 0xdb, 0xcd, 0x80])  # mov eax,1; xor ebx,ebx; int 0x80
base, ehsize, phsize = 0x08048000, 52, 32
header = b"\x7fELF" + bytes([1, 1, 1, 0]) + bytes(8) + struct.pack(
    "<HHIIIIIHHHHHH", 2, 3, 1, base + ehsize + phsize, ehsize, 0, 0, ehsize, phsize, 1, 0, 0, 0)
size = ehsize + phsize + len(code)
segment = struct.pack("<IIIIIIII", 1, 0, base, base, size, size, 5, 0x1000)
with open(sys.argv[1], "wb") as f:
    f.write(header + segment + code)
PY
chmod +x "$probe"
entry=$(bash "$here/qemu_i386.sh" state)
if ! why=$("$probe" 2>&1); then
  why=${why##*: }
  [ "$entry" = absent ] || why="$why; the qemu-i386 entry is $entry"
  echo "none: $why"
  exit 1
fi
[ "$entry" = enabled ] || { echo native; exit 0; }

# Emulated: is the emulator one that 32-bit Wine's threads survive?
emulator=$(bash "$here/qemu_i386.sh" interpreter)
if ! gcc -m32 -O1 -static -pthread "$here/../tests/emulation/tls_entry_per_thread.c" -o "$work/tls_entry" \
    2>"$work/cc.log"; then
  echo "none: the TLS-entry probe could not be built (gcc -m32: gcc-multilib missing?), so the emulator $emulator is not trusted"
  exit 1
fi
if said=$(timeout 60 "$work/tls_entry" 2>&1); then
  echo emulated
  exit 0
fi
echo "can_run_x86: WARNING: the emulator $emulator shares a thread's TLS entry between the threads of a process ($said); 32-bit Wine's threads would take each other's TEB and hang. Install qemu-user 8.0 or later (scripts/setup.sh takes it from bookworm-backports)." >&2
echo "none: the emulator $emulator shares TLS entries between threads (tests/emulation/tls_entry_per_thread.c: $said)"
exit 1
