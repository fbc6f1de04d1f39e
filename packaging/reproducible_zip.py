"""Rewrites the .zip that cpack made so that two builds of one commit give the same bytes: the
entries sorted by name, each dated SOURCE_DATE_EPOCH (in UTC, as a .zip stores local times),
with its Unix mode and no extra fields (the builder's user and group, further times)."""

import os
import sys
import time
import zipfile

# The earliest time a .zip entry can hold.
ZIP_EPOCH = 315532800


def rewrite(path):
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    with zipfile.ZipFile(path) as old:
        entries = sorted(((info, old.read(info)) for info in old.infolist()),
                         key=lambda entry: entry[0].filename)
    partial = path + ".partial"
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as new:
        for info, data in entries:
            date = time.gmtime(max(int(epoch), ZIP_EPOCH))[:6] if epoch else info.date_time
            entry = zipfile.ZipInfo(info.filename, date)
            entry.create_system = 3
            entry.external_attr = info.external_attr & 0xFFFF0000
            entry.compress_type = zipfile.ZIP_DEFLATED
            new.writestr(entry, data)
    os.replace(partial, path)


if __name__ == "__main__":
    for name in sys.argv[1:]:
        rewrite(name)
