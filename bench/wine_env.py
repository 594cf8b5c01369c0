"""What every Wine benchmark sets up first: the test harness on the import
path and the environment it reads, for the build tree named by the first
argument (default build/win64); and how they time one Windows program run."""
import os
import resource
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def prepare(timings=True):
    """Returns the build tree's absolute path. Says how 32-bit code runs on this machine for a 32-bit build;
    where it runs only emulated, a benchmark whose figures are timings (`timings`) ends here: the emulator's
    times say nothing about the program's."""
    sys.path.insert(0, os.path.join(HERE, "..", "tests", "integration"))
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "win64"))
    os.environ.setdefault("WINEPREFIX", os.path.join(build, "wineprefix"))
    os.environ.setdefault("PLUGIN_BUILD_DIR", build)
    os.environ.setdefault("PLUGIN_EXE", os.path.join(build, "src", "vtl_os_patching_plugin.exe"))
    os.environ.setdefault("PLUGIN_SOURCE_DIR", os.path.join(HERE, ".."))
    import wine
    os.environ.setdefault("PLUGIN_BITS", str(wine.build_bits(build)))
    if wine.build_bits(build) == 32:
        how = x86_code()
        print("32-bit code: %s" % how)
        if timings and how != "native":
            raise SystemExit("no figures: the 32-bit program does not run natively here (%s); timings of it "
                             "under emulation are the emulator's, not the program's" % how)
    return build


def x86_code():
    """How this machine runs 32-bit x86 code: "native", "emulated" or "none: <why>" (scripts/can_run_x86.sh)."""
    r = subprocess.run(["bash", os.path.join(HERE, "..", "scripts", "can_run_x86.sh")], stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL, timeout=300)
    return r.stdout.decode("utf-8", "replace").strip()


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
