#!/usr/bin/env python3
"""Time-out precision of the assessment route under Wine: the simulated
agent's search blocks for ever and the request asks for a 2 s limit. For each
run: how long after the limit the time-out reply arrived (the process is
given 2 s to start and block on its input, then the request is written; the
time from that write to the whole reply, minus 2 s, also holds the reading of
the request, so it is an upper bound), and how long after the reply arrived
the process was gone. Medians of 10 runs.

  python3 bench/wine_timeout.py build/win64   (or build/win32, after building that preset)
"""
import json
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import wine_env  # noqa: E402

build = wine_env.prepare()

import plugin  # noqa: E402
import prefix  # noqa: E402
import wine  # noqa: E402

LIMIT = 2.0
BODY = b'{"executionContext":{"executionError":"","execDurationMillis":0,"timedOut":true}}'


def one_run(cfg, env):
    p = wine.start(wine.plugin_exe(), [cfg], extra_env=env)
    time.sleep(2.0)  # start-up done; the reader waits on standard input
    written = time.monotonic()
    p.stdin.write(plugin.request("/os-patching/assessment", {"X-Request-Id": "bench", "Plugin-Execution-Timeout": "2"}))
    p.stdin.flush()
    out = b""
    while not out.endswith(BODY):
        chunk = p.stdout.read1(65536)
        if not chunk:
            raise SystemExit("no time-out reply: %r" % out)
        out += chunk
    replied = time.monotonic()
    p.wait(timeout=60)
    gone = time.monotonic() - replied
    log = p.stderr.read().decode("utf-8", "replace")
    for pipe in (p.stdin, p.stdout, p.stderr):
        pipe.close()
    if "processing time exceeded timeout of 2 seconds" not in log:
        raise SystemExit("the reply was not the time limit's")
    return replied - written - LIMIT, gone


def main():
    prefix.setup()
    ws = plugin.Workspace()
    with open(os.path.join(wine.source_dir(), "tests", "wua_simulator", "scenarios", "default.json")) as f:
        scenario = json.load(f)
    scenario["faults"] = [{"object": "UpdateSearcher", "member": "Search", "block_forever": True}]
    path = os.path.join(ws.dir, "blocking.json")
    with open(path, "w") as f:
        json.dump(scenario, f)
    # The search never ends, so the reboot disabler never runs: the prefix's
    # task folder stays as it is.
    env = {"WUA_SIM_SCENARIO": path}
    try:
        one_run(ws.config, env)  # warm the file cache
        runs = [one_run(ws.config, env) for _ in range(10)]
    finally:
        ws.close()
        prefix.cleanup()
    late = [r[0] * 1000 for r in runs]
    gone = [r[1] * 1000 for r in runs]
    print("time-out reply after the limit: median %.1f ms (min %.1f, max %.1f)" % (statistics.median(late), min(late), max(late)))
    print("process gone after the reply:   median %.1f ms (min %.1f, max %.1f)" % (statistics.median(gone), min(gone), max(gone)))


if __name__ == "__main__":
    main()
