"""The Windows build's .zip: the program, its README, its licence and the notices of the run
time linked into it."""

import os
import re
import shutil
import struct
import unittest
import zipfile

from packing import BUILD, SOURCE, pack

VERSION = os.environ["MACHPARAM_VERSION"]


class ZipPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out, cls.name = pack("windows", "ZIP", ".zip")
        cls.zip = zipfile.ZipFile(os.path.join(cls.out, cls.name))
        top = cls.name.removesuffix(".zip")
        cls.exe = cls.zip.read(f"{top}/machparam.exe")
        cls.readme = cls.zip.read(f"{top}/README.txt").decode()
        cls.licence = cls.zip.read(f"{top}/LICENSE.txt").decode()
        cls.notices = cls.zip.read(f"{top}/NOTICES.txt").decode()
        cls.names = {n.removeprefix(top + "/") for n in cls.zip.namelist()}

    @classmethod
    def tearDownClass(cls):
        cls.zip.close()
        shutil.rmtree(cls.out, ignore_errors=True)

    def test_holds_the_program_its_readme_its_licence_and_notices_only(self):
        self.assertEqual(self.names, {"machparam.exe", "README.txt", "LICENSE.txt", "NOTICES.txt"})
        for words in ("X1:", "COM:", "Fehler: keine Zahl eingegeben", '{"PoleCount":',
                      "NOTICES.txt"):
            self.assertIn(words, self.readme)
        with open(os.path.join(SOURCE, "LICENSE")) as f:
            self.assertEqual(self.licence.replace("\r\n", "\n"), f.read())

    def test_texts_have_windows_line_ends(self):
        for name, text in (("README.txt", self.readme), ("LICENSE.txt", self.licence),
                           ("NOTICES.txt", self.notices)):
            with self.subTest(name):
                self.assertIn("\r\n", text)
                self.assertEqual(text.count("\n"), text.count("\r\n"))

    def test_notices_of_what_the_program_links(self):
        """The program links mingw-w64's start-up code and C library additions, its
        winpthreads (whose licence asks for its notice in every copy) and GCC's run-time
        libraries statically: each is named with its copyright and licence."""
        # What the linker put in says where it came from.
        self.assertIn(b"mingw-w64-libraries/winpthreads/", self.exe)
        self.assertIn(b"Mingw-w64 runtime failure", self.exe)
        notices = " ".join(self.notices.split())
        for part, copyright, licence in [
                ("winpthreads", r"Copyright \(c\) [0-9-]+ mingw-w64 project",
                 "Permission is hereby granted, free of charge, to any person obtaining a copy"),
                ("mingw-w64 run time", r"Copyright \(c\) [0-9-]+ the mingw-w64 project",
                 "Redistributions in binary form must reproduce the accompanying copyright "
                 "notice"),
                ("gdtoa", r"Copyright \(c\) [0-9-]+ Lucent Technologies",
                 "provided that the above copyright notice appear in all copies"),
                ("libstdc++", r"Copyright \(C\) 2009 Free Software Foundation",
                 "GCC RUNTIME LIBRARY EXCEPTION Version 3.1")]:
            with self.subTest(part):
                self.assertIn(part, notices)
                self.assertRegex(notices, copyright)
                self.assertIn(licence, notices)

    def test_name_carries_the_version(self):
        self.assertEqual(self.name, f"machparam-{VERSION}-win64.zip")

    def test_program_is_the_stripped_file_of_the_build(self):
        with open(os.path.join(BUILD, "machparam.exe"), "rb") as f:
            self.assertEqual(self.exe, f.read())
        self.assertNotIn(b".debug_", self.exe)

    def test_entries_are_in_order_alike_dated_and_without_owners(self):
        entries = self.zip.infolist()
        self.assertEqual([e.filename for e in entries], sorted(e.filename for e in entries))
        self.assertEqual(len({e.date_time for e in entries}), 1)
        # Extra fields would carry the builder's user and group and further times.
        self.assertEqual([e.extra for e in entries], [b""] * len(entries))

    def test_program_is_a_windows_gui_executable(self):
        self.assertEqual(self.exe[:2], b"MZ")
        (pe,) = struct.unpack_from("<I", self.exe, 0x3C)
        self.assertEqual(self.exe[pe:pe + 4], b"PE\0\0")
        # The optional header's Subsystem field: 2 is the Windows GUI.
        (subsystem,) = struct.unpack_from("<H", self.exe, pe + 24 + 68)
        self.assertEqual(subsystem, 2)


if __name__ == "__main__":
    unittest.main()
