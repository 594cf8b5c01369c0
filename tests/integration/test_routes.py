"""Every route of the default configuration answers with its status and broker path."""
import base64
import json
import os
import unittest

import plugin
import test_feature_update as fu
import test_policy


def metadata(update_id, **extra):
    m = {"update_id": update_id, "execution_id": fu.EXECUTION_ID, "installer_type": "WUAPI"}
    m.update(extra)
    return json.dumps(m)


def task(meta):
    return base64.b64encode(json.dumps({"executionID": "e", "filePath": "", "metadata": meta}).encode()).decode()


class SixRoutesTest(fu.FeatureUpdateFixture):
    def test_each_route_of_the_default_configuration(self):
        self.write_scenario()
        self.write_state(fu.STATE_LINE.encode())
        env = self.write_agent_scenario()
        env.update({"STANDIN_SCENARIO": self.scenario, "STANDIN_JOURNAL": self.journal})
        cases = [
            ("/os-patching/assessment", {}, "HTTP/1.1 200 OK", "/os_patching_assessment_result"),
            ("/os-patching/install", {"Vantorel-Plugin-Task-Input": task(metadata(fu.UPDATE_ID))},
             "HTTP/1.1 200 OK", "/os_patching_installation_result"),
            ("/os-patching/disableWindowsUpdates", {}, "HTTP/1.1 204 No Content", None),
            ("/os-patching/disableOSUpdates", {}, "HTTP/1.1 204 No Content", None),
            ("/os-patching/autoUpdates", {"Vantorel-Plugin-Task-Input": test_policy.task_input({})},
             "HTTP/1.1 204 No Content", None),
            ("/os-patching/featureUpdate",
             {"Vantorel-Plugin-Task-Input": task(metadata(fu.UPDATE_ID, feature_update_finalization=True))},
             "HTTP/1.1 200 OK", fu.BROKER),
        ]
        try:
            for path, headers, status, broker in cases:
                with self.subTest(path=path):
                    h = {"X-Request-Id": "tx-six"}
                    h.update(headers)
                    r = plugin.run([self.ws.config], stdin=plugin.request(path, h), extra_env=env, timeout=120)
                    line, got, _ = fu.split_reply(r.stdout)
                    self.assertEqual(line, status, (r.stdout, r.stderr))
                    self.assertEqual(got.get("Vantorel-Plugin-Broker-Path"), broker)
                    self.assertEqual(got.get("X-Request-Id"), "tx-six")
        finally:
            test_policy.reg("delete", test_policy.WU, "/f")


if __name__ == "__main__":
    unittest.main()
