"""Offline installs under Wine with a package that another user interferes
with: held open by another process, reached through a folder that is a
link, or through a folder that is swapped for a link while DISM runs. Our own dism.exe and expand.exe
(tests/standins) in a prefix of this module's own."""
import json
import os
import subprocess
import time
import unittest

import plugin
import prefix
import wine
from test_install import metadata, parse_reply, task_input

PREFIX = os.path.join(wine.build_dir(), "wineprefix-install-security")
QUIET = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def prefix_env(extra=None):
    e = {"WINEPREFIX": PREFIX}
    e.update(extra or {})
    return wine.env(e)


def setUpModule():
    prefix.make(PREFIX, marker="install-security-prefix-ready")
    subprocess.run([wine.WINESERVER, "-p"], env=prefix_env(), **QUIET)
    subprocess.run([wine.WINE64, "cmd.exe", "/c", "exit"], env=prefix_env(), timeout=wine.limit(120), **QUIET)
    prefix.install_offline_standins(PREFIX)


def tearDownModule():
    subprocess.run([wine.WINESERVER, "-k"], env=prefix_env(), **QUIET)


def fnv1a64(data):
    h = 14695981039346656037
    for b in data:
        h = ((h ^ b) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    return "%016x" % h


def wait_for(predicate, seconds, what):
    end = time.monotonic() + seconds
    while not predicate():
        if time.monotonic() > end:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


class PackageTest(unittest.TestCase):
    def setUp(self):
        self.ws = plugin.Workspace()
        self.dir = self.ws.dir
        self.dism_journal = os.path.join(self.dir, "dism.jsonl")
        self.expand_journal = os.path.join(self.dir, "expand.txt")

    def tearDown(self):
        self.ws.close()

    def start(self, file_path, dism=None):
        """Starts one install request for `file_path` in the workspace."""
        env = {"DISM_STANDIN_JOURNAL": wine.windows_path(self.dism_journal),
               "EXPAND_STANDIN_JOURNAL": wine.windows_path(self.expand_journal)}
        if dism is not None:
            path = os.path.join(self.dir, "dism-scenario.json")
            with open(path, "w") as f:
                json.dump(dism, f)
            env["DISM_STANDIN_SCENARIO"] = wine.windows_path(path)
        request = plugin.request("/os-patching/install", {
            "X-Request-Id": "req-1", "Vantorel-Plugin-Task-Input": task_input(file_path, metadata("DISM"))})
        request_file = os.path.join(self.dir, "request.http")
        with open(request_file, "wb") as f:
            f.write(request)
        with open(request_file, "rb") as stdin:
            return subprocess.Popen([wine.loader(), wine.plugin_exe(), self.ws.config, "plugin.log"], stdin=stdin,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=prefix_env(env),
                                    cwd=self.dir)

    def finish(self, p, timeout=120):
        out, err = p.communicate(timeout=wine.limit(timeout))
        self.assertEqual(p.returncode, 0, err)
        self.log = err.decode("utf-8", "replace")
        body = parse_reply(out)[2]
        self.body = json.loads(body)

    def journal(self):
        if not os.path.exists(self.dism_journal):
            return []
        with open(self.dism_journal, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]

    def errors(self):
        return [m.group("message") for m in map(plugin.LOG_LINE.match, self.log.splitlines())
                if m and m.group("level").strip() == "ERROR"]


class HeldElsewhereTest(PackageTest):
    def test_a_package_held_for_writing_elsewhere_is_refused_and_kept(self):
        # Any user who may open the package can make the plugin's hold fail:
        # the install then fails, DISM never starts and nothing is deleted.
        child = os.path.join(wine.build_dir(), "tests", "platform_driver", "platform_child.exe")
        for name in ("p.cab", "p.msu"):
            with self.subTest(name):
                package = os.path.join(self.dir, name)
                with open(package, "wb") as f:
                    f.write(b"package bytes")
                earlier = os.path.join(self.dir, "temp", "os-patches", "msu", "earlier.cab")
                os.makedirs(os.path.dirname(earlier), exist_ok=True)
                with open(earlier, "wb") as f:
                    f.write(b"left by an earlier run")
                ready = os.path.join(self.dir, name + ".held")
                holder = subprocess.Popen([wine.WINE64, child, "hold", wine.windows_path(package),
                                           wine.windows_path(ready), "60"], env=prefix_env(), **QUIET)
                try:
                    wait_for(lambda: os.path.exists(ready), wine.limit(60), "the holder")
                    self.finish(self.start(wine.windows_path(package), dism={}))
                finally:
                    holder.kill()
                    holder.wait()
                self.assertEqual(self.body["status"], "Failed", self.body)
                # The path quoted as every refusal quotes it (backslashes doubled).
                self.assertEqual(self.body["stderr"], "refused filepath %s: another process has it open for "
                                 "writing or deleting, or without sharing" % json.dumps(wine.windows_path(package)))
                self.assertEqual(self.journal(), [], "DISM started")
                self.assertFalse(os.path.exists(self.expand_journal), "expand started")
                with open(package, "rb") as f:
                    self.assertEqual(f.read(), b"package bytes")
                self.assertTrue(os.path.exists(earlier), "an earlier run's folder was removed")


    def test_a_folder_at_the_package_path_is_refused_and_kept(self):
        package = os.path.join(self.dir, "p.cab")
        os.makedirs(package)
        with open(os.path.join(package, "inner"), "wb") as f:
            f.write(b"kept")
        self.finish(self.start(wine.windows_path(package), dism={}))
        self.assertEqual(self.body["status"], "Failed", self.body)
        self.assertEqual(self.body["stderr"], "refused filepath %s: it is a folder" % json.dumps(wine.windows_path(package)))
        self.assertEqual(self.journal(), [], "DISM started")
        self.assertTrue(os.path.exists(os.path.join(package, "inner")))

    def test_a_package_reached_through_a_linked_folder_is_refused_and_kept(self):
        # A user who may write a folder above the package can make it a link
        # before the plugin starts: the hold would then take a file of the
        # user's choosing elsewhere. It is refused instead, and nothing there
        # is deleted.
        for name in ("p.cab", "p.msu"):
            with self.subTest(name):
                elsewhere = os.path.join(self.dir, "elsewhere-" + name)
                os.makedirs(elsewhere)
                target = os.path.join(elsewhere, name)
                with open(target, "wb") as f:
                    f.write(b"someone else's file")
                downloads = os.path.join(self.dir, "downloads-" + name)
                os.symlink(elsewhere, downloads)
                package = wine.windows_path(os.path.join(downloads, name))
                self.finish(self.start(package, dism={}))
                self.assertEqual(self.body["status"], "Failed", self.body)
                self.assertEqual(self.body["stderr"], "refused filepath %s: it is reached through a link or "
                                 "junction" % json.dumps(package))
                self.assertEqual(self.journal(), [], "DISM started")
                self.assertFalse(os.path.exists(self.expand_journal), "expand started")
                with open(target, "rb") as f:
                    self.assertEqual(f.read(), b"someone else's file")


class SwappedFolderTest(PackageTest):
    def test_a_folder_swapped_for_a_link_while_dism_runs_steers_nothing(self):
        # While DISM runs, the folder that holds the package is renamed and a
        # link put in its place, to a folder with a file of the package's
        # name: DISM reads the bytes that were checked, and nothing there is
        # deleted.
        downloads = os.path.join(self.dir, "downloads")
        os.makedirs(downloads)
        checked = b"the package as it was checked" * 1000
        package = os.path.join(downloads, "windows10.0-kb5034441-x64.cab")
        with open(package, "wb") as f:
            f.write(checked)
        elsewhere = os.path.join(self.dir, "elsewhere")
        os.makedirs(elsewhere)
        decoy = os.path.join(elsewhere, "windows10.0-kb5034441-x64.cab")
        with open(decoy, "wb") as f:
            f.write(b"someone else's file")
        go = os.path.join(self.dir, "swapped")
        p = self.start(wine.windows_path(package), dism={"wait_for": wine.windows_path(go), "journal_package": True})
        try:
            wait_for(lambda: self.journal(), wine.limit(60), "DISM to start")
            os.rename(downloads, downloads + "-moved")
            os.symlink(elsewhere, downloads)
            with open(go, "w") as f:
                f.write("go")
        finally:
            self.finish(p)
        self.assertEqual(self.body["status"], "Success", self.body)
        entries = self.journal()
        self.assertEqual(len(entries), 2, entries)
        given = entries[0]["argv"][2][len("/packagepath:"):]
        self.assertTrue(given.endswith("\\temp\\os-patches\\cab\\windows10.0-kb5034441-x64.cab"), given)
        self.assertEqual(entries[1]["package"], {"size": len(checked), "fnv1a64": fnv1a64(checked)})
        with open(decoy, "rb") as f:
            self.assertEqual(f.read(), b"someone else's file")
        self.assertFalse(os.path.exists(os.path.join(self.dir, "temp", "os-patches", "cab")))
        self.assertIn("CAB_INSTALL_ERROR failed to remove file: %s, error: remove %s: the name leads to another "
                      "file than the one installed" % (wine.windows_path(package), wine.windows_path(package)),
                      self.errors())


if __name__ == "__main__":
    unittest.main()
