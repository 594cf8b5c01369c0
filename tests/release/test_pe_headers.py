"""The hardening marks in the PE headers of the built Windows programs, read
on Linux without Wine, so that no later change of flags drops them.

PLUGIN_EXE is the plugin program, PLUGIN_BUILD_DIR its build tree (the test
programs and DLLs below tests/ are checked too), PLUGIN_OBJDUMP the build's
objdump."""
import glob
import os
import unittest

import pe


def test_programs(build_dir):
    found = []
    for pattern in ("*.exe", "*.dll"):
        found += glob.glob(os.path.join(build_dir, "tests", "**", pattern), recursive=True)
    return sorted(p for p in found if os.sep + "CMakeFiles" + os.sep not in p)


class PeHeadersTest(unittest.TestCase):
    def test_plugin_program_is_hardened(self):
        image = pe.Image(os.environ["PLUGIN_EXE"])
        self.assertEqual(pe.plugin_faults(image, os.environ["PLUGIN_OBJDUMP"]), [], image.marks())

    def test_every_test_program_and_dll_is_hardened(self):
        programs = test_programs(os.environ["PLUGIN_BUILD_DIR"])
        self.assertTrue(programs, "no test programs built below tests/")
        for path in programs:
            with self.subTest(os.path.relpath(path, os.environ["PLUGIN_BUILD_DIR"])):
                self.assertEqual(pe.hardening_faults(pe.Image(path)), [])


if __name__ == "__main__":
    unittest.main()
