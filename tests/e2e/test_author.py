"""The author's loop with the real binaries: vesk-local new writes a
skeleton that passes check, and vesk-local pin fills in a draft's links from
saved answers of vesk (made up here, and given by the bundled service),
changing nothing but the link attributes."""

import datetime
import hashlib
import html.parser
import json
import os
import shutil
import tempfile
import unittest

import harness

USAGE_HINT = "Use vesk-local --help for usage.\n"
UPLOAD_HINT = "upload it with vesk upload --publication ID --asset PATH"
DIGEST_HINT = "add the answer of a vesk command that lists this paper's sha256"
CITED = "261201-007-4e8e30.html"
CITED_SHA = "4e8e30" + "5923ab24436c47414cd2f081617ba079008ba6f41c357f54c0b95015d1"


def sha(data):
    return hashlib.sha256(data).hexdigest()


class Tokens(html.parser.HTMLParser):
    """A page as a list of tokens: tags with their attributes, text,
    comments and declarations."""

    def __init__(self, data):
        super().__init__(convert_charrefs=False)
        self.tokens = []
        self.feed(data.decode())
        self.close()

    def handle_starttag(self, tag, attrs):
        self.tokens.append(("start", tag, list(attrs)))

    def handle_startendtag(self, tag, attrs):
        self.tokens.append(("startend", tag, list(attrs)))

    def handle_endtag(self, tag):
        self.tokens.append(("end", tag))

    def handle_data(self, data):
        self.tokens.append(("data", data))

    def handle_entityref(self, name):
        self.tokens.append(("entity", name))

    def handle_charref(self, name):
        self.tokens.append(("charref", name))

    def handle_comment(self, data):
        self.tokens.append(("comment", data))

    def handle_decl(self, decl):
        self.tokens.append(("decl", decl))


LINK_ATTRIBUTES = {"a": "href", "img": "src", "link": "href"}


def without_links(tokens):
    """The tokens with the link attribute and data-sha256 of every link
    element taken out."""
    out = []
    for token in tokens:
        if token[0] in ("start", "startend") and token[1] in LINK_ATTRIBUTES:
            kept = [(k, v) for k, v in token[2] if k not in (LINK_ATTRIBUTES[token[1]], "data-sha256")]
            token = (token[0], token[1], kept)
        out.append(token)
    return out


def skeleton(args=()):
    run = harness.run_local(["new", *args, "-o", "-"])
    assert run.status == 0, run
    return run.stdout.encode()


# A draft built on the skeleton: a figure in a folder (unquoted), a data file
# (single quotes, an empty data-sha256), a citation through /vesk/ with a
# fragment, a link inside the page and a web link, which stay as they are.
def draft():
    paper = skeleton()
    old = b"<p>The body of the work: method, results, figures, tables and citations.</p>"
    assert old in paper
    body = (b'<p>As <a href="/vesk/' + CITED.encode() + b'#method" data-cite="strong">the earlier'
            b' measurement</a> found; see <a href="#argument">below</a> and'
            b' <a href="https://example.org/x">the benchmark</a>.</p>\n'
            b'<figure><img src=figures/latency.png alt="Latency" width="640">'
            b'<figcaption>Latency &amp; load</figcaption></figure>\n'
            b"<p>The <a title='data' href='data.csv' data-sha256>measurements</a>.</p>")
    return paper.replace(old, body)


FIGURE = b"\x89PNG\r\n\x1a\nlatency"
DATA = b"replica,latency_ms\na,12\n"


def upload_answer(publication="261218-001", figure=FIGURE, data=DATA):
    return {"valid": True, "publication_id": "pub_1", "attachments": [
        {"file": "/vesk/%s-01-%s.png" % (publication, sha(figure)[:6]), "sha256": sha(figure), "size": 1},
        {"file": "/vesk/%s-02-%s.csv" % (publication, sha(data)[:6]), "sha256": sha(data), "size": 2}]}


SEARCH_ANSWER = {"papers": [{"file": "/vesk/" + CITED, "title": "Earlier", "sha256": CITED_SHA}]}


class New(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="vesk-author-")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def path(self, name):
        return os.path.join(self.tmp, name)

    def test_each_type_and_cadence_passes_check(self):
        today = datetime.datetime.now(datetime.timezone.utc).date()
        cases = [([], "paper", None), (["--type", "paper"], "paper", None),
                 (["--type", "textbook"], "textbook", None),
                 (["--type", "newsletter", "--cadence", "daily"], "newsletter", ("daily", 0)),
                 (["--type", "newsletter", "--cadence", "weekly"], "newsletter", ("weekly", 6))]
        for i, (args, kind, period) in enumerate(cases):
            with self.subTest(args=args):
                path = self.path("p%d.html" % i)
                run = harness.run_local(["new", *args, "-o", path])
                self.assertEqual((run.status, run.stderr), (0, ""), run)
                with open(path, "rb") as f:
                    data = f.read()
                checked = harness.run_local(["check", path])
                self.assertEqual(checked.status, 0, checked)
                self.assertEqual(checked.json["warnings"], [])
                # stdout is what check says of the written file.
                self.assertEqual(run.json, checked.json)
                self.assertEqual(run.json["sha256"], sha(data))
                self.assertEqual(run.json["format"], "template")
                metadata = run.json["metadata"]
                self.assertEqual(metadata["type"], kind)
                self.assertEqual(metadata["title"], "Title of the " + kind)
                self.assertEqual(metadata["review"]["result"], "pending")
                if period:
                    start = today.isoformat()
                    end = (today + datetime.timedelta(days=period[1])).isoformat()
                    self.assertEqual(metadata["period"], {"cadence": period[0], "start": start, "end": end})
                else:
                    self.assertNotIn("period", metadata)
                self.assertEqual(os.stat(path).st_mode & 0o777, 0o644 & ~current_umask())

    def test_standard_output_holds_the_html_only(self):
        run = harness.run_local(["new", "--type", "textbook", "-o", "-"])
        self.assertEqual((run.status, run.stderr), (0, ""))
        self.assertTrue(run.stdout.startswith("<!DOCTYPE html>\n"), run)
        self.assertTrue(run.stdout.endswith("</html>\n"), run)
        checked = harness.run_local(["check", "-"], stdin=run.stdout.encode())
        self.assertEqual(checked.status, 0, checked)
        self.assertEqual(checked.json["metadata"]["type"], "textbook")
        self.assertEqual(os.listdir(self.tmp), [])

    def test_title_is_escaped_and_a_blank_one_refused(self):
        title = 'Fast & "Slow" <Reads>'
        run = harness.run_local(["new", "--title", title, "--output", self.path("t.html")])
        self.assertEqual(run.status, 0, run)
        self.assertEqual(run.json["metadata"]["title"], title)
        with open(self.path("t.html"), "rb") as f:
            self.assertIn(b"<h1>Fast &amp; &quot;Slow&quot; &lt;Reads&gt;</h1>", f.read())
        run = harness.run_local(["new", "--title", " \t ", "-o", self.path("blank.html")])
        self.assertEqual((run.status, run.json), (1, {
            "error": "--title makes the paper invalid: metadata values must not be empty"}))
        self.assertFalse(os.path.lexists(self.path("blank.html")))

    def test_existing_file_and_symlink_are_refused_and_left_alone(self):
        existing = self.path("existing.html")
        with open(existing, "wb") as f:
            f.write(b"mine")
        link = self.path("link.html")
        os.symlink(self.path("nowhere.html"), link)
        for target in (existing, link):
            with self.subTest(target=target):
                run = harness.run_local(["new", "-o", target])
                self.assertEqual((run.status, run.json, run.stderr),
                                 (1, {"error": "output file already exists"}, ""))
        with open(existing, "rb") as f:
            self.assertEqual(f.read(), b"mine")
        self.assertFalse(os.path.exists(self.path("nowhere.html")))
        run = harness.run_local(["new", "-o", self.path("missing/folder.html")])
        self.assertEqual(run.json, {"error": "cannot create output file"})

    def test_usage_errors(self):
        rule = "new requires --output, and --cadence with --type newsletter only"
        cases = [
            (["new"], rule),
            (["new", "--type", "newsletter", "-o", "x"], rule),
            (["new", "--cadence", "daily", "-o", "x"], rule),
            (["new", "--type", "textbook", "--cadence", "weekly", "-o", "x"], rule),
            (["new", "--type", "book", "-o", "x"], "invalid choice for --type"),
            (["new", "--type", "newsletter", "--cadence", "monthly", "-o", "x"], "invalid choice for --cadence"),
            (["new", "extra", "-o", "x"], "incorrect number of arguments (use --help)"),
            (["new", "-o"], "missing option value"),
            (["new", "-o", "x", "--output", "y"], "option may appear only once"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                run = harness.run_local(args, cwd=self.tmp)
                self.assertEqual((run.status, run.stdout, run.stderr), (2, "", message + "\n" + USAGE_HINT))
        self.assertEqual(os.listdir(self.tmp), [])


def current_umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


class Pin(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="vesk-author-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        os.makedirs(self.path("figures"))
        self.write("figures/latency.png", FIGURE)
        self.write("data.csv", DATA)
        self.draft = draft()
        self.write("draft.html", self.draft)

    def path(self, name):
        return os.path.join(self.tmp, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())
        return self.path(name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def answers(self, name, *values):
        """Writes the values one after another to name; returns the name,
        relative to the folder pin runs in."""
        self.write(name, "\n".join(json.dumps(v, indent=2) for v in values) + "\n")
        return name

    def pin(self, *answers, out="out.html", stdin=None, paper="draft.html"):
        args = ["pin", paper]
        for a in answers:
            args += ["--answers", a]
        return harness.run_local(args + ["-o", out], stdin=stdin, cwd=self.tmp)

    def assertNothingWritten(self, run, out="out.html"):
        self.assertEqual(run.status, 1, run)
        self.assertIs(run.json["written"], False)
        self.assertIs(run.json["valid"], False)
        self.assertFalse(os.path.lexists(self.path(out)), run)

    def test_pins_local_files_and_a_citation_changing_only_link_attributes(self):
        upload = self.answers("upload.json", upload_answer())
        run = self.pin(upload, "-", stdin=json.dumps(SEARCH_ANSWER).encode())
        self.assertEqual((run.status, run.stderr), (0, ""), run)
        pinned = self.read("out.html")
        self.assertEqual(run.json["sha256"], sha(pinned))
        self.assertEqual((run.json["written"], run.json["valid"], run.json["errors"], run.json["warnings"]),
                         (True, True, [], []))
        self.assertEqual((run.json["file"], run.json["output"]), ("draft.html", "out.html"))
        figure = upload_answer()["attachments"][0]
        data = upload_answer()["attachments"][1]
        self.assertEqual([(p["target"], p["sha256"], p["replaced"]) for p in run.json["pinned"]], [
            (CITED, CITED_SHA, {"href": "/vesk/%s#method" % CITED, "data-sha256": None}),
            (figure["file"][6:], figure["sha256"], {"src": "figures/latency.png", "data-sha256": None}),
            (data["file"][6:], data["sha256"], {"href": "data.csv", "data-sha256": ""}),
        ])
        lines = self.draft.decode().split("\n")
        for entry, needle in zip(run.json["pinned"], ["<a href=\"/vesk/", "<img src=", "<a title="]):
            line = lines[entry["line"] - 1]
            self.assertEqual(line.index(needle) + 1, entry["column"], line)
        # Token by token, the pages differ in the link attributes only.
        before, after = Tokens(self.draft).tokens, Tokens(pinned).tokens
        self.assertEqual(without_links(before), without_links(after))
        self.assertNotEqual(before, after)
        self.assertIn(b'<a href="%s#method" data-sha256="%s" data-cite="strong">'
                      % (CITED.encode(), CITED_SHA.encode()), pinned)
        self.assertIn(b'<img src="%s" data-sha256="%s" alt="Latency"'
                      % (figure["file"][6:].encode(), figure["sha256"].encode()), pinned)
        self.assertIn(b"<a title='data' href='%s' data-sha256=\"%s\">"
                      % (data["file"][6:].encode(), data["sha256"].encode()), pinned)
        # Pinning again changes nothing more.
        again = self.pin(upload, "-", stdin=json.dumps(SEARCH_ANSWER).encode(), paper="out.html",
                         out="again.html")
        self.assertEqual((again.status, again.json["pinned"]), (0, []))
        self.assertEqual(self.read("again.html"), pinned)

    def test_places_count_every_line_end_as_check_does(self):
        upload = self.answers("upload.json", upload_answer(), SEARCH_ANSWER)
        places = {}
        for name, end in (("lf", b"\n"), ("crlf", b"\r\n"), ("cr", b"\r")):
            self.write(name + ".html", self.draft.replace(b"\n", end))
            run = self.pin(upload, paper=name + ".html", out=name + "-out.html")
            self.assertEqual(run.status, 0, run)
            places[name] = [(p["line"], p["column"]) for p in run.json["pinned"]]
        self.assertEqual(len(places["lf"]), 3)
        self.assertEqual(places["crlf"], places["lf"])
        self.assertEqual(places["cr"], places["lf"])

    def test_valueless_attribute_before_a_slash(self):
        # A valueless attribute, white space and "/" before ">" add no
        # attribute: the image's link is pinned like any other.
        self.write("draft.html", self.draft.replace(b'alt="Latency" width="640">', b'width="640" alt />'))
        upload = self.answers("upload.json", upload_answer())
        run = self.pin(upload, "-", stdin=json.dumps(SEARCH_ANSWER).encode())
        self.assertEqual((run.status, run.json["valid"], run.json["errors"]), (0, True, []), run)
        figure = upload_answer()["attachments"][0]
        self.assertIn(b'<img src="%s" data-sha256="%s" width="640" alt />'
                      % (figure["file"][6:].encode(), figure["sha256"].encode()), self.read("out.html"))

    def test_answers_from_several_files_and_values_in_sequence(self):
        # Two answers appended to one file, with a status answer after them.
        upload = upload_answer()
        first = {"valid": True, "attachments": upload["attachments"][:1]}
        second = {"valid": True, "attachments": upload["attachments"][1:]}
        one = self.answers("uploads.json", first, second, [1, "x", None])
        two = self.answers("refs.json", {"citations": [{"source": "/vesk/250101-001-000000.html",
                                                        "target": "/vesk/" + CITED, "sha256": CITED_SHA}]})
        run = self.pin(one, two)
        self.assertEqual(run.status, 0, run)
        self.assertEqual(len(run.json["pinned"]), 3)

    def test_output_may_be_the_paper_itself(self):
        upload = self.answers("upload.json", upload_answer(), SEARCH_ANSWER)
        mode = 0o640
        os.chmod(self.path("draft.html"), mode)
        run = self.pin(upload, out="draft.html")
        self.assertEqual(run.status, 0, run)
        self.assertEqual(run.json["output"], "draft.html")
        self.assertEqual(sha(self.read("draft.html")), run.json["sha256"])
        self.assertEqual(os.stat(self.path("draft.html")).st_mode & 0o777, mode)
        self.assertEqual(sorted(os.listdir(self.tmp)), ["data.csv", "draft.html", "figures", "upload.json"])

    def test_unresolved_links_are_listed_and_nothing_is_written(self):
        os.remove(self.path("data.csv"))
        self.write("other.png", b"other")
        paper = self.draft.replace(b"</figure>", b'</figure>\n<p><img src="other.png" alt=""></p>')
        self.write("draft.html", paper)
        # The figure's answer only: the citation and other.png are unknown,
        # data.csv is missing.
        upload = upload_answer()
        answers = self.answers("upload.json", {"attachments": upload["attachments"][:1]})
        run = self.pin(answers)
        self.assertNothingWritten(run)
        lines = paper.decode().split("\n")
        line_of = lambda text: next(i + 1 for i, line in enumerate(lines) if text in line)
        self.assertEqual(run.json["errors"], [
            {"line": line_of("/vesk/"), "column": 7, "target": "/vesk/%s#method" % CITED,
             "rule": "unknown-digest", "hint": DIGEST_HINT},
            {"line": line_of("other.png"), "column": 4, "target": "other.png",
             "rule": "unpublished-file", "hint": UPLOAD_HINT},
            {"line": line_of("data.csv"), "column": 8, "target": "data.csv", "rule": "unreadable-file",
             "message": harness.CANNOT_OPEN,
             "hint": "check the path: a relative one is read from the paper's folder"},
        ])
        self.assertEqual(len(run.json["pinned"]), 1)

    def test_conflicting_answers_name_both_files(self):
        good = self.answers("good.json", upload_answer(), SEARCH_ANSWER)
        stale = dict(SEARCH_ANSWER, papers=[{"file": CITED, "sha256": CITED_SHA[:6] + "0" * 58}])
        bad = self.answers("stale.json", stale)
        run = self.pin(good, bad)
        self.assertNothingWritten(run)
        self.assertEqual(run.json["errors"], [{
            "target": CITED, "rule": "conflicting-digests", "answers": ["good.json", "stale.json"],
            "sha256": [CITED_SHA, CITED_SHA[:6] + "0" * 58], "hint": "keep only the answers that are current"}])

    def test_same_file_under_several_names(self):
        # Two uploads of the same bytes: the extension decides, else both are
        # listed.
        upload = upload_answer()
        other = upload_answer(publication="261218-002")
        answers = self.answers("uploads.json", upload, other, SEARCH_ANSWER)
        run = self.pin(answers)
        self.assertNothingWritten(run)
        self.assertEqual([(e["target"], e["rule"], e["names"]) for e in run.json["errors"]], [
            ("figures/latency.png", "ambiguous-file",
             [upload["attachments"][0]["file"][6:], other["attachments"][0]["file"][6:]]),
            ("data.csv", "ambiguous-file",
             [upload["attachments"][1]["file"][6:], other["attachments"][1]["file"][6:]])])
        # The same bytes as a .png and as a .csv: the extension picks one.
        same = {"attachments": [
            {"file": "/vesk/261218-003-01-%s.png" % sha(DATA)[:6], "sha256": sha(DATA)},
            {"file": "/vesk/261218-003-02-%s.csv" % sha(DATA)[:6], "sha256": sha(DATA)}]}
        answers = self.answers("same.json", upload, same, SEARCH_ANSWER)
        run = self.pin(answers)
        self.assertEqual(run.status, 1, run)
        self.assertEqual([e["target"] for e in run.json["errors"]], ["data.csv"])

    def test_answers_that_teach_nothing(self):
        # A name without its digest, a digest of other bytes, a digest in
        # upper case and a name with a folder teach nothing.
        figure = upload_answer()["attachments"][0]
        values = [{"file": figure["file"]},
                  {"file": figure["file"], "sha256": "0" * 64},
                  {"file": figure["file"], "sha256": figure["sha256"].upper()},
                  {"file": "/x" + figure["file"], "sha256": figure["sha256"]},
                  {"nested": {"file": [figure["file"]], "sha256": figure["sha256"]}}]
        run = self.pin(self.answers("a.json", *values))
        self.assertNothingWritten(run)
        self.assertIn(("figures/latency.png", "unpublished-file"),
                      [(e["target"], e["rule"]) for e in run.json["errors"]])

    def test_refusals(self):
        answers = self.answers("a.json", upload_answer())
        self.write("broken.json", '{"a": 1} {')
        rule = "pin requires --answers and --output FILE, and reads standard input at most once"
        for args, message in [
                (["pin", "draft.html", "-o", "out.html"], rule),
                (["pin", "draft.html", "--answers", answers], rule),
                (["pin", "draft.html", "--answers", answers, "-o", "-"], rule),
                (["pin", "-", "--answers", "-", "-o", "out.html"], rule),
                (["pin", "--answers", answers, "-o", "out.html"], "incorrect number of arguments (use --help)")]:
            with self.subTest(args=args):
                run = harness.run_local(args, cwd=self.tmp)
                self.assertEqual((run.status, run.stderr), (2, message + "\n" + USAGE_HINT))
        run = self.pin("broken.json")
        self.assertEqual(run.json, {"error": "answers broken.json: not a sequence of JSON values"})
        run = self.pin("missing.json")
        self.assertEqual(run.json, {"error": "answers missing.json: " + harness.CANNOT_OPEN})
        run = self.pin(answers, paper="missing.html")
        self.assertEqual(run.json, {"error": harness.CANNOT_OPEN})
        os.symlink("draft.html", self.path("link.html"))
        run = self.pin(answers, self.answers("s.json", SEARCH_ANSWER), out="link.html")
        self.assertEqual(run.json, {"error": "output must be a regular file, not a symlink"})
        self.assertEqual(os.readlink(self.path("link.html")), "draft.html")


class AgainstTheService(harness.ServiceTestCase):
    """The answers of the bundled service as vesk prints them."""

    samples = True

    def test_upload_and_search_answers_pin_a_draft_that_publishes(self):
        tmp = self.tmp
        cited = self.service.paper_names()[0]
        with open(os.path.join(self.service.data, "papers", cited), "rb") as f:
            cited_sha = sha(f.read())
        paper = skeleton().replace(
            b"<p>The body of the work: method, results, figures, tables and citations.</p>",
            b'<p>We build on <a href="/vesk/' + cited.encode() + b'" data-cite="weak">the sample</a>;'
            b' <a href="data.csv">the data</a>.</p>\n<figure><img src="figures/latency.png" alt="x">'
            b'<figcaption>Latency</figcaption></figure>')
        os.makedirs(os.path.join(tmp, "figures"))
        self.file("figures/latency.png", FIGURE)
        self.file("data.csv", DATA)
        self.file("paper.html", paper)
        session = self.vesk("prepare").json["publication_id"]
        upload = self.vesk("upload", "--publication", session, "--asset", os.path.join(tmp, "figures/latency.png"),
                           "--asset", os.path.join(tmp, "data.csv"))
        self.assertResult(upload)
        listed = self.vesk("list")
        self.assertResult(listed)
        self.file("answers.json", upload.stdout.encode() + listed.stdout.encode())
        run = harness.run_local(["pin", "paper.html", "--answers", "answers.json", "-o", "paper.html"], cwd=tmp)
        self.assertEqual(run.status, 0, run)
        self.assertEqual([p["sha256"] for p in run.json["pinned"]], [cited_sha, sha(DATA), sha(FIGURE)])
        published = self.vesk("publish", "--file", os.path.join(tmp, "paper.html"), "--publication", session)
        self.assertResult(published, status=0)
        self.assertEqual(published.json["sha256"], run.json["sha256"])


if __name__ == "__main__":
    unittest.main()
