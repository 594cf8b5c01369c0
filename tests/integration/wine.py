"""Running Windows programs under wine64 for the integration tests.

The prefix comes from WINEPREFIX (set by ctest); prefix.py makes it once and
keeps a persistent wineserver running so that each start costs little.
"""
import os
import subprocess
import time

WINE64 = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"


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
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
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
    p = subprocess.run([WINE64, program, *args], input=stdin, stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL if quiet else subprocess.PIPE, timeout=timeout,
                       env=env(extra_env), cwd=cwd)
    return Run(p.stdout, p.stderr or b"", p.returncode, time.monotonic() - start)


def start(program, args=(), extra_env=None, cwd=None):
    """Starts a Windows program with standard input left open (a pipe)."""
    ensure_server()
    return subprocess.Popen([WINE64, program, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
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
