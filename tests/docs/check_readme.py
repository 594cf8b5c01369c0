#!/usr/bin/env python3
"""The README's integrator part against the committed examples and the tree:
its first screen, the quick start's request and reply, the routes table, the
docs index, and the changelog's current version.

Usage: check_readme.py
"""
import base64
import glob
import json
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import docs_support as d  # noqa: E402

FIRST_SCREEN_LINES = 25


class QuickStart(unittest.TestCase):
    readme = d.read("README.md")

    def shown(self, kind):
        """(file, bytes as the README shows them) of the block marked `kind`."""
        (name,) = d.markers(self.readme, kind)
        lines = d.marked_block(self.readme, "%s: %s" % (kind, name))
        return name, "\n".join(lines) + "\n"

    def test_request_and_reply_are_the_committed_example(self):
        for kind in ("request", "reply"):
            with self.subTest(kind):
                name, shown = self.shown(kind)
                committed = d.read_bytes(name)
                head = committed.partition(b"\r\n\r\n")[0]
                # The README says so: every head line ends in CR LF.
                self.assertNotIn(b"\n", head.replace(b"\r\n", b""), name)
                text = committed.decode().replace("\r\n", "\n")
                self.assertEqual(shown, text if text.endswith("\n") else text + "\n", name)

    def test_reply_is_the_one_for_that_request(self):
        request, _ = self.shown("request")
        reply, _ = self.shown("reply")
        self.assertEqual(os.path.splitext(request)[0], os.path.splitext(reply)[0])

    def test_task_input_shown_decoded(self):
        name, shown = self.shown("request")
        value = re.search(r"^Vantorel-Plugin-Task-Input: (\S+)$", shown, re.M).group(1)
        quick = d.section(self.readme, "## Quick start")
        decoded = re.search(r"Base64 of\s*`([^`]+)`", quick).group(1)
        self.assertEqual(base64.b64decode(value).decode(), decoded)

    def test_routes_table_matches_the_examples(self):
        rows = d.table(d.section(self.readme, "## Quick start"), "path")
        self.assertTrue(rows)
        cfg = json.loads(d.read("examples", "os-patching_agent_plugin_cfg.json"))
        named = []
        for path_cell, _, reply_cell, examples_cell in rows:
            for name in d.code_spans(examples_cell):
                named.append(name)
                with self.subTest(name):
                    request = d.read_bytes("examples", name + ".http")
                    reply = d.read_bytes("examples", name + ".reply")
                    target = request.split(b" ")[1].decode()
                    if d.code_spans(path_cell):
                        self.assertEqual(d.code_spans(path_cell), [target])
                    else:
                        self.assertNotIn(target, cfg["pluginPath"].values())
                    status = int(reply.split(b" ")[1])
                    self.assertEqual(int(re.match(r"(\d+)", reply_cell).group(1)), status)
        committed = sorted(os.path.basename(p)[:-5] for p in glob.glob(os.path.join(d.ROOT, "examples", "*.http")))
        self.assertEqual(sorted(named), committed, "every example in one row")

    def test_paths_cover_the_configuration(self):
        rows = d.table(d.section(self.readme, "## Quick start"), "path")
        paths = [p for row in rows for p in d.code_spans(row[0])]
        cfg = json.loads(d.read("examples", "os-patching_agent_plugin_cfg.json"))
        self.assertEqual(sorted(paths), sorted(cfg["pluginPath"].values()))


class Configuration(unittest.TestCase):
    def test_example_is_the_committed_configuration(self):
        shown = re.search(r"```json\n(.*?)```", d.section(d.read("README.md"), "## Configuration"), re.S).group(1)
        self.assertEqual(json.loads(shown), json.loads(d.read("examples", "os-patching_agent_plugin_cfg.json")))


class FirstScreen(unittest.TestCase):
    screen = "\n".join(d.read("README.md").splitlines()[:FIRST_SCREEN_LINES])

    def test_says_what_the_plugin_is(self):
        first_paragraph = self.screen.split("\n\n")[1]
        for words in ("vtl_os_patching_plugin.exe", "Windows", "Windows Update Agent"):
            self.assertIn(words, first_paragraph)

    def test_shows_how_the_agent_runs_it(self):
        command = re.search(r"^    (vtl_os_patching_plugin\.exe .+)$", self.screen, re.M)
        self.assertIsNotNone(command, "an indented command line")
        self.assertIn("os-patching_agent_plugin_cfg.json", command.group(1))
        for words in ("standard input", "standard output", "standard error", "exit status 0"):
            self.assertIn(words, self.screen)

    def test_says_where_the_contract_is(self):
        self.assertIn("(docs/contract.md)", self.screen)
        self.assertTrue(os.path.isfile(os.path.join(d.ROOT, "docs", "contract.md")))


class DocsIndex(unittest.TestCase):
    def test_every_page_is_listed(self):
        rows = d.table(d.section(d.read("README.md"), "## Documentation"), "page")
        listed = {re.search(r"\]\(([^)]+)\)", row[0]).group(1) for row in rows}
        pages = {os.path.relpath(p, d.ROOT) for p in glob.glob(os.path.join(d.ROOT, "docs", "*.md"))}
        pages |= {"CHANGELOG.md", "fuzz/README.md"}
        self.assertEqual(pages - listed, set(), "pages missing from the index")


class Changelog(unittest.TestCase):
    changelog = d.read("CHANGELOG.md")
    version = json.loads(d.read("common", "app", "version.json"))

    def test_newest_entry_is_the_current_version(self):
        entries = re.findall(r"^## (\d+\.\d+\.\d+)\b", self.changelog, re.M)
        self.assertTrue(entries)
        self.assertEqual(entries[0], self.version["StringFileInfo"]["ProductVersion"])

    def test_rule_names_each_part_of_the_version(self):
        fixed = self.version["FixedFileInfo"]
        for key in ("FileVersion", "ProductVersion"):
            parts = fixed[key]
            self.assertEqual("%d.%d.%d" % (parts["Major"], parts["Minor"], parts["Patch"]),
                             self.version["StringFileInfo"]["ProductVersion"], key)
            self.assertEqual(parts["Build"], 0, "the rule says Build is always 0")
        rule = [row[0] for row in d.table(d.section(self.changelog, "## Versioning rule"), "part")]
        self.assertEqual(rule, ["MAJOR", "MINOR", "PATCH"])


if __name__ == "__main__":
    unittest.main()
