"""The release program's WOW64 paths in as few 32-bit process starts as they
take, for machines where 32-bit code runs only emulated and each start costs
about a minute: one prefix (the install tests' one, with the simulator
registered in the 32-bit view by the 64-bit `reg` and our dism.exe in both
system folders), one assessment, one .cab install, one policy route. Wine's
64-bit tools do everything else. test_wow64.py has the whole of these paths."""
import os
import unittest

import plugin
import prefix
import test_install as install
import test_policy as policy
import test_wow64 as wow64
import wine


def setUpModule():
    wow64.setUpModule()
    # Every helper of the harness works in this one prefix; the shared one is
    # never made.
    os.environ["WINEPREFIX"] = install.PREFIX
    if not os.path.isdir(wine.drive_c("windows", "syswow64")):
        raise prefix.SetupError("%s is not a WOW64 prefix (no C:\\windows\\syswow64)" % install.PREFIX)


def tearDownModule():
    wow64.tearDownModule()


class AssessmentTest(wow64.Wow64Test):
    def test_ids_of_the_64bit_view_and_tasks_renamed_through_sysnative(self):
        wow64.clear_pending_keys()
        tasks = wow64.RebootTasks()
        try:
            # Only in the 64-bit view: the 32-bit view (WOW6432Node) has no such key.
            wow64.reg(64, "add", "HKLM\\" + wow64.AUTO_UPDATE, "/v", wow64.PENDING_ID, "/t", "REG_DWORD", "/d", "1",
                      "/f")
            self.assertIsNone(wow64.value_names(64, wow64.WOW_AUTO_UPDATE))
            body, log = self.assess()
            self.assertEqual(body["pendingRebootPatches"], [wow64.PENDING_ID])
            self.assertEqual([p["updateID"] for p in body["missingPatches"] if p["pendingReboot"]], [wow64.PENDING_ID])
            tasks.check_renamed_in_64bit_folder_only(self, log)
        finally:
            tasks.close()
            wow64.clear_pending_keys()


class CabInstallTest(wow64.InstallRouteTest):
    """The whole WOW64 module's .cab install: the 64-bit DISM, from the 64-bit
    system folder, so with redirection off."""


class PolicyTest(unittest.TestCase):
    def setUp(self):
        self.ws = plugin.Workspace()
        policy.reg("delete", policy.WU, "/f")

    def tearDown(self):
        policy.reg("delete", policy.WU, "/f")
        self.ws.close()

    def test_keys_the_32bit_program_writes_are_what_a_64bit_reader_sees(self):
        r = plugin.run([self.ws.config], stdin=plugin.request("/os-patching/autoUpdates", {
            "X-Request-Id": "tx-wow64", "Vantorel-Plugin-Task-Input": policy.task_input(
                {"enableAutoUpdates": False, "enableCheckUpdates": True})}), timeout=120)
        self.assertEqual(r.returncode, 0)
        self.assertEqual(r.stdout, policy.reply_204("OS AUTO UPDATES", "tx-wow64"))
        self.assertEqual((policy.dword(policy.AU, "NoAutoUpdate"), policy.dword(policy.WU, "SetDisableUXWUAccess")),
                         (1, 0))


if __name__ == "__main__":
    unittest.main()
