"""Makes one package of the build under test in a directory of its own."""

import os
import subprocess
import tempfile

SOURCE = os.environ["MACHPARAM_SOURCE"]
BUILD = os.environ["MACHPARAM_BUILD"]


def pack(preset, generator, suffix):
    """Returns the directory cpack wrote into and the one package with that suffix in it."""
    out = tempfile.mkdtemp(prefix=f"machparam-{suffix.lstrip('.')}-")
    # The preset packs its own build directory; any other build is packed from its config.
    preset_build = os.path.join(SOURCE, "build", preset)
    if os.path.realpath(BUILD) == os.path.realpath(preset_build):
        how = ["--preset", preset]
    else:
        how = ["--config", os.path.join(BUILD, "CPackConfig.cmake"), "-G", generator]
    subprocess.run(["cpack", *how, "-B", out], cwd=SOURCE, check=True, capture_output=True)
    packages = [n for n in os.listdir(out) if n.endswith(suffix)]
    assert len(packages) == 1, packages
    return out, packages[0]
