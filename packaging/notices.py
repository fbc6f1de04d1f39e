"""Writes the notices of the run-time parts that the Windows program links statically, taken
from the Debian copyright files of the packages that ship them, with Windows line ends:
    notices.py MINGW_COPYRIGHT GCC_COPYRIGHT OUT
MINGW_COPYRIGHT is mingw-w64's (machine-readable) copyright file, GCC_COPYRIGHT the cross
compiler's, which holds the GCC Runtime Library Exception."""

import sys
import textwrap

# What the program links of mingw-w64, and the copyright file's paragraphs that cover it: the
# start-up code and the C library's additions (the project's own licence, and Lucent's for the
# number conversions), and the POSIX threads under the C++ run time's threads.
MINGW_PARTS = [
    ("The mingw-w64 run time: the program's start-up code and the C library's additions",
     ["*"]),
    ("Their number conversions (gdtoa)", ["mingw-w64-crt/gdtoa/*"]),
    ("winpthreads, the POSIX threads under the C++ run time's threads",
     ["mingw-w64-libraries/winpthreads/*"]),
    ("winpthreads' header", ["mingw-w64-libraries/winpthreads/include/pthread.h"]),
]
GCC_PART = ("GCC's run-time libraries (libstdc++, libgcc, libssp) are under the GNU General "
            "Public License, version 3 or later, with the GCC Runtime Library Exception, "
            "version 3.1, which lets a program compiled by GCC carry them under terms of its "
            "own choice:")


def paragraphs(text):
    """A machine-readable copyright file's paragraphs, each as its fields: name to value, a
    continued value's lines joined with line ends, its leading space and " ." undone."""
    found = []
    for block in text.split("\n\n"):
        fields, name = {}, None
        for line in block.splitlines():
            if line[:1] in (" ", "\t") and name:
                line = line[1:].rstrip()
                fields[name] += "\n" + ("" if line == "." else line)
            elif ":" in line:
                name, _, value = line.partition(":")
                fields[name] = value.strip()
        if fields:
            found.append(fields)
    return found


def licence_text(all_paragraphs, fields):
    """The licence's text: in the paragraph itself, else in a paragraph of its own."""
    name, _, text = fields["License"].partition("\n")
    if text:
        return text
    standalone = [p for p in all_paragraphs if "Files" not in p and p.get("License", "")
                  .partition("\n")[0] == name]
    if not standalone:
        raise SystemExit(f"notices.py: no text for the licence {name}")
    return standalone[0]["License"].partition("\n")[2]


def mingw_notices(text):
    found = paragraphs(text)
    notices = []
    for title, files in MINGW_PARTS:
        matching = [p for p in found if p.get("Files", "").split()[:len(files)] == files]
        if not matching:
            raise SystemExit(f"notices.py: the copyright file covers no {files[0]}")
        fields = matching[0]
        copyright = "\n".join("Copyright (c) " + line.strip()
                              for line in fields["Copyright"].splitlines())
        notices.append(f"{title}:\n\n{copyright}\n\n{licence_text(found, fields)}")
    return notices


def gcc_exception(text):
    start = text.index("GCC RUNTIME LIBRARY EXCEPTION")
    end = text.index("requirements of the license of GCC.", start)
    return text[start:text.index("\n", end)]


def main():
    mingw, gcc, out = sys.argv[1:]
    with open(mingw, encoding="utf-8") as f:
        notices = mingw_notices(f.read())
    with open(gcc, encoding="utf-8") as f:
        notices.append(textwrap.fill(GCC_PART, 72) + "\n\n" + gcc_exception(f.read()))
    head = ("machparam.exe carries parts of the run time of the compiler that built it,\n"
            "linked into it. Their notices follow.")
    rule = "\n\n" + "-" * 72 + "\n\n"
    with open(out, "w", encoding="utf-8", newline="\r\n") as f:
        f.write(head + rule + rule.join(notices) + "\n")


main()
