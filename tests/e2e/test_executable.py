"""The Windows executable as a file: what it imports and which resources it carries."""

import os
import re
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET

EXE = os.environ["MACHPARAM_EXE"]
VERSION = os.environ["MACHPARAM_VERSION"]
SOURCE = os.path.join(os.path.dirname(__file__), "..", "..")
FORM = os.path.join(SOURCE, "src", "app", "resources", "machparam.form")
# DLLs that every Windows installation has; anything else would have to ship with the file.
# advapi32.dll: the stack protector seeds its guard from the system's random numbers.
SYSTEM_DLLS = {"advapi32.dll", "comctl32.dll", "gdi32.dll", "imm32.dll", "kernel32.dll",
               "msvcrt.dll", "user32.dll"}
RT_ICON, RT_RCDATA, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 10, 14, 16, 24
# The supportedOS IDs of Windows 7, 8, 8.1, and 10 and 11 (which share one).
SUPPORTED_OS = {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
                "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}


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


def version_info(blob):
    """The fixed file and product versions, the translations and the string tables of a
    VS_VERSIONINFO resource, read as GetFileVersionInfo and VerQueryValue read it: a tree of
    nodes, each a length, a value length (in characters for text), a type (1 for text), a
    UTF-16 key, then the value and the children, each aligned to four bytes."""
    def align(at):
        return at + (-at) % 4

    def children(start, end):
        at = start
        while at < end:
            length, value_length, text = struct.unpack_from("<HHH", blob, at)
            key_end = at + 6
            while blob[key_end:key_end + 2] != b"\0\0":
                key_end += 2
            value_at = align(key_end + 2)
            value = blob[value_at:value_at + (value_length * 2 if text else value_length)]
            yield (blob[at + 6:key_end].decode("utf-16-le"), value,
                   align(value_at + len(value)), at + length)
            at = align(at + length)

    ((key, fixed, first, end),) = children(0, len(blob))
    assert key == "VS_VERSION_INFO", key
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
    assert signature == 0xFEEF04BD, hex(signature)
    info = {"file": (file_ms >> 16, file_ms & 0xFFFF, file_ls >> 16, file_ls & 0xFFFF),
            "product": (product_ms >> 16, product_ms & 0xFFFF, product_ls >> 16,
                        product_ls & 0xFFFF),
            "strings": {}, "translations": []}
    for key, _, start, stop in children(first, end):
        for table, value, table_start, table_stop in children(start, stop):
            if key == "StringFileInfo":
                info["strings"][table] = {
                    name: text.decode("utf-16-le").rstrip("\0")
                    for name, text, _, _ in children(table_start, table_stop)}
            elif key == "VarFileInfo" and table == "Translation":
                info["translations"] = [f"{language:04X}{codepage:04X}" for language, codepage
                                        in struct.iter_unpack("<HH", value)]
    return info


class ExecutableTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.resources = resources(EXE)

    def test_imports_only_system_dlls(self):
        imports = re.findall(rb"DLL Name: (\S+)", tool("objdump", "-p", EXE))
        self.assertTrue(imports)
        self.assertLessEqual({name.decode().lower() for name in imports}, SYSTEM_DLLS)

    def test_imports_no_cryptography_for_its_stack_guard(self):
        # libssp's guard comes from CryptGenRandom: advapi32, and through it rsaenh, crypt32 and
        # bcrypt, loaded at every start for nothing else.
        imports = {name.decode().lower()
                   for name in re.findall(rb"DLL Name: (\S+)", tool("objdump", "-p", EXE))}
        self.assertNotIn("advapi32.dll", imports)

    def test_image_loads_dlls_from_the_system_folder_at_a_random_place(self):
        with open(EXE, "rb") as f:
            image = f.read()
        (pe,) = struct.unpack_from("<I", image, 0x3C)
        sections, _, _, _, optional_size = struct.unpack_from("<HIIIH", image, pe + 6)
        optional = pe + 24
        (characteristics,) = struct.unpack_from("<H", image, optional + 70)
        high_entropy_va, dynamic_base, nx_compat = 0x20, 0x40, 0x100
        self.assertEqual(characteristics & 0x160, high_entropy_va | dynamic_base | nx_compat)
        address, size = struct.unpack_from("<II", image, optional + 112 + 8 * 10)
        self.assertNotEqual(address, 0, "no load-configuration directory")
        # The directory's file offset, from the section that holds it.
        for at in range(optional + optional_size, optional + optional_size + 40 * sections, 40):
            virtual_size, virtual, _, raw = struct.unpack_from("<IIII", image, at + 8)
            if virtual <= address < virtual + virtual_size:
                offset = raw + address - virtual
                break
        else:
            self.fail("the load-configuration directory lies in no section")
        (own_size,) = struct.unpack_from("<I", image, offset)
        self.assertEqual(own_size, size)
        # DependentLoadFlags: LOAD_LIBRARY_SEARCH_SYSTEM32 for the DLLs the imported ones import.
        (dependent_load_flags,) = struct.unpack_from("<H", image, offset + 0x4E)
        self.assertEqual(dependent_load_flags, 0x800)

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

    def test_manifest_names_the_version_and_the_windows_versions_it_supports(self):
        root = ET.fromstring(self.resources[(RT_MANIFEST, 1)])
        asm = "{urn:schemas-microsoft-com:asm.v1}"
        compatibility = "{urn:schemas-microsoft-com:compatibility.v1}"
        self.assertEqual(root.find(asm + "assemblyIdentity").get("version"), VERSION + ".0")
        supported = root.findall(f"{compatibility}compatibility/{compatibility}application/"
                                 f"{compatibility}supportedOS")
        self.assertEqual({os_.get("Id") for os_ in supported}, SUPPORTED_OS)

    def test_version_information_describes_the_file(self):
        info = version_info(self.resources[(RT_VERSION, 1)])
        numbers = tuple(int(part) for part in VERSION.split(".")) + (0,)
        self.assertEqual(info["file"], numbers)
        self.assertEqual(info["product"], numbers)
        # Explorer and the task manager read the table that the first translation names.
        self.assertEqual(info["translations"], ["040904B0"])
        self.assertEqual(list(info["strings"]), ["040904B0"])
        with open(os.path.join(SOURCE, "LICENSE")) as f:
            copyright_line = next(line.strip() for line in f if line.startswith("Copyright "))
        expected = {
            "CompanyName": "The machparam developers",
            "FileDescription": "Parameter window for an electrical machine",
            "FileVersion": VERSION,
            "InternalName": "machparam",
            "LegalCopyright": copyright_line + "; MIT License",
            "OriginalFilename": os.path.basename(EXE),
            "ProductName": "machparam",
            "ProductVersion": VERSION,
        }
        self.assertEqual(info["strings"]["040904B0"], expected)


if __name__ == "__main__":
    unittest.main()
