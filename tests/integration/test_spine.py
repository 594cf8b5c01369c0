"""The plugin program under Wine: start-up, request reading, routing, error replies."""
import json
import os
import re
import struct
import subprocess
import time
import unittest

import plugin
import wine


def registry_host_name():
    """The machine's DNS host name as Windows keeps it (Tcpip parameters)."""
    out = subprocess.run([wine.WINE64, "reg", "query", "HKLM\\System\\CurrentControlSet\\Services\\Tcpip\\Parameters",
                          "/v", "Hostname"], env=wine.env(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, timeout=60, check=True).stdout.decode("utf-8", "replace")
    m = re.search(r"^\s+Hostname\s+REG_SZ\s+(\S+)\s*$", out, re.M | re.I)
    if m is None:
        raise AssertionError("no host name in: %r" % out)
    return m.group(1)


_sources = None


def sources_by_short_path():
    """The C++ files of the tree (not its build trees) by their last folder and name."""
    global _sources
    if _sources is None:
        _sources = {}
        root = wine.source_dir()
        for folder, subfolders, files in os.walk(root):
            if folder == root:
                subfolders[:] = [d for d in subfolders if d not in ("build", ".git")]
            for name in files:
                if name.endswith((".cc", ".h")):
                    short = os.path.basename(folder) + "/" + name
                    _sources.setdefault(short, []).append(os.path.join(folder, name))
    return _sources


class SpineTest(unittest.TestCase):
    def setUp(self):
        self.ws = plugin.Workspace()

    def tearDown(self):
        self.ws.close()

    def assert_log_layout(self, run):
        lines = run.stderr_lines()
        self.assertTrue(lines, "no log lines")
        for line in lines:
            self.assertRegex(line, plugin.LOG_LINE)
            self.assert_caller_names_a_source_line(plugin.LOG_LINE.match(line).group("caller"))
        self.assertFalse(b"\r\n" in run.stderr, "log lines must end in a bare line feed")

    def assert_caller_names_a_source_line(self, caller):
        """The caller "handler/server.cc:27:" is line 27 of a source file of the tree below a folder
        named handler: the build maps the source paths away, and the short form must stay as it was."""
        short, line = caller[:-1].rsplit(":", 1)
        lengths = []
        for path in sources_by_short_path().get(short, []):
            with open(path, "rb") as f:
                lengths.append(len(f.read().splitlines()))
        self.assertTrue(any(int(line) <= n for n in lengths), "%s names no source line (%s)" % (caller, lengths))

    def test_unknown_path_gets_the_exact_404_reply(self):
        r = plugin.run([self.ws.config], stdin=plugin.request("/os-patching/unknown", {"X-Request-Id": "t-404"}))
        self.assertEqual(r.returncode, 0)
        self.assertEqual(r.stdout, plugin.error_reply("HTTP/1.1 404 Not Found", "ErrInvalidPluginPath"))
        self.assert_log_layout(r)
        errors = [plugin.LOG_LINE.match(l).group("message") for l in r.stderr_lines()
                  if plugin.LOG_LINE.match(l).group("level") == "ERROR "]
        self.assertEqual(errors, ["SERVER_ERROR error details: ErrInvalidPluginPath",
                                  "SERVER_ERROR response failure: Status 404"])
        hosts = {plugin.LOG_LINE.match(l).group("host") for l in r.stderr_lines()}
        self.assertEqual(hosts, {registry_host_name()})

    def test_header_names_are_case_insensitive_and_query_is_ignored(self):
        # The path matches no registered route either way; what counts is that
        # a lower-case header and a query string do not break the read.
        r = plugin.run([self.ws.config], stdin=b"GET /os-patching/unknown?x=1 HTTP/1.1\r\nx-request-id: abc\r\n\r\n")
        self.assertEqual(r.stdout, plugin.error_reply("HTTP/1.1 404 Not Found", "ErrInvalidPluginPath"))

    def test_empty_input_gives_two_replies_the_second_after_the_request_timeout(self):
        p = wine.start(wine.plugin_exe(), [self.ws.config])
        start = time.monotonic()
        p.stdin.close()
        want_first = plugin.error_reply("HTTP/1.1 500 Internal Server Error", "ErrOsPatchingMsgListener, EOF")
        first = wine.read_at_least(p.stdout, len(want_first))
        first_at = time.monotonic() - start
        rest = p.stdout.read()
        total = time.monotonic() - start
        p.wait(timeout=30)
        self.assertEqual(p.returncode, 0)
        self.assertEqual(first, want_first)
        # The first reply does not wait for the 3 s timer; the second does.
        self.assertLess(first_at, 2.9)
        self.assertEqual(rest, plugin.error_reply("HTTP/1.1 500 Internal Server Error", "ErrRequestNotReceive"))
        self.assertGreaterEqual(total, 3.0)
        self.assertLess(total, 8.0)

    def test_input_held_open_gives_one_reply_after_the_request_timeout(self):
        p = wine.start(wine.plugin_exe(), [self.ws.config])
        start = time.monotonic()
        out = p.stdout.read()  # ends when the process is gone, stdin still open
        total = time.monotonic() - start
        p.wait(timeout=30)
        p.stdin.close()
        self.assertEqual(p.returncode, 0)
        self.assertEqual(out, plugin.error_reply("HTTP/1.1 500 Internal Server Error", "ErrRequestNotReceive"))
        self.assertGreaterEqual(total, 3.0)
        self.assertLess(total, 8.0)

    def test_process_ends_promptly_after_its_reply_while_input_is_open(self):
        p = wine.start(wine.plugin_exe(), [self.ws.config])
        p.stdin.write(plugin.request("/os-patching/unknown"))
        p.stdin.flush()
        want = plugin.error_reply("HTTP/1.1 404 Not Found", "ErrInvalidPluginPath")
        out = wine.read_at_least(p.stdout, len(want))
        replied = time.monotonic()
        out += p.stdout.read()
        p.wait(timeout=30)
        gone_after = time.monotonic() - replied
        p.stdin.close()
        self.assertEqual(out, want)
        self.assertEqual(p.returncode, 0)
        # Nothing waits for the reader still blocked on standard input.
        self.assertLess(gone_after, 1.0)

    def test_very_long_request_timeout_still_waits(self):
        ws = plugin.Workspace({"requestTimeout": "2500000h"})
        try:
            p = wine.start(wine.plugin_exe(), [ws.config])
            time.sleep(2.0)
            self.assertIsNone(p.poll(), "the plugin gave up waiting at once")
            p.stdin.write(plugin.request("/os-patching/unknown"))
            p.stdin.close()
            out = p.stdout.read()
            p.wait(timeout=30)
        finally:
            ws.close()
        self.assertEqual(out, plugin.error_reply("HTTP/1.1 404 Not Found", "ErrInvalidPluginPath"))

    def test_malformed_request_is_a_read_failure(self):
        r = plugin.run([self.ws.config], stdin=b"NOT A REQUEST\r\n\r\n", timeout=30)
        self.assertEqual(r.returncode, 0)
        self.assertTrue(r.stdout.startswith(b"HTTP/1.1 500 Internal Server Error\r\n"), r.stdout)
        self.assertIn(b"Vantorel-Plugin-Error-Code: ErrOsPatchingMsgListener, malformed HTTP", r.stdout)
        self.assertTrue(r.stdout.endswith(plugin.error_reply("HTTP/1.1 500 Internal Server Error", "ErrRequestNotReceive")))


class CommandLineTest(unittest.TestCase):
    def test_version_prints_the_compact_record_without_line_break(self):
        r = plugin.run(["Version"])
        self.assertEqual(r.returncode, 0)
        self.assertFalse(r.stdout.endswith(b"\n"))
        record = json.loads(r.stdout)
        self.assertEqual(list(record), ["name", "file_version", "product_version", "lastModifiedOn", "build_sha",
                                        "compiled_on", "running_since"])
        self.assertEqual(record["name"], "vtl_os_patching_plugin.exe")
        self.assertEqual(record["file_version"], "1.0.991.0")
        self.assertEqual(record["product_version"], "1.0.991")
        self.assertEqual(record["lastModifiedOn"], "0001-01-01T00:00:00Z")
        self.assertEqual(record["build_sha"], "")
        self.assertRegex(record["compiled_on"], r"^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z$")
        self.assertRegex(record["running_since"], r"^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{1,9})?(Z|[+-]\d{2}:\d{2})$")
        self.assertEqual(r.stdout, json.dumps(record, separators=(",", ":")).encode())

    def test_running_since_is_in_the_windows_time_zone(self):
        # Wine gives Windows the zone TZ names (Berlin: +01:00 in winter,
        # +02:00 in summer). The C runtime would read the same text as a zone
        # "Eur" without an offset and print UTC.
        import datetime
        import zoneinfo
        r = plugin.run(["Version"], extra_env={"TZ": "Europe/Berlin"})
        running_since = json.loads(r.stdout)["running_since"]
        offset = datetime.datetime.now(zoneinfo.ZoneInfo("Europe/Berlin")).utcoffset()
        hours, rest = divmod(int(offset.total_seconds()), 3600)
        self.assertTrue(running_since.endswith("+%02d:%02d" % (hours, rest // 60)), running_since)

    def test_version_resource_matches_the_version_record(self):
        record = json.loads(plugin.run(["Version"]).stdout)
        with open(wine.plugin_exe(), "rb") as f:
            exe = f.read()
        # VS_FIXEDFILEINFO follows its signature: struct version, then the
        # file version (MS, LS) and the product version (MS, LS) as DWORDs.
        at = exe.find(struct.pack("<I", 0xFEEF04BD))
        self.assertGreater(at, 0, "no VERSIONINFO resource")
        _, _, fms, fls, pms, pls = struct.unpack_from("<6I", exe, at)
        dotted = lambda ms, ls: "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
        self.assertEqual(dotted(fms, fls), record["file_version"])
        self.assertTrue(dotted(pms, pls).startswith(record["product_version"] + "."))
        for text in (record["name"], record["product_version"]):
            self.assertIn(text.encode("utf-16-le"), exe)

    def test_missing_configuration_prints_its_error_without_line_break(self):
        r = plugin.run(["Z:\\nonexistent\\os-patching_agent_plugin_cfg.json"])
        self.assertEqual(r.returncode, 0)
        self.assertTrue(r.stdout.startswith(
            b"Error while reading config: read file Z:\\nonexistent\\os-patching_agent_plugin_cfg.json: "
            b"open Z:\\nonexistent\\os-patching_agent_plugin_cfg.json: "), r.stdout)
        self.assertFalse(r.stdout.endswith(b"\n"))
        self.assertNotIn(b"HTTP/1.1", r.stdout)
        self.assertRegex(r.stderr.decode(), r"ERROR  MAIN_ERROR unable to process request: read file ")

    def test_invalid_configuration_prints_the_parse_error(self):
        cases = [
            ('{"assessmentSchedule":"1h","assessmentTimeout":"1h","installTimeout":"1h","featureUpdateTimeout":"1h"}',
             b'Error while reading config: parse config: time: invalid duration ""'),
            ('{"assessmentSchedule":"1h","assessmentTimeout":"10","installTimeout":"1h","featureUpdateTimeout":"1h","requestTimeout":"1s"}',
             b'Error while reading config: parse config: time: missing unit in duration "10"'),
            ("{", b"Error while reading config: parse config: unexpected EOF"),
        ]
        for raw, want in cases:
            ws = plugin.Workspace(raw=raw)
            try:
                r = plugin.run([ws.config], stdin=plugin.request("/x"))
            finally:
                ws.close()
            self.assertEqual(r.returncode, 0)
            self.assertEqual(r.stdout, want)

    def test_unknown_flag_is_a_usage_error(self):
        r = plugin.run(["-x"])
        self.assertEqual(r.returncode, 0)
        self.assertTrue(r.stdout.startswith(b"Incorrect Usage: flag provided but not defined: -x"), r.stdout)
        self.assertIn("MAIN_ERROR unable to process request: flag provided but not defined: -x", r.stderr.decode())

    def test_lower_case_version_is_a_configuration_path(self):
        r = plugin.run(["version"], stdin=plugin.request("/x"))
        self.assertEqual(r.returncode, 0)
        self.assertTrue(r.stdout.startswith(b"Error while reading config: read file version: open version: "), r.stdout)


if __name__ == "__main__":
    unittest.main()
