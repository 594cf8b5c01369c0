"""The update-policy routes under Wine: values read back with the 64-bit `reg query`,
which is what 64-bit Windows itself reads, whichever build wrote them."""
import base64
import json
import subprocess
import unittest

import plugin
import wine

WU = r"HKLM\SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate"
AU = WU + r"\AU"


def reg(*args):
    wine.ensure_server()
    return subprocess.run([wine.WINE64, "reg", *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=wine.env(), timeout=wine.limit(60))


def dword(key, name):
    """The value as a number, or None when the key or value is missing."""
    out = reg("query", key, "/v", name)
    if out.returncode != 0:
        return None
    for line in out.stdout.decode("utf-8", "replace").splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[0] == name:
            assert parts[1] == "REG_DWORD", line
            return int(parts[2], 16)
    return None


def reply_204(body, request_id):
    return ("HTTP/1.1 204 No Content\r\nConnection: close\r\nContent-Type: text/json\r\n"
            "X-Request-Id: %s\r\n\r\n%s" % (request_id, body)).encode()


def task_input(obj):
    return base64.b64encode(json.dumps(obj).encode()).decode()


class PolicyRoutesTest(unittest.TestCase):
    def setUp(self):
        self.ws = plugin.Workspace()
        reg("delete", WU, "/f")

    def tearDown(self):
        reg("delete", WU, "/f")
        self.ws.close()

    def serve(self, path, headers):
        r = plugin.run([self.ws.config], stdin=plugin.request(path, headers))
        self.assertEqual(r.returncode, 0)
        return r

    def messages(self, r, level):
        return [m.group("message") for m in map(plugin.LOG_LINE.match, r.stderr_lines())
                if m and m.group("level").strip() == level]

    def test_auto_updates_each_flag_combination_keys_absent_then_present(self):
        for present in (False, True):
            for auto in (False, True):
                for check in (False, True):
                    with self.subTest(present=present, auto=auto, check=check):
                        reg("delete", WU, "/f")
                        if present:
                            reg("add", AU, "/v", "NoAutoUpdate", "/t", "REG_DWORD", "/d", "7", "/f")
                            reg("add", WU, "/v", "SetDisableUXWUAccess", "/t", "REG_DWORD", "/d", "7", "/f")
                        r = self.serve("/os-patching/autoUpdates", {
                            "X-Request-Id": "tx-auto",
                            "Vantorel-Plugin-Task-Input": task_input(
                                {"enableAutoUpdates": auto, "enableCheckUpdates": check})})
                        self.assertEqual(r.stdout, reply_204("OS AUTO UPDATES", "tx-auto"))
                        self.assertEqual(dword(AU, "NoAutoUpdate"), 0 if auto else 1)
                        self.assertEqual(dword(WU, "SetDisableUXWUAccess"), 0 if check else 1)
                        debug = self.messages(r, "DEBUG")
                        created = "Attempting to create new registry key at path: " \
                                  "SOFTWARE\\\\Policies\\\\Microsoft\\\\Windows\\\\WindowsUpdate\\\\AU"
                        self.assertEqual(created in debug, not present)
                        self.assertIn("New key: NoAutoUpdate set with value: %d at path: "
                                      "SOFTWARE\\\\Policies\\\\Microsoft\\\\Windows\\\\WindowsUpdate\\\\AU."
                                      % (0 if auto else 1), debug)
                        self.assertIn("successfully performed win auto updates: %s, check updates: %s"
                                      % (str(auto).lower(), str(check).lower()), self.messages(r, "INFO"))
                        self.assertEqual(self.messages(r, "ERROR"), [])

    def test_both_disable_routes_switch_both_off(self):
        for path in ("/os-patching/disableWindowsUpdates", "/os-patching/disableOSUpdates"):
            with self.subTest(path=path):
                reg("add", AU, "/v", "NoAutoUpdate", "/t", "REG_DWORD", "/d", "0", "/f")
                reg("add", WU, "/v", "SetDisableUXWUAccess", "/t", "REG_DWORD", "/d", "0", "/f")
                r = self.serve(path, {"X-Request-Id": "tx-dis",
                                      "Vantorel-Plugin-Task-Input": task_input({"enableAutoUpdates": True})})
                self.assertEqual(r.stdout, reply_204("DISABLE OS UPDATES", "tx-dis"))
                self.assertEqual(dword(AU, "NoAutoUpdate"), 1)
                self.assertEqual(dword(WU, "SetDisableUXWUAccess"), 1)

    def test_bad_task_input_is_the_error_reply_and_the_registry_is_untouched(self):
        not_json = base64.b64encode(b"hello").decode()
        wrong = base64.b64encode(b'{"enableCheckUpdates":1}').decode()
        cases = [
            ("", "empty task input"),
            ("%%%", "failed to decode base64 task input: %%%, error illegal base64 data at input byte 0"),
            (not_json, "failed to unmarshal task input: %s, decoded task input: hello, error invalid character "
                       "'h' looking for beginning of value" % not_json),
            (wrong, "failed to unmarshal task input: %s, decoded task input: {\"enableCheckUpdates\":1}, error "
                    "json: cannot unmarshal number into Go struct field "
                    "OSPatchingAutoUpdatesInputMessage.enableCheckUpdates of type bool" % wrong),
        ]
        for value, text in cases:
            with self.subTest(value=value):
                r = self.serve("/os-patching/autoUpdates", {"X-Request-Id": "tx-bad",
                                                            "Vantorel-Plugin-Task-Input": value})
                self.assertEqual(r.stdout, plugin.error_reply("HTTP/1.1 500 Internal Server Error", text))
                self.assertIn("HANDLE_AUTO_UPDATES_ERROR failed to read request: " + text,
                              self.messages(r, "ERROR"))
                self.assertEqual(reg("query", WU).returncode, 1, "the policy key was not created")


if __name__ == "__main__":
    unittest.main()
