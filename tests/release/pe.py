"""The headers of a Windows program or DLL (PE32 and PE32+), read with struct,
and the marks that every Windows program of this tree must carry."""
import re
import struct
import subprocess

# IMAGE_OPTIONAL_HEADER.DllCharacteristics
HIGH_ENTROPY_VA = 0x0020
DYNAMIC_BASE = 0x0040
NX_COMPAT = 0x0100
NO_SEH = 0x0400
MARK_NAMES = {HIGH_ENTROPY_VA: "HIGH_ENTROPY_VA", DYNAMIC_BASE: "DYNAMIC_BASE", NX_COMPAT: "NX_COMPAT",
              NO_SEH: "NO_SEH"}

# Data directory entries
IMPORT_DIRECTORY = 1
BASE_RELOCATION_DIRECTORY = 5

# DLLs that Windows always maps from System32 whatever the search order
# (ntdll and the KnownDLLs of Windows 7 and later): the only ones a SYSTEM
# program may import by bare name, because no DLL planted beside the program
# or on PATH can stand in for them.
KNOWN_SYSTEM_DLLS = {
    "ntdll.dll", "kernel32.dll", "advapi32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll", "rpcrt4.dll",
    "sechost.dll", "user32.dll", "gdi32.dll", "shell32.dll", "shlwapi.dll", "ws2_32.dll", "nsi.dll", "psapi.dll",
    "setupapi.dll", "imagehlp.dll", "normaliz.dll", "wldap32.dll", "clbcatq.dll", "comdlg32.dll", "imm32.dll",
    "msctf.dll", "difxapi.dll",
}


class Section:
    def __init__(self, name, rva, virtual_size, raw_offset, raw_size):
        self.name, self.rva, self.virtual_size = name, rva, virtual_size
        self.raw_offset, self.raw_size = raw_offset, raw_size


class Image:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        self.path = path
        if self.data[:2] != b"MZ":
            raise ValueError("%s: no MZ header" % path)
        pe = struct.unpack_from("<I", self.data, 0x3C)[0]
        if self.data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("%s: no PE signature" % path)
        (self.machine, sections, self.timestamp, self.symbol_table, self.symbol_count, optional_size,
         self.characteristics) = struct.unpack_from("<HHIIIHH", self.data, pe + 4)
        opt = pe + 24
        magic = struct.unpack_from("<H", self.data, opt)[0]
        self.bits = {0x10B: 32, 0x20B: 64}[magic]
        self.file_alignment = struct.unpack_from("<I", self.data, opt + 36)[0]
        self.dll_characteristics = struct.unpack_from("<H", self.data, opt + 70)[0]
        # Past the four stack and heap sizes (4 or 8 bytes each) and LoaderFlags.
        count_at = opt + (92 if self.bits == 32 else 108)
        count = struct.unpack_from("<I", self.data, count_at)[0]
        self.directories = [struct.unpack_from("<II", self.data, count_at + 4 + 8 * i) for i in range(count)]
        table = opt + optional_size
        self.sections = [self._section(table + 40 * i) for i in range(sections)]

    def _section(self, at):
        raw_name, vsize, rva, raw_size, raw_offset = struct.unpack_from("<8sIIII", self.data, at)
        name = raw_name.rstrip(b"\0").decode("ascii", "replace")
        if name.startswith("/"):
            # A long name: an offset into the COFF string table after the symbols.
            strings = self.symbol_table + 18 * self.symbol_count
            start = strings + int(name[1:])
            name = self.data[start:self.data.index(b"\0", start)].decode("ascii", "replace")
        return Section(name, rva, vsize, raw_offset, raw_size)

    def section(self, name):
        return next((s for s in self.sections if s.name == name), None)

    def section_bytes(self, name):
        s = self.section(name)
        return None if s is None else self.data[s.raw_offset:s.raw_offset + s.raw_size]

    def offset(self, rva):
        for s in self.sections:
            if s.rva <= rva < s.rva + max(s.virtual_size, s.raw_size):
                return s.raw_offset + rva - s.rva
        raise ValueError("%s: RVA 0x%x lies in no section" % (self.path, rva))

    def c_string(self, rva):
        at = self.offset(rva)
        return self.data[at:self.data.index(b"\0", at)].decode("ascii", "replace")

    def imported_dlls(self):
        rva, size = self.directories[IMPORT_DIRECTORY]
        names = []
        if size == 0:
            return names
        at = self.offset(rva)
        while True:
            lookup, _, _, name_rva, thunks = struct.unpack_from("<5I", self.data, at)
            if (lookup, name_rva, thunks) == (0, 0, 0):
                return names
            names.append(self.c_string(name_rva))
            at += 20

    def marks(self):
        return sorted(n for bit, n in MARK_NAMES.items() if self.dll_characteristics & bit)


def hardening_faults(image):
    """What a Windows program of this tree lacks of the marks every one must carry: ASLR with a
    relocation table to move by (and the high-entropy space on x64), and no execution of data."""
    faults = []
    want = DYNAMIC_BASE | NX_COMPAT | (HIGH_ENTROPY_VA if image.bits == 64 else 0)
    for bit, name in MARK_NAMES.items():
        if want & bit and not image.dll_characteristics & bit:
            faults.append("%s is not set (DllCharacteristics 0x%04x)" % (name, image.dll_characteristics))
    if image.directories[BASE_RELOCATION_DIRECTORY][1] == 0:
        faults.append("no base relocation directory: the loader cannot move it")
    return faults


def plugin_faults(image, objdump):
    """What the plugin program lacks beyond that: on x86 the no-SEH mark, which holds only while its
    code installs no frame handler (%fs:0 is the head of the handler chain); imports only of system
    DLLs that cannot be planted."""
    faults = hardening_faults(image)
    if image.bits == 32:
        if not image.dll_characteristics & NO_SEH:
            faults.append("NO_SEH is not set")
        faults += ["installs an SEH frame handler: " + line for line in seh_frame_writes(image.path, objdump)]
    unexpected = sorted(d for d in image.imported_dlls() if d.lower() not in KNOWN_SYSTEM_DLLS)
    if unexpected:
        faults.append("imports DLLs by bare name that Windows may look up beside it or on PATH: %s" % unexpected)
    return faults


# AT&T syntax puts the destination last: a store into %fs:0.
FS0_STORE = re.compile(r"^\s*[0-9a-f]+:\s+\S+.*,%fs:0x0\s*$")


def seh_frame_writes(path, objdump):
    out = subprocess.run([objdump, "-d", "--no-show-raw-insn", path], check=True, capture_output=True,
                         text=True).stdout
    return [line.strip() for line in out.splitlines() if FS0_STORE.match(line)]
