#!/usr/bin/env python3
"""Soak: the same request served many times in a row under Wine, optionally
beside CPU-bound processes, counting every run that breaks the plugin's
promise of exit status 0 and one reply in good time: a time-out record where
the work should have answered, a missing or doubled reply, another exit
status, a run that hangs. Prints one line per route and a summary as JSON.

  python3 bench/wine_soak.py [BUILD_DIR] [--runs N] [--load K] [--routes a,b,...]

Routes: assessment (a small simulated agent: one installed update, one
missing, one history entry; no time-limit header, assessmentTimeout 8s),
finalization (feature-update finalization with the update-box stand-in),
autoUpdates, disableOSUpdates, unknown (404). The handover figures of one
process (platform_driver "handover") come first: system threads and, for
comparison, the MinGW runtime's std::thread.
"""
import argparse
import base64
import json
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import wine_env  # noqa: E402

args = argparse.ArgumentParser()
args.add_argument("build", nargs="?")
args.add_argument("--runs", type=int, default=1000)
args.add_argument("--load", type=int, default=0, help="CPU-bound processes beside the runs")
args.add_argument("--routes", default="assessment,finalization,autoUpdates,disableOSUpdates,unknown")
args.add_argument("--handover-rounds", type=int, default=3000)
args.add_argument("--keep", help="folder for the output of every run that is not ok")
opts = args.parse_args()
sys.argv = [sys.argv[0]] + ([opts.build] if opts.build else [])
# Counts of outcomes, not timings: they hold under emulation too.
build = wine_env.prepare(timings=False)

import plugin  # noqa: E402
import prefix  # noqa: E402
import wine  # noqa: E402

UPDATE_ID = "9a8b7c6d-1111-4222-8333-444455556666"
CATEGORY = [{"id": "0fa1201d-4330-4fa8-8ae9-b877473b6441", "name": "Security Updates", "type": "UpdateClassification"}]
SMALL_AGENT = {
    "registered_services": ["7971f918-a847-4430-9279-4a52d1efe18d"],
    "updates": [{"id": "11111111-1111-4111-8111-111111111111", "title": "Installed one", "installed": True,
                 "categories": CATEGORY},
                {"id": "22222222-2222-4222-8222-222222222222", "title": "Missing one", "categories": CATEGORY}],
    "history": [{"update_id": "11111111-1111-4111-8111-111111111111", "title": "Installed one",
                 "date": "2024-01-09T18:00:00Z", "result_code": 2, "client_application_id": "UpdateOrchestrator"}],
}
STATE = "<WimSourcePath>C:\\$WINDOWS.~BT\\Sources\\install.esd</WimSourcePath>"


def task(metadata):
    return base64.b64encode(json.dumps({"executionID": "e", "filePath": "",
                                        "metadata": json.dumps(metadata)}).encode()).decode()


def routes(ws):
    fu = task({"update_id": UPDATE_ID, "execution_id": UPDATE_ID, "feature_update_finalization": True})
    auto = base64.b64encode(b'{"enableAutoUpdates":false,"enableCheckUpdates":true}').decode()
    return {
        "assessment": ("/os-patching/assessment", {}, b"HTTP/1.1 200 OK", b'"installedPatches":['),
        "finalization": ("/os-patching/featureUpdate", {"Vantorel-Plugin-Task-Input": fu}, b"HTTP/1.1 200 OK",
                         b'"status":"Ended"'),
        "autoUpdates": ("/os-patching/autoUpdates", {"Vantorel-Plugin-Task-Input": auto}, b"HTTP/1.1 204 No Content",
                        b"OS AUTO UPDATES"),
        "disableOSUpdates": ("/os-patching/disableOSUpdates", {}, b"HTTP/1.1 204 No Content", b"DISABLE OS UPDATES"),
        "unknown": ("/os-patching/unknown", {}, b"HTTP/1.1 404 Not Found", b"ErrInvalidPluginPath"),
    }


def classify(r, status, marker, seconds):
    if r is None:
        return "hang"
    if r.returncode != 0:
        return "exit %d" % r.returncode
    replies = r.stdout.count(b"HTTP/1.1 ")
    if replies != 1:
        return "%d replies" % replies
    if not r.stdout.startswith(status):
        return "status " + r.stdout.split(b"\r\n", 1)[0].decode(errors="replace")
    if b'"timedOut":true' in r.stdout:
        return "time-out record"
    if marker not in r.stdout:
        return "wrong body"
    return "ok" if seconds < 8 else "slow"


def handover(kind):
    cmd = json.dumps(["handover", opts.handover_rounds] + ([kind] if kind != "system" else []))
    exe = os.path.join(build, "tests", "platform_driver", "platform_driver.exe")
    r = wine.run(exe, stdin=(cmd + "\n").encode(), timeout=900)
    line = r.stdout.decode(errors="replace").strip()
    return {"exit": r.returncode, "result": json.loads(line) if line.startswith("{") else line}


def main():
    prefix.setup()
    ws = plugin.Workspace({"assessmentTimeout": "8s", "requestTimeout": "30s"})
    scenario = os.path.join(ws.dir, "small.json")
    with open(scenario, "w") as f:
        json.dump(SMALL_AGENT, f)
    bt = wine.drive_c("$WINDOWS.~BT")
    os.makedirs(os.path.join(bt, "Sources", "Panther"), exist_ok=True)
    shutil.copy(os.path.join(build, "tests", "standins", "WindowsUpdateBox.exe"),
                os.path.join(bt, "Sources", "WindowsUpdateBox.exe"))
    with open(os.path.join(bt, "Sources", "Panther", "windlp.state.xml"), "w") as f:
        f.write(STATE)
    env = {"WUA_SIM_SCENARIO": scenario}
    progress = max(1, opts.runs // 20)
    load = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(opts.load)]
    summary = {"runs_per_route": opts.runs, "load": opts.load, "handover": {}, "routes": {}}
    try:
        for kind in ("system", "std"):
            summary["handover"][kind] = handover(kind)
            print("handover", kind, json.dumps(summary["handover"][kind]), flush=True)
        table = routes(ws)
        for name in opts.routes.split(","):
            path, headers, status, marker = table[name]
            stdin = plugin.request(path, dict({"X-Request-Id": "soak"}, **headers))
            counts, worst, start = {}, 0.0, time.monotonic()
            for i in range(opts.runs):
                t0 = time.monotonic()
                try:
                    r = plugin.run([ws.config], stdin=stdin, extra_env=env, timeout=60)
                except subprocess.TimeoutExpired:
                    r = None
                seconds = time.monotonic() - t0
                worst = max(worst, seconds)
                kind = classify(r, status, marker, seconds)
                counts[kind] = counts.get(kind, 0) + 1
                if kind != "ok" and opts.keep and r is not None:
                    os.makedirs(opts.keep, exist_ok=True)
                    base = os.path.join(opts.keep, "%s-%05d" % (name, i))
                    with open(base + ".out", "wb") as f:
                        f.write(r.stdout)
                    with open(base + ".err", "wb") as f:
                        f.write(r.stderr + b"\nexit %d, %.2f s\n" % (r.returncode, seconds))
                if (i + 1) % progress == 0:
                    print("  %s %d/%d %s" % (name, i + 1, opts.runs, json.dumps(counts)), flush=True)
            summary["routes"][name] = {"counts": counts, "worst_seconds": round(worst, 2),
                                       "mean_seconds": round((time.monotonic() - start) / opts.runs, 3)}
            print(name, json.dumps(summary["routes"][name]), flush=True)
    finally:
        for p in load:
            p.kill()
        ws.close()
        shutil.rmtree(bt, ignore_errors=True)
    print(json.dumps(summary))


if __name__ == "__main__":
    main()
