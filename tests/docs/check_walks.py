#!/usr/bin/env python3
"""docs/architecture.md's "Where a change goes" against the tree: the two
walks' tables name files that exist and already hold the change's traced
example, new files follow patterns that files of the tree match, the counts
under each table are the tables', and every route of the configuration's
`pluginPath` table (its keys in src/config/config.cc) appears in each place
that lists all routes.

Usage: check_walks.py
"""
import glob
import json
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import docs_support as d  # noqa: E402

sys.path.insert(0, os.path.join(d.ROOT, "tools"))
import plugin_request  # noqa: E402

WALKS = d.section(d.read("docs", "architecture.md"), "## Where a change goes")
ROUTE_WALK = "### A new route that reads one registry value and answers JSON"
PROPERTY_WALK = "### One more update property in the assessment record"
# What each walk was traced from: every file it changes names it in one of these spellings.
TRACED = {
    ROUTE_WALK: re.compile(r"auto[_-]?updates|assessment", re.IGNORECASE),
    PROPERTY_WALK: re.compile(r"severity", re.IGNORECASE),
}
# The changelog names each change an agent can see, not each route or property.
NOT_TRACED = {"CHANGELOG.md"}


def walk_files(heading):
    """The file column of the walk's table."""
    rows = d.table(d.section(WALKS, heading), "file")
    return [d.code_spans(row[0])[0] for row in rows]


def is_new(path):
    """A file the change adds: its name is a pattern. A pattern only in the
    folder names an existing file of a folder the change chooses."""
    return "<" in os.path.basename(path)


def is_pattern(path):
    return "<" in path


def as_glob(path):
    return re.sub(r"<[^>]+>", "*", path)


def route_keys():
    """The `pluginPath` keys, from the configuration's field table."""
    source = d.read("src", "config", "config.cc")
    keys = re.findall(r'json::Field<PluginPath>\("([^"]+)"', source)
    if not keys:
        raise AssertionError("no json::Field<PluginPath> in src/config/config.cc")
    return keys


def example_paths():
    return json.loads(d.read("examples", "os-patching_agent_plugin_cfg.json"))["pluginPath"]


def json_blocks(text):
    """Every fenced block of a page that parses as a JSON object."""
    found, block = [], None
    for line in text.splitlines():
        if not line.startswith("```"):
            if block is not None:
                block.append(line)
            continue
        if block is None:
            block = []
            continue
        try:
            value = json.loads("\n".join(block))
        except ValueError:
            value = None
        if isinstance(value, dict):
            found.append(value)
        block = None
    return found


def sample_paths(page):
    """The `pluginPath` object of the page's configuration sample."""
    for block in json_blocks(d.read(page)):
        if isinstance(block.get("pluginPath"), dict):
            return block["pluginPath"]
    raise AssertionError("%s has no configuration sample with pluginPath" % page)


class Walks(unittest.TestCase):
    def test_every_changed_file_exists_and_holds_the_traced_example(self):
        for heading, traced in TRACED.items():
            for path in walk_files(heading):
                if is_pattern(path):
                    continue
                with self.subTest(walk=heading, file=path):
                    full = os.path.join(d.ROOT, path)
                    self.assertTrue(os.path.isfile(full), "no such file")
                    if path in NOT_TRACED:
                        continue
                    with open(full, encoding="utf-8") as f:
                        self.assertRegex(f.read(), traced)

    def test_every_pattern_matches_files_of_the_tree(self):
        for heading in TRACED:
            for path in filter(is_pattern, walk_files(heading)):
                with self.subTest(walk=heading, file=path):
                    self.assertTrue(glob.glob(os.path.join(d.ROOT, as_glob(path))),
                                    "no file of the tree matches " + as_glob(path))

    def test_no_file_is_listed_twice(self):
        for heading in TRACED:
            files = walk_files(heading)
            self.assertEqual(sorted(set(files)), sorted(files), heading)

    def test_the_counts_are_the_tables(self):
        for heading in TRACED:
            files = walk_files(heading)
            new = sum(1 for f in files if is_new(f))
            text = d.section(WALKS, heading)
            with self.subTest(walk=heading):
                m = re.search(r"^(\d+) files(?:: (\d+) that change and (\d+) new ones|, all of them changed)",
                              text, re.MULTILINE)
                self.assertIsNotNone(m, "no count below the table")
                self.assertEqual(int(m.group(1)), len(files))
                if m.group(2):
                    self.assertEqual((int(m.group(2)), int(m.group(3))), (len(files) - new, new))
                else:
                    self.assertEqual(new, 0)


class EveryRouteEverywhere(unittest.TestCase):
    """The places of the route walk that list all routes hold every route."""

    def setUp(self):
        self.keys = route_keys()
        self.walk = walk_files(ROUTE_WALK)

    def assertListedInWalk(self, path):
        self.assertIn(path, self.walk, "the route walk does not list " + path)

    def test_the_configurations(self):
        expected = example_paths()
        self.assertEqual(sorted(expected), sorted(self.keys))
        self.assertListedInWalk("examples/os-patching_agent_plugin_cfg.json")
        wine_config = d.read("tests", "integration", "plugin.py")
        self.assertListedInWalk("tests/integration/plugin.py")
        for key in self.keys:
            with self.subTest(route=key):
                self.assertIn('"%s": "%s"' % (key, expected.get(key)), wine_config)
        for page in ("README.md", "docs/configuration.md"):
            self.assertListedInWalk(page)
            with self.subTest(page=page):
                self.assertEqual(sample_paths(page), expected)

    def test_the_tools(self):
        self.assertListedInWalk("tools/plugin_request.py")
        self.assertEqual(sorted(plugin_request.ROUTES), sorted(self.keys))
        self.assertListedInWalk("tools/outcomes.py")
        usage = d.read("tools", "outcomes.py")
        for key in self.keys:
            with self.subTest(route=key):
                self.assertRegex(usage, r"\b%s\b" % key)

    def test_the_outcomes_and_their_schemas(self):
        self.assertListedInWalk("docs/contract/outcomes.json")
        outcomes = json.loads(d.read("docs", "contract", "outcomes.json"))
        routes = {route for group in outcomes["groups"] for route in group["routes"]}
        self.assertEqual(sorted(routes - {"*"}), sorted(self.keys))
        titles = [json.loads(d.read("docs", "schemas", name)).get("title", "").lower()
                  for name in os.listdir(os.path.join(d.ROOT, "docs", "schemas"))]
        replies = {o["reply"] for group in outcomes["groups"] for o in group["outcomes"]} - {"words"}
        for reply in sorted(replies):
            with self.subTest(reply=reply):
                self.assertTrue(any(reply.lower() in title for title in titles),
                                "no schema of docs/schemas has the title " + reply)

    def test_the_pages_and_the_wine_test_of_all_routes(self):
        paths = example_paths()
        for page in ("docs/protocol.md", "README.md", "tests/integration/test_routes.py"):
            self.assertListedInWalk(page)
            text = d.read(page)
            for key in self.keys:
                with self.subTest(page=page, route=key):
                    self.assertIn(key, paths, "the example configuration has no path for the route")
                    self.assertIn(paths[key], text)
        # The contract's sections are the outcome groups' (check_contract.py
        # holds their tables to the file's).
        self.assertListedInWalk("docs/contract.md")
        contract = d.read("docs", "contract.md").splitlines()
        outcomes = json.loads(d.read("docs", "contract", "outcomes.json"))
        for group in outcomes["groups"]:
            with self.subTest(page="docs/contract.md", section=group["section"]):
                self.assertIn("### " + group["section"], contract)


if __name__ == "__main__":
    unittest.main()
