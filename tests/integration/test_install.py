"""Whole install requests under Wine: through the simulated update agent
(tests/wua_simulator) and offline with our own dism.exe and expand.exe
(tests/standins) in a prefix of this module's own."""
import base64
import json
import os
import shutil
import subprocess
import time
import unittest

import journal
import plugin
import prefix
import replies
import wine

SERVICE_ID = "7971f918-a847-4430-9279-4a52d1efe18d"
MISSING_ID = "22222222-2222-2222-2222-222222222222"
INSTALLED_ID = "11111111-1111-1111-1111-111111111111"
PREFIX = os.path.join(wine.build_dir(), "wineprefix-install")
QUIET = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def prefix_env(extra=None):
    e = {"WINEPREFIX": PREFIX}
    e.update(extra or {})
    return e


def setUpModule():
    """A prefix where dism.exe and expand.exe are ours (prefix.install_offline_standins)."""
    env = wine.env(prefix_env())
    prefix.make(PREFIX, marker="install-prefix-ready")
    subprocess.run([wine.WINESERVER, "-p"], env=env, **QUIET)
    subprocess.run([wine.WINE64, "cmd.exe", "/c", "exit"], env=env, timeout=wine.limit(120), **QUIET)
    prefix.register_servers(PREFIX)
    prefix.install_offline_standins(PREFIX)


def tearDownModule():
    subprocess.run([wine.WINESERVER, "-k"], env=wine.env(prefix_env()), **QUIET)


def task_input(file_path, metadata, execution_id="exec-1"):
    record = {"executionID": execution_id, "filePath": file_path, "metadata": metadata}
    return base64.b64encode(json.dumps(record).encode()).decode()


def metadata(installer_type, update_id=MISSING_ID):
    return json.dumps({"update_id": update_id, "installer_type": installer_type, "kb_article_id": "5034441"})


def parse_reply(data):
    head, _, body = data.partition(b"\r\n\r\n")
    lines = head.decode().split("\r\n")
    headers = dict(line.split(": ", 1) if ": " in line else (line.rstrip(":"), "") for line in lines[1:])
    return lines[0], headers, body


class InstallTest(unittest.TestCase):
    def setUp(self):
        self.ws = plugin.Workspace()
        self.dir = self.ws.dir
        self.dism_journal = os.path.join(self.dir, "dism.jsonl")
        self.expand_journal = os.path.join(self.dir, "expand.txt")
        self.wua_journal = os.path.join(self.dir, "wua.jsonl")
        self.wua_journal_expected = False

    def tearDown(self):
        try:
            if self.wua_journal_expected:
                journal.check_no_leaks(journal.read(self.wua_journal))
        finally:
            self.ws.close()

    def serve(self, task, headers=None, dism=None, scenario=None, timeout=120, extra_env=None):
        """Runs one install request in the workspace; returns the reply's status line, headers, JSON body."""
        env = {"DISM_STANDIN_JOURNAL": wine.windows_path(self.dism_journal),
               "EXPAND_STANDIN_JOURNAL": wine.windows_path(self.expand_journal)}
        env.update(extra_env or {})
        if dism is not None:
            path = os.path.join(self.dir, "dism-scenario.json")
            with open(path, "w") as f:
                json.dump(dism, f)
            env["DISM_STANDIN_SCENARIO"] = wine.windows_path(path)
        if scenario is not None:
            path = os.path.join(self.dir, "wua-scenario.json")
            with open(path, "w") as f:
                json.dump(scenario, f)
            env["WUA_SIM_SCENARIO"] = path
            env["WUA_SIM_JOURNAL"] = self.wua_journal
            self.wua_journal_expected = True
        hdrs = {"X-Request-Id": "req-1"}
        if task is not None:
            hdrs["Vantorel-Plugin-Task-Input"] = task
        hdrs.update(headers or {})
        request = plugin.request("/os-patching/install", hdrs)
        p = subprocess.run([wine.loader(), wine.plugin_exe(), self.ws.config, "plugin.log"], input=request,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=wine.limit(timeout),
                           env=wine.env(prefix_env(env)), cwd=self.dir)
        self.assertEqual(p.returncode, 0, p.stderr)
        replies.check(p.stdout)
        self.log = p.stderr.decode("utf-8", "replace")
        status, headers_out, body = parse_reply(p.stdout)
        self.raw_body = body
        try:
            self.body = json.loads(body)
        except ValueError:
            self.body = None
        return status, headers_out

    def messages(self, level):
        out = []
        for line in self.log.splitlines():
            m = plugin.LOG_LINE.match(line)
            if m and m.group("level").strip() == level:
                out.append(m.group("message"))
        return out

    def dism_calls(self):
        if not os.path.exists(self.dism_journal):
            return []
        with open(self.dism_journal, encoding="utf-8") as f:
            return [json.loads(line)["argv"] for line in f if line.strip()]

    def file(self, name, content=b"package"):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(content)
        return path

    def expect_result(self, status, stdout="", stderr="", download_error=""):
        self.assertIsNotNone(self.body, self.raw_body)
        self.assertEqual(self.body["status"], status, self.body)
        self.assertEqual(self.body["stdout"], stdout, self.body)
        self.assertEqual(self.body["stderr"], stderr, self.body)
        self.assertEqual(self.body["downloadError"], download_error, self.body)


def wua_scenario(missing_extra=None, top_extra=None):
    missing = {"id": MISSING_ID, "title": "Missing one"}
    missing.update(missing_extra or {})
    s = {"registered_services": [SERVICE_ID],
         "updates": [{"id": INSTALLED_ID, "title": "Installed one", "installed": True}, missing]}
    s.update(top_extra or {})
    return s


class UpdateAgentTest(InstallTest):
    def test_success(self):
        status, headers = self.serve(task_input("", metadata("WUAPI")), scenario=wua_scenario())
        self.assertEqual(status, "HTTP/1.1 200 OK")
        self.assertEqual(headers["Vantorel-Plugin-Broker-Path"], "/os_patching_installation_result")
        self.assertEqual(headers["Vantorel-Plugin-Persist-Data"], "true")
        self.assertEqual(headers["X-Request-Id"], "req-1")
        self.expect_result("Success")
        self.assertEqual(self.body["executionID"], "exec-1")
        self.assertEqual(self.body["metadata"], metadata("WUAPI"))
        info = self.messages("INFO")
        self.assertLess(info.index("download exit code: 0"), info.index("Install exit code: 0"), info)
        events = journal.read(self.wua_journal)
        self.assertEqual(len(journal.calls(events, "Install")), 1)

    def test_update_not_among_the_missing(self):
        self.serve(task_input("", metadata("WUAPI", INSTALLED_ID)), scenario=wua_scenario())
        want = ("OS_PATCHING_DOWNLOAD_ERROR: failed to get update from collection: failed to find missing update "
                "with id: %s. Error: got 0 count patches as search result" % INSTALLED_ID)
        self.expect_result("Failed", download_error=want)

    def test_download_failure_with_hresult(self):
        self.serve(task_input("", metadata("WUAPI")),
                   scenario=wua_scenario({"download": {"hresult": "0x80240022", "result_code": 4}}))
        self.expect_result("Failed", download_error="OS_PATCHING_DOWNLOAD_ERROR: error executing download: "
                                                    "Download Failed with HResult: 2149842978")
        self.assertEqual(journal.calls(journal.read(self.wua_journal), "Install"), [])
        self.assertIn("PATCH_INSTALL_ERROR code 0x80240022 WU_E_ALL_UPDATES_FAILED: the operation failed for all "
                      "the updates; class: needs someone to act", self.messages("ERROR"))

    def test_licence_accepted_after_download_before_install(self):
        self.serve(task_input("", metadata("WUAPI")), scenario=wua_scenario({"eula_accepted": False}))
        self.expect_result("Success")
        members = [e["member"] for e in journal.calls(journal.read(self.wua_journal))
                   if e["member"] in ("Download", "AcceptEula", "Install")]
        self.assertEqual(members, ["Download", "AcceptEula", "Install"])

    def test_install_failure_goes_to_stderr(self):
        self.serve(task_input("", metadata("WUAPI")),
                   scenario=wua_scenario({"install": {"hresult": "0x80240023", "result_code": 4}}))
        self.expect_result("Failed", stderr="OS_PATCHING_INSTALL_ERROR: error executing install: "
                                            "Install Failed with HResult: 2149842979")


class CabTest(InstallTest):
    def test_success_runs_dism_and_removes_the_package(self):
        cab = self.file("windows10.0-kb5034441-x64.cab")
        self.serve(task_input(wine.windows_path(cab), metadata("DISM")),
                   dism={"stdout": ["Deployment Image Servicing", "The operation completed successfully."]})
        self.expect_result("Success")
        # DISM installs a copy made through the plugin's hold, in a work
        # folder of the installation's own that goes with the package.
        copy = os.path.join(self.dir, "temp", "os-patches", "cab", "windows10.0-kb5034441-x64.cab")
        self.assertEqual(self.dism_calls(), [["/online", "/add-package", "/packagepath:" + wine.windows_path(copy),
                                              "/quiet", "/norestart"]])
        self.assertFalse(os.path.exists(cab))
        self.assertFalse(os.path.exists(os.path.dirname(copy)))

    def test_reboot_required(self):
        cab = self.file("p.cab")
        self.serve(task_input(wine.windows_path(cab), metadata("")), dism={"exit_code": 3010})
        self.expect_result("Success", stdout="exit status 3010")
        self.assertFalse(os.path.exists(cab))

    def test_failure_with_paragraphs(self):
        cab = self.file("p.cab")
        self.serve(task_input(wine.windows_path(cab), metadata("DISM")),
                   dism={"exit_code": 703710, "stdout": ["Error: 0x800f081f", "The source files could not be found"],
                         "stderr": "bad things\r\n"})
        self.expect_result("Failed", stderr="exit status 0xabcde.Error: 0x800f081f.The source files could not be "
                                            "found.bad things")
        self.assertFalse(os.path.exists(cab))

    def test_what_a_failed_dism_run_gives(self):
        # A code is not explained by the system's text; only a text of DISM's
        # own holding "Exit code: <n>" is. The log has DISM_INSTALL_ERROR and
        # then, all the same, the line of a finished installation.
        cases = [
            ({"exit_code": 5}, "exit status 5."),
            ({"exit_code": 1460}, "exit status 1460."),
            ({"exit_code": 0, "stderr": "failed with Exit code: 5\r\n"}, "failed with Exit code: 5, Message: "),
        ]
        for dism, stderr in cases:
            with self.subTest(dism):
                cab = self.file("p.cab")
                self.serve(task_input(wine.windows_path(cab), metadata("DISM")), dism=dism)
                self.assertEqual(self.body["status"], "Failed", self.body)
                if stderr.endswith(": "):
                    self.assertTrue(self.body["stderr"].startswith(stderr), self.body)
                    self.assertGreater(len(self.body["stderr"]), len(stderr), "the system's text follows")
                else:
                    self.assertEqual(self.body["stderr"], stderr)
                # Beside it, the line that explains the known code (5, 1460).
                errors = self.messages("ERROR")
                explained = [m for m in errors if m.startswith("DISM_INSTALL_ERROR code ")]
                failures = [m for m in errors if m not in explained]
                self.assertEqual(len(failures), 1, errors)
                self.assertTrue(failures[0].startswith("DISM_INSTALL_ERROR failed to install patch, error: "), errors)
                self.assertEqual(len(explained), 1, errors)
                self.assertEqual(self.messages("INFO")[-2:], [
                    "starting cleanup process for .cab file with path: " + wine.windows_path(cab),
                    "dism installation for windows patch with id %s has finished successfully" % MISSING_ID])

    def test_output_in_the_oem_code_page_reaches_the_reply_as_its_letters(self):
        # Wine's OEM code page follows LANG: 866 for Russian, 850 for German.
        cases = [
            ("ru_RU.UTF-8", "\u041e\u0448\u0438\u0431\u043a\u0430: 5", "cp866"),
            ("de_DE.UTF-8", "Fehler: \u00dcberpr\u00fcfung fehlgeschlagen", "cp850"),
        ]
        for lang, text, code_page in cases:
            with self.subTest(lang=lang):
                cab = self.file("p.cab")
                self.serve(task_input(wine.windows_path(cab), metadata("DISM")),
                           dism={"exit_code": 5, "stdout_hex": text.encode(code_page).hex(),
                                 "stderr_hex": ("stderr " + text).encode(code_page).hex()},
                           extra_env={"LANG": lang, "LC_ALL": lang})
                self.expect_result("Failed", stderr="exit status 5." + text + ".stderr " + text)
                self.assertIn("stderr: exit status 5." + text, self.log)

    def test_ascii_and_utf16_output(self):
        ascii_text = "Error: 87\r\n\r\nThe add-package option is unknown."
        cases = [
            ("ASCII, byte for byte", ascii_text.encode("ascii"), "exit status 2.Error: 87.The add-package option is unknown."),
            ("UTF-16 with its mark", "\ufeff\u041e\u0448\u0438\u0431\u043a\u0430".encode("utf-16-le"),
             "exit status 2.\u041e\u0448\u0438\u0431\u043a\u0430"),
        ]
        for name, data, stderr in cases:
            with self.subTest(name):
                cab = self.file("p.cab")
                self.serve(task_input(wine.windows_path(cab), metadata("DISM")),
                           dism={"exit_code": 2, "stdout_hex": data.hex()}, extra_env={"LANG": "ru_RU.UTF-8", "LC_ALL": "ru_RU.UTF-8"})
                self.expect_result("Failed", stderr=stderr)

    def test_known_code_explained_beside_the_failure(self):
        cab = self.file("p.cab")
        self.serve(task_input(wine.windows_path(cab), metadata("DISM")),
                   dism={"exit_code": 0x800f081e, "stdout": ["Error: 0x800f081e", "The package is not applicable."]})
        self.assertEqual(self.body["status"], "Failed", self.body)
        self.assertIn("DISM_INSTALL_ERROR code 0x800F081E CBS_E_NOT_APPLICABLE: the package is not applicable to "
                      "this system; class: permanent for this update", self.messages("ERROR"))

    def test_time_limit_kills_dism_and_what_it_started(self):
        cab = self.file("p.cab")
        marker = os.path.join(self.dir, "child-survived")
        start = time.monotonic()
        self.serve(task_input(wine.windows_path(cab), metadata("DISM")), headers={"Plugin-Execution-Timeout": "2"},
                   dism={"sleep_seconds": 60, "child_marker": wine.windows_path(marker), "child_seconds": 4})
        self.assertLess(time.monotonic() - start, 50, "DISM was not stopped at the time limit")
        self.assertEqual(self.body["status"], "Failed")
        self.assertEqual(self.body["stdout"], "")
        self.assertTrue(self.body["stderr"].startswith("Exit code: 1460, Message: "), self.body)
        self.assertGreater(len(self.body["stderr"]), len("Exit code: 1460, Message: "))
        self.assertFalse(os.path.exists(cab))
        # The child would write its marker 4 s after it started, unless killed with DISM.
        time.sleep(5)
        self.assertFalse(os.path.exists(marker), "a process DISM started outlived the time limit")

    def test_dism_not_found(self):
        cab = self.file("p.cab")
        # Gone from every system folder (a 32-bit program looks in syswow64).
        gone = [os.path.join(folder, "dism.exe") for folder in prefix.system_folders(PREFIX)]
        for dism in gone:
            os.rename(dism, dism + ".away")
        try:
            self.serve(task_input(wine.windows_path(cab), metadata("DISM")))
        finally:
            for dism in gone:
                os.rename(dism + ".away", dism)
        self.assertEqual(self.body["status"], "Failed")
        self.assertTrue(self.body["stderr"].startswith('failed to execute lookpath command: exec: "dism": '),
                        self.body)
        self.assertFalse(os.path.exists(cab))

    def test_dism_begins_in_the_system_folder_with_the_system_path(self):
        # The plugin's working folder is the agent's, and its PATH leads to a
        # folder of the user's first: DISM gets neither.
        cab = self.file("p.cab")
        self.serve(task_input(wine.windows_path(cab), metadata("DISM")), dism={},
                   extra_env={"WINEPATH": wine.windows_path(self.dir)})
        self.expect_result("Success")
        with open(self.dism_journal, encoding="utf-8") as f:
            entry = json.loads(f.readline())
        self.assertEqual((entry["cwd"], entry["path"]), (prefix.SYSTEM32, prefix.SYSTEM_SEARCH_PATH))

    def test_a_dism_earlier_on_path_is_not_the_one_started(self):
        # A program of the name in a folder ahead of the system folder on
        # PATH (here one that exits 64 whatever it is asked) never runs.
        decoys = os.path.join(self.dir, "decoys")
        os.makedirs(decoys)
        shutil.copy(os.path.join(wine.build_dir(), "tests", "platform_driver", "platform_child.exe"),
                    os.path.join(decoys, "dism.exe"))
        cab = self.file("p.cab")
        self.serve(task_input(wine.windows_path(cab), metadata("DISM")), dism={},
                   extra_env={"WINEPATH": wine.windows_path(decoys)})
        self.expect_result("Success")
        self.assertEqual(len(self.dism_calls()), 1, "the system folder's dism.exe ran")


def make_msu(folder, name, members):
    return prefix.make_cabinet(os.path.join(folder, name), members)


class MsuTest(InstallTest):
    def temp_folder(self):
        return os.path.join(self.dir, "temp", "os-patches", "msu")

    def test_one_package_beside_wsusscan(self):
        msu = make_msu(self.dir, "windows10.0-kb5034441-x64.msu",
                       [("Windows10.0-KB5034441-x64.cab", b"package cab"), ("WSUSSCAN.cab", b"scan")])
        self.serve(task_input(wine.windows_path(msu), metadata("DISM")), dism={})
        self.expect_result("Success")
        # Both programs get the full path of the work folder.
        folder = wine.windows_path(self.temp_folder())
        self.assertEqual(self.dism_calls(), [["/online", "/add-package",
                                              "/packagepath:%s\\Windows10.0-KB5034441-x64.cab" % folder,
                                              "/quiet", "/norestart"]])
        with open(self.expand_journal, encoding="utf-16" if self._utf16(self.expand_journal) else "utf-8") as f:
            self.assertEqual(f.read().strip(), "-f:*|%s\\windows10.0-kb5034441-x64.msu|%s" % (
                wine.windows_path(os.path.join(self.dir, "temp", "os-patches", "msu-package")), folder))
        self.assertFalse(os.path.exists(msu))
        self.assertFalse(os.path.exists(self.temp_folder()))
        self.assertFalse(os.path.exists(os.path.join(self.dir, "temp", "os-patches", "msu-package")))

    @staticmethod
    def _utf16(path):
        with open(path, "rb") as f:
            return b"\x00" in f.read(8)

    def test_only_wsusscan(self):
        msu = make_msu(self.dir, "a.msu", [("WSUSSCAN.cab", b"scan")])
        self.serve(task_input(wine.windows_path(msu), metadata("DISM")))
        self.expect_result("Failed", stderr="got no .cab files in .msu file, (except WSUSCAN)")
        self.assertEqual(self.dism_calls(), [])
        self.assertFalse(os.path.exists(msu))
        self.assertFalse(os.path.exists(self.temp_folder()))

    def test_upper_case_package_extension_counts_as_none(self):
        msu = make_msu(self.dir, "a.msu", [("PACKAGE.CAB", b"p"), ("WSUSSCAN.cab", b"scan")])
        self.serve(task_input(wine.windows_path(msu), metadata("DISM")))
        self.expect_result("Failed", stderr="got no .cab files in .msu file, (except WSUSCAN)")
        self.assertEqual(self.dism_calls(), [])

    def test_two_packages_leave_the_folder(self):
        msu = make_msu(self.dir, "a.msu", [("a.cab", b"a contents"), ("b.cab", b"b contents"),
                                           ("WSUSSCAN.cab", b"scan")])
        self.serve(task_input(wine.windows_path(msu), metadata("DISM")))
        self.expect_result("Failed", stderr="got more than 1 .cab file in .msu file, (except WSUSCAN)")
        self.assertEqual(self.dism_calls(), [])
        self.assertFalse(os.path.exists(msu))
        # Really extracted, byte for byte; the folder waits for the next .msu installation.
        with open(os.path.join(self.temp_folder(), "b.cab"), "rb") as f:
            self.assertEqual(f.read(), b"b contents")
        # Made with an access list of SYSTEM and Administrators (and the
        # plugin's own account): Wine keeps it as permission bits that give
        # others nothing and the group no write.
        self.assertEqual(os.stat(self.temp_folder()).st_mode & 0o027, 0, oct(os.stat(self.temp_folder()).st_mode))

    def test_a_link_in_the_work_folders_path_is_refused_and_its_target_kept(self):
        # A user who may make folders in the working directory plants a link
        # in the middle of the work folder's path: nothing is expanded,
        # installed or deleted through it.
        target = os.path.join(self.dir, "elsewhere")
        os.makedirs(os.path.join(target, "msu"))
        with open(os.path.join(target, "msu", "keep.cab"), "wb") as f:
            f.write(b"precious")
        os.makedirs(os.path.join(self.dir, "temp"))
        os.symlink(target, os.path.join(self.dir, "temp", "os-patches"))
        msu = make_msu(self.dir, "a.msu", [("a.cab", b"a"), ("WSUSSCAN.cab", b"scan")])
        self.serve(task_input(wine.windows_path(msu), metadata("DISM")), dism={})
        self.assertEqual(self.body["status"], "Failed", self.body)
        self.assertEqual(self.body["stderr"],
                         "cannot make temp\\os-patches\\msu anew: temp\\os-patches is a link or junction")
        self.assertFalse(os.path.exists(self.expand_journal), "expand ran")
        self.assertEqual(self.dism_calls(), [])
        with open(os.path.join(target, "msu", "keep.cab"), "rb") as f:
            self.assertEqual(f.read(), b"precious")
        self.assertIn("MSU_INSTALL_ERROR failed to remove file: temp\\os-patches\\msu, error: remove "
                      "temp\\os-patches\\msu: temp\\os-patches is a link or junction", self.messages("ERROR"))

    def test_links_in_a_left_over_folder_are_never_followed(self):
        # What an earlier task left behind, and a user who may write in it
        # meanwhile: links to a folder and to a file elsewhere. The removal
        # before the next .msu installation deletes nothing they point to.
        outside = os.path.join(self.dir, "outside")
        os.makedirs(os.path.join(outside, "deeper"))
        for name in ("a.cab", "keep.txt", os.path.join("deeper", "a.cab")):
            with open(os.path.join(outside, name), "wb") as f:
                f.write(b"precious")
        left = self.temp_folder()
        os.makedirs(os.path.join(left, "sub"))
        with open(os.path.join(left, "sub", "old.cab"), "wb") as f:
            f.write(b"old")
        os.symlink(outside, os.path.join(left, "folder-link"))
        os.symlink(os.path.join(outside, "a.cab"), os.path.join(left, "a.cab"))
        os.symlink(os.path.join(outside, "deeper", "a.cab"), os.path.join(left, "sub", "b.cab"))
        msu = make_msu(self.dir, "a.msu", [("a.cab", b"a"), ("WSUSSCAN.cab", b"scan")])
        self.serve(task_input(wine.windows_path(msu), metadata("DISM")), dism={})
        for name in ("a.cab", "keep.txt", os.path.join("deeper", "a.cab")):
            with open(os.path.join(outside, name), "rb") as f:
                self.assertEqual(f.read(), b"precious", name)
        # The plain left-overs went; Wine opens what a link points to and
        # cannot remove the link itself, so the links stay and the install
        # does not go ahead in a folder that could not be made anew.
        self.assertFalse(os.path.exists(os.path.join(left, "sub", "old.cab")))
        self.assertEqual(self.dism_calls(), [])
        errors = self.messages("ERROR")
        self.assertTrue(any(m.startswith("MSU_INSTALL_ERROR failed to remove file: temp\\os-patches\\msu, error: remove ")
                            for m in errors), errors)


class PrivatePlaceTest(InstallTest):
    """Where others may change the working folder, or the temp or os-patches
    below it, the work folder goes to the system's temporary folder."""

    def test_a_place_others_may_write_sends_the_work_folder_elsewhere(self):
        leftover = os.path.join(self.dir, "temp", "os-patches", "msu", "old.cab")
        for open_to_others in ("", "temp", os.path.join("temp", "os-patches")):
            with self.subTest(open_to_others=open_to_others):
                for path in (self.dism_journal, self.expand_journal):
                    if os.path.exists(path):
                        os.remove(path)
                os.makedirs(os.path.dirname(leftover), exist_ok=True)
                with open(leftover, "wb") as f:
                    f.write(b"left over")
                for folder in ("temp", os.path.join("temp", "os-patches"), os.path.join("temp", "os-patches", "msu")):
                    os.chmod(os.path.join(self.dir, folder), 0o755)
                opened = os.path.join(self.dir, open_to_others)
                os.chmod(opened, 0o777)
                try:
                    msu = make_msu(self.dir, "a.msu", [("a.cab", b"a"), ("WSUSSCAN.cab", b"scan")])
                    self.serve(task_input(wine.windows_path(msu), metadata("DISM")), dism={})
                finally:
                    os.chmod(opened, 0o700 if opened == os.path.join(self.dir, "") else 0o755)
                self.expect_result("Success")
                infos = [m for m in self.messages("INFO") if m.startswith("unpacking into ")]
                self.assertEqual(len(infos), 1, self.log)
                folder = infos[0][len("unpacking into "):].split(" ", 1)[0]
                self.assertRegex(folder, r"^C:\\.+\\os-patches-[0-9a-f]{32}$")
                self.assertTrue(infos[0].startswith(
                    "unpacking into %s instead of temp\\os-patches\\msu: %s lets S-1-1-0 change it"
                    % (folder, wine.windows_path(opened).rstrip("\\"))), infos[0])
                self.assertEqual(self.dism_calls()[0][2], "/packagepath:%s\\a.cab" % folder)
                # Removed after the install; nothing below the working folder touched.
                self.assertFalse(os.path.exists(wine.drive_c(*folder[3:].split("\\"), prefix=PREFIX)))
                with open(leftover, "rb") as f:
                    self.assertEqual(f.read(), b"left over")
                self.assertEqual(os.listdir(os.path.join(self.dir, "temp", "os-patches")), ["msu"])
                self.assertEqual(self.messages("ERROR"), [])

    def test_a_protected_working_folder_keeps_the_usual_place(self):
        # The workspace is the test account's own, 0700: the usual place.
        os.makedirs(os.path.join(self.dir, "temp", "os-patches", "msu"))
        msu = make_msu(self.dir, "a.msu", [("a.cab", b"a"), ("WSUSSCAN.cab", b"scan")])
        self.serve(task_input(wine.windows_path(msu), metadata("DISM")), dism={})
        self.expect_result("Success")
        folder = wine.windows_path(os.path.join(self.dir, "temp", "os-patches", "msu"))
        self.assertEqual(self.dism_calls()[0][2], "/packagepath:%s\\a.cab" % folder)
        self.assertEqual([m for m in self.messages("INFO") if m.startswith("unpacking into ")], [])
        self.assertFalse(os.path.exists(os.path.join(self.dir, "temp", "os-patches", "msu")))


class BadInputTest(InstallTest):
    def test_unreadable_task_input_gets_the_error_reply(self):
        cases = [
            ("absent", None, "empty task input"),
            ("not base64", "%%%", "illegal base64 data at input byte 0"),
            ("not json", base64.b64encode(b"hello").decode(), None),
            ("wrong shape", base64.b64encode(b'{"filePath": 5}').decode(), None),
        ]
        for name, task, text in cases:
            with self.subTest(name):
                status, headers = self.serve(task)
                self.assertEqual(status, "HTTP/1.1 500 Internal Server Error")
                self.assertEqual(headers["Vantorel-Plugin-Broker-Path"], "/errors")
                if text is not None:
                    self.assertEqual(self.raw_body.decode(), text)
                    self.assertEqual(headers["Vantorel-Plugin-Error-Code"], text)
                self.assertEqual(self.dism_calls(), [])

    def test_refused_package_paths_delete_nothing(self):
        cab = self.file("p.cab")
        win = wine.windows_path(cab)
        folder, name = win.rsplit("\\", 1)
        parent, last = folder.rsplit("\\", 1)
        cases = [
            ("relative", "p.cab", "not an absolute path on a local drive"),
            ("dot dot", "%s\\..\\%s\\p.cab" % (folder, last), "a relative name"),
            ("device form", "\\\\?\\" + win, "not an absolute path on a local drive"),
            ("share", "\\\\localhost\\share\\p.cab", "not an absolute path on a local drive"),
            ("stream", win + ":hidden", "a reserved character"),
            ("quotes", '%s\\"p".cab' % folder, "a reserved character"),
            ("device name", folder + "\\nul.cab", "a device name"),
            ("trailing dot", win + ".", "a name ending in a dot or blank"),
            ("line break", win + "\n", "a control character"),
        ]
        for what, path, why in cases:
            with self.subTest(what):
                self.serve(task_input(path, metadata("DISM")), dism={})
                self.assertEqual(self.body["status"], "Failed", self.body)
                self.assertTrue(self.body["stderr"].startswith("refused filepath "), self.body)
                self.assertTrue(self.body["stderr"].endswith(": " + why), self.body)
                self.assertEqual(self.dism_calls(), [])
                self.assertTrue(os.path.exists(cab), "the package was deleted")
                # A refusal logs no ERROR line; the install's last INFO line is the one of its start.
                self.assertEqual(self.messages("ERROR"), [])
                self.assertEqual(self.messages("INFO")[-1],
                                 "dism installation for windows patch with id: %s has started" % MISSING_ID)

    def test_unknown_extension_is_refused(self):
        path = self.file("p.exe")
        self.serve(task_input(wine.windows_path(path), metadata("DISM")))
        self.expect_result("Failed", stderr="not implemented for this type of file, path: %s, installerType: DISM"
                                            % wine.windows_path(path))
        self.assertEqual(self.dism_calls(), [])
        self.assertTrue(os.path.exists(path))


if __name__ == "__main__":
    unittest.main()
