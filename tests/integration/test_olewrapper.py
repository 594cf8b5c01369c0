"""The COM automation wrapper under Wine, driven by olewrapper_driver.exe
against the simulated update agent (tests/wua_simulator)."""
import json
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

import journal
import wine

SERVICE_ID = "7971f918-a847-4430-9279-4a52d1efe18d"
PROGIDS = ["Microsoft.Update.ServiceManager", "Microsoft.Update.Session", "Microsoft.Update.UpdateColl"]
UPDATE_ID = "22222222-2222-2222-2222-222222222222"

BASE_SCENARIO = {
    "registered_services": [SERVICE_ID],
    "updates": [
        {"id": "11111111-1111-1111-1111-111111111111", "title": "Installed", "installed": True},
        {"id": UPDATE_ID, "title": "Missing", "kb": ["5034441"]},
    ],
    "history": [{"update_id": "11111111-1111-1111-1111-111111111111", "title": "Installed",
                 "date": "2024-01-09T18:00:00Z"}],
}


def driver_exe():
    return os.path.join(wine.build_dir(), "tests", "wua_simulator", "olewrapper_driver.exe")


def registered_clsids():
    """ProgID -> CLSID as the build's registry file registers them."""
    path = os.path.join(wine.build_dir(), "wine-registry", "wua_simulator.reg")
    with open(path, encoding="ascii") as f:
        text = f.read()
    found = re.findall(r"\[HKEY_LOCAL_MACHINE\\Software\\Classes\\([\w.]+)\\CLSID\]\n@=\"(\{[0-9A-F-]+\})\"", text)
    return dict(found)


class DriverTest(unittest.TestCase):
    """Each test runs one driver script; the journal must show nothing leaked."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="olewrapper-")
        self.journal_path = os.path.join(self.dir, "journal.jsonl")
        self.check_leaks = True

    def tearDown(self):
        try:
            if self.check_leaks:
                journal.check_no_leaks(journal.read(self.journal_path))
        finally:
            shutil.rmtree(self.dir, ignore_errors=True)

    def run_script(self, lines, scenario=None, timeout=60):
        path = os.path.join(self.dir, "scenario.json")
        with open(path, "w") as f:
            json.dump(scenario if scenario is not None else BASE_SCENARIO, f)
        env = {"WUA_SIM_SCENARIO": path, "WUA_SIM_JOURNAL": self.journal_path}
        r = wine.run(driver_exe(), stdin=("\n".join(lines) + "\n").encode(), extra_env=env, timeout=timeout)
        self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
        out = [json.loads(line) for line in r.stdout.decode().splitlines() if line.strip()]
        self.assertEqual(len(out), len([l for l in lines if l.strip() and l != "exit"]), out)
        self.events = journal.read(self.journal_path)
        return out

    def ok(self, result):
        self.assertTrue(result["ok"], result)
        return result


class RegistrationTest(DriverTest):
    def test_progids_reach_the_simulator_not_wines_wuapi(self):
        clsids = registered_clsids()
        self.assertEqual(len(clsids), 6, clsids)
        lines = ["init"] + ["clsid " + p for p in PROGIDS] + ["clsid %s.1" % p for p in PROGIDS]
        lines += ["create s Microsoft.Update.Session", "drop s", "uninit"]
        out = self.run_script(lines)
        for progid, result in zip(PROGIDS + [p + ".1" for p in PROGIDS], out[1:7]):
            self.assertEqual(self.ok(result)["clsid"], clsids[progid], progid)
            # Wine's own wuapi.dll class of the session.
            self.assertNotEqual(result["clsid"], "{4CB43D7F-7EEE-4906-8698-60DA1C38F2FE}")
        self.assertEqual([e["class"] for e in self.events if e["ev"] == "create"], ["UpdateSession"])


class ArgumentTest(DriverTest):
    def test_each_argument_kind_arrives_as_its_automation_type(self):
        out = self.run_script([
            "init",
            "create sm Microsoft.Update.ServiceManager",
            'put p1 sm ClientApplicationID "s:Halvenmark OS Patching"',
            'call reg sm AddService2 s:%s i:7 "s:"' % SERVICE_ID,
            "create s Microsoft.Update.Session",
            "call r s CreateUpdateSearcher", "disp se r",
            "put p2 se Online b:true", "put p3 se Online b:false", "put p4 se ServerSelection i:-3",
            "call h se QueryHistory i:0 l:8589934592",
            "call sr se Search s:IsInstalled=0", "disp res sr", "get u res Updates", "disp coll u",
            "get it coll Item i:0", "disp upd it",
            "create mine Microsoft.Update.UpdateColl",
            "call added mine Add d:upd",
            "drop added", "drop mine", "drop upd", "drop it", "drop coll", "drop u", "drop res", "drop sr",
            "drop h", "drop p4", "drop p3", "drop p2", "drop se", "drop r", "drop s", "drop reg", "drop p1",
            "drop sm", "uninit"])
        for r in out:
            self.ok(r)

        def args(member, n=0):
            return journal.calls(self.events, member)[n]["args"]

        self.assertEqual(args("ClientApplicationID"), [{"vt": "BSTR", "value": "Halvenmark OS Patching"}])
        self.assertEqual(args("AddService2"), [{"vt": "BSTR", "value": SERVICE_ID}, {"vt": "I4", "value": 7},
                                               {"vt": "BSTR", "value": ""}])
        self.assertEqual(args("Online", 0), [{"vt": "BOOL", "value": True}])
        self.assertEqual(args("Online", 1), [{"vt": "BOOL", "value": False}])
        self.assertEqual(args("ServerSelection"), [{"vt": "I4", "value": -3}])
        self.assertEqual(args("QueryHistory"), [{"vt": "I4", "value": 0}, {"vt": "I8", "value": 8589934592}])
        added = args("Add")
        self.assertEqual(added[0]["vt"], "DISPATCH")
        self.assertEqual(added[0]["class"], "Update")
        puts = [c["kind"] for c in journal.calls(self.events, "Online")]
        self.assertEqual(puts, ["put", "put"])


VALUE_SCENARIO = dict(BASE_SCENARIO, properties={"UpdateServiceManager": {
    "PEmpty": {"type": "EMPTY"}, "PNull": {"type": "NULL"},
    "PI2": {"type": "I2", "value": -5}, "PI4": {"type": "I4", "value": 5},
    "PHResult": {"type": "I4", "value": -2145124318},  # 0x80240022
    "PI8": {"type": "I8", "value": 4294967296}, "PTrue": {"type": "BOOL", "value": True},
    "PFalse": {"type": "BOOL", "value": False}, "PText": {"type": "BSTR", "value": "Sécurité ✓"},
    "PDate": {"type": "DATE", "value": 2.5}, "PBadDate": {"type": "DATE", "value": 1e10},
    "PLateDate": {"type": "DATE", "value": "2024-01-09T18:30:15Z"},
    "PNoObject": {"type": "DISPATCH", "value": None}}})


class ValueTest(DriverTest):
    def read_values(self, props):
        lines = ["init", "create sm Microsoft.Update.ServiceManager"]
        for p in props:
            lines += ["get v sm " + p, "value v", "string v", "val v", "date v"]
        lines += ["drop v", "drop sm", "uninit"]
        out = self.run_script(lines, VALUE_SCENARIO)
        values = {}
        for i, p in enumerate(props):
            get, value, string, val, date = out[2 + 5 * i: 7 + 5 * i]
            self.ok(get)
            values[p] = (value["type"], value["text"], string["text"], val["val"], date)
        return values

    def test_value_gives_each_kind_its_own_type(self):
        v = self.read_values(["PEmpty", "PNull", "PI2", "PI4", "PI8", "PTrue", "PFalse", "PText", "PDate"])
        self.assertEqual(v["PEmpty"][:2], ("<nil>", "<nil>"))
        self.assertEqual(v["PNull"][:2], ("<nil>", "<nil>"))
        self.assertEqual(v["PI2"][:2], ("int16", "-5"))
        self.assertEqual(v["PI4"][:2], ("int32", "5"))
        self.assertEqual(v["PI8"][:2], ("int64", "4294967296"))
        self.assertEqual(v["PTrue"][:2], ("bool", "true"))
        self.assertEqual(v["PFalse"][:2], ("bool", "false"))
        self.assertEqual(v["PText"][:3], ("string", "Sécurité ✓", "Sécurité ✓"))
        self.assertEqual(v["PDate"][:2], ("date", "2.5"))
        # ToString is "" for everything but text.
        for p in ("PEmpty", "PI4", "PTrue", "PDate"):
            self.assertEqual(v[p][2], "", p)

    def test_getval_is_the_raw_payload(self):
        v = self.read_values(["PI4", "PHResult", "PI8", "PTrue", "PDate"])
        self.assertEqual(v["PI4"][3], 5)
        self.assertEqual(v["PHResult"][3], 2149842978)  # the upper 32 bits stay zero
        self.assertEqual(v["PI8"][3], 4294967296)
        self.assertEqual(v["PTrue"][3], 0xFFFF)
        self.assertEqual(v["PDate"][3], 0x4004000000000000)

    def test_dates_convert_to_utc_whole_seconds(self):
        v = self.read_values(["PDate", "PLateDate", "PBadDate"])
        self.assertEqual(v["PDate"][4]["time"], "1900-01-01T12:00:00Z")
        self.assertEqual(v["PLateDate"][4]["time"], "2024-01-09T18:30:15Z")
        bad = v["PBadDate"][4]
        self.assertFalse(bad["ok"])
        self.assertEqual(bad["text"], "Could not convert to time, passing current time.")

    def test_object_in_a_non_object_is_an_object_over_nothing(self):
        out = self.run_script(["init", "create sm Microsoft.Update.ServiceManager", "get v sm PEmpty",
                               "disp none v", "get x none Count", "release none",
                               "get w sm PI4", "vdisp none2 sm w", "get y none2 Count",
                               "get n sm PNull", "disp none3 n", "rawcall z none3 Count",
                               "get o sm PNoObject", "value o", "val o", "disp none4 o", "get q none4 Count",
                               "drop none", "drop none2", "drop none3", "drop none4", "drop o", "drop n", "drop w",
                               "drop v", "drop sm", "uninit"],
                              VALUE_SCENARIO)
        self.assertTrue(self.ok(out[3])["null"])
        self.assertFalse(out[4]["ok"])
        self.assertEqual(out[4]["hresult"], 0x80004003)  # E_POINTER, no crash
        self.assertEqual(self.ok(out[5])["count"], 0)
        self.assertTrue(self.ok(out[7])["null"])
        self.assertTrue(self.ok(out[10])["null"])
        # A VT_DISPATCH without an object is an object value over nothing.
        self.assertEqual(self.ok(out[13])["type"], "*IDispatch")
        self.assertEqual(self.ok(out[14])["val"], 0)
        self.assertTrue(self.ok(out[15])["null"])
        # Taken out through a real object, called straight through the seam or
        # taken out of a null object value: the same failure, in the system's words.
        for r in (out[8], out[11], out[16]):
            self.assertEqual(r["hresult"], 0x80004003, r)
            self.assertEqual(r["text"], out[4]["text"], r)


class ReferenceTest(DriverTest):
    def lifetimes(self, cls):
        """id -> [create, call..., destroy] event names of each object of `cls`, in journal order."""
        seen = {}
        for e in self.events:
            if e.get("class") == cls and e["ev"] in ("create", "call", "destroy"):
                seen.setdefault(e["id"], []).append(e["ev"] if e["ev"] != "call" else e["member"])
        return list(seen.values())

    def test_a_value_and_the_object_taken_out_of_it_hold_a_reference_each(self):
        out = self.run_script([
            "init", "create s Microsoft.Update.Session",
            # The object goes first; the value still holds the searcher.
            "call r1 s CreateUpdateSearcher", "disp se1 r1", "release se1", "value r1", "val r1", "clear r1",
            # The value is cleared first; the object still holds its own reference.
            "call r2 s CreateUpdateSearcher", "disp se2 r2", "clear r2", "get x se2 Online", "release se2",
            # Holders destroyed without explicit release, the object first: the
            # value (of a call straight through the seam) can still give the searcher out.
            "rawcall r3 s CreateUpdateSearcher", "disp se3 r3", "drop se3", "disp se3 r3", "get y se3 Online",
            "drop r3", "drop se3",
            "release s", "drop s", "uninit"])
        for r in out:
            self.ok(r)
        self.assertEqual(out[4]["count"], 1)
        self.assertEqual(out[5]["type"], "*IDispatch")
        self.assertNotEqual(out[6]["val"], 0)
        self.assertEqual(out[5]["text"], hex(out[6]["val"]))  # the payload of an object is its address
        self.assertEqual(out[12]["count"], 0)
        self.assertEqual(out[20]["count"], 0)
        searchers = [e for e in self.events if e.get("class") == "UpdateSearcher" and e["ev"] in ("create", "destroy")]
        self.assertEqual([e["ev"] for e in searchers], ["create", "destroy"] * 3)
        # Each searcher lived until its last holder went: the calls through
        # the object after the value was cleared (or dropped) reached it alive.
        self.assertEqual(self.lifetimes("UpdateSearcher"),
                         [["create", "destroy"], ["create", "Online", "destroy"], ["create", "Online", "destroy"]])

    def test_a_copy_holds_a_reference_of_its_own(self):
        out = self.run_script([
            "init", "create s1 Microsoft.Update.Session", "create s2 Microsoft.Update.Session",
            "copy c1 s1", "release s1", "get x s1 UserLocale", "get y c1 UserLocale", "release s1",
            # A copy onto a holder gives the holder's old object up; onto itself it changes nothing.
            "copy c1 s2", "copy s2 s2", "get z s2 UserLocale", "release s2", "release c1",
            "copy e s1", "release e", "drop e", "drop s1", "drop s2", "drop c1", "drop x", "drop y", "drop z",
            "uninit"])
        self.assertEqual(self.ok(out[4])["count"], 1)
        self.assertEqual(out[5]["hresult"], 0x80004003)  # a released handle holds nothing
        self.ok(out[6])
        self.assertEqual(self.ok(out[7])["count"], 0)
        self.ok(out[10])
        self.assertEqual(self.ok(out[11])["count"], 1)
        self.assertEqual(self.ok(out[12])["count"], 0)
        self.ok(out[13])
        self.assertEqual(self.ok(out[14])["count"], 0)  # a copy of nothing is nothing
        self.assertEqual(self.lifetimes("UpdateSession"),
                         [["create", "UserLocale", "destroy"], ["create", "UserLocale", "destroy"]])
        first, second = [e["id"] for e in self.events if e["ev"] == "create"]
        order = [(e["ev"], e["id"]) for e in self.events if e["ev"] in ("destroy", "call")]
        # The first session went when c1 was given the second, before the second's call.
        self.assertEqual(order, [("call", first), ("destroy", first), ("call", second), ("destroy", second)])

    def test_leaked_object_is_caught_by_the_journal(self):
        self.check_leaks = False
        self.run_script(["init", "create s Microsoft.Update.Session", "call r s CreateUpdateSearcher",
                         "drop r", "uninit"])
        with self.assertRaisesRegex(journal.LeakError, r"1 object\(s\) alive when COM uninitialised: UpdateSession#1"):
            journal.check_no_leaks(self.events)

    def test_com_never_uninitialised_is_caught(self):
        self.check_leaks = False
        self.run_script(["init", "create s Microsoft.Update.Session", "drop s"])
        with self.assertRaisesRegex(journal.LeakError, "still loaded when the process ended"):
            journal.check_no_leaks(self.events)


class FailureTest(DriverTest):
    def search_failure(self, fault, criterion="IsInstalled=1"):
        scenario = dict(BASE_SCENARIO, faults=[fault] if fault else [])
        out = self.run_script(["init", "create s Microsoft.Update.Session", "call r s CreateUpdateSearcher",
                               "disp se r", "call x se Search s:" + criterion,
                               "drop se", "drop r", "drop s", "uninit"], scenario)
        self.assertFalse(out[4]["ok"], out[4])
        return out[4]

    def system_text(self, hresult):
        """The wrapper's text for a failure without description: the system's message."""
        r = self.search_failure({"object": "UpdateSearcher", "member": "Search", "hresult": hresult})
        return r["text"]

    def test_exception_info_reaches_the_text_and_parse_ole_err(self):
        for deferred in (False, True):
            r = self.search_failure({"object": "UpdateSearcher", "member": "Search", "excepinfo": {
                "description": " Search failed\r\n", "source": "WUA", "scode": "0x80240024",
                "deferred": deferred}})
            self.assertEqual(r["hresult"], 0x80020009)
            self.assertEqual(r["excepinfo"]["scode"], 0x80240024)
            self.assertEqual(r["excepinfo"]["text"], "Search failed")
            self.assertEqual(r["text"], self.system_text(0x80020009) + " ( Search failed\r\n)")
            self.assertTrue(r["parsed"].endswith(": Search failed HResult: 80020009, 80240024"), r["parsed"])
            self.assertTrue(r["parsed"].startswith(r["text"] + ": "), r["parsed"])

    def test_exception_without_description_names_source_and_code(self):
        r = self.search_failure({"object": "UpdateSearcher", "member": "Search",
                                 "excepinfo": {"source": "WUA", "scode": "0x80240024"}})
        self.assertEqual(r["excepinfo"]["text"], "WUA: 0x80240024")
        r = self.search_failure({"object": "UpdateSearcher", "member": "Search",
                                 "excepinfo": {"source": "WUA", "wcode": 31, "scode": "0x80240024"}})
        self.assertEqual(r["excepinfo"]["text"], "WUA: 0x1F")

    def test_agent_failure_and_plain_hresult(self):
        r = self.search_failure(None, criterion='"IsInstalled=0 or IsHidden=1"')
        self.assertEqual(r["excepinfo"]["scode"], 0x80240032)
        self.assertEqual(r["excepinfo"]["description"], "invalid search criteria")
        self.assertTrue(r["parsed"].endswith("invalid search criteria HResult: 80020009, 80240032"), r["parsed"])
        # A failed invoke always carries its (here empty) exception information.
        r = self.search_failure({"object": "UpdateSearcher", "member": "Search", "hresult": "0x8024402C"})
        self.assertEqual(r["hresult"], 0x8024402C)
        self.assertEqual(r["parsed"], r["text"] + ": 0x0 HResult: 8024402C, 0")

    def test_unknown_member_carries_only_the_hresult(self):
        out = self.run_script(["init", "create s Microsoft.Update.Session", "get x s NoSuchMember",
                               "call y s UserLocale", "drop s", "uninit"])
        r = out[2]
        self.assertEqual(r["hresult"], 0x80020006)
        self.assertNotIn("excepinfo", r)
        self.assertEqual(r["parsed"], r["text"] + " HResult: 80020006")
        self.assertEqual([e["name"] for e in self.events if e["ev"] == "unknown_name"], ["NoSuchMember"])
        self.assertEqual(out[3]["hresult"], 0x80020003)  # a property called as a method

    def test_creating_an_unknown_progid_fails(self):
        out = self.run_script(["init", "create x Microsoft.Update.Nothing", "create y {00000000-1111-2222-3333-444444444444}",
                               # The global interface table: created, but no IDispatch.
                               "create g {00000323-0000-0000-C000-000000000046}",
                               "uninit"])
        self.assertEqual(out[1]["hresult"], 0x800401F3)  # CO_E_CLASSSTRING after both lookups
        self.assertEqual(out[2]["hresult"], 0x80040154)  # a class id text, but no such class
        self.assertEqual(out[2]["parsed"], out[2]["text"] + " HResult: 80040154")
        self.assertEqual(out[3]["hresult"], 0x80004002)  # E_NOINTERFACE
        self.assertEqual([r["query_failed"] for r in out[1:4]], [False, False, True])

    def test_second_initialisation_is_s_false_and_stays_balanced(self):
        out = self.run_script(["init", "init", "create s Microsoft.Update.Session", "drop s", "uninit",
                               "init", "uninit"])
        self.ok(out[0])
        self.assertEqual(out[1]["hresult"], 1)
        self.assertEqual(out[1]["parsed"], out[1]["text"] + " HResult: 1")
        # One CoUninitialize ended COM on the thread: the next initialisation is S_OK again.
        self.ok(out[5])
        unloads = [e for e in self.events if e["ev"] == "unload"]
        self.assertEqual(len(unloads), 1)
        self.assertFalse(unloads[0]["process_exit"])

    def test_member_that_blocks_holds_the_call(self):
        scenario = dict(BASE_SCENARIO, faults=[{"object": "UpdateSession", "member": "CreateUpdateSearcher",
                                                "block_seconds": 2}])
        start = time.monotonic()
        out = self.run_script(["init", "create s Microsoft.Update.Session", "call r s CreateUpdateSearcher",
                               "drop r", "drop s", "uninit"], scenario)
        self.assertGreaterEqual(time.monotonic() - start, 2)
        self.ok(out[2])

    def test_member_that_blocks_for_ever_never_returns(self):
        self.check_leaks = False
        scenario = dict(BASE_SCENARIO, faults=[{"object": "UpdateSession", "member": "CreateUpdateSearcher",
                                                "block_forever": True}])
        with self.assertRaises(subprocess.TimeoutExpired):
            self.run_script(["init", "create s Microsoft.Update.Session", "call r s CreateUpdateSearcher"],
                            scenario, timeout=5)
        calls = [e["member"] for e in journal.read(self.journal_path) if e["ev"] == "call"]
        self.assertEqual(calls, [], "the blocked call never completed")


class DefaultScenarioTest(DriverTest):
    def count(self, criterion):
        out = self.run_script(["init", "create s Microsoft.Update.Session", "call r s CreateUpdateSearcher",
                               "disp se r", "call sr se Search \"s:%s\"" % criterion, "disp res sr",
                               "get u res Updates", "disp coll u", "get n coll Count", "value n",
                               "call t se GetTotalHistoryCount", "value t",
                               "drop n", "drop coll", "drop u", "drop res", "drop sr", "drop t", "drop se", "drop r",
                               "drop s", "uninit"], scenario={})
        for r in out[:9]:
            self.ok(r)
        return int(out[9]["text"]), int(out[11]["text"])

    def test_default_scenario_looks_like_an_endpoint(self):
        # No WUA_SIM_SCENARIO: the server reads the default scenario shipped with it.
        os.environ.pop("WUA_SIM_SCENARIO", None)
        installed, history = self.count("IsInstalled=1")
        missing, _ = self.count("IsInstalled=0")
        self.assertGreaterEqual(installed, 20)
        self.assertGreaterEqual(missing, 3)
        self.assertGreaterEqual(history, 20)
        self.assertIn("default.json", [e for e in self.events if e["ev"] == "scenario"][0]["path"])

    def run_script(self, lines, scenario=None, timeout=60):
        env = {"WUA_SIM_JOURNAL": self.journal_path}
        r = wine.run(driver_exe(), stdin=("\n".join(lines) + "\n").encode(), extra_env=env, timeout=timeout)
        self.assertEqual(r.returncode, 0)
        self.events = journal.read(self.journal_path)
        return [json.loads(line) for line in r.stdout.decode().splitlines() if line.strip()]


if __name__ == "__main__":
    unittest.main()
