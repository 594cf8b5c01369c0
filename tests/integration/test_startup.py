"""The program starts under Wine and ends with status 0."""
import unittest

import wine


class StartupTest(unittest.TestCase):
    def test_runs_and_exits_zero(self):
        r = wine.run(wine.plugin_exe(), stdin=b"")
        self.assertEqual(r.returncode, 0)


if __name__ == "__main__":
    unittest.main()
