#!/usr/bin/env python3
"""docs/schemas against the committed examples and the program: every
committed reply and task input is valid under its schema, a reply with a
planted fault is not, and the task-input schemas accept what the program
decodes and refuse what it refuses (the Linux build serves the inputs).

Usage: check_schemas.py PLUGIN
"""
import base64
import copy
import glob
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import docs_support as d  # noqa: E402

sys.path.insert(0, os.path.join(d.ROOT, "tools"))
import reply_schema as rs  # noqa: E402

PLUGIN = None
EXAMPLE_FOLDERS = ("examples", os.path.join("examples", "failures"))


def committed(extension):
    """(name, bytes) of every committed example file with this extension."""
    out = []
    for folder in EXAMPLE_FOLDERS:
        for path in sorted(glob.glob(os.path.join(d.ROOT, folder, "*" + extension))):
            with open(path, "rb") as f:
                out.append((os.path.relpath(path, d.ROOT), f.read()))
    return out


def require_jsonschema(test):
    """Where python3-jsonschema is missing: in CI a failure, elsewhere a skip that says so."""
    try:
        rs.validator(rs.ASSESSMENT)
    except rs.MissingJsonschema as e:
        if os.environ.get("CI") == "true":
            test.fail(str(e))
        test.skipTest(str(e))


def body_of(name):
    reply = d.read_bytes(*name.split("/"))
    return json.loads(reply.partition(b"\r\n\r\n")[2])


def task_input_of(request):
    """The decoded task input of a request (header, else body); None when it has none."""
    head, _, body = request.partition(b"\r\n\r\n")
    for line in head.decode().split("\r\n")[1:]:
        name, _, value = line.partition(": ")
        if name.lower() == "vantorel-plugin-task-input":
            return json.loads(base64.b64decode(value))
    return json.loads(base64.b64decode(body)) if body else None


def route_of(request):
    """The route name of a request's path; None for a path of no route or a request line without one."""
    cfg = json.loads(d.read("examples", "os-patching_agent_plugin_cfg.json"))
    words = request.split(b"\r\n", 1)[0].split(b" ")
    if len(words) < 2:
        return None
    path = words[1].decode().split("?")[0]
    return next((name for name, p in cfg["pluginPath"].items() if p == path), None)


def planted(value, path, new):
    """A copy of `value` with the member at `path` (keys and indexes) set to `new`, or removed when `new` is
    REMOVED."""
    out = copy.deepcopy(value)
    inner = out
    for step in path[:-1]:
        inner = inner[step]
    if new is REMOVED:
        del inner[path[-1]]
    else:
        inner[path[-1]] = new
    return out


REMOVED = object()


class CommittedExamples(unittest.TestCase):
    def setUp(self):
        require_jsonschema(self)

    def test_every_reply_is_valid(self):
        replies = committed(".reply")
        self.assertTrue(replies)
        for name, reply in replies:
            with self.subTest(name):
                self.assertEqual(rs.reply_problems(reply), [])

    def test_every_task_input_is_valid_unless_the_example_shows_a_bad_one(self):
        schemas = {"install": rs.INSTALLATION_INPUT, "featureUpdate": rs.INSTALLATION_INPUT,
                   "autoUpdates": rs.AUTO_UPDATES_INPUT}
        runs = json.loads(d.read("examples", "failures", "runs.json"))["examples"]
        bad = {"examples/failures/%s.http" % name for name, run in runs.items()
               if run["outcome"].endswith(("bad-task-input", "not-the-record"))}
        checked = 0
        for name, request in committed(".http"):
            route = route_of(request)
            if route not in schemas:
                continue
            with self.subTest(name):
                try:
                    task = task_input_of(request)
                    found = rs.problems(schemas[route], task)
                    if not found and schemas[route] == rs.INSTALLATION_INPUT:
                        found = rs.problems(rs.METADATA, json.loads(task["metadata"]))
                except ValueError as e:  # not Base64, or no JSON
                    found = [str(e)]
                self.assertEqual(found == [], name not in bad, found)
                checked += 1
        self.assertGreater(checked, len(bad))


class PlantedFaults(unittest.TestCase):
    """A committed reply with one fault planted: each must be refused, at the member planted."""

    def setUp(self):
        require_jsonschema(self)

    CASES = [
        # (committed reply, member, planted value, where the schema must object)
        ("examples/assessment.reply", ["executionContext", "execDurationMillis"], "1858", "execDurationMillis"),
        ("examples/assessment.reply", ["executionContext", "timedOut"], 0, "timedOut"),
        ("examples/assessment.reply", ["installedPatches", 0, "rebootBehavior", "ID"], "1", "ID"),
        ("examples/assessment.reply", ["installedPatches", 0, "rebootBehavior", "Name"], "Never Reboots",
         "rebootBehavior"),
        ("examples/assessment.reply", ["installedPatches", 0, "updateID"], "5D96CF7F-265B-4DA9-8F0C-26EF4243ED52",
         "updateID"),
        ("examples/assessment.reply", ["installedPatches", 0, "size"], 0, "size"),
        ("examples/assessment.reply", ["missingPatches", 0, "pendingReboot"], None, "pendingReboot"),
        ("examples/assessment.reply", ["assessmentDate"], "2026-12-15T23:01:13+00:00", "assessmentDate"),
        ("examples/assessment.reply", ["assessmentDate"], "2026-12-15T23:01:13.500Z", "assessmentDate"),
        ("examples/assessment.reply", ["osUpgradeInfo", "title"], None, "title"),
        ("examples/assessment.reply", ["historicalPatches", 0, "patchInstalledBy"], REMOVED, "historicalPatches"),
        ("examples/assessment.reply", ["pendingRebootPatches"], {}, "pendingRebootPatches"),
        ("examples/install-wua.reply", ["stdout"], None, "stdout"),
        ("examples/install-wua.reply", ["status"], "success", "status"),
        ("examples/install-wua.reply", ["timestampUTC"], "2026-13-15T23:00:04Z", "timestampUTC"),
        ("examples/install-wua.reply", ["downloadError"], REMOVED, "(top)"),
        ("examples/install-wua.reply", ["reboot"], False, "(top)"),
        ("examples/failures/assessment-time-out.reply", ["executionContext", "execDurationMillis"], 1,
         "execDurationMillis"),
    ]

    def test_a_planted_fault_is_refused_where_it_was_planted(self):
        for name, path, new, where in self.CASES:
            with self.subTest(name=name, member=path, value=new):
                body = body_of(name)
                schema = rs.record_schema(body)
                self.assertEqual(rs.problems(schema, body), [], "the committed reply itself is valid")
                found = rs.problems(schema, planted(body, path, new))
                self.assertTrue(found, "the planted value was accepted")
                self.assertTrue(any(where in p for p in found), found)

    def test_a_planted_error_reply_fault_is_refused(self):
        reply = d.read_bytes("examples", "failures", "unreadable-request.reply")
        self.assertEqual(rs.reply_problems(reply), [])
        for old, new in ((b"X-Request-Id: \r\n", b"X-Request-Id: tx-1\r\n"),
                         (b"Content-Type: text/plain", b"Content-Type: text/json"),
                         (b"HTTP/1.1 500 Internal", b"HTTP/1.1 400 Internal")):
            with self.subTest(new):
                self.assertNotEqual(rs.reply_problems(reply.replace(old, new, 1)), [])


def served_install(record):
    """The install reply's record for a task input (Linux build: no DISM, no update agent)."""
    stdin = d.request("/os-patching/install", [("Vantorel-Plugin-Task-Input", d.task_input(record))])
    return d.run_plugin(PLUGIN, stdin)


# A metadata text the schema and the program must both take or both refuse. "installer_type" MSI (unless the
# case sets it) makes every text the program decodes end in the refusal of that type.
METADATA_CASES = [
    ({}, True),
    ({"update_id": None, "execution_id": None, "on_demand": None, "mailbox_metadata_type": None}, True),
    ({"update_id": "86CF6ABA-6D33-4B78-B009-528B743C8BF4"}, True),
    ({"update_id": "{86cf6aba-6d33-4b78-b009-528b743c8bf4}"}, True),
    ({"update_id": "urn:UUID:86cf6aba-6d33-4b78-b009-528b743c8bf4"}, True),
    ({"update_id": "86cf6aba6d334b78b009528b743c8bf4"}, True),
    ({"update_id": ""}, False),
    ({"update_id": "86cf6aba-6d33-4b78-b009-528b743c8bf"}, False),
    ({"update_id": "86cf6aba+6d33-4b78-b009-528b743c8bf4"}, False),
    ({"update_id": "{86cf6aba-6d33-4b78-b009-528b743c8bf4"}, False),
    ({"execution_id": "urn:uid:x86cf6aba-6d33-4b78-b009-528b743c8bf4"}, False),
    ({"update_id": 5}, False),
    ({"mailbox_metadata_type": 255}, True),
    ({"mailbox_metadata_type": 256}, False),
    ({"mailbox_metadata_type": -1}, False),
    ({"mailbox_metadata_type": "1"}, False),
    ({"on_demand": "true"}, False),
    ({"patching_catchup": 1}, False),
    ({"feature_update": True, "version": "22H2", "label": "l", "kb_article_id": "5036663"}, True),
    ({"kb_article_id": 5036663}, False),
    ({"installer_type": 1}, False),
    ({"label": []}, False),
    ({"unknown_key": [1, {"x": 2}]}, True),
]
DECODED = ("not implemented for this type of file", "received empty filepath", "file is not present for path")


class InputSchemasAgreeWithTheProgram(unittest.TestCase):
    def setUp(self):
        require_jsonschema(self)

    def test_metadata(self):
        for fields, valid in METADATA_CASES:
            with self.subTest(fields):
                metadata = dict({"installer_type": "MSI"}, **fields)
                self.assertEqual(rs.problems(rs.METADATA, metadata) == [], valid, rs.problems(rs.METADATA, metadata))
                stderr = served_install({"executionID": "e", "filePath": "x.cab",
                                         "metadata": json.dumps(metadata)}).record()["stderr"]
                self.assertEqual(stderr.startswith(DECODED), valid, stderr)

    def test_installation_input(self):
        metadata = json.dumps({"installer_type": "MSI"})
        cases = [
            ({"executionID": "e", "filePath": "x.cab", "metadata": metadata}, True),
            ({"executionID": None, "filePath": "x.cab", "metadata": metadata, "other": 1}, True),
            ({"executionID": 7, "metadata": metadata}, False),
            ({"filePath": ["x.cab"], "metadata": metadata}, False),
            ({"metadata": {"installer_type": "MSI"}}, False),
            ([1, 2], False),
        ]
        for record, valid in cases:
            with self.subTest(record):
                self.assertEqual(rs.problems(rs.INSTALLATION_INPUT, record) == [], valid)
                status, _, _ = served_install(record).reply()
                self.assertEqual(status == 200, valid, status)

    def test_auto_updates_input(self):
        cases = [({}, True), ({"enableAutoUpdates": True, "enableCheckUpdates": None}, True),
                 ({"enableAutoUpdates": 1}, False), ({"enableCheckUpdates": "yes"}, False), ("on", False)]
        for record, valid in cases:
            with self.subTest(record):
                self.assertEqual(rs.problems(rs.AUTO_UPDATES_INPUT, record) == [], valid)
                stdin = d.request("/os-patching/autoUpdates", [("Vantorel-Plugin-Task-Input", d.task_input(record))])
                body = d.run_plugin(PLUGIN, stdin).reply()[2]
                # The Linux build has no policy worker: a decoded input ends in ErrNoResponse.
                self.assertEqual(body == "ErrNoResponse", valid, body)


if __name__ == "__main__":
    PLUGIN = os.path.abspath(sys.argv.pop(1))
    unittest.main()
