"""The installed program and its Debian package: what lands where, and that it runs."""

import configparser
import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

SOURCE = os.environ["MACHPARAM_SOURCE"]
BUILD = os.environ["MACHPARAM_BUILD"]
VERSION = os.environ["MACHPARAM_VERSION"]
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))

from documents import readme, readme_blocks  # noqa: E402
from harness import App, Session, record  # noqa: E402
from packing import pack  # noqa: E402

ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
METAINFO = "usr/share/metainfo/org.example.machparam.metainfo.xml"
STAGE = None


def setUpModule():
    global STAGE
    STAGE = tempfile.mkdtemp(prefix="machparam-stage-")
    subprocess.run(["cmake", "--install", BUILD, "--prefix", os.path.join(STAGE, "usr")],
                   check=True, capture_output=True)


def tearDownModule():
    shutil.rmtree(STAGE, ignore_errors=True)


def staged_files():
    found = set()
    for root, _, files in os.walk(STAGE):
        for name in files:
            found.add("/" + os.path.relpath(os.path.join(root, name), STAGE))
    return found


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError(path + " is not a PNG image")
    return struct.unpack(">II", head[16:24])


class InstallTest(unittest.TestCase):
    def test_desktop_entry_names_the_program_and_its_icon(self):
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(os.path.join(STAGE, "usr/share/applications/machparam.desktop"))
        desktop = entry["Desktop Entry"]
        self.assertEqual(desktop["Type"], "Application")
        self.assertEqual(desktop["Exec"], "machparam")
        self.assertEqual(desktop["Icon"], "machparam")
        self.assertEqual(desktop["Terminal"], "false")
        self.assertIn("Utility", desktop["Categories"].split(";"))
        # The window's class, so that a window list finds the entry and its icon.
        self.assertEqual(desktop["StartupWMClass"], "machparam")

    def test_desktop_entry_and_metainfo_validate(self):
        entry = os.path.join(STAGE, "usr/share/applications/machparam.desktop")
        result = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        result = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic",
                                 os.path.join(STAGE, METAINFO)], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotRegex(result.stdout, r"(?m)^[EWI]: ")

    def test_metainfo_describes_this_release(self):
        component = ET.parse(os.path.join(STAGE, METAINFO)).getroot()
        self.assertEqual(component.get("type"), "desktop-application")
        self.assertEqual(component.findtext("project_license"), "MIT")
        # The launchable is the entry installed beside it.
        launchable = component.find("launchable")
        self.assertEqual(launchable.get("type"), "desktop-id")
        self.assertTrue(os.path.isfile(
            os.path.join(STAGE, "usr/share/applications", launchable.text)))
        self.assertIn("Utility", [c.text for c in component.iterfind("categories/category")])
        self.assertTrue(component.findtext("summary"))
        self.assertTrue(component.findall("description/p"))
        self.assertRegex(component.findtext("screenshots/screenshot/image"), r"^https://\S+\.png$")
        self.assertEqual(component.find("releases/release").get("version"), VERSION)

    def test_version_reaches_the_changelog_and_the_manual_page(self):
        doc = os.path.join(STAGE, "usr/share")
        with gzip.open(os.path.join(doc, "doc/machparam/changelog.gz"), "rt") as f:
            self.assertRegex(f.readline(), rf"^machparam \({re.escape(VERSION)}\) ")
        with gzip.open(os.path.join(doc, "man/man1/machparam.1.gz"), "rt") as f:
            self.assertRegex(f.readline(), rf'^\.TH MACHPARAM 1 \S+ "machparam {re.escape(VERSION)}"')

    def test_program_is_hardened_as_a_distribution_builds_it(self):
        program = os.path.join(STAGE, "usr/bin/machparam")
        # Debian 12's C start files carry no IBT/SHSTK marking, so no program linked with them
        # is marked (the system's own are not either); the program's own code is checked below.
        result = subprocess.run(["hardening-check", "--nocfprotection", program],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        checks = dict(line.strip().split(": ", 1) for line in result.stdout.splitlines()[1:])
        for name in ("Position Independent Executable", "Stack protected", "Read-only relocations",
                     "Immediate binding"):
            self.assertEqual(checks.pop(name), "yes", name)
        self.assertRegex(checks.pop("Fortify Source functions"), r"^yes\b")
        # Found only in a function whose frame spans a page, which this program has none of.
        self.assertRegex(checks.pop("Stack clash protection"), r"^(yes|unknown, no )")
        self.assertEqual(checks.pop("Control flow integrity"), "no, not found! (ignored)")
        self.assertEqual(checks, {})
        # -fcf-protection: the program's own functions begin with an indirect-branch target.
        main = subprocess.run(["objdump", "-d", "--disassemble=main", program], check=True,
                              capture_output=True, text=True).stdout
        self.assertRegex(main, r"<main>:\n\s+[0-9a-f]+:\s+f3 0f 1e fa\s+endbr64")
        sections = subprocess.run(["readelf", "-S", "-W", program], check=True,
                                  capture_output=True, text=True).stdout
        self.assertNotIn(" .comment ", sections)

    def test_readme_quotes_what_hardening_check_does_not_find(self):
        result = subprocess.run(["hardening-check", os.path.join(STAGE, "usr/bin/machparam")],
                                capture_output=True, text=True)
        not_found = {line.strip() for line in result.stdout.splitlines()[1:]
                     if not line.partition(": ")[2].startswith("yes")}
        quoted = next(lines for paragraph, lines in readme_blocks(readme())
                      if "`hardening-check`" in paragraph)
        self.assertEqual(not_found, {line.strip() for line in quoted})

    def test_icon_is_installed_in_every_hicolor_size(self):
        icons = os.path.join(STAGE, "usr/share/icons/hicolor")
        for size in ICON_SIZES:
            with self.subTest(size=size):
                self.assertEqual(png_size(f"{icons}/{size}x{size}/apps/machparam.png"),
                                 (size, size))
        self.assertTrue(os.path.isfile(f"{icons}/scalable/apps/machparam.svg"))

    def test_installed_program_finishes_an_edit_and_carries_its_icon(self):
        program = os.path.join(STAGE, "usr/bin/machparam")
        self.assertTrue(os.access(program, os.X_OK))
        session = Session(120)
        display = session.display
        self.addCleanup(display.close)
        app = App(session, program)
        self.addCleanup(app.kill)
        icon = app.window_icon()
        self.assertIsNotNone(icon)
        width, height, pixels = icon
        self.assertEqual((width, height), (64, 64))
        self.assertTrue(pixels)
        app.click_control("EditPolzahl")
        self.assertEqual(app.state()["ComPort"], 1)
        display.key("ctrl+a")
        display.type("7")
        display.key("Return")
        self.assertEqual(app.state(), record(pole=6, com=1))
        self.assertEqual(app.close(), 0)


class DebianPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out, deb = pack("linux", "DEB", ".deb")
        cls.deb = os.path.join(cls.out, deb)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.out, ignore_errors=True)

    def field(self, name):
        return subprocess.run(["dpkg-deb", "--field", self.deb, name], check=True,
                              capture_output=True, text=True).stdout.strip()

    def test_control_information(self):
        info = subprocess.run(["dpkg-deb", "--info", self.deb], check=True,
                              capture_output=True, text=True).stdout
        self.assertRegex(info, r"(?m)^ Package: machparam$")
        self.assertRegex(info, r"(?m)^ Architecture: \S+$")
        self.assertRegex(info, r"(?m)^ Section: utils$")
        self.assertEqual(self.field("Version"), VERSION)
        self.assertEqual(os.path.basename(self.deb),
                         f"machparam_{VERSION}_{self.field('Architecture')}.deb")
        # The maintainer is the project's own address.
        self.assertRegex(self.field("Maintainer"), r"<machparam@example\.org>$")

    def test_depends_on_gtks_libraries_only(self):
        """The C++ run time is linked into the program: GTK3 and what it needs (the C library
        and Xlib among them) are all."""
        def names(relations):
            return {re.split(r"[ (:]", alt.strip())[0]
                    for rel in relations.split(",") if rel.strip()
                    for alt in rel.split("|")}
        gtk = subprocess.run(["dpkg-query", "-W", "-f", "${Depends}", "libgtk-3-0"], check=True,
                             capture_output=True, text=True).stdout
        allowed = {"libgtk-3-0"} | names(gtk)
        depends = names(self.field("Depends"))
        self.assertIn("libgtk-3-0", depends)
        self.assertLessEqual(depends, allowed, "beyond the GTK3 runtime")
        self.assertFalse(depends & {"libstdc++6", "libgcc-s1"}, "the shared C++ run time")

    def test_contents_are_what_cmake_installs(self):
        listing = subprocess.run(["dpkg-deb", "--contents", self.deb], check=True,
                                 capture_output=True, text=True).stdout
        files = set()
        for line in listing.splitlines():
            mode, owner, *_, path = line.split()
            self.assertEqual(owner, "root/root", path)
            if not mode.startswith("d"):
                files.add(path.removeprefix("."))
        # The manual page and changelog are compressed alike in both.
        self.assertEqual(files, staged_files())

    def test_copyright_names_the_run_time_linked_in(self):
        """The C++ run time is linked in, not depended on: the copyright file says under
        which terms, the GCC Runtime Library Exception as the installed run time has it."""
        program = subprocess.run(["readelf", "-d", os.path.join(STAGE, "usr/bin/machparam")],
                                 check=True, capture_output=True, text=True).stdout
        self.assertNotRegex(program, r"NEEDED.*\[lib(stdc\+\+|gcc_s)\.so")
        tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", self.deb], check=True,
                             capture_output=True).stdout
        copyright = subprocess.run(["tar", "-xO", "./usr/share/doc/machparam/copyright"],
                                   input=tar, check=True, capture_output=True).stdout.decode()

        def words(text):
            return " ".join(line.strip() for line in text.splitlines()
                            if line.strip() not in ("", "."))
        with open("/usr/share/doc/libstdc++6/copyright") as f:
            gcc = f.read()
        start = gcc.index("GCC RUNTIME LIBRARY EXCEPTION")
        exception = gcc[start:gcc.index("requirements of the license of GCC.", start)]
        self.assertIn(words(exception), words(copyright))
        self.assertIn("libstdc++", copyright)
        self.assertIn("/usr/share/common-licenses/GPL-3", copyright)

    def test_the_readmes_install_for_one_user_is_the_package_and_uninstalls(self):
        """The README's commands for one user, run as written in a home of the test's own:
        the files are the package's, byte for byte (the program stripped as it ships), and
        the uninstall leaves none of them."""
        block = next(lines for _, lines in readme_blocks(readme())
                     if any("--prefix ~/.local" in line for line in lines))
        commands = [re.sub(r"(?<![\w/])build/linux\b", BUILD, line)
                    for line in block if not line.startswith("sudo ")]
        self.assertEqual(len(commands), 2, block)
        home = tempfile.mkdtemp(prefix="machparam-home-")
        self.addCleanup(shutil.rmtree, home)
        unpacked = tempfile.mkdtemp(prefix="machparam-deb-")
        self.addCleanup(shutil.rmtree, unpacked)
        subprocess.run(["dpkg-deb", "-x", self.deb, unpacked], check=True)

        def files(root):
            return {os.path.relpath(os.path.join(d, n), root)
                    for d, _, names in os.walk(root) for n in names}

        def run(command):
            subprocess.run(["bash", "-c", command], cwd=SOURCE, env=dict(os.environ, HOME=home),
                           check=True, capture_output=True)
        run(commands[0])
        installed, shipped = os.path.join(home, ".local"), os.path.join(unpacked, "usr")
        self.assertEqual(files(installed), files(shipped))
        for name in files(shipped):
            with open(os.path.join(installed, name), "rb") as a, \
                    open(os.path.join(shipped, name), "rb") as b:
                self.assertTrue(a.read() == b.read(), f"{name} differs from the package's")
        run(commands[1])
        self.assertEqual(files(home), set())

    def test_lintian_finds_no_errors_or_warnings(self):
        result = subprocess.run(["lintian", "--fail-on", "error,warning", self.deb],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_lintian_pedantic_finds_no_hardening_gap(self):
        result = subprocess.run(["lintian", "--pedantic", "--display-info", self.deb],
                                capture_output=True, text=True)
        self.assertNotRegex(result.stdout, r"(?m)^\w: machparam: (hardening-|binary-has-unneeded)")


if __name__ == "__main__":
    unittest.main()
