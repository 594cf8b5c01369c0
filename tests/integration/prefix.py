"""Fixture of the integration tests: make the Wine prefix, keep a wineserver up,
register the test programs; `cleanup` stops the wineserver."""
import glob
import os
import shutil
import subprocess
import sys
import tempfile

import wine

MARKER = "plugin-prefix-ready"


def setup():
    prefix = os.environ["WINEPREFIX"]
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not os.path.exists(os.path.join(prefix, MARKER)):
        os.makedirs(prefix, exist_ok=True)
        # wineboot reports a harmless error about syswow64 (no 32-bit support).
        subprocess.run([wine.WINE64, "wineboot", "-i"], env=wine.env(), check=True, timeout=240, **quiet)
        subprocess.run([wine.WINESERVER, "-w"], env=wine.env(), timeout=120, **quiet)
        open(os.path.join(prefix, MARKER), "w").close()
    wine.ensure_server()
    # Registration of test servers: every registry file the build put in
    # <build>/wine-registry, applied after any wineboot.
    for reg in sorted(glob.glob(os.path.join(wine.build_dir(), "wine-registry", "*.reg"))):
        subprocess.run([wine.WINE64, "regedit", "/S", reg], env=wine.env(), check=True, timeout=60, **quiet)
    print("prefix ready:", prefix)


def install_offline_standins(prefix=None):
    """Makes our dism.exe and expand.exe (tests/standins) the ones the prefix runs.
    Wine 8 ships its own in system32, found before anything on the search path,
    so ours replace those files and the DLL overrides make Wine load them
    instead of its builtins. Only for prefixes of their own: Wine's programs
    are gone from them afterwards."""
    env = wine.env({"WINEPREFIX": prefix or os.environ["WINEPREFIX"]})
    system32 = wine.drive_c("windows", "system32", prefix=env["WINEPREFIX"])
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for name in ("dism", "expand"):
        shutil.copyfile(os.path.join(wine.build_dir(), "tests", "standins", name, name + ".exe"),
                        os.path.join(system32, name + ".exe"))
        subprocess.run([wine.WINE64, "reg", "add", r"HKCU\Software\Wine\DllOverrides", "/v", name + ".exe",
                        "/d", "native", "/f"], env=env, check=True, timeout=60, **quiet)


def make_cabinet(path, members):
    """A real cabinet (what a .msu is) at path, holding the given (name, bytes) members; made with gcab."""
    with tempfile.TemporaryDirectory(prefix="cabinet-") as src:
        for name, data in members:
            with open(os.path.join(src, name), "wb") as f:
                f.write(data)
        subprocess.run(["gcab", "-c", "-n", os.path.abspath(path)] + [name for name, _ in members], cwd=src,
                       check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    return path


def cleanup():
    subprocess.run([wine.WINESERVER, "-k"], env=wine.env(), stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    {"setup": setup, "cleanup": cleanup}[sys.argv[1]]()
