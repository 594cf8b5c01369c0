#!/usr/bin/env python3
"""Wall time of one 404 request under Wine: the plugin beside a minimal
Windows program that reads the request and writes a fixed reply; medians of
10 runs each, and how long after its reply each process is gone. The two
programs take turns, so a burst of load on the shared machine falls on both.

  python3 bench/wine_startup.py build/win32   (the release program; or build/win64)
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import wine_env  # noqa: E402

build = wine_env.prepare()

import plugin  # noqa: E402
import prefix  # noqa: E402
import wine  # noqa: E402

REQUEST = plugin.request("/os-patching/unknown")
REPLY = plugin.error_reply("HTTP/1.1 404 Not Found", "ErrInvalidPluginPath")


def one_run(exe, args):
    """Seconds to the whole reply, and from the reply to the process's end
    (standard input stays open throughout)."""
    start = time.monotonic()
    p = wine.start(exe, args)
    p.stdin.write(REQUEST)
    p.stdin.flush()
    got = wine.read_at_least(p.stdout, len(REPLY))
    replied = time.monotonic()
    p.wait(timeout=60)
    gone = time.monotonic()
    p.stdin.close()
    if got != REPLY:
        raise SystemExit("unexpected reply from %s: %r" % (exe, got))
    return replied - start, gone - replied


def report(name, results):
    reply = statistics.median(r[0] for r in results)
    gone = statistics.median(r[1] for r in results)
    print("%-22s median reply %.3f s, median exit after reply %.3f s (%d runs)" % (name, reply, gone, len(results)))
    return reply


def main(runs=10):
    prefix.setup()
    minimal = (os.path.join(build, "bench", "minimal_reply.exe"), [])
    with tempfile.TemporaryDirectory() as d:
        plugin_run = (os.environ["PLUGIN_EXE"], [plugin.write_config(d)])
        for exe, args in (plugin_run, minimal):
            one_run(exe, args)  # warm the file cache
        plugin_results, minimal_results = [], []
        for _ in range(runs):
            plugin_results.append(one_run(*plugin_run))
            minimal_results.append(one_run(*minimal))
    ratio = report("plugin 404", plugin_results) / report("minimal program", minimal_results)
    print("plugin / minimal: %.2fx" % ratio)
    prefix.cleanup()


if __name__ == "__main__":
    main()
