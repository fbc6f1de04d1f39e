"""Points a 64-bit Windows image's load-configuration directory at the structure in its
.loadcfg section. Linkers find it by the symbol _load_config_used; mingw-w64's linker in
Debian 12 (binutils 2.40) does not, so the build sets the directory itself after linking."""

import struct
import sys

LOAD_CONFIG = 10  # the data directory's entry


def main(path):
    with open(path, "rb") as f:
        image = bytearray(f.read())
    (pe,) = struct.unpack_from("<I", image, 0x3C)
    if image[pe:pe + 4] != b"PE\0\0":
        sys.exit(f"{path}: not a PE image")
    sections, _, _, _, optional_size = struct.unpack_from("<HIIIH", image, pe + 6)
    optional = pe + 24
    magic, = struct.unpack_from("<H", image, optional)
    directories, = struct.unpack_from("<I", image, optional + 108)
    if magic != 0x20B or directories <= LOAD_CONFIG:
        sys.exit(f"{path}: not a 64-bit image with a load-configuration directory entry")
    for at in range(optional + optional_size, optional + optional_size + 40 * sections, 40):
        if image[at:at + 8].rstrip(b"\0") == b".loadcfg":
            address, = struct.unpack_from("<I", image, at + 12)
            raw, = struct.unpack_from("<I", image, at + 20)
            # Windows takes the directory's size to be the structure's own first field.
            size, = struct.unpack_from("<I", image, raw)
            struct.pack_into("<II", image, optional + 112 + 8 * LOAD_CONFIG, address, size)
            break
    else:
        sys.exit(f"{path}: no .loadcfg section")
    # The header's checksum is 0 (none) in a mingw-w64 image and stays so.
    with open(path, "wb") as f:
        f.write(image)


if __name__ == "__main__":
    main(sys.argv[1])
