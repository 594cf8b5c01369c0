"""The release program is the same bytes whichever folder it is built in and
whenever: scripts/release.sh --win64 runs once in this tree (its win32 and
win64 build trees) and once in a copy of the tree at another path, with its
build trees outside the copy, in another time zone and seconds later; the two
release folders must be equal file by file. The shipped programs must carry
no debug sections or symbols, no path of either build, a debug link to their
symbols file, the commit's time as their compile time, and the hardening marks
of tests/release/test_pe_headers.py.

This builds the plugin twice more for each architecture where the tree's own
builds are up to date, once: the slow part of the suite (scripts/test.sh runs
it after the Windows builds, beside the last Wine suite).

    python3 -m unittest -v tests/release/test_reproducible.py
"""
import email.utils
import filecmp
import os
import shutil
import subprocess
import tempfile
import unittest
import zlib

import pe

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PROGRAMS = {"vtl_os_patching_plugin.exe": "i686-w64-mingw32-objdump",
            "x64/vtl_os_patching_plugin.exe": "x86_64-w64-mingw32-objdump"}


def git(*args):
    return subprocess.run(["git", "-C", SOURCE, *args], check=True, capture_output=True, text=True).stdout


def copy_tree(dest):
    """The tree's files as they stand (tracked and new ones, not ignored), without its build trees."""
    listed = git("ls-files", "-z", "--cached", "--others", "--exclude-standard").split("\0")
    for name in filter(None, listed):
        src = os.path.join(SOURCE, name)
        if not os.path.lexists(src):
            continue  # deleted in the working tree
        os.makedirs(os.path.dirname(os.path.join(dest, name)), exist_ok=True)
        shutil.copy2(src, os.path.join(dest, name), follow_symlinks=False)


def release(tree, out, *options, env=None):
    e = dict(os.environ)
    e.update(env or {})
    r = subprocess.run(["bash", os.path.join(tree, "scripts", "release.sh"), "--win64", "--out", out, *options],
                       env=e, capture_output=True, text=True, timeout=3600)
    if r.returncode != 0:
        raise AssertionError("release.sh in %s failed (%d):\n%s%s" % (tree, r.returncode, r.stdout, r.stderr))
    return r.stdout


def listed_files(folder):
    with open(os.path.join(folder, "SHA256SUMS")) as f:
        return [line.split(None, 1)[1].strip() for line in f if line.strip()]


class ReproducibleReleaseTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="plugin-release-")
        cls.commit_time = int(git("log", "-1", "--format=%ct"))
        cls.first = os.path.join(cls.tmp, "first")
        cls.copy = os.path.join(cls.tmp, "elsewhere", "a-longer-folder-name", "os-patching-plugin")
        cls.copy_builds = os.path.join(cls.tmp, "builds-outside-the-tree")
        cls.second = os.path.join(cls.tmp, "second")
        release(SOURCE, cls.first)
        copy_tree(cls.copy)
        # The copy is no git checkout: it is told the commit's time, as a
        # packager of a source archive would be.
        release(cls.copy, cls.second, "--build-root", cls.copy_builds,
                env={"SOURCE_DATE_EPOCH": str(cls.commit_time), "TZ": "Pacific/Kiritimati"})
        cls.build_paths = [SOURCE, cls.copy, cls.copy_builds]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_both_release_folders_hold_the_same_bytes(self):
        names = listed_files(self.first)
        self.assertEqual(sorted(names), sorted(list(PROGRAMS) + [p[:-len(".exe")] + ".debug" for p in PROGRAMS]))
        self.assertEqual(listed_files(self.second), names)
        for name in names + ["SHA256SUMS"]:
            with self.subTest(name):
                self.assertTrue(filecmp.cmp(os.path.join(self.first, name), os.path.join(self.second, name),
                                            shallow=False), "%s differs between the two builds" % name)
        for folder in (self.first, self.second):
            subprocess.run(["sha256sum", "--check", "--strict", "--quiet", "SHA256SUMS"], cwd=folder, check=True)

    def test_shipped_programs_are_stripped_and_name_no_build_folder(self):
        for name in PROGRAMS:
            with self.subTest(name):
                image = pe.Image(os.path.join(self.first, name))
                debug_sections = [s.name for s in image.sections if s.name.startswith(".debug")]
                self.assertEqual(debug_sections, [])
                # The COFF string table stays: it holds the long section names.
                self.assertEqual(image.symbol_count, 0, "a COFF symbol table is left")
                self.assertEqual(image.timestamp, 0)
                symbols = os.path.join(self.first, name[:-len(".exe")] + ".debug")
                for path in (image.path, symbols):
                    with open(path, "rb") as f:
                        data = f.read()
                    for folder in self.build_paths:
                        for form in (folder.encode(), folder.encode("utf-16-le")):
                            self.assertNotIn(form, data, "%s holds %s" % (path, folder))

    def test_shipped_programs_link_their_symbols_file(self):
        for name in PROGRAMS:
            with self.subTest(name):
                link = pe.Image(os.path.join(self.first, name)).section_bytes(".gnu_debuglink")
                self.assertIsNotNone(link, "no .gnu_debuglink section")
                file_name = link[:link.index(b"\0")].decode()
                self.assertEqual(file_name, "vtl_os_patching_plugin.debug")
                crc_at = (len(file_name) + 1 + 3) // 4 * 4
                with open(os.path.join(os.path.dirname(os.path.join(self.first, name)), file_name), "rb") as f:
                    symbols = f.read()
                self.assertEqual(int.from_bytes(link[crc_at:crc_at + 4], "little"), zlib.crc32(symbols))
                self.assertIn(b".debug_info", symbols)

    def test_compile_time_is_the_commit_time(self):
        stamp = email.utils.formatdate(self.commit_time, usegmt=True).replace("GMT", "+0000").encode()
        for name in PROGRAMS:
            with self.subTest(name):
                with open(os.path.join(self.first, name), "rb") as f:
                    self.assertIn(stamp, f.read())

    def test_shipped_programs_keep_their_hardening(self):
        for name, objdump in PROGRAMS.items():
            with self.subTest(name):
                image = pe.Image(os.path.join(self.first, name))
                self.assertEqual(pe.plugin_faults(image, objdump), [], image.marks())


if __name__ == "__main__":
    unittest.main()
