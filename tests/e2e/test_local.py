"""vesk-local on local files: check with the line and column, rule and hint
of each problem, the digest warnings, the text form, several files and
directories, --strict and --max-errors, read/extract/refs against what vesk
prints for the same bytes published, standard input and named pipes, file
errors, the command line, and the promise that nothing but the file is read
and no connection is made."""

import hashlib
import json
import os
import re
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
     edited(TEMPLATE, b"</head>", b'<link rel="stylesheet" href="250101-001-01-a1b2c3.css" data-sha256="a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90">\n</head>'),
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
     "unsupported element colgroup", (39, 8)),
    ("metadata: paper type, at the meta field's content",
     edited(TEMPLATE, b'content="paper"', b'content="Paper"'),
     "invalid paper type", (8, 24)),
    ("metadata: text only, at the element inside",
     edited(TEMPLATE, b"<li>Ben Sample</li>", b"<li>Ben <b>Sample</b></li>"),
     "metadata values must contain text only", (19, 9)),
    ("metadata: legacy values, at the JSON text",
     edited(LEGACY, b'"type": "paper"', b'"type": "essay"'),
     "invalid paper type", (8, 3)),
    ("references: digest, at the link's tag",
     edited(TEMPLATE, b'data-sha256="0f1e2d3c', b'data-sha256="0F1e2d3c'),
     "local reference requires full SHA-256", (31, 75)),
    ("references: stylesheet",
     edited(TEMPLATE, b'href="250101-001-01-a1b2c3.css"', b'href="https://example.org/a.css"'),
     "external references must be plain HTTP(S) anchors", (11, 1)),
]


def lines_of(data):
    return data.split(b"\n")


RULE_ID = re.compile(r"([a-z0-9]+(-[a-z0-9]+)*)?")


def without_rule_and_hint(test, problem):
    """problem without its "rule" and "hint", which must be a lower-case id
    with hyphens and a sentence."""
    problem = dict(problem)
    test.assertRegex(problem.pop("rule"), RULE_ID)
    test.assertIsInstance(problem.pop("hint"), str)
    return problem


# A line of --format text: FILE[:LINE:COLUMN]: KIND: TEXT.
TEXT_LINE = re.compile(r"(?P<file>[^:]*)(:(?P<line>[0-9]+):(?P<column>[0-9]+))?: "
                       r"(?P<kind>error|warning|note): (?P<text>.*)")


def parse_text(test, stdout):
    """The problems --format text printed, per file, as the JSON lists them:
    {file: {"errors": [...], "warnings": [...]}} with each problem's message,
    rule, hint and place."""
    found = {}
    for line in stdout.splitlines():
        match = TEXT_LINE.fullmatch(line)
        test.assertIsNotNone(match, line)
        place = {}
        if match["line"]:
            place = {"line": int(match["line"]), "column": int(match["column"])}
        lists = found.setdefault(match["file"], {"errors": [], "warnings": []})
        if match["kind"] == "note":
            last = lists["warnings"][-1] if lists["warnings"] else lists["errors"][-1]
            test.assertEqual({k: last[k] for k in ("line", "column") if k in last}, place, line)
            test.assertEqual(last["hint"], "", line)
            last["hint"] = match["text"]
            continue
        rule = re.fullmatch(r"(.*) \[([a-z0-9-]+)\]", match["text"])
        problem = dict(place, message=rule[1] if rule else match["text"], rule=rule[2] if rule else "", hint="")
        lists["errors" if match["kind"] == "error" else "warnings"].append(problem)
    return found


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
                error = {"message": message, "primary": True}
                if place:
                    error["line"], error["column"] = place
                errors = run.json.pop("errors")
                self.assertEqual(len(errors), 1, errors)
                self.assertEqual(without_rule_and_hint(self, errors[0]), error)
                self.assertEqual(run.json, {"valid": False, "file": path,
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
        self.assertEqual([without_rule_and_hint(self, e) for e in run.json["errors"]],
                         [{"message": message, "line": place[0], "column": place[1], "primary": True}])
        # An empty input is an invalid paper, not a file error, with a hint
        # that says so.
        run = harness.run_local(["check", "-"], stdin=b"")
        self.assertEqual([(e["message"], e["hint"]) for e in run.json["errors"]],
                         [("expected exactly one html", "the input is empty")])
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
        listening = socket.socket(socket.AF_UNIX)
        self.addCleanup(listening.close)
        sock = os.path.join(self.tmp, "socket")
        listening.bind(sock)
        cases = [
            (os.path.join(self.tmp, "missing.html"), harness.CANNOT_OPEN),
            (link, harness.CANNOT_OPEN),
            ("/dev/null", "input is a device, not a file"),
            (sock, "input is a socket, not a file"),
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
        # A directory is checked file by file; the other commands say what it is.
        for command in ("read", "refs"):
            run = harness.run_local([command, directory])
            self.assertEqual((run.status, run.json), (1, {"error": "input is a directory, not a file"}))
        run = harness.run_local(["check", directory])
        self.assertEqual((run.status, run.json), (0, {"valid": True, "files": []}))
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
        self.assertEqual([without_rule_and_hint(self, w) for w in run.json["warnings"]], [
            {"message": message, "line": 31, "column": 75, "target": "/vesk/250101-002-0f1e2d.html"},
            {"message": message, "line": 40, "column": 4, "target": "/vesk/250101-001-02-d4e5f6.png"},
        ])
        # --strict fails on a warning; the paper stays valid.
        for args in (["--strict"], ["--strict", "--format", "text"]):
            run = harness.run_local(["check", path] + args)
            self.assertEqual(run.status, 1, run)
            if "text" not in args:
                self.assertIs(run.json["valid"], True)
        self.assertEqual(harness.run_local(["check", self.file("v.html", TEMPLATE), "--strict"]).status, 0)



# Independent faults in one paper, one per rule family: every one of them is
# a problem of its own.
SEVERAL_FAULTS = edited(edited(edited(edited(
    TEMPLATE,
    b'content="paper"', b'content="Paper"'),
    b"<p>Read latency", b'<p class="x"><span>Read</span> latency'),
    b"</article>", b"</article>stray"),
    b'data-sha256="0f1e2d3c', b'data-sha256="0F1e2d3c')

WARNED = edited(TEMPLATE, b'data-sha256="0f1e2d3c', b'data-sha256="1f1e2d3c')


class SeveralFilesAndForms(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="vesk-local-test-")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def file(self, name, data):
        path = os.path.join(self.tmp, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_text_form_says_what_the_json_says(self):
        papers = [("p%02d.html" % i, row[1]) for i, row in enumerate(INVALID)]
        papers += [("several.html", SEVERAL_FAULTS), ("warned.html", WARNED), ("valid.html", TEMPLATE),
                   ("empty.html", b"")]
        paths = [self.file(name, data) for name, data in papers]
        as_json = harness.run_local(["check"] + paths)
        as_text = harness.run_local(["check", "--format", "text"] + paths)
        self.assertEqual((as_json.status, as_text.status, as_text.stderr), (1, 1, ""))
        expected = {}
        for answer in as_json.json["files"]:
            errors = [{k: v for k, v in e.items() if k != "primary"} for e in answer["errors"]]
            warnings = [{k: v for k, v in w.items() if k != "target"} for w in answer.get("warnings", [])]
            if errors or warnings:
                expected[answer["file"]] = {"errors": errors, "warnings": warnings}
        parsed = parse_text(self, as_text.stdout)
        self.assertEqual(parsed, expected)
        # Files in the order given; each line ends in a line feed.
        self.assertEqual(list(parsed), [p for p in paths if p in expected])
        self.assertTrue(as_text.stdout.endswith("\n"))
        # A valid paper prints nothing; one with a warning only its lines.
        run = harness.run_local(["check", "--format", "text", paths[-2]])
        self.assertEqual((run.status, run.stdout, run.stderr), (0, "", ""))
        warned = paths[-3]
        run = harness.run_local(["check", "--format=text", warned])
        self.assertEqual(run.status, 0, run)
        self.assertEqual(run.stdout.splitlines()[0],
                         warned + ":31:75: warning: pinned digest does not match the target's name"
                         + (" [%s]" % parse_text(self, run.stdout)[warned]["warnings"][0]["rule"]
                            if "[" in run.stdout.splitlines()[0] else ""))
        # A file that cannot be read, and a file name with a line feed,
        # which cannot start a line of its own.
        missing = os.path.join(self.tmp, "missing.html")
        odd = self.file("odd\n.html", b"")
        run = harness.run_local(["check", "--format", "text", missing, odd])
        self.assertEqual(run.status, 1, run)
        lines = run.stdout.splitlines()
        self.assertEqual(lines[0], missing + ": error: " + harness.CANNOT_OPEN)
        self.assertTrue(lines[1].startswith(self.tmp + "/odd\\x0a.html: error: expected exactly one html"),
                        lines)

    def test_several_files_and_a_directory(self):
        folder = os.path.join(self.tmp, "papers")
        bad = self.file("papers/b.html", INVALID[15][1])
        good = self.file("papers/sub/deeper/a.html", TEMPLATE)
        not_paper = self.file("papers/x.html", b"<p>not a paper</p>")
        self.file("papers/notes.txt", b"not a paper, not checked")
        self.file("papers/upper.HTML", b"not checked either")
        outside = self.file("outside/c.html", TEMPLATE)
        os.symlink(outside, os.path.join(folder, "link.html"))
        os.symlink(os.path.dirname(outside), os.path.join(folder, "linked"))
        missing = os.path.join(self.tmp, "missing.html")
        valid = self.file("valid.html", TEMPLATE)

        run = harness.run_local(["check", folder, missing, valid, "-"], stdin=LEGACY)
        self.assertEqual((run.status, run.stderr), (1, ""), run)
        self.assertEqual(sorted(run.json), ["files", "valid"])
        self.assertIs(run.json["valid"], False)
        files = run.json["files"]
        # Sorted by path within the directory, symbolic links not followed,
        # only *.html files.
        self.assertEqual([f["file"] for f in files], [bad, good, not_paper, missing, valid, "-"])
        self.assertEqual(files[3], {"file": missing, "error": harness.CANNOT_OPEN})
        # Each object is what check prints for that file alone.
        for answer in files[:3] + files[4:5]:
            self.assertEqual(answer, harness.run_local(["check", answer["file"]]).json)
        self.assertEqual(files[5], harness.run_local(["check", "-"], stdin=LEGACY).json)
        self.assertEqual([f.get("valid") for f in files], [False, True, False, None, True, True])

        # Every file valid: valid and status 0, for a directory of one file too.
        run = harness.run_local(["check", valid, os.path.dirname(outside)])
        self.assertEqual((run.status, run.json["valid"], len(run.json["files"])), (0, True, 2), run)
        run = harness.run_local(["check", os.path.dirname(outside)])
        self.assertEqual((run.status, [f["file"] for f in run.json["files"]]), (0, [outside]), run)
        # Standard input named twice is read once and answered twice.
        run = harness.run_local(["check", "-", "-"], stdin=TEMPLATE)
        self.assertEqual(run.json["files"][0], run.json["files"][1])
        self.assertIs(run.json["files"][1]["valid"], True)
        # A directory too deep is refused as its own entry; the rest are checked.
        deep = os.path.join(self.tmp, "deep")
        os.makedirs(os.path.join(deep, *["d"] * 33))
        run = harness.run_local(["check", deep, valid])
        self.assertEqual(run.json["files"][0], {"file": deep, "error": "directories nest deeper than 32 levels"})
        self.assertIs(run.json["files"][1]["valid"], True)

    def test_named_pipes_are_read_like_standard_input(self):
        # A shell's process substitution: /dev/fd/N of a pipe.
        reading, writing = os.pipe()
        os.write(writing, TEMPLATE)
        os.close(writing)
        try:
            run = harness.run_local(["check", "/dev/fd/%d" % reading], pass_fds=(reading,))
        finally:
            os.close(reading)
        self.assertEqual((run.status, run.json["valid"]), (0, True), run)
        self.assertEqual(run.json["sha256"], hashlib.sha256(TEMPLATE).hexdigest())
        # A link to a descriptor of anything else stays refused.
        with open(self.file("p.html", TEMPLATE), "rb") as regular:
            run = harness.run_local(["check", "/dev/fd/%d" % regular.fileno()], pass_fds=(regular.fileno(),))
        self.assertEqual(run.json, {"error": harness.CANNOT_OPEN})
        # A named pipe whose writer comes later, within the size guard.
        fifo = os.path.join(self.tmp, "fifo")
        os.mkfifo(fifo)
        for data, expected in ((LEGACY, None), (b"x" * (harness.LIMIT + 1), "input exceeds the 32 MiB limit")):
            def write():
                try:
                    with open(fifo, "wb") as f:
                        f.write(data)
                except BrokenPipeError:
                    pass
            writer = threading.Thread(target=write)
            writer.start()
            run = harness.run_local(["read", fifo] if expected is None else ["check", fifo])
            writer.join()
            if expected is None:
                self.assertEqual(run.status, 0, run)
                self.assertIs(run.json["valid"], True)
            else:
                self.assertEqual((run.status, run.json), (1, {"error": expected}))

    def test_max_errors(self):
        path = self.file("several.html", SEVERAL_FAULTS)
        full = harness.run_local(["check", path])
        self.assertEqual(full.status, 1, full)
        self.assertNotIn("errors_truncated", full.json)
        self.assertEqual([e["primary"] for e in full.json["errors"]].count(True), 1)
        for args in (["--max-errors", "1"], ["--max-errors=1"]):
            capped = harness.run_local(["check", path] + args)
            self.assertEqual(capped.status, 1, capped)
            # The cap keeps the primary problem.
            self.assertEqual(capped.json["errors"], [e for e in full.json["errors"] if e["primary"]])
            self.assertEqual(capped.json.get("errors_truncated"),
                             True if len(full.json["errors"]) > 1 else None)
        text = harness.run_local(["check", path, "--max-errors", "1", "--format", "text"])
        primary = next(e for e in full.json["errors"] if e["primary"])
        self.assertEqual([line for line in text.stdout.splitlines() if ": error: " in line],
                         ["%s:%d:%d: error: %s [%s]" % (path, primary["line"], primary["column"], primary["message"],
                                                        primary["rule"])])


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

    def test_valueless_attribute_before_a_slash(self):
        # A valueless attribute, white space and "/" before ">" add no
        # attribute: check finds the papers valid, and both programs read
        # them alike.
        digest = b"d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3"
        papers = [
            edited(TEMPLATE, b'alt="Latency by replica" data-sha256="' + digest + b'">',
                   b'data-sha256="' + digest + b'" alt />'),
            edited(LEGACY, b"<p>Clock sources",
                   b"<details open /><summary>Sources</summary><p>NTP.</p></details>\n<p>Clock sources"),
        ]
        for data in papers:
            with self.subTest(data=data[:40]):
                run = harness.run_local(["check", self.file("checked.html", data)])
                self.assertEqual(run.status, 0, run)
                self.assertIs(run.json["valid"], True)
                self.assertEqual(run.json["errors"], [])
                self.compare(data)

    def test_legacy_paper(self):
        self.compare(LEGACY)

    def test_invalid_file_gives_the_located_refusal(self):
        family, data, message, place = INVALID[-1]
        path = self.file("paper.html", data)
        for command in (["read"], ["extract", "--section", "title"], ["refs"]):
            run = harness.run_local([command[0], path] + command[1:])
            self.assertEqual(run.status, 1, run)
            self.assertEqual([without_rule_and_hint(self, e) for e in run.json["errors"]],
                             [{"message": message, "line": place[0], "column": place[1], "primary": True}])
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
            (["read", "a", "b"], "incorrect number of arguments (use --help)"),
            (["check", "a", "--format", "html"], "invalid choice for --format"),
            (["extract", "a", "--section", "abstract", "--format", "json"], "invalid choice for --format"),
            (["check", "a", "--max-errors", "0"], "--max-errors takes a number from 1 to 1000000"),
            (["check", "a", "--max-errors", "x"], "--max-errors takes a number from 1 to 1000000"),
            (["check", "a", "--max-errors", "1000001"], "--max-errors takes a number from 1 to 1000000"),
            (["check", "a", "--strict=yes"], "unknown option"),
            (["read", "a", "--strict"], "option is not supported by this command"),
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
            self.assertIn("  check FILE... ", run.stdout)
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
