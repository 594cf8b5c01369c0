#!/usr/bin/env python3
"""One large assessment under Wine against the simulated update agent: 5,000
installed updates, 500 missing ones and 5,000 history entries. Reports the
wall time of the run, the peak resident memory of the Windows process (the
wine64 process, the simulator DLL and its scenario included), its CPU time,
the reply's size and the plugin's own "execDurationMillis". Medians of 3 runs.
How the time splits between the plugin and the simulator is not measured
here; bench/assessment_bench.cc times the plugin's logic on Linux.

  python3 bench/wine_assessment.py build/win64   (after building the win64 preset)
"""
import json
import os
import resource
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import wine_env  # noqa: E402

build = wine_env.prepare()

import plugin  # noqa: E402
import prefix  # noqa: E402
import wine  # noqa: E402


def uid(n, salt):
    return "%08x-%04x-4000-8000-%012x" % (n, salt, n * 7 + salt)


def scenario(installed, missing, history):
    updates = []
    for i in range(installed + missing):
        updates.append({
            "id": uid(i, 1), "installed": i < installed, "kb": [str(5030000 + i)], "bulletins": ["MS24-%d" % (i % 100)],
            "title": "2024-05 Cumulative Update for Windows 10 Version 22H2 for x64-based Systems (KB%d)" % (5030000 + i),
            "severity": "Important" if i % 3 else "",
            "categories": [{"id": "a3c2375d-0c8a-42f9-bce0-28333e198407", "name": "Windows 10", "type": "Product"},
                           {"id": "0fa1201d-4330-4fa8-8ae9-b877473b6441", "name": "Security Updates",
                            "type": "UpdateClassification"}],
            "last_deployment_change": 45000.5 + i % 300, "reboot_behavior": i % 3})
    entries = [{"update_id": uid(i % installed, 1), "title": "History entry %d" % i, "date": 45000.25 + i,
                "result_code": 4 if i % 10 == 0 else 2,
                "client_application_id": "Windows Defender" if i % 7 == 0 else "UpdateOrchestrator"}
               for i in range(history)]
    return {"registered_services": ["7971f918-a847-4430-9279-4a52d1efe18d"], "updates": updates, "history": entries}


def one_run(cfg, env):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    r = subprocess.run(["/usr/bin/time", "-f", "%M", wine.WINE64, wine.plugin_exe(), cfg],
                       input=plugin.request("/os-patching/assessment", {"X-Request-Id": "bench"}),
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=wine.env(env), timeout=600)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    body = r.stdout.partition(b"\r\n\r\n")[2]
    msg = json.loads(body)
    if msg["executionContext"]["executionError"]:
        raise SystemExit(msg["executionContext"]["executionError"])
    peak_kb = int(r.stderr.decode().strip().splitlines()[-1])
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, peak_kb / 1024.0, cpu, len(body), msg["executionContext"]["execDurationMillis"]


def main():
    prefix.setup()
    ws = plugin.Workspace({"requestTimeout": "60s"})
    path = os.path.join(ws.dir, "large.json")
    with open(path, "w") as f:
        json.dump(scenario(5000, 500, 5000), f)
    env = {"WUA_SIM_SCENARIO": path}
    try:
        runs = [one_run(ws.config, env) for _ in range(3)]
    finally:
        ws.close()
        prefix.cleanup()
    med = lambda k: statistics.median(r[k] for r in runs)  # noqa: E731
    print("wall time %.2f s, peak resident %.0f MB, CPU %.2f s, reply %.1f MB, execDurationMillis %d"
          % (med(0), med(1), med(2), med(3) / 1e6, med(4)))


if __name__ == "__main__":
    main()
