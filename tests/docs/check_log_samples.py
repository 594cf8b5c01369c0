#!/usr/bin/env python3
"""The log samples of docs/logging.md against the program: each marked
sample is the whole log of one request, which the Linux build serves here
with the example configuration (log level DEBUG); every line must be the one
logged, the date, time and host aside, so that each caller position names
the line of its call.

Usage: check_log_samples.py PLUGIN
"""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import docs_support as d  # noqa: E402

PLUGIN = None

# The request of each marked sample.
REQUESTS = {
    "unknown path": d.read_bytes("examples", "unknown.http"),
    "install without task input": d.request("/os-patching/install", [("X-Request-Id", "tx-empty")]),
    "auto updates without a policy worker": d.request("/os-patching/autoUpdates", [
        ("X-Request-Id", "tx-panic"),
        ("Vantorel-Plugin-Task-Input", d.task_input({"enableAutoUpdates": False, "enableCheckUpdates": True}))]),
}

# Date, time and host: the fields that differ from run to run.
VARYING = re.compile(r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{6} \S+ ")


def masked(line):
    m = VARYING.match(line)
    return "<date> <time> <host> " + line[m.end():] if m else line


class LogSamples(unittest.TestCase):
    page = d.read("docs", "logging.md")

    def test_every_sample_is_the_log_of_its_request(self):
        names = d.markers(self.page, "log sample")
        self.assertEqual(sorted(names), sorted(REQUESTS), "each sample has its request here, and each request a sample")
        for name in names:
            with self.subTest(name):
                sample = d.marked_block(self.page, "log sample: " + name)
                self.assertTrue(sample)
                run = d.run_plugin(PLUGIN, REQUESTS[name], args=[d.EXAMPLE_CONFIG, "plugin.log"])
                self.assertEqual(run.status, 0)
                logged = run.stderr.decode().splitlines()
                self.assertEqual([masked(l) for l in sample], [masked(l) for l in logged],
                                 "the lines logged now:\n" + run.stderr.decode())

    def test_lines_have_the_documented_layout(self):
        # <date> <time> <host> <service> <txid> <caller> <level> <message>
        layout = re.compile(r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{6} \S+ DAVADAVI-ZE-DADARE (.*?) ?"
                            r"(\w+/[\w.]+\.(?:cc|h):\d+:) (OFF   |FATAL |ERROR |WARN  |INFO  |DEBUG |TRACE ) \S")
        for name in d.markers(self.page, "log sample"):
            for line in d.marked_block(self.page, "log sample: " + name):
                with self.subTest(line=line[:80]):
                    self.assertRegex(line, layout)


if __name__ == "__main__":
    PLUGIN = os.path.abspath(sys.argv.pop(1))
    unittest.main()
