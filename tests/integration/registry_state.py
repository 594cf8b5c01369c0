"""The pending-reboot signs in a Wine prefix's registry, set from the lines of
a registry file: the form a capture's scenario holds them in (its "registry"
list, see docs/simulator.md) and in which the tests prepare them. The 64-bit
regedit applies them, so that a key lands where the plugin reads it: in the
64-bit view, which the 32-bit program reads with KEY_WOW64_64KEY, and, for the
WOW6432Node paths, in the 32-bit view."""
import json
import os
import subprocess
import tempfile

import wine

HEADER = "Windows Registry Editor Version 5.00"
ROOT = "HKEY_LOCAL_MACHINE\\"
REBOOT_REQUIRED = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\WindowsUpdate\\Auto Update\\RebootRequired"
CBS_PENDING = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Component Based Servicing\\RebootPending"
WOW_REQUIRED = "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\WindowsUpdate\\Auto Update\\RebootRequired"
WOW_PENDING = "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Component Based Servicing\\RebootPending"
SESSION_MANAGER = "SYSTEM\\CurrentControlSet\\Control\\Session Manager"
KEYS = [REBOOT_REQUIRED, CBS_PENDING, WOW_REQUIRED, WOW_PENDING]
RENAMES = "PendingFileRenameOperations"

# No sign at all: the four keys gone and the Session Manager without its rename list.
NO_SIGNS = [HEADER, ""] + ["[-%s%s]" % (ROOT, key) for key in KEYS] + [
    "", "[%s%s]" % (ROOT, SESSION_MANAGER), '"%s"=-' % RENAMES, ""]


def multi_string(strings):
    """The registry-file form of a REG_MULTI_SZ value holding `strings`."""
    data = "".join(s + "\0" for s in strings) + "\0"
    return "hex(7):" + ",".join("%02x" % b for b in data.encode("utf-16-le"))


def of_scenario(path):
    """The registry lines of a scenario file (a capture's); None when it has none."""
    with open(path, encoding="utf-8") as f:
        scenario = json.load(f)
    lines = scenario.get("registry") if isinstance(scenario, dict) else None
    return lines if isinstance(lines, list) and lines else None


def apply(lines, env=None):
    """Applies registry-file lines (the header first) to the prefix of WINEPREFIX."""
    with tempfile.NamedTemporaryFile("wb", suffix=".reg", delete=False) as f:
        f.write(b"\xff\xfe" + ("\r\n".join(lines) + "\r\n").encode("utf-16-le"))
    try:
        subprocess.run([wine.WINE64, "regedit", "/S", f.name], env=wine.env(env), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=120)
    finally:
        os.remove(f.name)


def clear(env=None):
    apply(NO_SIGNS, env)
