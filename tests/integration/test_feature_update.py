"""The feature-update route under Wine, with stand-ins for PowerShell and the
update box and the setup state file under the prefix's C: drive."""
import base64
import json
import os
import random
import shutil
import threading
import time
import unittest

import plugin
import prefix
import wine

UPDATE_ID = "9a8b7c6d-1111-4222-8333-444455556666"
EXECUTION_ID = "0f0e0d0c-aaaa-4bbb-8ccc-dddddddddddd"
# PowerShell reads no profile and asks nothing before each command.
PS = ["powershell", "-NoProfile", "-NonInteractive", "-command"]
QUERY = "(Get-CimInstance CIM_LogicalDisk -Filter \"DeviceId='C:'\").FreeSpace"
CLEAN_UP = [
    PS + ["Stop-Process", "-Name", "SetupHost", "-Force"],
    PS + ["Wait-Process", "-Name", "SetupHost"],
    PS + ["Stop-Process", "-Name", "WindowsUpdateBox", "-Force"],
    PS + ["Wait-Process", "-Name", "WindowsUpdateBox"],
]
BROKER = "/os_patching_feature_update_installation_result"
SERVICE_ID = "7971f918-a847-4430-9279-4a52d1efe18d"
STATE_LINE = "<WimSourcePath>C:\\$WINDOWS.~BT\\Sources\\install.esd</WimSourcePath>"


def standin(name):
    return os.path.join(wine.build_dir(), "tests", "standins", name)


def task_input(finalization, execution_id=EXECUTION_ID):
    metadata = {"update_id": UPDATE_ID, "execution_id": execution_id, "kb_article_id": "KB5000001",
                "feature_update": True}
    if finalization:
        metadata["feature_update_finalization"] = True
    message = {"executionID": "11111111-0000-4000-8000-000000000000", "filePath": "",
               "metadata": json.dumps(metadata)}
    return base64.b64encode(json.dumps(message).encode()).decode(), message["metadata"]


def split_reply(data):
    head, _, body = data.partition(b"\r\n\r\n")
    lines = head.decode().split("\r\n")
    headers = dict(line.split(": ", 1) for line in lines[1:])
    return lines[0], headers, body


class FeatureUpdateFixture(unittest.TestCase):
    """The stand-ins, the download folder and the setup folder under C:."""

    def setUp(self):
        self.ws = plugin.Workspace()
        self.journal = os.path.join(self.ws.dir, "journal.txt")
        self.scenario = os.path.join(self.ws.dir, "scenario.txt")
        self.bt = wine.drive_c("$WINDOWS.~BT")
        self.download = wine.drive_c("windows", "SoftwareDistribution", "Download")
        shutil.rmtree(self.bt, ignore_errors=True)
        shutil.rmtree(self.download, ignore_errors=True)
        os.makedirs(os.path.join(self.bt, "Sources", "Panther"))
        os.makedirs(self.download)
        shutil.copy(standin("WindowsUpdateBox.exe"), os.path.join(self.bt, "Sources", "WindowsUpdateBox.exe"))
        # PowerShell comes from the system folder only: ours goes there.
        self.addCleanup(prefix.install_powershell_standin())

    def tearDown(self):
        shutil.rmtree(self.bt, ignore_errors=True)
        shutil.rmtree(self.download, ignore_errors=True)
        self.ws.close()

    def write_scenario(self, **values):
        with open(self.scenario, "w") as f:
            for k, v in values.items():
                f.write("%s=%s\n" % (k.replace("_process", "-Process"), v))

    def write_state(self, data):
        with open(os.path.join(self.bt, "Sources", "Panther", "windlp.state.xml"), "wb") as f:
            f.write(data)

    def write_agent_scenario(self, offered=True, update_extra=None):
        """The simulated update agent (tests/wua_simulator) offers the feature update as missing, or nothing."""
        path = os.path.join(self.ws.dir, "wua-scenario.json")
        updates = [dict({"id": UPDATE_ID, "title": "Feature update to Windows 11"}, **(update_extra or {}))] \
            if offered else []
        with open(path, "w") as f:
            json.dump({"registered_services": [SERVICE_ID], "updates": updates}, f)
        return {"WUA_SIM_SCENARIO": path, "WUA_SIM_JOURNAL": os.path.join(self.ws.dir, "wua-journal.txt")}

    def serve(self, finalization, headers=None, extra_env=None, quiet=False):
        value, metadata = task_input(finalization)
        h = {"X-Request-Id": "tx-fu", "Vantorel-Plugin-Task-Input": value}
        h.update(headers or {})
        env = {"STANDIN_SCENARIO": self.scenario, "STANDIN_JOURNAL": self.journal}
        env.update(extra_env or {})
        r = plugin.run([self.ws.config], stdin=plugin.request("/os-patching/featureUpdate", h), extra_env=env,
                       timeout=120, quiet=quiet)
        self.assertEqual(r.returncode, 0)
        status, headers, body = split_reply(r.stdout)
        self.assertEqual(status, "HTTP/1.1 200 OK", r.stdout)
        self.assertEqual(headers["Vantorel-Plugin-Broker-Path"], BROKER)
        self.assertEqual(headers["Vantorel-Plugin-Persist-Data"], "true")
        self.assertEqual(headers["X-Request-Id"], "tx-fu")
        record = json.loads(body)
        self.assertEqual(record["executionID"], EXECUTION_ID, "the metadata's execution id")
        self.assertEqual(record["metadata"], metadata)
        return record, r

    def calls(self):
        if not os.path.exists(self.journal):
            return []
        with open(self.journal, encoding="utf-8") as f:
            return [line.rstrip("\n").split("\t") for line in f]



class FeatureUpdateTest(FeatureUpdateFixture):
    def test_one_byte_below_the_threshold_fails_before_any_process(self):
        self.write_scenario(free_space=34359738367)
        open(os.path.join(self.download, "keep.cab"), "w").close()
        record, _ = self.serve(False)
        self.assertEqual(record["status"], "Failed")
        self.assertEqual(record["stderr"], "not enough free space on system drive")
        self.assertEqual(self.calls(), [PS + [QUERY]])
        self.assertTrue(os.path.exists(os.path.join(self.download, "keep.cab")))

    def test_threshold_passes_clean_up_runs_in_order_and_download_folder_is_emptied(self):
        # Nothing to stop: the stop and wait calls fail and are ignored.
        self.write_scenario(free_space=34359738368, Stop_process=1, Wait_process=1)
        os.makedirs(os.path.join(self.download, "sub", "deeper"))
        for name in ("a.cab", ".hidden", os.path.join("sub", "deeper", "b.bin")):
            open(os.path.join(self.download, name), "w").close()
        self.write_state(STATE_LINE.encode())
        record, r = self.serve(False, extra_env=self.write_agent_scenario(offered=False))
        calls = self.calls()
        self.assertEqual(calls[:5], [PS + [QUERY]] + CLEAN_UP)
        self.assertEqual(os.listdir(self.download), [])
        messages = [m.group("message") for m in map(plugin.LOG_LINE.match, r.stderr_lines()) if m]
        self.assertIn('checked disk space for drive "C:"', messages)
        self.assertIn("cleaned Software Distribution Download folder", messages)
        # The update agent does not offer the update: the installation fails
        # after the clean-up, and setup is not waited for.
        self.assertEqual(record["status"], "Failed")
        self.assertTrue(record["stderr"].startswith(
            "OS_PATCHING_DOWNLOAD_ERROR: failed to get update from collection: failed to find missing update with id: "
            + UPDATE_ID), record)
        self.assertEqual(calls[5:], [])

    def test_install_success_through_the_update_agent(self):
        self.write_scenario(free_space=34359738368)
        open(os.path.join(self.download, "old.cab"), "w").close()
        self.write_state(b"\xff\xfe" + ("<X>\r\n%s\r\n</X>" % STATE_LINE).encode("utf-16-le"))
        record, r = self.serve(False, extra_env=self.write_agent_scenario())
        self.assertEqual(record["status"], "Success", record)
        self.assertEqual(record["stderr"], "")
        self.assertEqual(self.calls(), [PS + [QUERY]] + CLEAN_UP +
                         [PS + ["Wait-Process", "-Name", "SetupHost"]])
        self.assertEqual(os.listdir(self.download), [])
        messages = [m.group("message") for m in map(plugin.LOG_LINE.match, r.stderr_lines()) if m]
        self.assertIn("wua installation has been executed for feature update: " + UPDATE_ID, messages)
        self.assertIn("post installation process ended, update: " + UPDATE_ID, messages)

    def test_failed_download_explains_its_code_beside_the_failure(self):
        self.write_scenario(free_space=34359738368)
        record, r = self.serve(False, extra_env=self.write_agent_scenario(
            update_extra={"download": {"hresult": "0x80244022"}}))
        self.assertEqual(record["status"], "Failed")
        self.assertTrue(record["stderr"].endswith("Download Failed with HResult: 2149859362"), record)
        messages = [m.group("message") for m in map(plugin.LOG_LINE.match, r.stderr_lines()) if m]
        self.assertIn("FEATURE_UPDATE_ERROR code 0x80244022 WU_E_PT_HTTP_STATUS_SERVICE_UNAVAIL: the server answered "
                      "HTTP 503: service unavailable; class: retry later", messages)

    def test_install_fails_when_the_update_box_was_not_left_behind(self):
        self.write_scenario(free_space=34359738368)
        self.write_state(STATE_LINE.encode())
        os.remove(os.path.join(self.bt, "Sources", "WindowsUpdateBox.exe"))
        record, _ = self.serve(False, extra_env=self.write_agent_scenario())
        self.assertEqual(record["status"], "Failed")
        self.assertTrue(record["stderr"].startswith("installation failed: 'WindowsUpdateBox.exe' doesn't exist: "),
                        record)

    def test_finalization_runs_the_update_box_found_through_the_state_file(self):
        utf8 = ("<?xml version=\"1.0\"?>\n<WINDLP>\n%s\n</WINDLP>\n" % STATE_LINE)
        for name, data in (("utf-8", utf8.encode()),
                           ("utf-16 with bom", b"\xff\xfe" + utf8.encode("utf-16-le")),
                           ("utf-16 without bom", utf8.encode("utf-16-le"))):
            with self.subTest(name):
                if os.path.exists(self.journal):
                    os.remove(self.journal)
                self.write_scenario()
                self.write_state(data)
                record, _ = self.serve(True)
                self.assertEqual(record["status"], "Ended", record)
                self.assertEqual(record["stderr"], "")
                self.assertEqual(self.calls(), [["WindowsUpdateBox", "/Update", "/Finalize", "/Quiet"]])

    def test_failed_finalization_is_a_failed_record(self):
        self.write_scenario(box_exit=3)
        self.write_state(STATE_LINE.encode())
        record, _ = self.serve(True)
        self.assertEqual(record["status"], "Failed")
        self.assertEqual(record["stderr"], "exit status 3")
        os.remove(os.path.join(self.bt, "Sources", "WindowsUpdateBox.exe"))
        record, _ = self.serve(True)
        self.assertEqual(record["status"], "Failed")
        self.assertIn("WindowsUpdateBox.exe", record["stderr"])

    def test_network_path_in_the_state_file_is_refused(self):
        self.write_scenario()
        self.write_state(b"<WimSourcePath>\\\\host\\share\\install.esd</WimSourcePath>")
        record, _ = self.serve(True)
        self.assertEqual(record["status"], "Failed")
        self.assertEqual(record["stderr"],
                         'WimSourcePath is not an absolute local path: "\\\\\\\\host\\\\share\\\\install.esd"')
        self.assertEqual(self.calls(), [])

    def test_nothing_starts_from_a_place_an_ordinary_user_can_write(self):
        # Where C:\\$WINDOWS.~BT (or a folder the state file names) lets
        # everyone write, a user could plant the state file and the program:
        # the finalization refuses and starts nothing.
        open_box = wine.drive_c("open-box")
        self.addCleanup(shutil.rmtree, open_box, True)
        os.makedirs(open_box)
        os.chmod(open_box, 0o777)
        shutil.copy(standin("WindowsUpdateBox.exe"), os.path.join(open_box, "WindowsUpdateBox.exe"))
        self.write_scenario()
        self.write_state(b"<WimSourcePath>C:\\open-box\\install.esd</WimSourcePath>")
        record, _ = self.serve(True)
        self.assertEqual(record["status"], "Failed")
        self.assertTrue(record["stderr"].startswith(
            "refusing to run C:\\open-box\\WindowsUpdateBox.exe: C:\\open-box lets S-1-1-0 change it"), record)
        self.assertEqual(self.calls(), [])

        self.write_state(STATE_LINE.encode())
        panther = os.path.join(self.bt, "Sources", "Panther")
        os.chmod(panther, 0o777)
        record, _ = self.serve(True)
        self.assertEqual(record["status"], "Failed")
        self.assertTrue(record["stderr"].startswith("refusing the setup state file: "), record)
        self.assertIn("Panther lets S-1-1-0 change it", record["stderr"])
        self.assertEqual(self.calls(), [])

    def test_links_in_the_download_folder_are_removed_never_followed(self):
        outside = wine.drive_c("outside-download")
        self.addCleanup(shutil.rmtree, outside, True)
        os.makedirs(os.path.join(outside, "deeper"))
        for name in ("keep.cab", os.path.join("deeper", "keep.bin")):
            with open(os.path.join(outside, name), "wb") as f:
                f.write(b"precious")
        # The entries go in the order of their names, until one fails.
        os.makedirs(os.path.join(self.download, "a-sub"))
        open(os.path.join(self.download, "a-sub", "old.cab"), "w").close()
        os.symlink(os.path.join(outside, "deeper", "keep.bin"), os.path.join(self.download, "a-sub", "keep.bin"))
        os.symlink(outside, os.path.join(self.download, "folder-link"))
        os.symlink(os.path.join(outside, "keep.cab"), os.path.join(self.download, "file-link.cab"))
        self.write_scenario(free_space=34359738368)
        self.write_state(STATE_LINE.encode())
        _, r = self.serve(False, extra_env=self.write_agent_scenario(offered=False))
        for name in ("keep.cab", os.path.join("deeper", "keep.bin")):
            with open(os.path.join(outside, name), "rb") as f:
                self.assertEqual(f.read(), b"precious", name)
        self.assertFalse(os.path.exists(os.path.join(self.download, "a-sub", "old.cab")))
        # Wine cannot remove a link without following it: the links stay,
        # and the clean-up says so.
        messages = [m.group("message") for m in map(plugin.LOG_LINE.match, r.stderr_lines()) if m]
        self.assertTrue(any(m.startswith("failed to clean Software Distribution Download folder, error: remove ")
                            for m in messages), messages)

    def test_a_link_in_a_folder_others_may_write_is_refused(self):
        # The link leads to a protected copy of the setup folder, but whoever
        # may write the folder holding it may turn it elsewhere.
        open_folder = wine.drive_c("open-links")
        self.addCleanup(shutil.rmtree, open_folder, True)
        os.makedirs(open_folder)
        os.chmod(open_folder, 0o777)
        os.symlink(self.bt, os.path.join(open_folder, "bt"))
        self.write_scenario()
        self.write_state(b"<WimSourcePath>C:\\open-links\\bt\\Sources\\install.esd</WimSourcePath>")
        record, _ = self.serve(True)
        self.assertEqual(record["status"], "Failed")
        self.assertTrue(record["stderr"].startswith(
            "refusing to run C:\\open-links\\bt\\Sources\\WindowsUpdateBox.exe: C:\\open-links lets S-1-1-0 change it"),
            record)
        self.assertEqual(self.calls(), [])

    def test_a_link_flipping_on_the_path_never_starts_the_users_program(self):
        # Between feature updates C:\$WINDOWS.~BT is absent and any user may
        # make it: here a link that they flip between a protected copy of the
        # setup folder and a folder of their own holding their own program
        # (the PowerShell stand-in, which journals as "powershell").
        protected, users = wine.drive_c("protected-bt"), wine.drive_c("users-bt")
        for root in (protected, users):
            shutil.rmtree(root, ignore_errors=True)
            self.addCleanup(shutil.rmtree, root, True)
            os.makedirs(os.path.join(root, "Sources", "Panther"))
            with open(os.path.join(root, "Sources", "Panther", "windlp.state.xml"), "wb") as f:
                f.write(STATE_LINE.encode())
        shutil.copy(standin("WindowsUpdateBox.exe"), os.path.join(protected, "Sources", "WindowsUpdateBox.exe"))
        shutil.copy(standin("powershell.exe"), os.path.join(users, "Sources", "WindowsUpdateBox.exe"))
        for folder in (users, os.path.join(users, "Sources"), os.path.join(users, "Sources", "Panther")):
            os.chmod(folder, 0o777)
        shutil.rmtree(self.bt)
        self.addCleanup(lambda: os.path.islink(self.bt) and os.remove(self.bt))
        stop = threading.Event()

        def flip():
            staged, turn = self.bt + ".next", 0
            while not stop.is_set():
                os.symlink((protected, users)[turn], staged)
                os.replace(staged, self.bt)
                turn ^= 1
                time.sleep(random.uniform(0, 0.002))

        flipper = threading.Thread(target=flip)
        flipper.start()
        try:
            self.write_scenario()
            outcomes = []
            for _ in range(20):
                record, _ = self.serve(True)
                outcomes.append(record["status"] if record["status"] != "Failed" else record["stderr"])
        finally:
            stop.set()
            flipper.join()
        started = [c[0] for c in self.calls()]
        self.assertNotIn("powershell", started, outcomes)
        print("finalizations under a flipping link:", sorted(set(outcomes)), started.count("WindowsUpdateBox"),
              "of", len(outcomes), "ran the protected program")

    def test_a_powershell_earlier_on_path_is_not_the_one_started(self):
        decoys = os.path.join(self.ws.dir, "decoys")
        os.makedirs(decoys)
        # A program that exits 64 whatever it is asked.
        shutil.copy(os.path.join(wine.build_dir(), "tests", "platform_driver", "platform_child.exe"),
                    os.path.join(decoys, "powershell.exe"))
        self.write_scenario(free_space=34359738367)
        record, _ = self.serve(False, extra_env={"WINEPATH": wine.windows_path(decoys)})
        # The system folder's stand-in answered the disk query.
        self.assertEqual(record["stderr"], "not enough free space on system drive")
        self.assertEqual(self.calls(), [PS + [QUERY]])

    def test_started_programs_begin_in_the_system_folder_with_the_system_path(self):
        # The plugin runs in the agent's folder with a PATH that leads to a
        # folder of the user's first: neither reaches PowerShell or the box.
        places = os.path.join(self.ws.dir, "places.txt")
        self.write_scenario(free_space=34359738367)
        self.write_state(STATE_LINE.encode())
        env = {"STANDIN_PLACES": places, "WINEPATH": wine.windows_path(self.ws.dir)}
        self.serve(False, extra_env=env)
        self.serve(True, extra_env=env)
        with open(places, encoding="utf-8") as f:
            seen = [line.rstrip("\n").split("\t") for line in f]
        self.assertEqual(seen, [["powershell", prefix.SYSTEM32, prefix.SYSTEM_SEARCH_PATH],
                                ["WindowsUpdateBox", prefix.SYSTEM32, prefix.SYSTEM_SEARCH_PATH]])

    def test_time_out_answers_while_the_work_goes_on(self):
        # The installation pauses 10 s after the clean-up: a 1 s limit ends first.
        self.write_scenario(free_space=40000000000)
        record, r = self.serve(False, {"Plugin-Execution-Timeout": "1"})
        self.assertEqual(record["status"], "Failed")
        self.assertEqual(record["stderr"], "feature update installation has exceeded timeout")
        messages = [m.group("message") for m in map(plugin.LOG_LINE.match, r.stderr_lines()) if m]
        self.assertIn("processing time exceeded timeout of 1 seconds", messages)
        # The reply came during the pause: the agent had not been reached.
        self.assertNotIn("cleaned Software Distribution Download folder", messages)


class LifetimeTest(FeatureUpdateFixture):
    """What the feature update starts runs to its own end, whatever the plugin
    does. The plugin's standard error is left unread here (quiet): every Wine
    process keeps its parent's Unix standard error, so the programs that
    outlive the plugin would hold it open."""

    def await_journal(self, name, seconds=60):
        for _ in range(seconds * 10):
            if [name] in self.calls():
                return True
            time.sleep(0.1)
        return False

    def test_update_box_outlasting_the_limit_finishes_after_the_plugin(self):
        self.write_scenario(box_seconds=8)
        self.write_state(STATE_LINE.encode())
        record, r = self.serve(True, {"Plugin-Execution-Timeout": "2"}, quiet=True)
        self.assertEqual(record["status"], "Failed")
        self.assertEqual(record["stderr"], "feature update finalization has exceeded timeout")
        self.assertLess(r.seconds, 7, "the plugin waited for the update box")
        self.assertNotIn(["WindowsUpdateBox-finished"], self.calls())
        self.assertTrue(self.await_journal("WindowsUpdateBox-finished"), "the update box was stopped")

    def test_box_that_hands_its_work_to_a_helper_ends_and_the_helper_finishes(self):
        self.write_scenario(box_helper="hand-off", helper_seconds=3)
        self.write_state(STATE_LINE.encode())
        record, _ = self.serve(True, quiet=True)
        self.assertEqual(record["status"], "Ended", record)
        self.assertTrue(self.await_journal("WindowsUpdateBox-helper-finished"), "the helper was stopped")

    def test_helper_holding_the_output_pipes_does_not_hold_the_request(self):
        self.write_scenario(box_helper="hold-pipes", helper_seconds=30)
        self.write_state(STATE_LINE.encode())
        record, r = self.serve(True, quiet=True)
        self.assertEqual(record["status"], "Ended", record)
        self.assertLess(r.seconds, 20, "the request waited for the helper")


if __name__ == "__main__":
    unittest.main()
