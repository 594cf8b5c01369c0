"""Running Windows programs under Wine for the integration tests.

The prefix comes from WINEPREFIX (set by ctest); prefix.py makes it once and
keeps a persistent wineserver running so that each start costs little.
PLUGIN_BITS (32 or 64, set by ctest) names the build under test: a 32-bit
build runs in a WOW64 prefix through Wine's 32-bit loader, and its tools
(regedit, reg) see the 32-bit registry view, as the program does.
PLUGIN_WINE_TIME_FACTOR scales every time limit of the harness (limit()).
"""
import os
import subprocess
import time

WINE64 = "/usr/lib/wine/wine64"
# The 32-bit loader, from Debian's wine32:i386.
WINE32 = "/usr/lib/wine/wine"
WINESERVER = "/usr/lib/wine/wineserver"


def bits():
    return int(os.environ.get("PLUGIN_BITS", "64"))


def limit(seconds):
    """A time limit of the harness in seconds, times PLUGIN_WINE_TIME_FACTOR: where 32-bit
    programs run emulated, each of them runs slower. Not for times that a test is about."""
    return seconds * int(os.environ.get("PLUGIN_WINE_TIME_FACTOR", "1"))


def exe_bits(path):
    """32 or 64: the machine field of a Windows program's PE header."""
    with open(path, "rb") as f:
        head = f.read(4096)
    pe = int.from_bytes(head[0x3C:0x40], "little")
    machine = int.from_bytes(head[pe + 4:pe + 6], "little")
    return {0x14C: 32, 0x8664: 64}[machine]


def build_bits(build_dir):
    """32 or 64: the bitness of a build tree's plugin program (64 before it is built)."""
    exe = os.path.join(build_dir, "src", "vtl_os_patching_plugin.exe")
    return exe_bits(exe) if os.path.exists(exe) else 64


def loader(build_bits=None):
    """The Wine loader of a build: 32-bit programs and tools run through the 32-bit one."""
    return WINE32 if (build_bits or bits()) == 32 else WINE64


def missing_32bit_loader():
    """Why a 32-bit build cannot run here, or None when it can."""
    if not os.path.exists(WINE32):
        return ("%s is missing (wine32:i386 is not installed; scripts/setup.sh installs it where this machine runs "
                "32-bit code, natively or emulated)" % WINE32)
    return None


def env(extra=None):
    e = dict(os.environ)
    e.setdefault("WINEDEBUG", "-all")
    # No Mono or Gecko installers: there is no network and no display.
    e["WINEDLLOVERRIDES"] = "mscoree=d;mshtml=d"
    e.pop("DISPLAY", None)
    if extra:
        e.update(extra)
    return e


def plugin_exe():
    return os.environ["PLUGIN_EXE"]


def build_dir():
    return os.environ["PLUGIN_BUILD_DIR"]


def source_dir():
    return os.environ["PLUGIN_SOURCE_DIR"]


def drive_c(*parts, prefix=None):
    """Where a path below C:\\ of the prefix (WINEPREFIX unless given) lies on Linux."""
    return os.path.join(prefix or os.environ["WINEPREFIX"], "drive_c", *parts)


_server_started = False


def ensure_server():
    """Starts the persistent wineserver with its streams detached. A server that
    a test's own wine64 started would inherit the test's pipes and keep them
    open after the program ends."""
    global _server_started
    if not _server_started:
        subprocess.run([WINESERVER, "-p"], env=env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Status 2 means a server already runs, which is what we want.
        # The first program also starts Wine's own services (services.exe,
        # explorer.exe, ...), which live on with the server: start them here
        # with detached streams too.
        subprocess.run([WINE64, "cmd.exe", "/c", "exit"], env=env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=limit(120))
        _server_started = True


class Run:
    """The outcome of one program run."""

    def __init__(self, stdout, stderr, returncode, seconds):
        self.stdout = stdout
        self.stderr = stderr
        self.returncode = returncode
        self.seconds = seconds

    def stderr_lines(self):
        return self.stderr.decode("utf-8", "replace").splitlines()


def run(program, args=(), stdin=b"", timeout=60, extra_env=None, cwd=None, quiet=False):
    """Runs a Windows program; `stdin` bytes are written and the pipe closed.
    `quiet` sends its standard error to /dev/null (the run's stderr is then b"")."""
    ensure_server()
    start = time.monotonic()
    p = subprocess.run([loader(), program, *args], input=stdin, stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL if quiet else subprocess.PIPE, timeout=limit(timeout),
                       env=env(extra_env), cwd=cwd)
    if program == os.environ.get("PLUGIN_EXE") and p.returncode == 0:
        import replies  # noqa: E402 (it imports this module)
        replies.check(p.stdout)
    return Run(p.stdout, p.stderr or b"", p.returncode, time.monotonic() - start)


def start(program, args=(), extra_env=None, cwd=None):
    """Starts a Windows program with standard input left open (a pipe)."""
    ensure_server()
    return subprocess.Popen([loader(), program, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env(extra_env), cwd=cwd)


def read_at_least(pipe, count):
    """Reads from `pipe` until `count` bytes came or the stream ended."""
    got = b""
    while len(got) < count:
        chunk = pipe.read1(65536)
        if not chunk:
            break
        got += chunk
    return got


def windows_path(linux_path):
    """The Z: drive path under which Wine shows a Linux path."""
    return "Z:" + os.path.abspath(linux_path).replace("/", "\\")
