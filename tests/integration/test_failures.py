"""Unexpected failures where the plugin's work can throw, on the Windows
threads and exception handling of this build (failure_driver.exe): each run
ends with exit status 0 and the reply the routes give, and the failure is the
route's panic line."""
import json
import os
import unittest

import plugin
import wine


def driver():
    return os.path.join(wine.build_dir(), "tests", "platform_driver", "failure_driver.exe")


def replies(data):
    """The replies on standard output, each as (status line, body)."""
    out = []
    while data:
        head, _, rest = data.partition(b"\r\n\r\n")
        lines = head.decode().split("\r\n")
        length = next((int(line.split(": ", 1)[1]) for line in lines if line.startswith("Content-Length: ")), None)
        if length is None:
            # The error replies carry no length: their body runs to the next reply.
            nxt = rest.find(b"HTTP/1.1 ")
            length = len(rest) if nxt < 0 else nxt
        out.append((lines[0], rest[:length].decode()))
        data = rest[length:]
    return out


ASSESSMENT = plugin.request("/os-patching/assessment", {"X-Request-Id": "tx-fail"})


class FailureTest(unittest.TestCase):
    def run_driver(self, mode, stdin=b""):
        r = wine.run(driver(), [mode], stdin=stdin, timeout=120)
        self.assertEqual(r.returncode, 0, (r.stdout, r.stderr))
        return r

    def panics(self, r, code):
        return [line for line in r.stderr_lines() if line.startswith("ERROR ") and " %s " % code in line]

    def test_a_reader_that_throws_answers_as_a_failed_read(self):
        r = self.run_driver("reader", ASSESSMENT)
        self.assertEqual(replies(r.stdout), [("HTTP/1.1 500 Internal Server Error", "ErrOsPatchingMsgListener, reader exploded"),
                                             ("HTTP/1.1 500 Internal Server Error", "ErrRequestNotReceive")])
        self.assertEqual(self.panics(r, "SERVER_ERROR")[0],
                         "ERROR  SERVER_ERROR Panic occurred, Recovered: reader exploded, Stack trace: "
                         "in handler.Server.receiveRequest")

    def test_a_disabler_that_throws_after_the_assessment_keeps_its_reply(self):
        r = self.run_driver("disabler", ASSESSMENT)
        got = replies(r.stdout)
        self.assertEqual(len(got), 1, r.stdout)
        self.assertEqual(got[0][0], "HTTP/1.1 200 OK")
        self.assertEqual(json.loads(got[0][1])["executionContext"]["executionError"], "")
        self.assertEqual(self.panics(r, "OS_PATCHING_ASSESSMENT_PANIC"),
                         ["ERROR tx-fail OS_PATCHING_ASSESSMENT_PANIC Panic occurred, Recovered: disabler exploded, "
                          "Stack Trace:in handler.Assessment.disableReboots"])

    def test_a_disabler_that_throws_while_the_work_fails_ends_in_one_reply(self):
        r = self.run_driver("disabler-unwind", ASSESSMENT)
        self.assertEqual(replies(r.stdout), [("HTTP/1.1 500 Internal Server Error", "ErrNoResponse")])
        panics = self.panics(r, "OS_PATCHING_ASSESSMENT_PANIC")
        self.assertEqual(len(panics), 2, r.stderr)
        self.assertIn("Recovered: disabler exploded", panics[0])
        self.assertIn("Recovered: assessment exploded, Stack Trace:in handler.Assessment.getAssessmentResponse", panics[1])

    def test_a_failure_that_escapes_a_task_ends_only_the_task(self):
        r = self.run_driver("task")
        self.assertEqual(r.stdout, b"alive")


if __name__ == "__main__":
    unittest.main()
