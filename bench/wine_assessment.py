#!/usr/bin/env python3
"""One large assessment under Wine against the simulated update agent: 10,000
installed updates, 1,000 missing ones and 10,000 history entries, served by
the plugin of the given build and, taking turns with it, by bench/wua_client.exe
of the same build, which makes the same COM calls and builds nothing. For each:
wall time, CPU time and peak resident memory of the Windows process (the Wine
process, the simulator DLL and its scenario included); for the plugin also the
reply's size and its own "execDurationMillis". Medians of 3 runs of each. The
client's peak is the part that is not the plugin's (Wine, the simulator, the
scenario), so the difference of the two peaks is what the plugin's own work
holds; the memory aim is a peak of at most 4 times the reply plus 60 MiB.

  python3 bench/wine_assessment.py build/win32   (the release program; or build/win64)
"""
import json
import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import wine_env  # noqa: E402

build = wine_env.prepare()

import plugin  # noqa: E402
import prefix  # noqa: E402
import scenarios  # noqa: E402
import wine  # noqa: E402
from wine_env import timed  # noqa: E402

INSTALLED, MISSING, HISTORY = 10000, 1000, 10000


def plugin_run(cfg, env):
    wall, cpu, peak, out = timed([wine.plugin_exe(), cfg],
                                 plugin.request("/os-patching/assessment", {"X-Request-Id": "bench"}), env)
    body = out.partition(b"\r\n\r\n")[2]
    msg = json.loads(body)
    if msg["executionContext"]["executionError"]:
        raise SystemExit(msg["executionContext"]["executionError"])
    if (len(msg["installedPatches"]), len(msg["missingPatches"])) != (INSTALLED, MISSING):
        raise SystemExit("unexpected lists: %d installed, %d missing" % (len(msg["installedPatches"]),
                                                                       len(msg["missingPatches"])))
    return wall, cpu, peak, len(body), msg["executionContext"]["execDurationMillis"]


def client_run(env):
    wall, cpu, peak, out = timed([os.path.join(build, "bench", "wua_client.exe")], b"", env)
    want = "installed %d, missing %d, history %d" % (INSTALLED, MISSING, HISTORY)
    if out.decode().strip() != want:
        raise SystemExit("client walked %r, not %r" % (out, want))
    return wall, cpu, peak


def main():
    prefix.setup()
    ws = plugin.Workspace({"requestTimeout": "60s"})
    path = os.path.join(ws.dir, "large.json")
    with open(path, "w") as f:
        json.dump(scenarios.large(INSTALLED, MISSING, HISTORY), f)
    env = {"WUA_SIM_SCENARIO": path}
    plugin_runs, client_runs = [], []
    try:
        for _ in range(3):
            plugin_runs.append(plugin_run(ws.config, env))
            client_runs.append(client_run(env))
    finally:
        ws.close()
        prefix.cleanup()
    pm = lambda k: statistics.median(r[k] for r in plugin_runs)  # noqa: E731
    cm = lambda k: statistics.median(r[k] for r in client_runs)  # noqa: E731
    reply_mb = pm(3) / 2**20
    print("build: %d-bit" % wine.bits())
    print("plugin: wall %.2f s, CPU %.2f s, peak resident %.0f MiB, reply %.1f MiB, execDurationMillis %d"
          % (pm(0), pm(1), pm(2), reply_mb, pm(4)))
    print("client: wall %.2f s, CPU %.2f s, peak resident %.0f MiB" % (cm(0), cm(1), cm(2)))
    print("plugin / client: wall %.2fx, CPU %.2fx" % (pm(0) / cm(0), pm(1) / cm(1)))
    print("peak %.0f MiB against the aim of 4 x reply + 60 MiB = %.0f MiB; the plugin's own share %.0f MiB"
          % (pm(2), 4 * reply_mb + 60, pm(2) - cm(2)))


if __name__ == "__main__":
    main()
