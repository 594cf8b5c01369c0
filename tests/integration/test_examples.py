"""The examples in examples/ served under Wine, so that they never go stale.

Every examples/<name>.http is served by tools/run_plugin.py (its own prefix,
the simulator's default scenario) and its reply must equal examples/<name>.reply
byte for byte after masking. The masking rule, the only one: the value of a
JSON member named in plugin.PER_RUN_FIELDS (the time a reply was made, assessmentDate
or timestampUTC, and the assessment's duration), which differ on every run, is
replaced with "<per-run>" in both replies (plugin.mask_per_run).

A reply that changed on purpose is refreshed with
    python3 tools/run_plugin.py examples/<name>.http --make-package --reply-out examples/<name>.reply

The failure examples, examples/failures/<name>.http, are served the same way
with the runner's options that examples/failures/runs.json gives each, and
compared the same way; each reply must also be the outcome of
docs/contract/outcomes.json that runs.json names, and the examples together
must show every class of outcome of each route. Every reply served here is
checked against docs/schemas (replies.py). The own-agent recipe of the README
is run as the README prints it.
"""
import contextlib
import difflib
import io
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

import plugin
import replies
import wine

sys.path.insert(0, os.path.join(wine.source_dir(), "tools"))
import outcomes  # noqa: E402
import plugin_request  # noqa: E402
import run_plugin  # noqa: E402

EXAMPLES = os.path.join(wine.source_dir(), "examples")
FAILURES = os.path.join(EXAMPLES, "failures")
TOOLS = os.path.join(wine.source_dir(), "tools")

machine = None


class CheckedMachine(run_plugin.Machine):
    """The runner's machine, every reply checked against docs/schemas."""

    def serve(self, *args, **kwargs):
        served = super().serve(*args, **kwargs)
        if served.returncode == 0:
            replies.check(served.reply)
        return served


def setUpModule():
    global machine
    machine = CheckedMachine(wine.build_dir(), os.path.join(wine.build_dir(), "wineprefix-examples"))
    machine.prepare()


def tearDownModule():
    machine.stop()


def readable(reply):
    """The reply as lines for a diff: the head, then the body pretty-printed when it is JSON."""
    head, _, body = reply.partition(b"\r\n\r\n")
    try:
        text = json.dumps(json.loads(body), indent=1, ensure_ascii=False)
    except ValueError:
        text = body.decode("utf-8", "replace")
    return head.decode("utf-8", "replace").split("\r\n") + [""] + text.splitlines()


def example_names(folder=EXAMPLES):
    return sorted(n[:-len(".http")] for n in os.listdir(folder) if n.endswith(".http"))


def failure_runs():
    with open(os.path.join(FAILURES, "runs.json")) as f:
        return json.load(f)["examples"]


def compare(test, name, served, want):
    """Fails `test` with a diff when the served reply is not the committed one after masking."""
    got, want = plugin.mask_per_run(served.reply), plugin.mask_per_run(want)
    if got != want:
        diff = "\n".join(difflib.unified_diff(readable(want), readable(got), "committed", "served", lineterm=""))
        test.fail("examples/%s: the reply differs from the committed one\n%s\n--- log\n%s" % (name, diff, served.log))


def tool(name, *args):
    return subprocess.run([sys.executable, os.path.join(TOOLS, name), *args], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=600)


class ExamplesTest(unittest.TestCase):
    def test_every_example_gets_its_committed_reply(self):
        routes = set()
        for name in example_names():
            with self.subTest(name):
                with open(os.path.join(EXAMPLES, name + ".http"), "rb") as f:
                    request = f.read()
                try:
                    with open(os.path.join(EXAMPLES, name + ".reply"), "rb") as f:
                        want = f.read()
                except FileNotFoundError:
                    self.fail("examples/%s.http has no examples/%s.reply" % (name, name))
                served = machine.serve(request, make_package=True)
                routes.add(served.route)
                self.assertEqual(served.returncode, 0, served.log)
                # Every example but the unknown path is a task that succeeds.
                self.assertEqual(served.exit_status(), 1 if served.route is None else 0, served.summary())
                compare(self, name, served, want)
        self.assertEqual(routes, set(plugin_request.ROUTES) | {None}, "an example for every route and the unknown one")

    def test_committed_requests_are_what_the_request_tool_writes(self):
        with tempfile.TemporaryDirectory(prefix="example-requests-") as out:
            subprocess.run(["bash", os.path.join(EXAMPLES, "make_requests.sh"), out], check=True, timeout=120)
            for folder, committed in (("", EXAMPLES), ("failures", FAILURES)):
                made = example_names(os.path.join(out, folder))
                self.assertEqual(made, example_names(committed))
                for name in made:
                    with self.subTest(os.path.join(folder, name)), \
                            open(os.path.join(out, folder, name + ".http"), "rb") as a, \
                            open(os.path.join(committed, name + ".http"), "rb") as b:
                        self.assertEqual(a.read(), b.read())


class FailureExamplesTest(unittest.TestCase):
    def serve_failure(self, name, options):
        """Serves examples/failures/<name>.http with its runner options, as the refresh command does."""
        with contextlib.chdir(wine.source_dir()):
            args = run_plugin.make_parser().parse_args([os.path.join(FAILURES, name + ".http")] + options)
            return run_plugin.serve_args(machine, run_plugin.request_of(args), args)

    def test_every_failure_example_gets_its_committed_reply_and_outcome(self):
        runs = failure_runs()
        self.assertEqual(sorted(runs), example_names(FAILURES), "runs.json names every failure example")
        for name, run in sorted(runs.items()):
            with self.subTest(name):
                served = self.serve_failure(name, run["options"])
                self.assertEqual(served.returncode, 0, served.log)
                self.assertEqual(served.exit_status(), 1, served.summary())
                try:
                    with open(os.path.join(FAILURES, name + ".reply"), "rb") as f:
                        want = f.read()
                except FileNotFoundError:
                    self.fail("examples/failures/%s.http has no .reply" % name)
                compare(self, "failures/" + name, served, want)
                outcome = outcomes.classify(served.route or "assessment", served.reply)
                self.assertEqual(outcome and outcome["id"], run["outcome"])

    def test_the_examples_show_every_class_of_each_route(self):
        shown = {}
        for folder, names in ((EXAMPLES, example_names()), (FAILURES, example_names(FAILURES))):
            for name in names:
                with open(os.path.join(folder, name + ".http"), "rb") as f:
                    route, _ = run_plugin.route_and_task(f.read(), plugin_request.DEFAULT_CONFIG)
                with open(os.path.join(folder, name + ".reply"), "rb") as f:
                    outcome = outcomes.classify(route or "assessment", f.read())
                self.assertIsNotNone(outcome, name)
                shown.setdefault(route, set()).add(outcome["class"])
        for route in plugin_request.ROUTES:
            with self.subTest(route):
                classes = {o["class"] for o in outcomes.for_route(route) if o["id"].split(".")[0] != "any"}
                self.assertEqual(shown.get(route, set()) & classes, classes)

    def test_a_planted_wrong_type_fails_the_schema_check(self):
        served = machine.serve(request("install", "--input", DISM_INPUT % (9, "C:\\\\no\\\\such.cab")))
        head, _, body = served.reply.partition(b"\r\n\r\n")
        record = json.loads(body)
        record["downloadError"] = None
        with self.assertRaises(AssertionError) as raised:
            replies.check(head + b"\r\n\r\n" + json.dumps(record).encode())
        self.assertIn("downloadError", str(raised.exception))


class OwnAgentTest(unittest.TestCase):
    def test_the_readme_recipe_serves_a_request(self):
        with open(os.path.join(wine.source_dir(), "README.md"), encoding="utf-8") as f:
            readme = f.read().splitlines()
        start = readme.index("<!-- own agent -->") + 2
        lines = readme[start:readme.index("```", start)]
        self.assertEqual(len(lines), 2, lines)
        try:
            written = subprocess.run(["bash", "-c", lines[0]], cwd=wine.source_dir(), stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, timeout=600)
        finally:
            wine._server_started = False
        self.assertEqual(written.returncode, 0, written.stderr)
        served = subprocess.run(["bash", "-c", lines[1]], cwd=wine.source_dir(), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=120)
        self.assertEqual(served.returncode, 0, served.stderr)
        replies.check(served.stdout)
        name = re.search(r"examples/(\S+)\.http", lines[1]).group(1)
        with open(os.path.join(EXAMPLES, name + ".reply"), "rb") as f:
            self.assertEqual(plugin.mask_per_run(served.stdout), plugin.mask_per_run(f.read()))
        self.assertIn(" INFO  ", served.stderr.decode("utf-8", "replace"), "the log on standard error")


class RequestToolTest(unittest.TestCase):
    def test_bad_arguments_give_one_line_and_status_2(self):
        with tempfile.TemporaryDirectory(prefix="request-tool-") as d:
            not_json = os.path.join(d, "input.json")
            with open(not_json, "w") as f:
                f.write("{\"enableAutoUpdates\": tru}")
            cases = [
                (["Assessment"], "unknown route 'Assessment'"),
                (["install", "--input", "{"], "task input (--input) is not valid JSON"),
                (["install", "--input-file", os.path.join(d, "absent.json")], "cannot read task input file"),
                (["autoUpdates", "--input-file", not_json], "is not valid JSON"),
                (["assessment", "--config", not_json], "configuration %s is not valid JSON" % not_json),
                (["assessment", "--in-body"], "--in-body needs a task input"),
            ]
            for args, text in cases:
                with self.subTest(args=args):
                    r = tool("plugin_request.py", *args)
                    self.assertEqual(r.returncode, 2)
                    self.assertEqual(r.stdout, b"")
                    lines = r.stderr.decode().splitlines()
                    self.assertEqual(len(lines), 1, lines)
                    self.assertTrue(lines[0].startswith("plugin_request.py: error: "), lines)
                    self.assertIn(text, lines[0])

    def test_task_input_in_the_body_reaches_the_plugin(self):
        r = tool("plugin_request.py", "install", "--in-body", "--request-id", "tx-body", "--input",
                 json.dumps({"executionID": "e-body", "filePath": "C:\\os-patches\\in-body.cab",
                             "metadata": json.dumps({"installer_type": "DISM",
                                                     "update_id": "86cf6aba-6d33-4b78-b009-528b743c8bf4",
                                                     "kb_article_id": "5036663"})}))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNotIn(b"Vantorel-Plugin-Task-Input", r.stdout)
        served = machine.serve(r.stdout, make_package=True)
        status, headers, body = served.split()
        self.assertEqual(status, "HTTP/1.1 200 OK", served.log)
        self.assertIn("X-Request-Id: tx-body", headers)
        record = json.loads(body)
        self.assertEqual((record["executionID"], record["status"]), ("e-body", "Success"), record)
        self.assertFalse(os.path.exists(machine.linux_path("C:\\os-patches\\in-body.cab")), "the package is removed")


def runner(*args):
    """The runner serving with the build under test (its default is build/win64, which the 32-bit suite
    may run before)."""
    try:
        return tool("run_plugin.py", "--build-dir", wine.build_dir(), *args)
    finally:
        # The runner stops the prefix's wineserver on its way out; the
        # harness must start a detached one again for the next run.
        wine._server_started = False


def request(*args):
    """A request written by the request tool."""
    r = tool("plugin_request.py", *args)
    if r.returncode != 0:
        raise AssertionError(r.stderr.decode())
    return r.stdout


MICROSOFT_UPDATE = "7971f918-a847-4430-9279-4a52d1efe18d"
FAILING_SEARCH = {"registered_services": [MICROSOFT_UPDATE],
                  "faults": [{"object": "UpdateSearcher", "member": "Search", "hresult": "0x80240024"}]}
SLOW_SEARCH = {"registered_services": [MICROSOFT_UPDATE],
               "faults": [{"object": "UpdateSearcher", "member": "Search", "block_seconds": 30}]}
DISM_INPUT = '{"executionID":"e-%s","filePath":"%s","metadata":"{\\"installer_type\\":\\"DISM\\"}"}'


class SummaryTest(unittest.TestCase):
    """What the runner makes of the plugin's answers to requests that do not succeed: the summary line must
    say what happened and the exit status must be 1."""

    def test_failed_tasks_and_bad_input(self):
        with tempfile.TemporaryDirectory(prefix="summary-") as d:
            failing, slow = os.path.join(d, "search-fails.json"), os.path.join(d, "slow-search.json")
            for path, scenario in ((failing, FAILING_SEARCH), (slow, SLOW_SEARCH)):
                with open(path, "w") as f:
                    json.dump(scenario, f)
            with open(plugin_request.DEFAULT_CONFIG) as f:
                config = json.load(f)
            quick = os.path.join(d, "request-timeout-1s.json")
            with open(quick, "w") as f:
                json.dump(dict(config, requestTimeout="1s"), f)
            cut = os.path.join(d, "cut.json")
            with open(cut, "w") as f:
                f.write('{"pluginPath": ')
            assessment = request("assessment")
            cases = [
                ("failed assessment", assessment, dict(scenario=failing),
                 'status 200 OK, route assessment, assessment failed: executionError "failed to extract installed '
                 'patches: error executing search: unknown COM error 0x80240024", plugin exit 0, '),
                ("time-out", request("assessment", "--timeout", "1"), dict(scenario=slow),
                 "status 200 OK, route assessment, timed out, plugin exit 0, "),
                ("missing package", request("install", "--input", DISM_INPUT % (1, "C:\\\\no\\\\such.cab")), {},
                 'status 200 OK, route install, outcome Failed, stderr "file is not present for path: '
                 'C:\\\\no\\\\such.cab", plugin exit 0, '),
                ("input no JSON", request("install", "--input-text", "[1,2]"), {},
                 'status 500 Internal Server Error, route install, error "json: cannot unmarshal array into Go value '
                 'of type patching.OSInstallationInputMessage", plugin exit 0, '),
                ("input bytes no text", request("install", "--input-hex", "ff fe 7b"), {},
                 "status 500 Internal Server Error, route install, error \"invalid character '\u00ff' looking for "
                 "beginning of value\", plugin exit 0, "),
                ("value no Base64", request("autoUpdates", "--task-input-value", "not base64!"), {},
                 'status 500 Internal Server Error, route autoUpdates, error "failed to decode base64 task input: not '
                 'base64!, error illegal base64 data at input byte 3", plugin exit 0, '),
                ("configuration error", assessment, dict(config=cut),
                 'no reply: configuration error "Error while reading config: parse config: unexpected EOF", '
                 'path /os-patching/assessment (no route), plugin exit 0, '),
                ("unreadable request", b"hello\r\n\r\n", dict(config=quick),
                 '2 replies: 1) status 500 Internal Server Error, error "ErrOsPatchingMsgListener, malformed HTTP '
                 'request \\"hello\\""; 2) status 500 Internal Server Error, error "ErrRequestNotReceive", '
                 'no request path, plugin exit 0, '),
            ]
            for name, req, options, summary in cases:
                with self.subTest(name):
                    served = machine.serve(req, **options)
                    self.assertRegex(served.summary(), "^" + re.escape(summary) + r"\d+\.\d\d s$", served.log)
                    self.assertEqual(served.exit_status(), 1)


class RunnerTest(unittest.TestCase):
    def test_prints_the_reply_the_log_and_a_summary(self):
        r = runner(os.path.join(EXAMPLES, "assessment.http"))
        self.assertEqual(r.returncode, 0, r.stderr)
        out = r.stdout.decode()
        sections = [line for line in out.splitlines() if line.startswith("--- ")]
        self.assertEqual(sections, ["--- request", "--- reply head (standard output)", "--- reply body",
                                    "--- log (standard error)", "--- summary"])
        self.assertIn("\n  \"installedPatches\": [\n", out, "the body pretty-printed")
        self.assertIn(" INFO  ", out.split("--- log (standard error)\n")[1], "the log lines")
        # The default scenario: 37 installed and 6 missing updates.
        self.assertRegex(out.splitlines()[-1], r"^status 200 OK, route assessment, installed 37, missing 6, "
                                               r"historical \d+, plugin exit 0, \d+\.\d\d s$")

    def test_json_of_a_request_file_with_its_headers_replaced(self):
        with tempfile.TemporaryDirectory(prefix="runner-") as d:
            slow = os.path.join(d, "slow-search.json")
            with open(slow, "w") as f:
                json.dump(SLOW_SEARCH, f)
            # The example asks for 600 s under its own request id.
            r = runner(os.path.join(EXAMPLES, "assessment.http"), "--request-id", "tx-replaced", "--timeout", "1",
                       "--scenario", slow, "--json")
        self.assertEqual(r.returncode, 1, r.stderr)
        report = json.loads(r.stdout)
        self.assertEqual((report["exitStatus"], report["pluginExitStatus"]), (1, 0))
        self.assertIn("\r\nX-Request-Id: tx-replaced\r\nPlugin-Execution-Timeout: 1\r\n\r\n", report["request"])
        [reply] = report["replies"]
        self.assertEqual((reply["status"], reply["headers"]["X-Request-Id"]), (200, "tx-replaced"))
        self.assertEqual(reply["body"], {"executionContext": {"executionError": "", "execDurationMillis": 0,
                                                              "timedOut": True}})
        self.assertRegex(report["summary"], r"^status 200 OK, route assessment, timed out, plugin exit 0, ")

    def test_summary_only_of_an_error_reply(self):
        r = runner("install", "--input-text", "{not json", "--summary-only")
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertRegex(r.stdout.decode(), r"^status 500 Internal Server Error, route install, error \"invalid "
                                            r"character 'n' looking for beginning of object key string\", plugin "
                                            r"exit 0, \d+\.\d\d s\n$")

    def test_a_prefix_that_cannot_be_set_up_gives_status_3(self):
        with tempfile.TemporaryDirectory(prefix="runner-setup-") as d:
            # A 32-bit build tree whose program is a bare PE header: nothing of it can start.
            build = os.path.join(d, "build")
            os.makedirs(os.path.join(build, "src"))
            with open(os.path.join(build, "src", "vtl_os_patching_plugin.exe"), "wb") as f:
                f.write(b"MZ".ljust(0x3C, b"\0") + (0x40).to_bytes(4, "little") + b"PE\0\0" + (0x14C).to_bytes(2, "little"))
            not_wow64 = os.path.join(d, "not-wow64")
            os.makedirs(not_wow64)
            open(os.path.join(not_wow64, run_plugin.wine_prefix.MARKER), "w").close()
            no_loader = os.path.join(d, "no-such-wine")
            cases = [
                # (Wine's 32-bit loader, prefix, start of the error)
                (no_loader, os.path.join(d, "new-prefix"), "the 32-bit build cannot run: %s is missing" % no_loader),
                (sys.executable, not_wow64, "%s is not a WOW64 prefix (no C:\\windows\\syswow64)" % not_wow64),
            ]
            for loader, prefix_dir, error in cases:
                with self.subTest(error), mock.patch.object(wine, "WINE32", loader), mock.patch.dict(os.environ), \
                        contextlib.redirect_stdout(io.StringIO()) as out, contextlib.redirect_stderr(io.StringIO()) as err:
                    status = run_plugin.main(["assessment", "--build-dir", build, "--prefix", prefix_dir])
                self.assertEqual((status, out.getvalue()), (run_plugin.NOT_RUN, ""), err.getvalue())
                self.assertTrue(err.getvalue().splitlines()[-1].startswith("run_plugin.py: error: " + error),
                                err.getvalue())

    def test_usage_errors_give_status_2_without_starting_wine(self):
        cases = [
            (["no-such-route"], "'no-such-route' is neither a route"),
            ([os.path.join(EXAMPLES, "unknown.http"), "--input", "{}"], "--input build a request for a route name"),
            (["assessment", "--scenario", os.path.join(EXAMPLES, "absent.json")], "no --scenario file"),
            (["assessment", "--json", "--summary-only"], "not allowed with argument"),
        ]
        for args, text in cases:
            with self.subTest(args=args):
                r = tool("run_plugin.py", *args)
                self.assertEqual((r.returncode, r.stdout), (2, b""))
                self.assertIn(text, r.stderr.decode())


if __name__ == "__main__":
    unittest.main()
