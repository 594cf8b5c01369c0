"""What every Wine benchmark sets up first: the test harness on the import
path and the environment it reads, for the build tree named by the first
argument (default build/win64); and how they time one Windows program run."""
import os
import resource
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def prepare():
    """Returns the build tree's absolute path."""
    sys.path.insert(0, os.path.join(HERE, "..", "tests", "integration"))
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "win64"))
    os.environ.setdefault("WINEPREFIX", os.path.join(build, "wineprefix"))
    os.environ.setdefault("PLUGIN_BUILD_DIR", build)
    os.environ.setdefault("PLUGIN_EXE", os.path.join(build, "src", "vtl_os_patching_plugin.exe"))
    os.environ.setdefault("PLUGIN_SOURCE_DIR", os.path.join(HERE, ".."))
    import wine
    os.environ.setdefault("PLUGIN_BITS", str(wine.build_bits(build)))
    return build


def timed(args, stdin, env):
    """Wall seconds, CPU seconds, peak resident MiB and the standard output of one Windows program run (the
    program and its arguments `args`, started through the build's Wine loader)."""
    import wine
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    r = subprocess.run(["/usr/bin/time", "-f", "%M", wine.loader(), *args], input=stdin,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=wine.env(env), timeout=900)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    peak_kb = int(r.stderr.decode("utf-8", "replace").strip().splitlines()[-1])
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu, peak_kb / 1024.0, r.stdout
