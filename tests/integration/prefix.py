"""Fixture of the integration tests: make the Wine prefix (a WOW64 one when
Wine's 32-bit side is installed), keep a wineserver up, register the test
programs; `cleanup` stops the wineserver."""
import glob
import os
import shutil
import subprocess
import sys
import tempfile

import wine

MARKER = "plugin-prefix-ready"


QUIET = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class SetupError(RuntimeError):
    """The prefix cannot be set up for the build under test on this machine."""


def make(prefix, marker=MARKER):
    """Makes a prefix once (the marker file says it is done). With Wine's 32-bit
    side installed, `wine64 wineboot -i` makes a WOW64 prefix."""
    if os.path.exists(os.path.join(prefix, marker)):
        return
    env = wine.env({"WINEPREFIX": prefix})
    os.makedirs(prefix, exist_ok=True)
    # Without wine32, wineboot reports a harmless error about syswow64.
    subprocess.run([wine.WINE64, "wineboot", "-i"], env=env, check=True, timeout=wine.limit(240), **QUIET)
    subprocess.run([wine.WINESERVER, "-w"], env=env, timeout=wine.limit(120), **QUIET)
    open(os.path.join(prefix, marker), "w").close()


def register_servers(prefix=None, build_dir=None, build_bits=None):
    """Registers the test servers: every registry file the build put in
    <build>/wine-registry, applied after any wineboot to the registry view of
    the build's bitness, so that a 32-bit build's classes land in the 32-bit
    view where its COM clients look. The 64-bit `reg import` writes either view
    (/reg:32, /reg:64) and needs no 32-bit process, which costs more where
    32-bit code runs emulated."""
    env = wine.env({"WINEPREFIX": prefix or os.environ["WINEPREFIX"]})
    view = "/reg:%d" % (build_bits or wine.bits())
    for reg in sorted(glob.glob(os.path.join(build_dir or wine.build_dir(), "wine-registry", "*.reg"))):
        subprocess.run([wine.WINE64, "reg", "import", reg, view], env=env, check=True, timeout=wine.limit(60), **QUIET)


def setup():
    if wine.bits() == 32 and wine.missing_32bit_loader():
        raise SetupError("the 32-bit build cannot run: " + wine.missing_32bit_loader())
    prefix = os.environ["WINEPREFIX"]
    make(prefix)
    if wine.bits() == 32 and not os.path.isdir(wine.drive_c("windows", "syswow64")):
        raise SetupError("%s is not a WOW64 prefix (no C:\\windows\\syswow64): remove it to have it made again"
                         % prefix)
    wine.ensure_server()
    register_servers()
    print("prefix ready:", prefix)


# Where a program the plugin starts begins, whatever the plugin's own working
# folder and PATH: in the system folder, with the system folders as its PATH.
SYSTEM32 = "C:\\windows\\system32"
SYSTEM_SEARCH_PATH = ";".join([SYSTEM32, "C:\\windows", SYSTEM32 + "\\Wbem",
                               SYSTEM32 + "\\WindowsPowerShell\\v1.0"])


def system_folders(prefix=None):
    """The prefix's system folders on Linux: system32, and syswow64 (the 32-bit
    one) in a WOW64 prefix."""
    folders = [wine.drive_c("windows", "system32", prefix=prefix)]
    if os.path.isdir(wine.drive_c("windows", "syswow64", prefix=prefix)):
        folders.append(wine.drive_c("windows", "syswow64", prefix=prefix))
    return folders


def standin_exe(name, build_dir=None, bits=64):
    """A stand-in program of the build. A 32-bit build also holds a 64-bit
    dism.exe, the one for the 64-bit system folder."""
    standins = os.path.join(build_dir or wine.build_dir(), "tests", "standins")
    wide = os.path.join(standins, name + "64", name + ".exe")
    return wide if bits == 64 and os.path.exists(wide) else os.path.join(standins, name, name + ".exe")


def install_offline_standins(prefix=None, build_dir=None):
    """Makes our dism.exe and expand.exe (tests/standins) the ones the prefix runs.
    Wine 8 ships its own in system32 (and syswow64), found before anything on
    the search path, so ours replace those files and the DLL overrides make
    Wine load them instead of its builtins. Only for prefixes of their own:
    Wine's programs are gone from them afterwards."""
    env = wine.env({"WINEPREFIX": prefix or os.environ["WINEPREFIX"]})
    for folder in system_folders(env["WINEPREFIX"]):
        bits = 32 if os.path.basename(folder) == "syswow64" else 64
        for name in ("dism", "expand"):
            shutil.copyfile(standin_exe(name, build_dir, bits), os.path.join(folder, name + ".exe"))
    for name in ("dism", "expand"):
        subprocess.run([wine.WINE64, "reg", "add", r"HKCU\Software\Wine\DllOverrides", "/v", name + ".exe",
                        "/d", "native", "/f"], env=env, check=True, timeout=wine.limit(60), **QUIET)


def powershell_paths(prefix=None):
    """Where the plugin starts PowerShell from: the system folders' own
    WindowsPowerShell\\v1.0\\powershell.exe (Wine ships one that cannot run the
    plugin's commands)."""
    return [os.path.join(folder, "WindowsPowerShell", "v1.0", "powershell.exe")
            for folder in system_folders(prefix or os.environ["WINEPREFIX"])]


def install_powershell_standin(prefix=None, build_dir=None):
    """Puts our powershell.exe (tests/standins) where the plugin starts it, with
    the DLL override that makes Wine run it instead of its builtin; returns a
    function that puts Wine's own back."""
    env = wine.env({"WINEPREFIX": prefix or os.environ["WINEPREFIX"]})
    standin = os.path.join(build_dir or wine.build_dir(), "tests", "standins", "powershell.exe")
    saved = []
    for path in powershell_paths(env["WINEPREFIX"]):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        original = path + ".wine"
        if os.path.exists(path) and not os.path.exists(original):
            shutil.copyfile(path, original)
        shutil.copyfile(standin, path)
        saved.append((path, original))
    subprocess.run([wine.WINE64, "reg", "add", r"HKCU\Software\Wine\DllOverrides", "/v", "powershell.exe",
                    "/d", "native", "/f"], env=env, check=True, timeout=60, **QUIET)

    def restore():
        for path, original in saved:
            if os.path.exists(original):
                shutil.copyfile(original, path)
        subprocess.run([wine.WINE64, "reg", "delete", r"HKCU\Software\Wine\DllOverrides", "/v", "powershell.exe",
                        "/f"], env=env, timeout=60, **QUIET)
    return restore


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
    try:
        {"setup": setup, "cleanup": cleanup}[sys.argv[1]]()
    except SetupError as e:
        sys.exit(str(e))
