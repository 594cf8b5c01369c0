#!/usr/bin/env python3
"""The capture of a large endpoint beside its assessment, under Wine: the
simulator holds 10,000 installed updates, 1,000 missing ones and 10,000
history entries; the plugin of the given build serves the assessment of them,
and its Capture command writes the scenario file of the same, taking turns
(assessment, capture, assessment, capture, ...): one pair to warm up, then 5
pairs. For each: wall time, CPU time and peak resident memory of the Windows
process (the Wine process, the simulator DLL and its scenario included); the
ratio capture / assessment is taken pair by pair, so that a drift of the
machine's speed moves both sides of a pair alike, and its median is the
figure, against the aim of at most 1.5. Also the capture file's size.

  python3 bench/wine_capture.py build/win32   (the release program; or build/win64)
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
PAIRS = 5


def assessment_run(cfg, env):
    wall, cpu, peak, out = timed([wine.plugin_exe(), cfg],
                                 plugin.request("/os-patching/assessment", {"X-Request-Id": "bench"}), env)
    msg = json.loads(out.partition(b"\r\n\r\n")[2])
    if msg["executionContext"]["executionError"] or len(msg["installedPatches"]) != INSTALLED:
        raise SystemExit("the assessment did not list the scenario: %r" % msg["executionContext"])
    return wall, cpu, peak


def capture_run(cfg, out, env):
    wall, cpu, peak, printed = timed([wine.plugin_exe(), "Capture", "--config", wine.windows_path(cfg),
                                      wine.windows_path(out)], b"", env)
    want = "capture written to %s: %d installed updates, %d missing, %d history entries\n" % (
        wine.windows_path(out), INSTALLED, MISSING, HISTORY)
    if printed.decode("utf-8", "replace") != want:
        raise SystemExit("the capture printed %r, not %r" % (printed, want))
    return wall, cpu, peak


def main():
    prefix.setup()
    ws = plugin.Workspace({"requestTimeout": "60s"})
    source = scenarios.write(os.path.join(ws.dir, "large.json"), scenarios.large(INSTALLED, MISSING, HISTORY))
    out = os.path.join(ws.dir, "large.capture.json")
    env = {"WUA_SIM_SCENARIO": source}
    assessments, captures = [], []
    try:
        for n in range(PAIRS + 1):
            a = assessment_run(ws.config, env)
            c = capture_run(ws.config, out, env)
            if n > 0:
                assessments.append(a)
                captures.append(c)
        size = os.path.getsize(out)
    finally:
        ws.close()
        prefix.cleanup()
    median = lambda runs, k: statistics.median(r[k] for r in runs)  # noqa: E731
    ratios = [c[0] / a[0] for a, c in zip(assessments, captures)]
    cpu_ratios = [c[1] / a[1] for a, c in zip(assessments, captures)]
    print("build: %d-bit; %d pairs after one warm-up pair" % (wine.bits(), PAIRS))
    for name, runs in (("assessment", assessments), ("capture", captures)):
        print("%s: wall %.2f s (%.2f-%.2f), CPU %.2f s, peak resident %.0f MiB"
              % (name, median(runs, 0), min(r[0] for r in runs), max(r[0] for r in runs), median(runs, 1),
                 median(runs, 2)))
    print("capture / assessment, pair by pair: wall %s, median %.2fx (aim: at most 1.5x); CPU median %.2fx"
          % (", ".join("%.2f" % r for r in ratios), statistics.median(ratios), statistics.median(cpu_ratios)))
    print("capture file: %.1f MiB" % (size / 2**20))


if __name__ == "__main__":
    main()
