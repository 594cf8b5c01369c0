#!/usr/bin/env python3
"""The log samples of docs/logging.md against the program: each marked
sample is the whole log of one request, which the Linux build serves here
with the example configuration (log level DEBUG); every line must be the one
logged in its service, transaction id, level and message. The date, time,
host and caller position differ from run to run or move with any edit above
a log call, so they are shown but not compared.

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

# <date> <time> <host> <service> <txid> <caller> <level> <message>; the
# transaction id may hold a space, so the caller (the first word ending in
# .cc:<n>: or .h:<n>:) ends it.
LINE = re.compile(r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{6} \S+ DAVADAVI-ZE-DADARE (?P<txid>.*?) ?"
                  r"(?P<caller>\w+/[\w.]+\.(?:cc|h):\d+:) "
                  r"(?P<level>OFF   |FATAL |ERROR |WARN  |INFO  |DEBUG |TRACE ) (?P<message>\S.*)$")


def compared(line):
    """What of a log line the sample must match: its transaction id, level
    and message. The date, time and host differ from run to run, and the
    caller's position moves with any edit above the call. A line of another
    layout is compared whole, so it cannot pass unread."""
    m = LINE.match(line)
    return (m["txid"], m["level"], m["message"]) if m else line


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
                self.assertEqual([compared(l) for l in sample], [compared(l) for l in logged],
                                 "the lines logged now:\n" + run.stderr.decode())

    def test_lines_have_the_documented_layout(self):
        for name in d.markers(self.page, "log sample"):
            for line in d.marked_block(self.page, "log sample: " + name):
                with self.subTest(line=line[:80]):
                    self.assertRegex(line, LINE)

    def test_a_moved_call_matches_and_a_changed_text_does_not(self):
        logged = "2026/12/16 16:29:18.357039 vm DAVADAVI-ZE-DADARE debug transaction handler/patch_install.cc:187: " \
                 "DEBUG  create error response: empty task input"
        cases = [
            ("another time, host and line", logged.replace("16:29:18", "09:01:02").replace(" vm ", " pc-7 ")
             .replace(".cc:187:", ".cc:9:"), True),
            ("another file", logged.replace("handler/patch_install.cc", "handler/route.cc"), True),
            ("another message", logged.replace("empty task input", "empty task"), False),
            ("another level", logged.replace("DEBUG  ", "INFO   "), False),
            ("another transaction id", logged.replace("debug transaction", "tx-empty"), False),
            ("another service", logged.replace("DAVADAVI-ZE-DADARE", "DAVADAVI"), False),
            ("no caller", logged.replace(" handler/patch_install.cc:187:", ""), False),
        ]
        for name, sample, matches in cases:
            with self.subTest(name):
                self.assertEqual(compared(sample) == compared(logged), matches)


if __name__ == "__main__":
    PLUGIN = os.path.abspath(sys.argv.pop(1))
    unittest.main()
