"""The Capture command under Wine, against the simulated update agent: for
each scenario of the simulator's own set (the default one with every
pending-reboot sign, the edges, a faulted member of each class the
assessment reads, a large one of 10,000 updates) the capture is replayed, and
the replay's assessment reply is the original's byte for byte (the per-run
times masked as the examples' test masks them) by the same calls, the same
answers and the same objects. Also: a capture cut short by its time limit is
a valid scenario that says so, the runner replays a capture with its
registry state, and the output path is checked and written atomically."""
import json
import os
import subprocess
import sys
import time
import unittest

import journal
import plugin
import registry_state
import scenarios
import wine
from test_assessment import TaskFolder

PENDING_ID = "dde3aa61-4163-4669-8c34-52832ef936ae"
ROOT = registry_state.ROOT
# Every sign the assessment reads, the rename list holding a path that must not reach the capture.
EVERY_SIGN = [registry_state.HEADER, "",
              "[%s%s]" % (ROOT, registry_state.REBOOT_REQUIRED), '"%s"=dword:00000001' % PENDING_ID,
              '"ffffffff-0000-0000-0000-000000000000"=dword:00000001', "",
              "[%s%s]" % (ROOT, registry_state.CBS_PENDING), '"not-read"=dword:00000001', "",
              "[%s%s]" % (ROOT, registry_state.WOW_REQUIRED), "",
              "[%s%s]" % (ROOT, registry_state.WOW_PENDING), "",
              "[%s%s]" % (ROOT, registry_state.SESSION_MANAGER),
              '"%s"=%s' % (registry_state.RENAMES, registry_state.multi_string(["\\??\\C:\\secret\\old.dll", ""])), ""]
EVERY_SIGN_MARKERS = [PENDING_ID, "ffffffff-0000-0000-0000-000000000000", "WOWRebootRequiredForRegExtend",
                      "RebootPathSystemForRegExtend", "WOWRebootPendingForRegExtend"]
# What an assessment must never make the agent do.
CHANGES = {"Download", "Install", "AcceptEula", "CreateUpdateDownloader", "CreateUpdateInstaller", "Add"}


def body(reply):
    return json.loads(reply.partition(b"\r\n\r\n")[2])


class CaptureTest(unittest.TestCase):
    def setUp(self):
        self.ws = plugin.Workspace()
        registry_state.clear()

    def tearDown(self):
        registry_state.clear()
        self.ws.close()

    def path(self, name):
        return os.path.join(self.ws.dir, name)

    def assess(self, scenario_path, journal_name=None, headers=None, timeout=600):
        hdrs = {"X-Request-Id": "capture-1"}
        hdrs.update(headers or {})
        env = {"WUA_SIM_SCENARIO": scenario_path}
        if journal_name:
            env["WUA_SIM_JOURNAL"] = self.path(journal_name)
        run = plugin.run([self.ws.config], stdin=plugin.request("/os-patching/assessment", hdrs), extra_env=env,
                         timeout=timeout)
        self.assertEqual(run.returncode, 0)
        self.assertTrue(run.stdout.startswith(b"HTTP/1.1 200 OK\r\n"), run.stdout[:200])
        return run

    def capture(self, scenario_path, out, *options, journal_name=None, cwd=None, timeout=600):
        env = {"WUA_SIM_SCENARIO": scenario_path}
        if journal_name:
            env["WUA_SIM_JOURNAL"] = self.path(journal_name)
        return wine.run(wine.plugin_exe(), ["Capture", *options, out], extra_env=env, cwd=cwd, timeout=timeout)

    def round_trip(self, name, scenario, signs=None, journals=True):
        """Assesses the scenario, captures it and assesses the capture; returns the capture, the original run and
        its journal. Without `journals` no run writes one (a journal of 10,000 updates costs minutes)."""
        source = scenarios.write(self.path(name + ".json"), scenario)
        out = self.path(name + ".capture.json")
        if signs:
            registry_state.apply(signs)
        journal_of = (lambda run: "%s.%s.jsonl" % (name, run)) if journals else (lambda run: None)
        original = self.assess(source, journal_of("original"))
        TaskFolder().close()  # without the task entries the original's reboot disabler made
        tasks = TaskFolder()
        try:
            with open(os.path.join(tasks.path, "Reboot"), "w") as f:
                f.write("task")
            captured = self.capture(source, wine.windows_path(out), "--timeout", "10m",
                                    journal_name=journal_of("capture"))
            self.assertTrue(os.path.isfile(os.path.join(tasks.path, "Reboot")), "the capture renamed a reboot task")
        finally:
            tasks.close()
        self.assertEqual(captured.returncode, 0)
        self.assertRegex(captured.stdout.decode(), r"^capture written to .*\\%s\.capture\.json: \d+ installed updates, "
                                                   r"\d+ missing, \d+ history entries\n$" % name,
                         captured.stderr_lines()[-5:])
        with open(out, encoding="utf-8") as f:
            capture = json.load(f)
        self.assertTrue(capture["capture"]["complete"])
        registry_state.clear()
        if capture["registry"]:
            registry_state.apply(capture["registry"])
        replay = self.assess(out, journal_of("replay"))
        self.assertEqual(plugin.mask_per_run(replay.stdout), plugin.mask_per_run(original.stdout), name)
        if not journals:
            return capture, original, None
        events = {run: journal.read(self.path(journal_of(run))) for run in ("original", "capture", "replay")}
        self.assertEqual(journal.replayable(events["replay"]), journal.replayable(events["original"]), name)
        # The capture read the agent by the assessment's own calls, and changed nothing.
        self.assertEqual(journal.replayable(events["capture"]), journal.replayable(events["original"]), name)
        journal.check_no_leaks(events["replay"])
        return capture, original, events["original"]

    def test_default_scenario_with_every_pending_reboot_sign(self):
        capture, original, _ = self.round_trip("default", scenarios.load("default"), EVERY_SIGN)
        self.assertEqual(body(original.stdout)["pendingRebootPatches"], EVERY_SIGN_MARKERS)
        text = json.dumps(capture)
        self.assertNotIn("secret", text, "the rename list's strings reached the capture")
        self.assertIn('"%s"=dword:00000001' % PENDING_ID, capture["registry"])
        self.assertEqual(len(capture["updates"]), 43)

    def test_edges(self):
        self.round_trip("edges", scenarios.load("edges"))
        self.round_trip("empty", {"updates": [], "history": []})
        # VT_NULL is told apart from VT_EMPTY only through a real VARIANT.
        default = scenarios.load("default")
        default["faults"] = [{"object": "Update", "member": "BrowseOnly", "skip": 2, "times": 1,
                              "value": {"type": "NULL"}},
                             {"object": "Category", "member": "Name", "skip": 5, "times": 1, "value": {"type": "NULL"}}]
        self.round_trip("nulls", default)

    def test_a_faulted_member_of_each_class_the_assessment_reads(self):
        first = {}
        default = scenarios.load("default")
        _, _, events = self.round_trip("plain", default)
        for call in journal.calls(events):
            first.setdefault(call["class"], call)
        self.assertGreaterEqual(len(first), 13, sorted(first))
        for n, (cls, call) in enumerate(sorted(first.items())):
            fault = {"object": cls, "member": call["member"], "kind": call["kind"], "skip": n % 2}
            if n % 2:
                fault["excepinfo"] = {"description": "%s failed" % cls, "source": "capture test", "scode": "0x8024402C"}
            else:
                fault["hresult"] = "0x80004005"
            with self.subTest(fault=fault):
                self.round_trip("faulted-" + cls, dict(default, faults=[fault]))

    def test_large_scenario_of_10000_updates(self):
        start = time.monotonic()
        capture, original, _ = self.round_trip("large", scenarios.large(9000, 1000, 10000), journals=False)
        self.assertEqual(len(capture["updates"]), 10000)
        self.assertEqual(len(body(original.stdout)["installedPatches"]), 9000)
        print("\nlarge round trip (three runs of 10,000 updates): %.1f s" % (time.monotonic() - start), file=sys.stderr)

    def test_cut_short_by_the_time_limit(self):
        slow = dict(scenarios.load("default"),
                    faults=[{"object": "UpdateSearcher", "member": "Search", "block_seconds": 30}])
        source = scenarios.write(self.path("slow.json"), slow)
        out = self.path("slow.capture.json")
        start = time.monotonic()
        run = self.capture(source, wine.windows_path(out), "--timeout", "2s")
        self.assertLess(time.monotonic() - start, 20)
        self.assertEqual(run.returncode, 0)
        self.assertIn(b"; cut short by the time limit of 2s, not read: the answer to UpdateSearcher.Search (method)",
                      run.stdout)
        with open(out, encoding="utf-8") as f:
            capture = json.load(f)
        self.assertIn("cut short by the time limit of 2s", capture["name"])
        self.assertFalse(capture["capture"]["complete"])
        self.assertEqual(capture["capture"]["not_read"][1:],
                         ["the installed updates", "the missing updates", "the pending-reboot registry keys"])
        self.assertEqual(len(capture["history"]), len(slow["history"]), "the history came before the search")
        # A valid scenario: the simulator loads it, and under the same limit the replay times out as the endpoint did.
        original = self.assess(source, headers={"Plugin-Execution-Timeout": "2"})
        replay = self.assess(out, "slow.replay.jsonl", headers={"Plugin-Execution-Timeout": "2"})
        self.assertEqual(replay.stdout, original.stdout)
        self.assertTrue(body(replay.stdout)["executionContext"]["timedOut"])
        loaded = [e for e in journal.read(self.path("slow.replay.jsonl")) if e["ev"].startswith("scenario")]
        self.assertEqual({(e["ev"], e.get("name")) for e in loaded}, {("scenario", capture["name"])})

    def test_the_runner_replays_a_capture_with_its_registry_state(self):
        source = scenarios.write(self.path("runner.json"), scenarios.load("default"))
        out = self.path("runner.capture.json")
        registry_state.apply(EVERY_SIGN)
        original = self.assess(source, "runner.original.jsonl")
        self.assertEqual(self.capture(source, wine.windows_path(out), "--timeout", "10m").returncode, 0)
        registry_state.clear()
        reply = self.path("runner.reply")
        r = subprocess.run([sys.executable, os.path.join(wine.source_dir(), "tools", "run_plugin.py"), "assessment",
                            "--request-id", "capture-1", "--scenario", out, "--build-dir", wine.build_dir(),
                            "--reply-out", reply, "--summary-only"],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        self.assertIn(b"registry state", r.stderr)
        with open(reply, "rb") as f:
            self.assertEqual(plugin.mask_per_run(f.read()), plugin.mask_per_run(original.stdout))

    def test_output_paths(self):
        source = scenarios.write(self.path("small.json"), scenarios.load("edges"))
        target = self.path("target.json")
        with open(target, "w") as f:
            f.write("an older capture")
        refused = ["\\\\server\\share\\x.json", "NUL", "C:x.json", wine.windows_path(target) + ":stream",
                   wine.windows_path(self.path("nul.json")), wine.windows_path(self.path("no-folder")) + "\\x.json",
                   "x.json."]
        for path in refused:
            with self.subTest(path=path):
                run = self.capture(source, path, "--timeout", "1m", cwd=self.ws.dir)
                # Run by hand, not by the agent: a failure ends with status 1.
                self.assertEqual(run.returncode, 1, run.stdout)
                self.assertTrue(run.stdout.startswith(b"Error while capturing: "), run.stdout)
                self.assertIn(b"MAIN_ERROR unable to process request: ", run.stderr)
        self.assertEqual(sorted(os.listdir(self.ws.dir)), sorted(["os-patching_agent_plugin_cfg.json", "small.json",
                                                                   "target.json"]))
        with open(target) as f:
            self.assertEqual(f.read(), "an older capture")
        # An existing file is replaced; a relative path lands in the working folder.
        for path in (wine.windows_path(target), "relative.json"):
            run = self.capture(source, path, "--config", wine.windows_path(self.ws.config), cwd=self.ws.dir)
            self.assertEqual(run.returncode, 0, run.stdout)
            self.assertTrue(run.stdout.startswith(b"capture written to "), run.stdout + run.stderr)
        for name in ("target.json", "relative.json"):
            with open(self.path(name), encoding="utf-8") as f:
                self.assertEqual(len(json.load(f)["updates"]), 7)
        self.assertEqual(sorted(os.listdir(self.ws.dir)), sorted(["os-patching_agent_plugin_cfg.json", "small.json",
                                                                   "target.json", "relative.json"]))


if __name__ == "__main__":
    unittest.main()
