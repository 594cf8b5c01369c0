#!/usr/bin/env python3
"""docs/contract.md and docs/contract/outcomes.json against the program: the
Linux build serves the cases that need no Windows (error replies, the two
replies of an unreadable request, plain-text outputs and the Capture
command's exit status, install refusals and the deleted package file, the
feature update's 500 beside the install's 200 for the same metadata, the
time-out record), each reply is the outcome of the outcomes file the case
names, the page's outcome tables and stable texts are the file's, and every
stable text is one that the program produced here or holds in its source.

Usage: check_contract.py PLUGIN
"""
import json
import os
import re
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import docs_support as d  # noqa: E402

sys.path.insert(0, os.path.join(d.ROOT, "tools"))
import outcomes  # noqa: E402

PLUGIN = None
CONTRACT = d.read("docs", "contract.md")
VERSION = json.loads(d.read("common", "app", "version.json"))["StringFileInfo"]["ProductVersion"]
SOURCE_FOLDERS = ("src", "common", "model")
# A format's fixed text must be this long to stand for a documented text.
MIN_FIXED_TEXT = 8


def install(record):
    return d.request("/os-patching/install", [("X-Request-Id", "tx-c"),
                                              ("Vantorel-Plugin-Task-Input", d.task_input(record))])


def metadata(**fields):
    return json.dumps(fields, separators=(",", ":"))


# Error replies: (name, request, status, exact text, or a prefix ending in "...", route, outcome).
ERROR_REPLIES = [
    ("unknown path", d.read_bytes("examples", "unknown.http"), 404, "ErrInvalidPluginPath", "install",
     "any.unknown-path"),
    ("install without task input", d.request("/os-patching/install"), 500, "empty task input", "install",
     "install.bad-task-input"),
    ("install, not Base64", d.request("/os-patching/install", [("Vantorel-Plugin-Task-Input", "not base64!")]),
     500, "illegal base64 data at input byte 3", "install", "install.bad-task-input"),
    ("auto updates without task input", d.request("/os-patching/autoUpdates"), 500, "empty task input",
     "autoUpdates", "autoUpdates.no-task-input"),
    ("auto updates, not Base64", d.request("/os-patching/autoUpdates", [("Vantorel-Plugin-Task-Input", "not base64!")]),
     500, "failed to decode base64 task input: not base64!, error illegal base64 data at input byte 3",
     "autoUpdates", "autoUpdates.not-base64"),
    ("auto updates, not the record",
     d.request("/os-patching/autoUpdates", [("Vantorel-Plugin-Task-Input", d.task_input({"enableAutoUpdates": 1}))]),
     500, "failed to unmarshal task input: ...", "autoUpdates", "autoUpdates.not-the-record"),
    ("feature update, metadata not JSON",
     d.request("/os-patching/featureUpdate", [("Vantorel-Plugin-Task-Input", d.task_input({"executionID": "e", "metadata": "{not json"}))]),
     500, "invalid character 'n' looking for beginning of object key string", "featureUpdate",
     "featureUpdate.bad-task-input"),
    ("feature update, no metadata",
     d.request("/os-patching/featureUpdate", [("Vantorel-Plugin-Task-Input", d.task_input({"executionID": "e"}))]),
     500, "unexpected end of JSON input", "featureUpdate", "featureUpdate.bad-task-input"),
    # The Linux build has no policy worker: the route fails as an unexpected
    # failure would, and the server answers that it got no reply.
    ("auto updates without a policy worker", d.read_bytes("examples", "auto-updates.http"), 500, "ErrNoResponse",
     "autoUpdates", "any.no-response"),
]

# Install records: (name, input, status, stderr, outcome).
INSTALL_RECORDS = [
    ("metadata not JSON", {"executionID": "e", "filePath": "", "metadata": "{not json"}, "Failed",
     "invalid character 'n' looking for beginning of object key string", "install.bad-metadata"),
    ("no metadata", {"executionID": "e"}, "Failed", "unexpected end of JSON input", "install.bad-metadata"),
    ("unknown installer type", {"executionID": "e", "filePath": "x.cab", "metadata": metadata(installer_type="MSI")},
     "Failed", "not implemented for this type of file, path: x.cab, installerType: MSI", "install.refused"),
    ("empty file path", {"executionID": "e", "filePath": "", "metadata": metadata(installer_type="DISM")},
     "Failed", "received empty filepath", "install.refused"),
    ("missing file", {"executionID": "e", "filePath": "/no/such/kb.cab", "metadata": "{}"},
     "Failed", "file is not present for path: /no/such/kb.cab", "install.refused"),
]


# The texts of the runs above that the page names stable.
STABLE_PRODUCED = ["ErrInvalidPluginPath", "ErrRequestNotReceive", "ErrOsPatchingMsgListener, EOF", "ErrNoResponse",
                   "empty task input", "received empty filepath",
                   "file is not present for path: /no/such/kb.cab",
                   "not implemented for this type of file, path: x.cab, installerType: MSI",
                   "feature update finalization has exceeded timeout"]


def stable_rows():
    """(text, match) of every row of the stable-texts table."""
    rows = d.table(d.section(CONTRACT, "## Stable texts"), "text")
    return [(d.code_spans(row[0])[0], row[1]) for row in rows]


def covers(row, text):
    stable, match = row
    return text == stable if match == "exact" else text.startswith(stable)


def unescape(literal):
    """The text of a C++ string literal's body (the common escapes)."""
    escapes = {"n": "\n", "r": "\r", "t": "\t", "0": "\0", "\\": "\\", '"': '"', "'": "'"}
    return re.sub(r"\\(.)", lambda m: escapes.get(m.group(1), m.group(0)), literal)


def source_literals():
    """([(pattern, fixed text before the first verb)] of the program's string
    literals, {string literals of the unit tests})."""
    program, tests = [], set()
    for folder in SOURCE_FOLDERS:
        for dirpath, _, names in os.walk(os.path.join(d.ROOT, folder)):
            for name in names:
                if not name.endswith((".cc", ".h")) or name.endswith("_fuzzer.cc"):
                    continue
                is_test = name.endswith("_test.cc") or "testing" in dirpath.split(os.sep)
                with open(os.path.join(dirpath, name), encoding="utf-8") as f:
                    literals = re.findall(r'"((?:[^"\\\n]|\\.)*)"', f.read())
                for literal in literals:
                    text = unescape(literal)
                    if is_test:
                        tests.add(text)
                        continue
                    pieces = re.split(r"%[-+# 0-9.]*[a-zA-Z]", text)
                    if sum(len(p) for p in pieces) >= MIN_FIXED_TEXT:
                        program.append((re.compile("(?s)" + ".+".join(re.escape(p) for p in pieces)), pieces[0]))
    return program, tests


_served = {}


def serve(stdin, keep_stdin_open=False):
    """One run per distinct request, shared by the tests."""
    key = (stdin, keep_stdin_open)
    if key not in _served:
        _served[key] = d.run_plugin(PLUGIN, stdin, keep_stdin_open=keep_stdin_open)
    return _served[key]


_finalization = {}


def finalization_past_its_limit(limit="1"):
    """A finalization under the time limit `limit` (the header's text) whose
    work blocks: here the setup state file (a name in the working directory
    on Linux) is a pipe that no one writes, so opening it waits for ever and
    the limit answers. A work that ends at once could answer before even a
    limit that has passed."""
    if limit not in _finalization:
        with tempfile.TemporaryDirectory() as folder:
            os.mkfifo(os.path.join(folder, "C:\\$WINDOWS.~BT\\Sources\\Panther\\windlp.state.xml"))
            record = {"executionID": "e", "metadata": metadata(feature_update_finalization=True)}
            stdin = d.request("/os-patching/featureUpdate", [("Plugin-Execution-Timeout", limit),
                                                             ("Vantorel-Plugin-Task-Input", d.task_input(record))])
            _finalization[limit] = d.run_plugin(PLUGIN, stdin, cwd=folder)
    return _finalization[limit]


def second_reply():
    """The bytes the page gives for the second reply of an unreadable request."""
    lines = d.indented_block_after(d.section(CONTRACT, "## The two replies of an unreadable request"),
                                   "The main flow's reply is always")
    return "".join(line.replace("\\r\\n", "\r\n") for line in lines).encode()


def produced_texts():
    """Every error text and record text the runs of this check produce."""
    texts = [serve(stdin).reply()[2] for _, stdin, _, _, _, _ in ERROR_REPLIES]
    texts += [serve(install(record)).record()["stderr"] for _, record, _, _, _ in INSTALL_RECORDS]
    texts.append(finalization_past_its_limit().record()["stderr"])
    unreadable = serve(b"").stdout
    texts.append(d.Run(0, unreadable[:-len(second_reply())], b"").reply()[2])
    texts.append(serve(b"", keep_stdin_open=True).reply()[2])
    return texts


class Outcomes(unittest.TestCase):
    def serve(self, stdin, **kwargs):
        run = serve(stdin) if not kwargs else d.run_plugin(PLUGIN, stdin, **kwargs)
        self.assertEqual(run.status, 0, run.stderr.decode(errors="replace"))
        return run

    def assertOutcome(self, route, run, outcome_id):
        """The reply is the outcome of the outcomes file that `outcome_id` names."""
        outcome = outcomes.classify(route, run.stdout)
        self.assertIsNotNone(outcome, "no outcome of the outcomes file matches")
        self.assertEqual(outcome["id"], outcome_id)

    def test_error_replies(self):
        for name, stdin, status, text, route, outcome in ERROR_REPLIES:
            with self.subTest(name):
                run = self.serve(stdin)
                self.assertOutcome(route, run, outcome)
                got_status, headers, body = run.reply()
                self.assertEqual(got_status, status)
                self.assertEqual(headers["Content-Type"], "text/plain")
                self.assertEqual(headers["Vantorel-Plugin-Broker-Path"], "/errors")
                self.assertEqual(headers["X-Request-Id"], "")
                self.assertEqual(headers["Vantorel-Plugin-Error-Code"], body)
                if text.endswith("..."):
                    self.assertTrue(body.startswith(text[:-3]), body)
                else:
                    self.assertEqual(body, text)

    def test_unknown_path_reply_is_the_committed_one(self):
        run = self.serve(d.read_bytes("examples", "unknown.http"))
        self.assertEqual(run.stdout, d.read_bytes("examples", "unknown.reply"))

    def test_install_failures_are_200_records(self):
        for name, record, status, stderr, outcome in INSTALL_RECORDS:
            with self.subTest(name):
                run = self.serve(install(record))
                self.assertOutcome("install", run, outcome)
                got_status, headers, _ = run.reply()
                self.assertEqual(got_status, 200)
                self.assertEqual(headers["Vantorel-Plugin-Broker-Path"], "/os_patching_installation_result")
                self.assertEqual(headers["X-Request-Id"], "tx-c")
                reply = run.record()
                self.assertEqual((reply["status"], reply["stderr"]), (status, stderr))
                self.assertEqual(reply["executionID"], record.get("executionID", ""))

    def test_same_bad_metadata_500_on_feature_update_200_on_install(self):
        record = {"executionID": "e", "filePath": "", "metadata": "{not json"}
        feature = self.serve(d.request("/os-patching/featureUpdate", [("Vantorel-Plugin-Task-Input", d.task_input(record))]))
        installed = self.serve(install(record))
        self.assertEqual(feature.reply()[0], 500)
        self.assertEqual(installed.reply()[0], 200)
        self.assertEqual(feature.reply()[2], installed.record()["stderr"])

    def test_package_file_deleted_after_every_attempt(self):
        # DISM and expand do not exist here: the attempt fails, and the file
        # goes all the same. A refused request deletes nothing.
        for name, attempted in (("kb.cab", True), ("kb.msu", True), ("KB.CAB", False)):
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                package = os.path.join(folder, name)
                open(package, "wb").close()
                run = self.serve(install({"executionID": "e", "filePath": package, "metadata": "{}"}), cwd=folder)
                self.assertEqual(run.record()["status"], "Failed")
                self.assertEqual(os.path.exists(package), not attempted, run.record()["stderr"])

    def test_time_out_record(self):
        run = finalization_past_its_limit()
        self.assertEqual(run.status, 0, "the blocked work ends with the process")
        self.assertOutcome("featureUpdate", run, "featureUpdate.time-out")
        status, headers, body = run.reply()
        self.assertEqual(status, 200)
        self.assertEqual(headers["Vantorel-Plugin-Broker-Path"], "/os_patching_feature_update_installation_result")
        record = json.loads(body)
        self.assertEqual((record["status"], record["stderr"]), ("Failed", "feature update finalization has exceeded timeout"))

    def test_a_limit_beyond_32_bits_is_invalid_and_takes_the_ranges_end(self):
        # Logged as invalid, yet not the configured 3h: the range's negative
        # end, which has passed at once.
        run = finalization_past_its_limit("-99999999999")
        self.assertEqual(run.record()["stderr"], "feature update finalization has exceeded timeout")
        self.assertIn(" WARN   Plugin-Execution-Timeout header is invalid: -99999999999\n", run.stderr.decode())
        self.assertNotIn("header is invalid", finalization_past_its_limit("1").stderr.decode())

    def test_pending_reboot_list_null_when_the_registry_fails(self):
        # The Linux build has no registry: every key fails to open, which is
        # not a missing key (docs/records.md).
        run = self.serve(d.read_bytes("examples", "assessment.http"))
        self.assertIsNone(run.record()["pendingRebootPatches"])


class TwoReplies(unittest.TestCase):
    def test_split_as_the_page_says(self):
        fixed = second_reply()
        run = serve(b"")
        self.assertEqual(run.status, 0)
        self.assertTrue(run.stdout.endswith(fixed), run.stdout)
        status, headers, body = d.Run(0, run.stdout[:-len(fixed)], b"").reply()
        self.assertEqual((status, body), (500, "ErrOsPatchingMsgListener, EOF"))
        self.assertEqual(headers["Vantorel-Plugin-Error-Code"], body)
        self.assertEqual(outcomes.classify("assessment", run.stdout)["id"], "any.unreadable-request")

    def test_a_body_cut_short_is_an_unreadable_request(self):
        fixed = second_reply()
        run = serve(d.request("/os-patching/autoUpdates", [("Content-Length", "100")], b"abc"))
        self.assertEqual(run.status, 0)
        self.assertTrue(run.stdout.endswith(fixed), run.stdout)
        status, _, body = d.Run(0, run.stdout[:-len(fixed)], b"").reply()
        self.assertEqual((status, body), (500, "ErrOsPatchingMsgListener, unexpected EOF"))

    def test_a_request_that_never_comes(self):
        run = serve(b"", keep_stdin_open=True)
        self.assertEqual((run.status, run.stdout), (0, second_reply()))
        self.assertEqual(outcomes.classify("assessment", run.stdout)["id"], "any.no-request")


class PlainText(unittest.TestCase):
    def rows(self):
        """The fixed text each documented output starts with."""
        rows = d.table(d.section(CONTRACT, "## Plain text instead of a reply"), "output")
        return [d.code_spans(row[0])[0].split("<")[0] for row in rows if d.code_spans(row[0])]

    def test_outputs(self):
        with tempfile.TemporaryDirectory() as folder:
            bad = d.config_file(folder, requestTimeout="10")
            # (name, arguments, the documented row, the output, a MAIN_ERROR line);
            # an output ending in ": " is a prefix.
            cases = [
                ("missing file", ["/no/such/cfg.json"], "Error while reading config: read file ",
                 "Error while reading config: read file /no/such/cfg.json: ", True),
                ("bad duration", [bad], "Error while reading config: parse config: ",
                 'Error while reading config: parse config: time: missing unit in duration "10"', True),
                ("unknown flag", ["-x"], "Incorrect Usage: flag provided but not defined: ",
                 "Incorrect Usage: flag provided but not defined: -x\n\nVantorel OS Patching Plugin\nUsage: ", True),
                ("version flag", ["-v"], "vtl_os_patching_plugin.exe version ",
                 "vtl_os_patching_plugin.exe version %s\n" % VERSION, False),
            ]
            documented = self.rows()
            for name, args, row, expected, main_error in cases:
                with self.subTest(name):
                    self.assertIn(row, documented)
                    run = d.run_plugin(PLUGIN, args=args)
                    self.assertEqual(run.status, 0)
                    out = run.stdout.decode()
                    if expected.endswith(": "):
                        self.assertTrue(out.startswith(expected), out)
                    else:
                        self.assertEqual(out, expected)
                    if row.startswith("Error while"):
                        self.assertFalse(out.endswith("\n"), "no line break after the text")
                    self.assertEqual(" MAIN_ERROR unable to process request: " in run.stderr.decode(), main_error)

    def test_capture_exits_1_when_it_writes_nothing(self):
        # Run by hand, not by the agent: the one run that ends with another status than 0.
        cases = [
            (["Capture", "\\\\server\\share\\x.json", "--timeout", "1s"], 1, "Error while capturing: "),
            (["Capture", "--timeout"], 1, "Error while capturing: --timeout needs a value"),
            (["Capture", "--help"], 0, "usage: vtl_os_patching_plugin.exe Capture "),
            # A relative path lands in the scratch folder the run works in.
            (["Capture", "capture.json", "--timeout", "5s"], 0, "capture written to "),
        ]
        documented = self.rows()
        for args, status, out in cases:
            with self.subTest(args):
                run = d.run_plugin(PLUGIN, args=args)
                self.assertEqual(run.status, status, run.stdout)
                self.assertTrue(run.stdout.decode().startswith(out), run.stdout)
                self.assertTrue(run.stdout.endswith(b"\n"))
                self.assertTrue(any(out.startswith(row) or row.startswith(out) for row in documented), documented)

    def test_commands_print_help_and_version(self):
        for args in (["-h"], ["--help"], ["help"], ["h"]):
            with self.subTest(args[0]):
                self.assertTrue(d.run_plugin(PLUGIN, args=args).stdout.startswith(b"Vantorel OS Patching Plugin\nUsage: "))
        record = d.run_plugin(PLUGIN, args=["Version"]).stdout
        self.assertFalse(record.endswith(b"\n"))
        self.assertEqual(json.loads(record)["product_version"], VERSION)


class OutcomesFile(unittest.TestCase):
    """The page's outcome tables and stable texts are those of docs/contract/outcomes.json."""

    data = outcomes.load()

    def test_each_route_table_is_its_group(self):
        outcomes_section = d.section(CONTRACT, "## Outcomes, route by route")
        for group in self.data["groups"]:
            with self.subTest(group["section"]):
                text = d.section(outcomes_section, "### " + group["section"])
                header = next(line for line in text.splitlines() if line.startswith("| outcome |"))
                column = [cell.strip() for cell in header.split("|")[1:-1]].index("class")
                rows = d.table(text, "outcome")
                shown = {row[0]: row[column] for row in rows}
                listed = {o["outcome"]: o["class"] for o in group["outcomes"]}
                self.assertEqual(shown, listed)

    def test_classes_and_ids(self):
        ids = [o["id"] for _, o in outcomes.entries(self.data)]
        self.assertEqual(len(ids), len(set(ids)), "ids are unique")
        for _, outcome in outcomes.entries(self.data):
            with self.subTest(outcome["id"]):
                self.assertIn(outcome["class"], self.data["classes"])
                # A class of the error-code table, where one applies.
                self.assertTrue(outcome["codeClass"] is None or isinstance(outcome["codeClass"], str))
                self.assertTrue(outcome["when"])

    def test_stable_texts_are_the_files(self):
        self.assertEqual(set(stable_rows()), outcomes.stable_texts(self.data))


class StableTexts(unittest.TestCase):
    def test_every_row_is_produced_or_pinned(self):
        # A row holds when a run here produced it, when a string literal of
        # the program's source (printf verbs standing for any text) gives it,
        # or, for texts only Windows produces, when a unit test expects it.
        produced = produced_texts()
        program, tests = source_literals()
        for row in stable_rows():
            text, match = row
            with self.subTest(text):
                self.assertIn(match, ("exact", "prefix"))
                if any(covers(row, p) for p in produced):
                    continue
                if match == "exact":
                    found = any(pattern.fullmatch(text) for pattern, _ in program) or text in tests
                else:
                    found = any(first.startswith(text) for _, first in program) or any(
                        t.startswith(text) for t in tests)
                self.assertTrue(found, "neither produced here, nor in the source, nor expected by a unit test")

    def test_stable_texts_the_runs_produce_are_listed(self):
        produced = produced_texts()
        rows = stable_rows()
        for text in STABLE_PRODUCED:
            with self.subTest(text):
                self.assertTrue(any(t == text for t in produced), "not produced by the runs")
                self.assertTrue(any(covers(r, text) for r in rows), "missing from the stable-texts table")


if __name__ == "__main__":
    PLUGIN = os.path.abspath(sys.argv.pop(1))
    unittest.main()
