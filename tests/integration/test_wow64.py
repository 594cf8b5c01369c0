"""The 32-bit program on 64-bit Windows (a WOW64 prefix): the paths that exist
only there. DISM runs from the 64-bit system folder with file-system
redirection off, and redirection is back on afterwards; the reboot disabler
works in the 64-bit task folder through Sysnative; pending-reboot ids are read
in the 64-bit registry view. The prefix is the install tests' one, where each
system folder holds our dism.exe: a 64-bit copy in system32, a 32-bit one in
syswow64."""
import json
import os
import shutil
import subprocess
import unittest

import journal
import plugin
import test_install as install
import wine

PENDING_ID = "dde3aa61-4163-4669-8c34-52832ef936ae"  # a missing update of the default scenario
OTHER_ID = "0c6a5f1e-7d3b-4e2a-9b8c-1f2e3d4c5b6a"
AUTO_UPDATE = r"SOFTWARE\Microsoft\Windows\CurrentVersion\WindowsUpdate\Auto Update\RebootRequired"
CBS = r"SOFTWARE\Microsoft\Windows\CurrentVersion\Component Based Servicing\RebootPending"
WOW_AUTO_UPDATE = r"SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\WindowsUpdate\Auto Update\RebootRequired"
WOW_CBS = r"SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Component Based Servicing\RebootPending"
TASKS = ["Reboot", "Reboot_AC", "Reboot_Battery"]
ORCHESTRATOR = ("Tasks", "Microsoft", "Windows", "UpdateOrchestrator")


def setUpModule():
    if wine.bits() != 32:
        raise unittest.SkipTest("only a 32-bit program runs under WOW64")
    install.setUpModule()


def tearDownModule():
    install.tearDownModule()


def env(extra=None):
    return wine.env(install.prefix_env(extra))


def reg(bits, *args, check=True):
    """`reg` of the given bitness, which sees that registry view."""
    return subprocess.run([wine.loader(bits), "reg", *args], env=env(), stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=check, timeout=wine.limit(60))


def value_names(bits, key):
    out = reg(bits, "query", "HKLM\\" + key, check=False)
    if out.returncode != 0:
        return None
    return [line.split()[0] for line in out.stdout.decode("utf-8", "replace").splitlines()
            if line.startswith("    ") and "REG_" in line]


def run(program, args=(), stdin=b"", extra_env=None, timeout=120):
    return wine.run(program, args, stdin=stdin, extra_env=install.prefix_env(extra_env), timeout=timeout)


class Wow64Test(unittest.TestCase):
    def setUp(self):
        self.ws = plugin.Workspace()
        self.dism_journal = os.path.join(self.ws.dir, "dism.jsonl")
        self.wua_journal = os.path.join(self.ws.dir, "wua.jsonl")

    def tearDown(self):
        self.ws.close()

    def dism_runs(self):
        if not os.path.exists(self.dism_journal):
            return []
        with open(self.dism_journal, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]

    def assess(self):
        """One assessment against the default scenario; every simulator object must be released."""
        r = run(wine.plugin_exe(), [self.ws.config],
                stdin=plugin.request("/os-patching/assessment", {"X-Request-Id": "wow64-assess"}),
                extra_env={"WUA_SIM_SCENARIO": os.path.join(wine.source_dir(), "tests", "wua_simulator", "scenarios",
                                                            "default.json"),
                           "WUA_SIM_JOURNAL": self.wua_journal})
        self.assertEqual(r.returncode, 0)
        head, _, body = r.stdout.partition(b"\r\n\r\n")
        self.assertTrue(head.startswith(b"HTTP/1.1 200 OK\r\n"), r.stdout[:200])
        journal.check_no_leaks(journal.read(self.wua_journal))
        return json.loads(body), r.stderr.decode("utf-8", "replace")


class DismTest(Wow64Test):
    def test_driver_sees_64bit_os_and_redirection_back_on_after_dism(self):
        # A file only in syswow64, named under system32: visible exactly while
        # redirection is on.
        probe_name = "wow64-redirection-probe.txt"
        probe = os.path.join(wine.drive_c("windows", "syswow64", prefix=install.PREFIX), probe_name)
        with open(probe, "w") as f:
            f.write("32-bit side")
        cab = os.path.join(self.ws.dir, "p.cab")
        try:
            r = run(os.path.join(wine.build_dir(), "tests", "platform_driver", "wow64_driver.exe"),
                    [wine.windows_path(cab), "C:\\windows\\system32\\" + probe_name],
                    extra_env={"DISM_STANDIN_JOURNAL": wine.windows_path(self.dism_journal)})
        finally:
            os.remove(probe)
        self.assertEqual(r.returncode, 0, r.stderr)
        out = json.loads(r.stdout)
        self.assertEqual(out["is_64bit_os"], True)
        self.assertEqual(out["probe_before"], True, "redirection was not on before DISM")
        self.assertEqual((out["stdout"], out["stderr"], out["error"]), ("", "", ""))
        self.assertEqual(out["probe_after"], True, "redirection stayed off after DISM")
        runs = self.dism_runs()
        self.assertEqual([(d["bits"], d["image"].lower()) for d in runs], [(64, "c:\\windows\\system32\\dism.exe")])



class InstallRouteTest(install.InstallTest):
    def test_cab_install_runs_the_64bit_dism(self):
        cab = self.file("windows10.0-kb5034441-x64.cab")
        copy = os.path.join(self.dir, "temp", "os-patches", "cab", "windows10.0-kb5034441-x64.cab")
        self.serve(install.task_input(wine.windows_path(cab), install.metadata("DISM")),
                   dism={"stdout": ["Deployment Image Servicing", "The operation completed successfully."]})
        self.expect_result("Success")
        with open(self.dism_journal, encoding="utf-8") as f:
            runs = [json.loads(line) for line in f if line.strip()]
        self.assertEqual([(d["argv"], d["bits"], d["image"].lower()) for d in runs],
                         [(["/online", "/add-package", "/packagepath:" + wine.windows_path(copy), "/quiet", "/norestart"],
                           64, "c:\\windows\\system32\\dism.exe")])
        self.assertFalse(os.path.exists(cab))


class RebootTasks:
    """The reboot tasks in both task folders of the prefix, each file telling its
    side; close() removes them, and the folders it had to make."""

    def __init__(self):
        self.native = wine.drive_c("windows", "system32", *ORCHESTRATOR, prefix=install.PREFIX)
        self.wow = wine.drive_c("windows", "syswow64", *ORCHESTRATOR, prefix=install.PREFIX)
        self.made = [d for d in (self.native, self.wow) if not os.path.isdir(d)]
        for folder, text in ((self.native, "64-bit "), (self.wow, "32-bit ")):
            os.makedirs(folder, exist_ok=True)
            for task in TASKS:
                with open(os.path.join(folder, task), "w") as f:
                    f.write(text + task)

    def check_renamed_in_64bit_folder_only(self, test, log):
        test.assertIn("INFO   successfully disabled auto-reboot for windows endpoint", log)
        for task in TASKS:
            test.assertTrue(os.path.isdir(os.path.join(self.native, task)), task)
            with open(os.path.join(self.native, task + ".BAK")) as f:
                test.assertEqual(f.read(), "64-bit " + task)
        test.assertEqual(sorted(os.listdir(self.wow)), sorted(TASKS))
        for task in TASKS:
            with open(os.path.join(self.wow, task)) as f:
                test.assertEqual(f.read(), "32-bit " + task)

    def close(self):
        for folder in (self.native, self.wow):
            for task in TASKS:
                for name in (task, task + ".BAK"):
                    path = os.path.join(folder, name)
                    if os.path.isdir(path):
                        shutil.rmtree(path)
                    elif os.path.exists(path):
                        os.remove(path)
        for folder in self.made:
            shutil.rmtree(folder, ignore_errors=True)


class RebootTaskTest(Wow64Test):
    def test_disabler_renames_in_the_64bit_folder_only(self):
        tasks = RebootTasks()
        try:
            _, log = self.assess()
            tasks.check_renamed_in_64bit_folder_only(self, log)
        finally:
            tasks.close()


def clear_pending_keys():
    for key in (AUTO_UPDATE, CBS, WOW_AUTO_UPDATE, WOW_CBS):
        reg(64, "delete", "HKLM\\" + key, "/f", check=False)


class PendingRebootTest(Wow64Test):
    def setUp(self):
        super().setUp()
        clear_pending_keys()

    def tearDown(self):
        try:
            clear_pending_keys()
        finally:
            super().tearDown()

    def test_ids_come_from_the_64bit_view_and_wow6432node_keys_add_markers(self):
        # (writes as (bits, key, value name), pendingRebootPatches, ids of missing patches marked pending)
        cases = [
            ([(64, AUTO_UPDATE, PENDING_ID)], [PENDING_ID], [PENDING_ID]),
            # A 32-bit write lands below WOW6432Node: not an id, but that key's marker.
            ([(32, AUTO_UPDATE, PENDING_ID)], ["WOWRebootRequiredForRegExtend"], []),
            ([(32, CBS, OTHER_ID)], ["WOWRebootPendingForRegExtend"], []),
            ([(64, CBS, PENDING_ID), (32, AUTO_UPDATE, OTHER_ID), (32, CBS, OTHER_ID)],
             [PENDING_ID, "WOWRebootRequiredForRegExtend", "WOWRebootPendingForRegExtend"], [PENDING_ID]),
        ]
        for writes, pending, marked in cases:
            with self.subTest(writes=writes):
                clear_pending_keys()
                for bits, key, name in writes:
                    reg(bits, "add", "HKLM\\" + key, "/v", name, "/t", "REG_DWORD", "/d", "1", "/f")
                    # Where the write landed, as the 64-bit side sees it.
                    seen_at = key if bits == 64 else key.replace("SOFTWARE\\", "SOFTWARE\\WOW6432Node\\", 1)
                    self.assertIn(name, value_names(64, seen_at) or [], "%d-bit write not at %s" % (bits, seen_at))
                body, _ = self.assess()
                self.assertEqual(body["pendingRebootPatches"], pending)
                self.assertEqual([p["updateID"] for p in body["missingPatches"] if p["pendingReboot"]], marked)


if __name__ == "__main__":
    unittest.main()
