"""vesk-local on local files: check with the line and column of the first
refusal, the digest warnings, read/extract/refs against what vesk prints for
the same bytes published, standard input, file errors, the command line, and
the promise that nothing but the file is read and no connection is made."""

import hashlib
import json
import os
import shutil
import socket
import subprocess
import tempfile
import threading
import unittest

import harness

FIXTURES = os.path.join(harness.SOURCE_DIR, "tests", "fixtures")


def fixture(name):
    with open(os.path.join(FIXTURES, name), "rb") as f:
        return f.read()


TEMPLATE = fixture("template.html")
LEGACY = fixture("legacy.html")
USAGE_HINT = "Use vesk-local --help for usage.\n"


def edited(paper, old, new):
    assert paper.count(old) >= 1, old
    return paper.replace(old, new, 1)


# One row per rule family: the paper, its refusal and where it lies (line,
# column), or None where the refusal has no place.
INVALID = [
    ("encoding: invalid UTF-8 byte, columns count characters",
     edited(TEMPLATE, b"<p>A read waits", "<p>é€ \t".encode() + b"\xff A read waits"),
     "paper must be UTF-8 without NUL", (39, 8)),
    ("encoding: NUL", edited(TEMPLATE, b"<h2>Audit</h2>", b"<h2>Au\x00dit</h2>"),
     "paper must be UTF-8 without NUL", (44, 7)),
    ("raw tags: repeated attribute name, at the repeated name",
     edited(TEMPLATE, b'<h1>', b'<h1 lang="en" LANG="de">'),
     "duplicate HTML attribute", (16, 15)),
    ("raw tags: doubled head, at the second", edited(TEMPLATE, b"</head>", b"<head></head>"),
     "expected exactly one head", (12, 1)),
    ("raw tags: missing title has no place", edited(TEMPLATE, b"<title>", b"<x-title>"),
     "expected exactly one title", None),
    ("tree: foreign content",
     edited(TEMPLATE, b"<p>A read waits", b"<p><svg></svg>A read waits"),
     "foreign namespaces are unsupported", (39, 4)),
    ("tree: duplicate id, at the second one's attribute",
     edited(TEMPLATE, b"<p>A read waits", b'<p id="audit">A read waits'),
     "duplicate element id", (43, 10)),
    ("format detection: unknown format, at the marker's content",
     edited(TEMPLATE, b'name="vesk-format" content="3"', b'name="vesk-format" content="2"'),
     "unknown or missing paper format", (6, 26)),
    ("format detection: markers across the head have no place",
     edited(LEGACY, b'<meta charset="utf-8">', b'<meta charset="utf-8"><meta name="vesk-format" content="3">'),
     "conflicting format markers", None),
    ("legacy rules: unsafe attribute",
     edited(LEGACY, b'<p class="authors">', b'<p class="authors" onclick="x()">'),
     "unsafe legacy attribute", (24, 20)),
    ("template head: charset",
     edited(TEMPLATE, b'<meta charset="utf-8">', b'<meta charset="latin1">'),
     "invalid charset", (4, 7)),
    ("template head: second stylesheet",
     edited(TEMPLATE, b"</head>", b'<link rel="stylesheet" href="a.css">\n</head>'),
     "expected charset, viewport and at most one stylesheet", (12, 1)),
    ("template body: text outside the article, at the text",
     edited(TEMPLATE, b"</article>", b"</article>stray"),
     "text outside article", (55, 11)),
    ("template body: section anchors",
     edited(TEMPLATE, b'<section id="audit" data-section="audit">', b'<section id="audit">'),
     "invalid section order or anchors", (43, 1)),
    ("sections: a missing section has no place",
     edited(LEGACY, b'<section id="audit" data-section="audit">', b'<section id="audit">'),
     "missing nonempty section audit", None),
    ("template elements: element",
     edited(TEMPLATE, b"<p>Read latency", b"<p><span>Read</span> latency"),
     "unsupported element span", (35, 4)),
    ("template elements: attribute",
     edited(TEMPLATE, b"<p>Read latency", b'<p lang="en" class="x">Read latency'),
     "unsupported attribute class", (35, 14)),
    ("template elements: element the parser made without a tag",
     edited(TEMPLATE, b"<p>A read waits", b"<table><col></table><p>A read waits"),
     "unsupported element colgroup", None),
    ("metadata: paper type, at the meta field's content",
     edited(TEMPLATE, b'content="paper"', b'content="Paper"'),
     "invalid paper type", (8, 24)),
    ("metadata: text only, at the element inside",
     edited(TEMPLATE, b"<li>Ben Sample</li>", b"<li>Ben <b>Sample</b></li>"),
     "metadata values must contain text only", (19, 9)),
    ("metadata: legacy values, at the JSON text",
     edited(LEGACY, b'"type": "paper"', b'"type": "essay"'),
     "invalid paper type", (6, 53)),
    ("references: digest, at the link's tag",
     edited(TEMPLATE, b'data-sha256="0f1e2d3c', b'data-sha256="0F1e2d3c'),
     "local reference requires full SHA-256", (31, 75)),
    ("references: stylesheet",
     edited(TEMPLATE, b'href="250101-001-01-a1b2c3.css"', b'href="https://example.org/a.css"'),
     "external references must be plain HTTP(S) anchors", (11, 1)),
]


def lines_of(data):
    return data.split(b"\n")


class Check(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="vesk-local-test-")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def file(self, name, data):
        path = os.path.join(self.tmp, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_valid_template_and_legacy_papers(self):
        for name, data, fmt in (("t.html", TEMPLATE, "template"), ("l.html", LEGACY, "legacy")):
            path = self.file(name, data)
            run = harness.run_local(["check", path])
            self.assertEqual(run.status, 0, run)
            self.assertEqual(run.stderr, "", run)
            self.assertEqual(sorted(run.json), ["errors", "file", "format", "metadata", "sha256",
                                                "valid", "warnings"])
            self.assertIs(run.json["valid"], True)
            self.assertEqual(run.json["errors"], [])
            self.assertEqual(run.json["warnings"], [])
            self.assertEqual(run.json["file"], path)
            self.assertEqual(run.json["format"], fmt)
            self.assertEqual(run.json["sha256"], hashlib.sha256(data).hexdigest())
            self.assertEqual(run.json["metadata"]["format_version"], 3 if fmt == "template" else 2)
        # The output form: sorted keys, two-space indent, one line feed.
        self.assertEqual(run.stdout, json.dumps(run.json, indent=2, sort_keys=True,
                                                ensure_ascii=False) + "\n")

    def test_refusals_with_their_places(self):
        for family, data, message, place in INVALID:
            with self.subTest(family):
                path = self.file("p.html", data)
                run = harness.run_local(["check", path])
                self.assertEqual(run.status, 1, run)
                self.assertEqual(run.stderr, "", run)
                error = {"message": message}
                if place:
                    error["line"], error["column"] = place
                self.assertEqual(run.json, {"valid": False, "errors": [error], "file": path,
                                            "sha256": hashlib.sha256(data).hexdigest()})
                if place:
                    # The place lies inside the input.
                    lines = lines_of(data)
                    self.assertLessEqual(place[0], len(lines))
                    line = lines[place[0] - 1].decode("utf-8", "replace")
                    self.assertLessEqual(place[1], len(line) + 1)

    def test_refusal_messages_are_those_of_vesk_read(self):
        # vesk read of the same bytes refuses with its one message; check
        # and read agree that the paper is invalid.
        with harness.Service() as service:
            config = harness.write_config(self.tmp, service.url)
            for family, data, message, place in INVALID[:6]:
                with self.subTest(family):
                    name = service.put_paper(data)
                    run = harness.run_vesk(["read", name], config)
                    self.assertEqual(run.json, {"error": harness.INVALID_PAPER}, run)

    def test_standard_input(self):
        run = harness.run_local(["check", "-"], stdin=TEMPLATE)
        self.assertEqual(run.status, 0, run)
        self.assertEqual(run.json["file"], "-")
        self.assertEqual(run.json["sha256"], hashlib.sha256(TEMPLATE).hexdigest())
        family, data, message, place = INVALID[-2]
        run = harness.run_local(["check", "-"], stdin=data)
        self.assertEqual(run.status, 1, run)
        self.assertEqual(run.json["errors"], [{"message": message, "line": place[0], "column": place[1]}])
        # An empty input is an invalid paper, not a file error.
        run = harness.run_local(["check", "-"], stdin=b"")
        self.assertEqual(run.json["errors"], [{"message": "expected exactly one html"}])
        # A file named "-" is reached as ./-.
        path = self.file("-", TEMPLATE)
        run = harness.run_local(["refs", "./-"], cwd=self.tmp)
        self.assertEqual(run.status, 0, run)
        self.assertEqual(run.json["file"], "./-")
        del path

    def test_file_errors(self):
        directory = os.path.join(self.tmp, "dir")
        os.mkdir(directory)
        link = os.path.join(self.tmp, "link.html")
        os.symlink(self.file("target.html", TEMPLATE), link)
        large = os.path.join(self.tmp, "large.html")
        with open(large, "wb") as f:
            f.truncate(harness.LIMIT + 1)
        fifo = os.path.join(self.tmp, "fifo")
        os.mkfifo(fifo)
        cases = [
            (os.path.join(self.tmp, "missing.html"), harness.CANNOT_OPEN),
            (directory, harness.NOT_REGULAR),
            (link, harness.CANNOT_OPEN),
            (fifo, harness.NOT_REGULAR),
            (large, "input exceeds the 32 MiB limit"),
        ]
        if os.geteuid() != 0:  # root reads a file whatever its mode
            cases.append((self.file("private.html", TEMPLATE), harness.CANNOT_OPEN))
            os.chmod(cases[-1][0], 0)
        for path, message in cases:
            for command in ("check", "read", "refs"):
                with self.subTest(path=path, command=command):
                    run = harness.run_local([command, path])
                    self.assertEqual((run.status, run.json, run.stderr), (1, {"error": message}, ""))
        run = harness.run_local(["check", "-"], stdin=b"x" * (harness.LIMIT + 1))
        self.assertEqual((run.status, run.json), (1, {"error": "input exceeds the 32 MiB limit"}))

    def test_digest_warnings(self):
        # The fixture's pins agree with their targets' names.
        path = self.file("p.html", TEMPLATE)
        self.assertEqual(harness.run_local(["check", path]).json["warnings"], [])
        # A pinned digest that cannot match its target's name: a warning at
        # the element's tag, for a paper and for an attachment; still valid.
        data = edited(TEMPLATE, b'data-sha256="0f1e2d3c', b'data-sha256="1f1e2d3c')
        data = edited(data, b'data-sha256="d4e5f607', b'data-sha256="d4e5e607')
        path = self.file("p.html", data)
        run = harness.run_local(["check", path])
        self.assertEqual(run.status, 0, run)
        self.assertIs(run.json["valid"], True)
        message = "pinned digest does not match the target's name"
        self.assertEqual(run.json["warnings"], [
            {"message": message, "line": 31, "column": 75, "target": "/vesk/250101-002-0f1e2d.html"},
            {"message": message, "line": 40, "column": 4, "target": "/vesk/250101-001-02-d4e5f6.png"},
        ])


class Answers(harness.ServiceTestCase):
    """read, extract and refs of a local file print what vesk prints for the
    same bytes published, without the keys that need the service."""

    SERVICE_KEYS = {"integrity", "backlinks_available", "strong_backlinks", "recommended_backlinks",
                    "warnings"}

    def compare(self, data):
        name = self.service.put_paper(data)
        path = self.file("paper.html", data)
        commands = [["read"], ["read", "--level", "full"], ["read", "--section", "argument"],
                    ["extract", "--section", "abstract"], ["extract", "--section", "keywords"],
                    ["extract", "--section", "argument", "--format", "html"], ["refs"]]
        for command in commands:
            with self.subTest(command=command):
                published = self.vesk(command[0], name, *command[1:])
                local = harness.run_local([command[0], path] + command[1:])
                self.assertEqual(local.status, 0, local)
                self.assertEqual(local.stderr, "", local)
                expected = {k: v for k, v in published.json.items() if k not in self.SERVICE_KEYS}
                expected["file"] = path
                for key in ("citations", "attachments"):
                    for reference in expected.get(key, []):
                        self.assertEqual(reference["source"], "/vesk/" + name)
                        reference["source"] = path
                self.assertEqual(local.json, expected)
                self.assertTrue(self.SERVICE_KEYS.isdisjoint(local.json))

    def test_template_paper(self):
        self.compare(TEMPLATE)

    def test_legacy_paper(self):
        self.compare(LEGACY)

    def test_invalid_file_gives_the_located_refusal(self):
        family, data, message, place = INVALID[-1]
        path = self.file("paper.html", data)
        for command in (["read"], ["extract", "--section", "title"], ["refs"]):
            run = harness.run_local([command[0], path] + command[1:])
            self.assertEqual(run.status, 1, run)
            self.assertEqual(run.json["errors"], [{"message": message, "line": place[0], "column": place[1]}])
            self.assertIs(run.json["valid"], False)

    def test_section_that_cannot_be_read(self):
        path = self.file("paper.html", TEMPLATE)
        run = harness.run_local(["read", path, "--level", "argument", "--section", "title"])
        self.assertEqual(run.status, 2, run)


class CommandLine(unittest.TestCase):
    def test_usage_errors(self):
        cases = [
            ([], "a command is required"),
            (["check"], "incorrect number of arguments (use --help)"),
            (["check", "a", "b"], "incorrect number of arguments (use --help)"),
            (["publish", "a"], "unknown or missing command (use --help)"),
            (["check", "a", "--level", "full"], "option is not supported by this command"),
            (["read", "a", "--level", "Full"], "invalid choice for --level"),
            (["read", "a", "--level", "full", "--section", "title"],
             "--section and --level are mutually exclusive"),
            (["extract", "a"], "extract requires --section"),
            (["extract", "a", "--section", "abstract", "--format", "md"], "invalid choice for --format"),
            (["check", "a", "--config", "x"], "unknown option (use --help)"),
            (["check", "-x"], "unknown option"),
            (["read", "a", "--level"], "missing option value"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                run = harness.run_local(args)
                self.assertEqual((run.status, run.stdout, run.stderr), (2, "", message + "\n" + USAGE_HINT))

    def test_help_and_version(self):
        for args in (["--help"], ["-h"], ["bogus", "-h"], ["--version", "--help"]):
            run = harness.run_local(args)
            self.assertEqual(run.status, 0, run)
            self.assertTrue(run.stdout.startswith("vesk-local - "), run)
            self.assertIn("  check FILE ", run.stdout)
        run = harness.run_local(["--version"])
        self.assertEqual((run.status, run.stdout), (0, "vesk-local %s\n" % harness.VERSION))


class NoNetwork(unittest.TestCase):
    """vesk-local reads no configuration, needs no HOME and connects to
    nothing, even with a proxy in the environment."""

    def test_no_home_no_configuration_no_connection(self):
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(8)
        listener.settimeout(0.2)
        proxy = "http://127.0.0.1:%d" % listener.getsockname()[1]
        accepted = []

        def accept():
            while not stop.is_set():
                try:
                    accepted.append(listener.accept()[0])
                except OSError:
                    pass
        stop = threading.Event()
        thread = threading.Thread(target=accept)
        thread.start()
        tmp = tempfile.mkdtemp(prefix="vesk-local-test-")
        try:
            path = os.path.join(tmp, "paper.html")
            with open(path, "wb") as f:
                f.write(TEMPLATE)
            env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
            for key in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
                env[key] = proxy
            for command in (["check", path], ["read", path], ["extract", path, "--section", "title"],
                            ["refs", path]):
                run = harness.run_local(command, env=env)
                self.assertEqual(run.status, 0, run)
                self.assertIs(run.json["valid"], True)
            # A HOME holding a configuration nobody may read changes nothing.
            home = os.path.join(tmp, "home")
            os.makedirs(os.path.join(home, ".config", "tarnel-desk"))
            with open(os.path.join(home, ".config", "tarnel-desk", "remote.json"), "w") as f:
                f.write("not json")
            env["HOME"] = home
            self.assertEqual(harness.run_local(["check", path], env=env).status, 0)
        finally:
            stop.set()
            thread.join()
            listener.close()
            shutil.rmtree(tmp, True)
        self.assertEqual(accepted, [])

    def test_no_cryptography_configuration_is_read(self):
        # A configuration that loads a missing module and reports its own
        # failures would break the digest of a library that reads it.
        tmp = tempfile.mkdtemp(prefix="vesk-local-test-")
        self.addCleanup(shutil.rmtree, tmp, True)
        config = os.path.join(tmp, "crypto.cnf")
        with open(config, "w") as f:
            f.write("config_diagnostics = 1\nopenssl_conf = init\n[init]\nproviders = providers\n"
                    "[providers]\nmissing = missing\n[missing]\nmodule = %s\nactivate = 1\n"
                    % os.path.join(tmp, "missing.so"))
        env = dict(os.environ, OPENSSL_CONF=config)
        # A valid paper and an invalid one: both answers carry the digest.
        for name, data in (("paper.html", TEMPLATE), ("invalid.html", b"<p>not a paper</p>")):
            path = os.path.join(tmp, name)
            with open(path, "wb") as f:
                f.write(data)
            run = harness.run_local(["check", path], env=env)
            self.assertEqual(run.json["sha256"], hashlib.sha256(data).hexdigest(), run)

    def dynamic_section(self):
        if not shutil.which("readelf"):
            self.skipTest("readelf is not installed")
        return subprocess.run(["readelf", "-d", harness.VESK_LOCAL_BIN], stdout=subprocess.PIPE,
                              check=True).stdout.decode()

    def test_not_linked_with_the_http_client(self):
        dynamic = self.dynamic_section()
        for library in ("libcurl", "libz"):
            self.assertNotIn(library, dynamic)

    def test_holds_no_code_of_the_http_client(self):
        # Nothing vesk-local calls needs the client, so none of its code is
        # linked in: not its configuration, nor its answers' decoding.
        if not shutil.which("nm"):
            self.skipTest("nm is not installed")
        listed = subprocess.run(["nm", "-C", harness.VESK_LOCAL_BIN], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, check=True)
        symbols = listed.stdout.decode()
        if not symbols and b"no symbols" in listed.stderr:
            self.skipTest("vesk-local is stripped")
        self.assertIn("frame::", symbols)
        self.assertEqual([line for line in symbols.splitlines() if "client::" in line], [])

    def test_start_up_loads_neither_libcrypto_nor_the_html_library(self):
        # Their relocations at load time were half the time of a small check;
        # vesk-local links the parts it calls from the static archives.
        dynamic = self.dynamic_section()
        needed = [line for line in dynamic.splitlines() if "(NEEDED)" in line]
        self.assertTrue(needed, dynamic)
        for library in ("libcrypto", "libmodest"):
            self.assertFalse([line for line in needed if library in line], needed)


if __name__ == "__main__":
    unittest.main()
