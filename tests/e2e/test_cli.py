"""The command line of the real vesk binary: help, version, usage errors and
configuration errors. None of these needs a service."""

import os
import stat
import subprocess
import tempfile
import unittest

import harness

VESK_BIN = os.environ.get("VESK_BIN") or os.path.join(
    os.environ.get("VESK_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")),
    "build", "src", "vesk", "vesk")

HELP = b"""vesk - Tarnel HTTP client

Usage: vesk [--config FILE] COMMAND [OPTIONS]

  list                         [--type TYPE] [--cadence daily|weekly] [--subject TEXT]
  search QUERY                 [--type TYPE] [--cadence daily|weekly] [--subject TEXT]
  read PAPER                   [--level overview|conclusion|argument|audit|full | --section SECTION]
  extract PAPER                --section SECTION [--format text|html]
  refs PAPER
  backlinks PAPER              [--strength strong|medium|weak]
  check --file HTML            [--publication ID]
  publish --file HTML          [--publication ID]
  prepare                      Reserve an attachment publication session
  upload --publication ID      --asset FILE [--asset FILE ...]
  status ID                    Inspect session after success or uncertain response

TYPE: paper, textbook, newsletter
SECTION: keywords, title, abstract, conclusion, argument, audit
PAPER: published filename or /vesk/filename

Global: --config FILE, --help (-h), --version
Default config: ~/.config/tarnel-desk/remote.json
Both server_url and legacy base_url are accepted; HTTP/HTTPS follows the URL.
Commands return JSON. read/extract/refs parse original HTML locally.
check validates one final HTML file and all its forward references without publishing.
Publication uploads immutable HTML bytes; JSON --draft is not supported.
For new attachments: prepare -> upload -> update local HTML links/hashes -> check -> publish.
Never blindly retry a publication after an uncertain response; inspect status/list first.
"""

HINT = b"Use vesk --help for usage.\n"
TOKEN = "A" * 32


def error_object(message):
    return b'{\n  "error": "' + message.encode() + b'"\n}\n'


class CliTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="vesk-cli-")
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def vesk(self, args, home=None, stdout=subprocess.PIPE):
        """Runs vesk with HOME set to home, or unset when home is None."""
        env = {k: v for k, v in os.environ.items() if k != "HOME"}
        if home is not None:
            env["HOME"] = home
        proc = subprocess.run([VESK_BIN] + args, stdout=stdout, stderr=subprocess.PIPE,
                              env=env, timeout=30, check=False)
        return proc.returncode, proc.stdout, proc.stderr

    def write_config(self, path, content, mode=0o600):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(content)
        os.chmod(path, mode)
        return path

    def test_help_is_printed_exactly(self):
        self.assertEqual(HELP.count(b"\n"), 28)
        for args in (["--help"], ["-h"], ["--help", "bogus"], ["bogus", "-h"],
                     ["--version", "--help"], ["list", "--type", "nonsense", "--help"]):
            with self.subTest(args=args):
                self.assertEqual(self.vesk(args), (0, HELP, b""))

    def test_version(self):
        for args in (["--version"], ["list", "--version"], ["--version", "--version"]):
            with self.subTest(args=args):
                self.assertEqual(self.vesk(args), (0, ("vesk %s\n" % harness.VERSION).encode(), b""))

    def test_help_and_version_ignore_failed_writes(self):
        with open("/dev/full", "wb") as full:
            self.assertEqual(self.vesk(["--help"], stdout=full)[0], 0)
            self.assertEqual(self.vesk(["--version"], stdout=full)[0], 0)

    def test_usage_errors(self):
        cases = [
            ([], "a command is required"),
            (["--config", "x"], "unknown or missing command (use --help)"),
            (["bogus"], "unknown or missing command (use --help)"),
            (["--help", "--bogus"], "unknown option (use --help)"),
            (["-h", "--type"], "missing option value"),
            (["list", "-x"], "unknown option"),
            (["list", "--draft"], "unknown option (use --help)"),
            (["list", "--type="], "option values cannot be empty"),
            (["list", "--type", "paper", "--type", "paper"], "option may appear only once"),
            (["--config", "a", "--config", "b", "list"], "--config may appear only once"),
            (["list", "--", "--type"], "incorrect number of arguments (use --help)"),
            (["search", ""], "search query cannot be empty"),
            (["refs", "p", "--strength", "weak"], "option is not supported by this command"),
            (["read", "p", "--level", "Full"], "invalid choice for --level"),
            (["read", "p", "--level", "full", "--section", "title"],
             "--section and --level are mutually exclusive"),
            (["extract", "p"], "extract requires --section"),
            (["check"], "check and publish require --file with a final HTML file"),
            (["upload", "--asset", "a"], "upload requires --publication and --asset"),
            (["status"], "incorrect number of arguments (use --help)"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.assertEqual(self.vesk(args, home=self.dir),
                                 (2, b"", message.encode() + b"\n" + HINT))

    def test_unknown_home(self):
        expected = (1, error_object("cannot determine config directory"), b"")
        self.assertEqual(self.vesk(["list"], home=None), expected)
        self.assertEqual(self.vesk(["prepare"], home=""), expected)

    def test_config_errors(self):
        default = os.path.join(self.dir, ".config", "tarnel-desk", "remote.json")
        self.assertEqual(
            self.vesk(["list"], home=self.dir),
            (1, error_object(harness.CANNOT_OPEN), b""))

        self.write_config(default, '{"server_url": "https://example.org", "token": "%s"}' % TOKEN, 0o644)
        self.assertEqual(
            self.vesk(["list"], home=self.dir + "//"),
            (1, error_object("credential file must belong to this user and have private "
                             "permissions (chmod 600)"), b""))

        os.chmod(default, 0o600)
        self.write_config(default, '{"server_url": "https://example.org/api", "token": "%s"}' % TOKEN)
        self.assertEqual(
            self.vesk(["list"], home=self.dir),
            (1, error_object("server_url must be an HTTP or HTTPS origin without user "
                             "information, path, query, or fragment"), b""))

        self.write_config(default, "[]")
        self.assertEqual(
            self.vesk(["list"], home=self.dir),
            (1, error_object("credential configuration must be a UTF-8 JSON object"), b""))

    def test_explicit_config_never_consults_home(self):
        config = os.path.join(self.dir, "remote.json")
        self.assertEqual(
            self.vesk(["--config", config, "list"], home=None),
            (1, error_object(harness.CANNOT_OPEN), b""))

        self.write_config(config, '{"server_url": "https://example.org", "token": "short"}')
        self.assertEqual(
            self.vesk(["list", "--config=" + config], home=None),
            (1, error_object("configuration needs a URL-safe token of 32 to 256 characters"), b""))

        link = os.path.join(self.dir, "link.json")
        os.symlink(config, link)
        self.assertEqual(
            self.vesk(["--config", link, "list"], home=None),
            (1, error_object(harness.CANNOT_OPEN), b""))

        fifo = os.path.join(self.dir, "fifo")
        os.mkfifo(fifo)
        for path in (fifo, self.dir):
            self.assertEqual(
                self.vesk(["--config", path, "list"], home=None),
                (1, error_object(harness.NOT_REGULAR), b""))

    def test_error_object_on_full_output_still_status_1(self):
        with open("/dev/full", "wb") as full:
            status, _, err = self.vesk(["list"], home=None, stdout=full)
        self.assertEqual((status, err), (1, b""))


if __name__ == "__main__":
    unittest.main()
