"""The Windows executable as a file: what it imports and which resources it carries."""

import os
import re
import struct
import subprocess
import tempfile
import unittest

EXE = os.environ["MACHPARAM_EXE"]
FORM = os.path.join(os.path.dirname(__file__), "..", "..", "src", "app", "resources",
                    "machparam.form")
# DLLs that every Windows installation has; anything else would have to ship with the file.
SYSTEM_DLLS = {"comctl32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll", "user32.dll"}
RT_ICON, RT_RCDATA, RT_GROUP_ICON, RT_MANIFEST = 3, 10, 14, 24


def tool(name, *args):
    return subprocess.run(["x86_64-w64-mingw32-" + name, *args], capture_output=True,
                          check=True).stdout


def resources(exe):
    """{(type, name): data} from the executable, read through windres's binary .res form:
    entries of data size, header size, type and name (0xFFFF and a number, or a UTF-16
    string), further header fields, then the data, each part aligned to four bytes."""
    with tempfile.TemporaryDirectory() as tmp:
        res = os.path.join(tmp, "out.res")
        tool("windres", "-i", exe, "-O", "res", "-o", res)
        with open(res, "rb") as f:
            blob = f.read()

    def ident(at):
        if blob[at:at + 2] == b"\xff\xff":
            return struct.unpack_from("<H", blob, at + 2)[0], at + 4
        end = at
        while blob[end:end + 2] != b"\0\0":
            end += 2
        return blob[at:end].decode("utf-16-le"), end + 2

    found = {}
    at = 0
    while at + 8 <= len(blob):
        size, header = struct.unpack_from("<II", blob, at)
        rtype, after = ident(at + 8)
        name, _ = ident(after)
        found[(rtype, name)] = blob[at + header:at + header + size]
        at += header + size + (-size) % 4
    return found


class ExecutableTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.resources = resources(EXE)

    def test_imports_only_system_dlls(self):
        imports = re.findall(rb"DLL Name: (\S+)", tool("objdump", "-p", EXE))
        self.assertTrue(imports)
        self.assertLessEqual({name.decode().lower() for name in imports}, SYSTEM_DLLS)

    def test_icon_and_form_description(self):
        group = self.resources[(RT_GROUP_ICON, "MAINICON")]
        # The directory names its images; each must be there.
        count = struct.unpack_from("<H", group, 4)[0]
        sizes = []
        for i in range(count):
            image = struct.unpack_from("<H", group, 6 + 14 * i + 12)[0]
            self.assertIn((RT_ICON, image), self.resources)
            # A width byte of 0 stands for 256.
            sizes.append(group[6 + 14 * i] or 256)
        # The small and large icon at 96 and 120 pixels per inch, and the file manager's views.
        self.assertEqual(sorted(sizes), [16, 20, 24, 32, 40, 48, 64, 256])
        with open(FORM, "rb") as f:
            self.assertEqual(self.resources[(RT_RCDATA, "TFORM1")], f.read())

    def test_manifest_asks_for_density_awareness_and_common_controls_6(self):
        manifest = self.resources[(RT_MANIFEST, 1)]
        self.assertRegex(manifest, rb"<dpiAware[^>]*>true</dpiAware>")
        self.assertRegex(manifest, rb'name="Microsoft.Windows.Common-Controls"\s+version="6\.')


if __name__ == "__main__":
    unittest.main()
