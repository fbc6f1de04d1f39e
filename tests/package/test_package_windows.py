"""The Windows build's .zip: the program and its README."""

import os
import shutil
import struct
import unittest
import zipfile

from packing import pack


class ZipPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out, name = pack("windows", "ZIP", ".zip")
        cls.zip = zipfile.ZipFile(os.path.join(cls.out, name))
        top = name.removesuffix(".zip")
        cls.exe = cls.zip.read(f"{top}/machparam.exe")
        cls.readme = cls.zip.read(f"{top}/README.txt").decode()
        cls.names = {n.removeprefix(top + "/") for n in cls.zip.namelist()}

    @classmethod
    def tearDownClass(cls):
        cls.zip.close()
        shutil.rmtree(cls.out, ignore_errors=True)

    def test_holds_the_program_and_its_readme_only(self):
        self.assertEqual(self.names, {"machparam.exe", "README.txt"})
        for words in ("X1:", "COM:", "Fehler: keine Zahl eingegeben", '{"PoleCount":'):
            self.assertIn(words, self.readme)

    def test_program_is_a_windows_gui_executable(self):
        self.assertEqual(self.exe[:2], b"MZ")
        (pe,) = struct.unpack_from("<I", self.exe, 0x3C)
        self.assertEqual(self.exe[pe:pe + 4], b"PE\0\0")
        # The optional header's Subsystem field: 2 is the Windows GUI.
        (subsystem,) = struct.unpack_from("<H", self.exe, pe + 24 + 68)
        self.assertEqual(subsystem, 2)


if __name__ == "__main__":
    unittest.main()
