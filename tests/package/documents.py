"""What the README and the manual page quote, read as a reader sees them."""

import os
import re

SOURCE = os.environ["MACHPARAM_SOURCE"]


def readme():
    with open(os.path.join(SOURCE, "README.md")) as f:
        return f.read()


def readme_blocks(text):
    """The README's indented blocks: each as the paragraph before it and its lines."""
    blocks, paragraph, block, blank = [], [], None, True
    for line in text.splitlines():
        if line.startswith("    ") and (blank or block is not None):
            if block is None:
                block = []
                blocks.append((" ".join(paragraph), block))
            block.append(line[4:].rstrip())
        elif line.strip():
            if blank or block is not None:
                paragraph = []
            block = None
            paragraph.append(line.strip())
        blank = not line.strip()
    return blocks


def readme_quotes(text):
    """Every line the README quotes: its code spans, where a line break shows as a space, and
    the lines of its indented blocks."""
    spans = [" ".join(span.split()) for span in re.findall(r"`([^`]+)`", text)]
    return spans + [line.strip() for _, lines in readme_blocks(text) for line in lines]


def manual(path):
    """The manual page's lines, escapes undone."""
    with open(path) as f:
        return [line.rstrip("\n").replace("\\-", "-").replace("\\e", "\\") for line in f]


def manual_quotes(lines):
    """Every line of the manual page's examples (.EX to .EE)."""
    quotes, inside = [], False
    for line in lines:
        if line in (".EX", ".EE"):
            inside = line == ".EX"
        elif inside:
            quotes.append(line)
    return quotes


def manual_exit_statuses(lines):
    """The manual page's EXIT STATUS section: each status as its heading, its text and its
    examples."""
    start = lines.index(".SH EXIT STATUS") + 1
    end = next((i for i in range(start, len(lines)) if lines[i].startswith(".SH ")), len(lines))
    entries, quote = [], None
    for line in lines[start:end]:
        if line == ".TP":
            entries.append({"status": None, "text": [], "quotes": []})
        elif entries[-1]["status"] is None:
            entries[-1]["status"] = line.removeprefix(".B ")
        elif line == ".EX":
            quote = []
        elif line == ".EE":
            entries[-1]["quotes"].append(quote)
            quote = None
        elif quote is not None:
            quote.append(line)
        elif not line.startswith(".") or line.startswith((".B ", ".BR ")):
            entries[-1]["text"].append(line.split(" ", 1)[1] if line.startswith(".") else line)
    for entry in entries:
        entry["text"] = " ".join(entry["text"])
    return entries
