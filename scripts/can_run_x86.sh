#!/usr/bin/env bash
# How this machine runs 32-bit x86 programs; prints one line:
#   native     the kernel executes them
#   emulated   QEMU's user-mode emulator does (the binfmt_misc entry qemu-i386,
#              scripts/qemu_i386.sh, is enabled): about a minute per 32-bit
#              process start. A binfmt_misc handler is consulted before the
#              kernel's own loader, so this holds on any kernel.
#   none: WHY  neither; WHY is the refusal
# Exit status 0 for native and emulated, 1 for none. The probe is the smallest
# static i386 Linux program (exit(0) through int 0x80); a kernel without IA-32
# emulation refuses it with "Exec format error".
set -uo pipefail
probe=$(mktemp /tmp/x86-probe.XXXXXX)
trap 'rm -f "$probe"' EXIT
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
entry=$(bash "$(dirname "$0")/qemu_i386.sh" state)
if why=$("$probe" 2>&1); then
  [ "$entry" = enabled ] && echo emulated || echo native
  exit 0
fi
why=${why##*: }
[ "$entry" = absent ] || why="$why; the qemu-i386 entry is $entry"
echo "none: $why"
exit 1
