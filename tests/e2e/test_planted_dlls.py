"""DLLs planted beside the program under the names of system DLLs that Windows does not always
take from the system folder (uxtheme.dll, dwmapi.dll, version.dll), run under Wine with those
DLLs native first, as Windows loads DLLs that are not among its known ones. Each planted DLL
leaves a marker beside itself when it is loaded. A program that leaves the search as it is
finds them; the program's own DLL search must take every one from the system folder."""

import os
import shutil
import subprocess
import tempfile
import unittest

from harness import BACKEND, DEADLINE, Session

PLANTED = os.environ.get("MACHPARAM_PLANTED_DLLS", "").split(",")
NAMES = [os.path.basename(path) for path in PLANTED]
# As Windows treats a DLL that is not a known one: the one found first in the search wins.
OVERRIDES = "mscoree,mshtml=;" + ",".join(n.removesuffix(".dll") for n in NAMES) + "=n,b"


@unittest.skipUnless(BACKEND == "wine", "the Windows build's DLL search, under Wine")
class PlantedDllTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = Session.get(96)
        cls.unrestricted, cls.as_machparam = os.environ["MACHPARAM_LOAD_DLLS"].split(",")

    def planted_beside(self, program):
        """A folder, as Downloads would be, with the program and the planted DLLs in it."""
        folder = tempfile.mkdtemp(prefix="machparam-planted-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        for path in [program, *PLANTED]:
            shutil.copy(path, folder)
        return folder, os.path.join(folder, os.path.basename(program))

    def load(self, program):
        """Runs the loader beside the planted DLLs, from their folder: where each DLL came from,
        and the markers left."""
        folder, copy = self.planted_beside(program)
        env = dict(self.session.wine.env, WINEDLLOVERRIDES=OVERRIDES)
        result = subprocess.run(["wine", copy, *NAMES], cwd=folder, env=env,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=DEADLINE)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        lines = result.stdout.decode().replace("\r\n", "\n").splitlines()
        found = dict(line.split(": ", 1) for line in lines)
        markers = sorted(n.removesuffix(".loaded") for n in os.listdir(folder)
                         if n.endswith(".loaded"))
        return found, markers

    def test_a_program_that_leaves_the_search_as_it_is_loads_them(self):
        # Otherwise the test below would show nothing.
        found, markers = self.load(self.unrestricted)
        self.assertEqual(markers, sorted(NAMES))
        # Each refuses to stay, so the loader got none.
        self.assertEqual(found, {name: "none" for name in NAMES})

    def test_the_programs_search_takes_each_from_the_system_folder(self):
        found, markers = self.load(self.as_machparam)
        self.assertEqual(markers, [])
        self.assertEqual(found, {name: "C:\\windows\\system32\\" + name for name in NAMES})

    def test_the_program_itself(self):
        self.skipTest("Wine 8's own user32 loads uxtheme.dll and version.dll while it "
                      "initialises, before any code of the program runs, its builtin DLLs' "
                      "delayed imports ignore the program's DLL directories, and it does not "
                      "read the image's dependent-load flags (test_executable checks them)")


if __name__ == "__main__":
    unittest.main()
