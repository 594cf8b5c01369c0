#!/usr/bin/env python3
"""What the copy of an offline package costs: wall and CPU time of whole
.cab installs under Wine (the plugin, our DISM stand-in that does nothing)
with a 1 GiB package against a 1 KiB one, taking turns, medians of 3 runs
each. The difference is the copy through the hold into the work folder and
the deletion of the copy and of the package.

  python3 bench/wine_package_copy.py build/win64   (or build/win32)
"""
import base64
import json
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import wine_env  # noqa: E402

build = wine_env.prepare()

import plugin  # noqa: E402
import prefix  # noqa: E402
import wine  # noqa: E402

PREFIX = os.path.join(build, "wineprefix-package-copy")
SIZES = {"1 KiB": 1 << 10, "1 GiB": 1 << 30}
ROUNDS = 3


def write_package(path, size):
    block = os.urandom(1 << 20)
    with open(path, "wb") as f:
        left = size
        while left > 0:
            f.write(block[:min(left, len(block))])
            left -= len(block)


def install(ws, package):
    task = {"executionID": "bench", "filePath": wine.windows_path(package),
            "metadata": json.dumps({"installer_type": "DISM", "update_id": "22222222-2222-2222-2222-222222222222", "kb_article_id": ""})}
    request = plugin.request("/os-patching/install",
                             {"Vantorel-Plugin-Task-Input": base64.b64encode(json.dumps(task).encode()).decode()})
    env = {"WINEPREFIX": PREFIX}
    wall, cpu, peak, out = wine_env.timed([wine.plugin_exe(), ws.config, "plugin.log"], request, env)
    if b'"status":"Success"' not in out:
        raise SystemExit("install failed: %r" % out[-400:])
    if os.path.exists(package):
        raise SystemExit("the package is still there")
    return wall, cpu, peak


def main():
    prefix.make(PREFIX, marker="package-copy-prefix-ready")
    env = wine.env({"WINEPREFIX": PREFIX})
    subprocess.run([wine.WINESERVER, "-p"], env=env)
    prefix.install_offline_standins(PREFIX)
    ws = plugin.Workspace()
    times = {name: [] for name in SIZES}
    try:
        for _ in range(ROUNDS):
            for name, size in SIZES.items():
                package = os.path.join(ws.dir, "windows10.0-kb1-x64.cab")
                write_package(package, size)
                subprocess.run(["sync"])
                times[name].append(install(ws, package))
    finally:
        ws.close()
        subprocess.run([wine.WINESERVER, "-k"], env=env)
    for name, runs in times.items():
        print("%-6s wall %.2f s  cpu %.2f s  peak %.0f MiB  (walls: %s)" % (
            name, statistics.median(r[0] for r in runs), statistics.median(r[1] for r in runs),
            statistics.median(r[2] for r in runs), ", ".join("%.2f" % r[0] for r in runs)))
    big = statistics.median(r[0] for r in times["1 GiB"])
    small = statistics.median(r[0] for r in times["1 KiB"])
    print("copy and deletions of 1 GiB: %.2f s wall" % (big - small))


if __name__ == "__main__":
    main()
