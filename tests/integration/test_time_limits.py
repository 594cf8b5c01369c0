"""The time limit of the assessment route under Wine, for limits that the
system clock of the MinGW runtime cannot hold: a negative one far in the
past is now, whatever its size."""
import json
import os
import unittest

import plugin

TIMEOUT_BODY = b'{"executionContext":{"executionError":"","execDurationMillis":0,"timedOut":true}}'


class FarPastLimitTest(unittest.TestCase):
    def setUp(self):
        self.ws = plugin.Workspace()  # assessmentTimeout 30m
        self.scenario = os.path.join(self.ws.dir, "scenario.json")
        with open(self.scenario, "w") as f:
            json.dump({"registered_services": ["7971f918-a847-4430-9279-4a52d1efe18d"], "updates": [],
                       "faults": [{"object": "UpdateSearcher", "member": "Search", "block_forever": True}]}, f)

    def tearDown(self):
        self.ws.close()

    def test_negative_limits_far_in_the_past_answer_at_once(self):
        env = {"WUA_SIM_SCENARIO": self.scenario, "WUA_SIM_JOURNAL": os.path.join(self.ws.dir, "journal.txt")}
        # -2000000000 s lies about 63 years back, before 1970; -5000000000 is
        # beyond the 32-bit range and counts as its lower bound.
        for value in ("-2000000000", "-5000000000"):
            with self.subTest(value):
                r = plugin.run([self.ws.config], extra_env=env, timeout=120, stdin=plugin.request(
                    "/os-patching/assessment", {"X-Request-Id": "tx-past", "Plugin-Execution-Timeout": value}))
                self.assertEqual(r.returncode, 0)
                head, _, body = r.stdout.partition(b"\r\n\r\n")
                self.assertTrue(head.startswith(b"HTTP/1.1 200 OK\r\n"), r.stdout)
                self.assertEqual(body, TIMEOUT_BODY)
                self.assertLess(r.seconds, 20, "the blocked search was waited for")


if __name__ == "__main__":
    unittest.main()
