"""The project's commands as a user runs them: what they write where."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.environ["MACHPARAM_SOURCE"]

# Stand-ins for the tools scripts/run drives, each saying on standard output what the real one
# says there: a package to install, a configure and a build that make the program, and the
# program itself, which writes one record and its arguments.
STUBS = {
    "dpkg-query": "exit 1\n",
    "apt-get": 'echo "Reading package lists... ($*)"\n',
    "sudo": 'exec "$@"\n',
    "cmake": r"""echo "-- Configuring done ($*)"
if [ "$1" = --build ]; then
  echo "[1/1] Linking CXX executable machparam"
  mkdir -p build/linux
  printf '%s\n' '#!/bin/sh' \
    'echo "{\"PoleCount\":0,\"ComPort\":0,\"Speed\":0,\"Mode\":0,\"Frequency\":0}"' \
    'echo "{\"args\":\"$*\"}"' >build/linux/machparam
  chmod +x build/linux/machparam
fi
""",
}


class RunTest(unittest.TestCase):
    def test_standard_output_holds_the_programs_records_only(self):
        tree = tempfile.mkdtemp(prefix="machparam-run-")
        self.addCleanup(shutil.rmtree, tree)
        os.mkdir(os.path.join(tree, "scripts"))
        for name in ("run", "build.sh", "packages.sh"):
            shutil.copy2(os.path.join(SOURCE, "scripts", name), os.path.join(tree, "scripts"))
        bin_dir = os.path.join(tree, "stubs")
        os.mkdir(bin_dir)
        for name, body in STUBS.items():
            path = os.path.join(bin_dir, name)
            with open(path, "w") as f:
                f.write("#!/bin/sh\n" + body)
            os.chmod(path, 0o755)
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"])
        result = subprocess.run([os.path.join(tree, "scripts", "run"), "--version"], env=env,
                                capture_output=True, text=True, timeout=60, check=False)
        self.assertEqual(result.returncode, 0, result.stderr)
        records = [json.loads(line) for line in result.stdout.splitlines()]
        self.assertEqual(records, [{"PoleCount": 0, "ComPort": 0, "Speed": 0, "Mode": 0,
                                    "Frequency": 0}, {"args": "--version"}])
        # What installing and building said went to standard error instead.
        for said in ("Installing: ", "Reading package lists", "-- Configuring done",
                     "[1/1] Linking"):
            self.assertIn(said, result.stderr)


if __name__ == "__main__":
    unittest.main()
