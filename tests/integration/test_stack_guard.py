"""The plugin program's stack-protector run time (common/pluginUtils/windows/
stack_guard.cc) under Wine, in stack_guard_driver.exe: a guard seeded anew in
every run, and an overrun, of the stack or through a fortified call, that
ends the run at once with its one line and status 0."""
import os
import unittest

import wine

SMASHED = b"*** stack smashing detected ***: terminated\n"
OVERFLOW = b"*** buffer overflow detected ***: terminated\n"


def driver(*args):
    """Exit status, standard error, and standard output (text mode: its line ends made bare)."""
    exe = os.path.join(wine.build_dir(), "tests", "platform_driver", "stack_guard_driver.exe")
    r = wine.run(exe, args, timeout=60)
    return r.returncode, r.stderr, r.stdout.replace(b"\r\n", b"\n")


class StackGuardTest(unittest.TestCase):
    def test_guard_is_seeded_anew_in_every_run(self):
        guards = [int(driver("guard")[2].split()[0], 16) for _ in range(3)]
        self.assertEqual(len(set(guards)), 3, [hex(g) for g in guards])
        for g in guards:
            self.assertEqual(g & 0xFF, 0, hex(g))
            self.assertGreater(g.bit_length(), 16 if wine.bits() == 32 else 48, hex(g))

    def test_overrun_ends_the_run_with_its_line(self):
        # (mode, bytes), the standard error, whether the function returned.
        cases = [
            (("smash", "16"), b"", True),
            (("smash", "64"), SMASHED, False),
            (("copy", "16"), b"", True),
            (("copy", "17"), OVERFLOW, False),
        ]
        for args, stderr, returned in cases:
            with self.subTest(args=args):
                status, err, out = driver(*args)
                self.assertEqual((status, err, out.endswith(b"returned\n")), (0, stderr, returned), out)

if __name__ == "__main__":
    unittest.main()
