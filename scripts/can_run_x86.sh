#!/usr/bin/env bash
# Exit status 0 when this kernel executes 32-bit x86 programs, 1 otherwise.
# The probe is the smallest static i386 Linux program (exit(0) through int 0x80);
# a kernel without IA-32 emulation refuses it with "Exec format error".
# `--why` prints the kernel's refusal on failure.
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
if why=$("$probe" 2>&1); then exit 0; fi
[ "${1:-}" = "--why" ] && echo "${why##*: }"
exit 1
