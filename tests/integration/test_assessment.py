"""Whole assessment requests under Wine against the simulated update agent:
the reply, the pending-reboot signs from the registry, the reboot task files,
the journal of COM objects, and the time limit."""
import json
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

import journal
import plugin
import registry_state
import wine
from registry_state import CBS_PENDING, REBOOT_REQUIRED, SESSION_MANAGER, WOW_PENDING, WOW_REQUIRED

PENDING_ID = "dde3aa61-4163-4669-8c34-52832ef936ae"
ZERO_TIME = "0001-01-01T00:00:00Z"
REBOOT_NAMES = ["Never Reboots", "Always Requires Reboot", "Can Request Reboot"]
HKLM = "HKLM\\"
TEST_KEYS = registry_state.KEYS
TASKS = ["Reboot", "Reboot_AC", "Reboot_Battery"]
ORCHESTRATOR = os.path.join("Tasks", "Microsoft", "Windows", "UpdateOrchestrator")


def task_folder():
    """The reboot tasks' folder of the prefix: what the x64 program reaches as
    System32 and the 32-bit one, under WOW64, as Sysnative."""
    return wine.drive_c("windows", "system32", ORCHESTRATOR)


class TaskFolder:
    """The prefix's real reboot-task folder for one test: made when missing,
    and afterwards put back as it was (removed, or rid of the test's entries)."""

    def __init__(self):
        self.path = task_folder()
        self.existed = os.path.isdir(self.path)
        os.makedirs(self.path, exist_ok=True)

    def close(self):
        if not self.existed:
            shutil.rmtree(self.path, ignore_errors=True)
            return
        for task in TASKS:
            for name in (task, task + ".BAK"):
                entry = os.path.join(self.path, name)
                if os.path.isdir(entry):
                    shutil.rmtree(entry)
                elif os.path.exists(entry):
                    os.remove(entry)


def default_scenario_path():
    return os.path.join(wine.source_dir(), "tests", "wua_simulator", "scenarios", "default.json")


def reg(*args, check=True):
    return subprocess.run([wine.WINE64, "reg", *args], env=wine.env(), stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=check, timeout=60)


def add_empty_key(path):
    """A key without any value: `reg add` under Wine gives a new key a default value."""
    with tempfile.NamedTemporaryFile("w", suffix=".reg", delete=False) as f:
        f.write("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\%s]\r\n\r\n" % path)
    try:
        subprocess.run([wine.WINE64, "regedit", "/S", f.name], env=wine.env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=60)
    finally:
        os.remove(f.name)


def split_reply(raw):
    head, _, body = raw.partition(b"\r\n\r\n")
    lines = head.decode("ascii").split("\r\n")
    headers = dict(line.split(": ", 1) for line in lines[1:])
    return lines[0], headers, body


# The expected message, worked out from the scenario by the mapping rules.
def client_id(raw):
    return raw.split(":", 1)[1].strip() if ":" in raw else raw


def expected_history(scenario):
    kept = []
    for h in scenario.get("history", []):
        title = h.get("title", "")
        by = client_id(h.get("client_application_id", ""))
        if re.search("security intelligence update", title, re.I) or re.search("defender", by, re.I):
            continue
        if h.get("result_code", 2) != 2:
            continue
        kept.append({"updateID": h["update_id"], "title": title, "patchInstallationDate": h["date"],
                     "patchInstalledBy": by})
    return kept


def expected_patch(u, history, pending_ids):
    classes = [c for c in u.get("categories", []) if c.get("type") == "UpdateClassification"]
    latest = None
    if u.get("installed"):
        for h in history:
            if h["updateID"] == u["id"] and (latest is None or h["patchInstallationDate"] > latest["patchInstallationDate"]):
                latest = h
    reboot = u.get("reboot_behavior", 0)
    return {
        "updateID": u["id"], "kbArticleID": (u.get("kb") or [""])[0], "title": u.get("title", ""),
        "classification": {"ID": classes[-1]["id"], "Name": classes[-1]["name"]},
        "rebootBehavior": {"ID": reboot, "Name": REBOOT_NAMES[reboot]},
        "lastModifiedDate": u["last_deployment_change"], "msrcNumber": (u.get("bulletins") or [""])[0],
        "msrcSeverity": u.get("severity") or "Unspecified", "pendingReboot": u["id"] in pending_ids,
        "browseOnly": u.get("browse_only", False), "version": "", "label": "", "size": "", "recommended": "",
        "action": "", "patchInstallationDate": latest["patchInstallationDate"] if latest else ZERO_TIME,
        "patchInstalledBy": latest["patchInstalledBy"] if latest else "",
    }


def expected_message(scenario, pending_list):
    history = expected_history(scenario)
    updates = scenario["updates"]
    return {
        "installed": [expected_patch(u, history, pending_list) for u in updates if u.get("installed")],
        "missing": [expected_patch(u, history, pending_list) for u in updates if not u.get("installed")],
        "history": history,
    }


class AssessmentTest(unittest.TestCase):
    def setUp(self):
        self.ws = plugin.Workspace()
        self.journal_path = os.path.join(self.ws.dir, "journal.jsonl")
        self.tasks = TaskFolder()
        self.check_leaks = True
        self.clear_keys()

    def tearDown(self):
        try:
            if self.check_leaks:
                journal.check_no_leaks(journal.read(self.journal_path))
        finally:
            self.clear_keys()
            reg("delete", HKLM + SESSION_MANAGER, "/v", "PendingFileRenameOperations", "/f", check=False)
            self.tasks.close()
            self.ws.close()

    def clear_keys(self):
        for key in TEST_KEYS:
            reg("delete", HKLM + key, "/f", check=False)

    def assess(self, scenario_path=None, headers=None, env=None, timeout=120):
        extra = {"WUA_SIM_SCENARIO": scenario_path or default_scenario_path(), "WUA_SIM_JOURNAL": self.journal_path}
        extra.update(env or {})
        hdrs = {"X-Request-Id": "wine-assess-1"}
        hdrs.update(headers or {})
        return plugin.run([self.ws.config], stdin=plugin.request("/os-patching/assessment", hdrs),
                          extra_env=extra, timeout=timeout)

    def reply(self, run):
        self.assertEqual(run.returncode, 0)
        status, headers, body = split_reply(run.stdout)
        self.assertEqual(status, "HTTP/1.1 200 OK")
        self.assertEqual(headers.get("Content-Type"), "text/json")
        self.assertEqual(headers.get("Vantorel-Plugin-Broker-Path"), "/os_patching_assessment_result")
        self.assertEqual(headers.get("Vantorel-Plugin-Persist-Data"), "true")
        self.assertEqual(headers.get("X-Request-Id"), "wine-assess-1")
        return body, json.loads(body)

    def test_default_scenario_with_pending_reboot_signs_and_task_files(self):
        # Names that Wine's sorted enumeration keeps in this order.
        reg("add", HKLM + REBOOT_REQUIRED, "/v", PENDING_ID, "/t", "REG_DWORD", "/d", "1", "/f")
        reg("add", HKLM + REBOOT_REQUIRED, "/v", "ffffffff-0000-0000-0000-000000000000", "/t", "REG_DWORD", "/d", "1", "/f")
        reg("add", HKLM + CBS_PENDING, "/v", "not-read", "/t", "REG_DWORD", "/d", "1", "/f")
        add_empty_key(WOW_REQUIRED)
        add_empty_key(WOW_PENDING)
        reg("add", HKLM + SESSION_MANAGER, "/v", "PendingFileRenameOperations", "/t", "REG_MULTI_SZ", "/d",
            "\\??\\C:\\old.dll", "/f")
        folder = self.tasks.path
        for task in TASKS:
            with open(os.path.join(folder, task), "w") as f:
                f.write(task)
        with open(os.path.join(folder, "Reboot.BAK"), "w") as f:
            f.write("older backup")

        r = self.assess()
        raw, body = self.reply(r)
        self.assertTrue(raw.startswith(b'{"executionContext":{"executionError":"","execDurationMillis":'), raw[:80])
        pending = [PENDING_ID, "ffffffff-0000-0000-0000-000000000000", "WOWRebootRequiredForRegExtend",
                   "RebootPathSystemForRegExtend", "WOWRebootPendingForRegExtend"]
        with open(default_scenario_path()) as f:
            want = expected_message(json.load(f), pending)
        self.assertEqual(body["executionContext"]["timedOut"], False)
        self.assertEqual(body["pendingRebootPatches"], pending)
        self.assertEqual(body["installedPatches"], want["installed"])
        self.assertEqual(body["missingPatches"], want["missing"])
        self.assertEqual(body["historicalPatches"], want["history"])
        self.assertEqual(body["osUpgradeInfo"], {"productVersion": "", "title": "", "version": ""})
        self.assertRegex(body["assessmentDate"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?Z$")
        self.assertEqual([p["updateID"] for p in body["missingPatches"] if p["pendingReboot"]], [PENDING_ID])

        for task in TASKS:
            self.assertTrue(os.path.isdir(os.path.join(folder, task)), task)
            with open(os.path.join(folder, task + ".BAK")) as f:
                self.assertEqual(f.read(), task)
        log = r.stderr.decode("utf-8", "replace")
        self.assertIn("INFO   successfully disabled auto-reboot for windows endpoint", log)
        self.assertIn("INFO   pending reboot: Auto Update\\RebootRequired (2 updates), Component Based "
                      "Servicing\\RebootPending (1 value), WOW6432Node Auto Update\\RebootRequired, "
                      "PendingFileRenameOperations (1 entry), WOW6432Node Component Based Servicing\\RebootPending\n",
                      log)
        self.assertIn("successfully got assessment result: installed patches: %d, missing patches: %d"
                      % (len(want["installed"]), len(want["missing"])), log)
        self.assertNotIn("ERROR ", log)

    def test_cbs_key_present_and_empty(self):
        add_empty_key(CBS_PENDING)
        folder = self.tasks.path
        with open(os.path.join(folder, "Reboot_AC"), "w") as f:
            f.write("ac")
        _, body = self.reply(self.assess())
        self.assertEqual(body["pendingRebootPatches"], ["RebootPendingForReg"])
        self.assertFalse(any(p["pendingReboot"] for p in body["installedPatches"] + body["missingPatches"]))
        # Without the architecture value the System32 folder is used.
        self.assertTrue(os.path.isdir(os.path.join(folder, "Reboot_AC")))
        self.assertFalse(os.path.exists(os.path.join(folder, "Reboot")))

    def test_cbs_value_names_and_no_keys(self):
        _, body = self.reply(self.assess())
        self.assertEqual(body["pendingRebootPatches"], [])
        reg("add", HKLM + CBS_PENDING, "/v", PENDING_ID, "/t", "REG_DWORD", "/d", "1", "/f")
        _, body = self.reply(self.assess())
        self.assertEqual(body["pendingRebootPatches"], [PENDING_ID])
        self.assertEqual([p["updateID"] for p in body["missingPatches"] if p["pendingReboot"]], [PENDING_ID])

    def scenario_with(self, faults):
        with open(default_scenario_path()) as f:
            s = json.load(f)
        s["faults"] = faults
        path = os.path.join(self.ws.dir, "scenario.json")
        with open(path, "w") as f:
            json.dump(s, f)
        return path

    def test_update_agent_faults(self):
        # A representative subset of the members the Linux sweep covers.
        cases = [
            ({"object": "UpdateSearcher", "member": "Search", "excepinfo": {"description": "search broke", "scode": "0x8024402C"}},
             "failed to extract installed patches: error executing search: ", "(search broke)"),
            ({"object": "UpdateCollection", "member": "Item", "hresult": "0x80004005"},
             "failed to extract installed patches: ", None),
            ({"object": "SearchResult", "member": "Updates", "kind": "get", "hresult": "0x8024000C"},
             "failed to extract installed patches: error retrieving updates: ", None),
            ({"object": "UpdateSearcher", "member": "Search", "hresult": "0x8024402C"},
             "failed to extract installed patches: error executing search: ", "8024402C"),
        ]
        for fault, prefix, hresult in cases:
            with self.subTest(fault=fault):
                r = self.assess(self.scenario_with([fault]))
                raw, body = self.reply(r)
                err = body["executionContext"]["executionError"]
                self.assertTrue(err.startswith(prefix), err)
                if hresult:
                    self.assertIn(hresult, err)
                if "8024402C" in err:
                    # A known code: explained beside the failure's line.
                    self.assertIn("ERROR  ASSESSMENT_ERROR code 0x8024402C WU_E_PT_WINHTTP_NAME_NOT_RESOLVED: "
                                  "the proxy or server name could not be resolved; class: retry later\n",
                                  r.stderr.decode())
                self.assertIsNone(body["installedPatches"])
                self.assertIsNone(body["historicalPatches"])
                self.assertEqual(body["pendingRebootPatches"], [])
                journal.check_no_leaks(journal.read(self.journal_path))
                os.remove(self.journal_path)
        # A mapping failure leaves one update out and keeps the rest.
        r = self.assess(self.scenario_with([{"object": "Update", "member": "BrowseOnly", "value": {"type": "EMPTY"},
                                             "times": 1}]))
        _, body = self.reply(r)
        with open(default_scenario_path()) as f:
            installed = sum(1 for u in json.load(f)["updates"] if u.get("installed"))
        self.assertEqual(len(body["installedPatches"]), installed - 1)
        self.assertIn("ERROR  WUA_SERVICE_ERROR failed mapping update: failed to parse update BrowseOnly. Value: nil",
                      r.stderr.decode())
        # The history query fails: the assessment goes on without history.
        _, body = self.reply(self.assess(self.scenario_with([{"object": "UpdateSearcher", "member": "QueryHistory",
                                                              "hresult": "0x80004005"}])))
        self.assertEqual(body["historicalPatches"], [])
        self.assertEqual(body["executionContext"]["executionError"], "")

    def test_time_limit(self):
        self.check_leaks = False  # the blocked search never returns
        path = self.scenario_with([{"object": "UpdateSearcher", "member": "Search", "block_forever": True}])
        folder = self.tasks.path
        with open(os.path.join(folder, "Reboot"), "w") as f:
            f.write("x")
        extra = {"WUA_SIM_SCENARIO": path, "WUA_SIM_JOURNAL": self.journal_path}
        p = wine.start(wine.plugin_exe(), [self.ws.config], extra_env=extra)
        start = time.monotonic()
        p.stdin.write(plugin.request("/os-patching/assessment", {"X-Request-Id": "wine-assess-1",
                                                                   "Plugin-Execution-Timeout": "2"}))
        p.stdin.flush()
        out = b""
        while not out.endswith(b"}}"):
            chunk = p.stdout.read1(65536)
            if not chunk:
                break
            out += chunk
        replied = time.monotonic() - start
        out += p.stdout.read()
        p.wait(timeout=30)
        gone = time.monotonic() - start
        err = p.stderr.read()
        for pipe in (p.stdin, p.stdout, p.stderr):
            pipe.close()
        self.assertEqual(p.returncode, 0)
        status, headers, body = split_reply(out)
        self.assertEqual(status, "HTTP/1.1 200 OK")
        self.assertEqual(headers["Vantorel-Plugin-Broker-Path"], "/os_patching_assessment_result")
        self.assertEqual(headers["Vantorel-Plugin-Persist-Data"], "true")
        self.assertEqual(headers["X-Request-Id"], "wine-assess-1")
        self.assertEqual(body, b'{"executionContext":{"executionError":"","execDurationMillis":0,"timedOut":true}}')
        self.assertGreaterEqual(replied, 2.0)
        self.assertLess(replied, 10.0)
        self.assertLess(gone - replied, 5.0)
        self.assertIn(b"processing time exceeded timeout of 2 seconds", err)
        # The unfinished work never reached the disabler.
        self.assertTrue(os.path.isfile(os.path.join(folder, "Reboot")))


if __name__ == "__main__":
    unittest.main()
