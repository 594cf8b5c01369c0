"""The DLLs the plugin program imports: routes that need COM or the registry
load those DLLs themselves (ole32, oleaut32, advapi32), and nothing pulls in
shell32 or the windowing DLLs, which cost every run its start-up time under
Wine and on Windows."""
import re
import shutil
import subprocess
import unittest

import wine

LAZY_OR_UNWANTED = {"advapi32.dll", "ole32.dll", "oleaut32.dll", "shell32.dll", "user32.dll", "gdi32.dll"}


class ImportsTest(unittest.TestCase):
    def test_plugin_imports_no_registry_com_shell_or_windowing_dll(self):
        objdump = shutil.which("x86_64-w64-mingw32-objdump")
        if objdump is None:
            self.skipTest("x86_64-w64-mingw32-objdump is not installed")
        out = subprocess.run([objdump, "-p", wine.plugin_exe()], check=True, capture_output=True, text=True).stdout
        dlls = {name.lower() for name in re.findall(r"DLL Name: (\S+)", out)}
        self.assertIn("kernel32.dll", dlls)
        self.assertEqual(dlls & LAZY_OR_UNWANTED, set(), sorted(dlls))


if __name__ == "__main__":
    unittest.main()
