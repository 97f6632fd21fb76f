"""`cmake --install` puts each file where Debian tools look for it."""

import os
import shutil
import subprocess
import tempfile
import unittest

import usage

BUILD_DIR = os.environ.get("VESK_BUILD_DIR", os.path.join(usage.SOURCE_DIR, "build"))

EXPECTED = {
    "bin/vesk": 0o755,
    "bin/vesk-local": 0o755,
    "share/man/man1/vesk.1": 0o644,
    "share/man/man1/vesk-local.1": 0o644,
    "share/man/man5/vesk-paper.5": 0o644,
    "share/bash-completion/completions/vesk": 0o644,
    "share/bash-completion/completions/vesk-local": 0o644,
    "share/zsh/vendor-completions/_vesk": 0o644,
    "share/zsh/vendor-completions/_vesk-local": 0o644,
    "share/fish/vendor_completions.d/vesk.fish": 0o644,
    "share/fish/vendor_completions.d/vesk-local.fish": 0o644,
    "share/doc/vesk/README.md": 0o644,
}


class Install(unittest.TestCase):
    def test_files_and_modes(self):
        prefix = tempfile.mkdtemp(prefix="vesk-install-")
        try:
            run = subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", prefix],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
            self.assertEqual(run.returncode, 0, run.stderr.decode())
            found = {}
            for folder, _, files in os.walk(prefix):
                for name in files:
                    path = os.path.join(folder, name)
                    found[os.path.relpath(path, prefix)] = os.stat(path).st_mode & 0o777
            self.assertEqual(found, EXPECTED)
            version = subprocess.run([os.path.join(prefix, "bin", "vesk"), "--version"],
                                     stdout=subprocess.PIPE, timeout=30)
            self.assertEqual(version.returncode, 0)
            self.assertRegex(version.stdout.decode(), r"^vesk [0-9]+\.[0-9]+\.[0-9]+\n$")
            version = subprocess.run([os.path.join(prefix, "bin", "vesk-local"), "--version"],
                                     stdout=subprocess.PIPE, timeout=30)
            self.assertEqual(version.returncode, 0)
            self.assertRegex(version.stdout.decode(), r"^vesk-local [0-9]+\.[0-9]+\.[0-9]+\n$")
        finally:
            shutil.rmtree(prefix)


if __name__ == "__main__":
    unittest.main()
