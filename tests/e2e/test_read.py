"""read, extract and refs of the sample papers against the local paper
service: the exact Markdown and result keys, the references, the backlink
comparison with every way it can fail, and the download and parse failures."""

import glob
import hashlib
import json
import os
import subprocess
import sys
import unittest

import harness


def sample(prefix):
    """The published filename of the sample paper with this prefix."""
    names = glob.glob(os.path.join(harness.SAMPLES, "papers", prefix + "-*.html"))
    assert len(names) == 1, names
    return os.path.basename(names[0])


def attachment(prefix):
    names = glob.glob(os.path.join(harness.SAMPLES, "attachments", prefix + "-*"))
    assert len(names) == 1, names
    return os.path.basename(names[0])


def digest(folder, name):
    with open(os.path.join(harness.SAMPLES, folder, name), "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


LEASES = sample("250214-007")   # legacy format
QUORUM = sample("250301-012")   # template format, cites LEASES (strong)
WEEKLY = sample("250310-003")   # template newsletter, cites QUORUM (medium), LEASES (weak)
QUORUM_STYLE = attachment("250301-012-01")
QUORUM_DATA = attachment("250301-012-02")
QUORUM_FIGURE = attachment("250301-012-03")
LEASES_FIGURE = attachment("250214-007-02")

QUORUM_MARKDOWN = [
    ("title", "# Quorum Reads Under Partial Failure\n\n- Ada Example\n- Ben Sample"),
    ("keywords", "## Keywords\n\n- quorum\n- replication\n- tail latency"),
    ("abstract",
     "## Abstract\n\n"
     "We measure quorum reads on three replicas when one of them is **slow** but not failed. "
     "The read latency follows the *second-fastest* replica, so a slow replica costs almost "
     "nothing until a second one slows down. Lease-based leaders, as in "
     "[the lease renewal paper](" + LEASES + ") {cite: strong}, change the picture only "
     "for writes."),
    ("conclusion",
     "## Conclusion\n\n"
     "1. Read from all three replicas and answer after the second reply.\n"
     "2. Keep the slow replica in the quorum; removing it gains nothing for reads.\n"
     "3. Watch the *second* slowest replica:\n"
     "\n"
     "   - its p99 is the read p99;\n"
     "   - its failure turns every read into a wait for the slow one.\n"
     "\n"
     "See [the argument](#argument) for the measurements."),
    ("argument",
     "## Argument\n\n"
     "### Setting\n\n"
     "Three replicas ` a `, ` b ` and ` c ` answer reads; ` c ` is slowed by a noisy "
     "neighbour. A read waits for two answers of three:\n\n"
     "```\n"
     "def quorum_read(replicas, key):\n"
     "    answers = first_n(2, [r.get(key) for r in replicas])\n"
     "    return max(answers, key=lambda a: a.version)  # newest of the two\n"
     "\n"
     "```\n\n"
     "### Measurements\n\n"
     "Read latency by replica (ms)\n\n"
     "| Replica | p50 | p99 |\n"
     "| --- | --- | --- |\n"
     "| a | 4.1 | 9.8 |\n"
     "| b | 4.4 | 11.2 |\n"
     "| c | 38.0 | 240.5 |\n"
     "| quorum | 4.4 | 11.6 |\n\n"
     "![p99 latency of a, b and c](" + QUORUM_FIGURE + ")\n\n"
     "p99 read latency per replica; the raw numbers are in "
     "[the latency table](" + QUORUM_DATA + ").\n\n"
     "> A quorum is only as fast as its second-best member.\n\n"
     "The shell snippet ``` grep `hostname` hosts ``` picks the local replica; the "
     "definition of a quorum follows [the usual one](https://example.org/quorum)."),
    ("audit",
     "## Audit\n\nReviewed before publication; the latency table was re-measured.\n\n"
     "Reviewer\n\nCora Check\n\nResult\n\npassed\n\nNote\n\n"
     "Figures reproduced from the raw data."),
]

LEASES_MARKDOWN = [
    ("title", "# Clock Skew in Lease Renewal\n\nDana Legacy, Eli Older"),
    ("keywords", "## Keywords\n\n- leases\n- clocks\n- drift"),
    ("abstract",
     "## Abstract\n\nA lease holder must renew before its lease runs out on the *server's* "
     "clock, not on its own. We bound the renewal time by the worst drift between the two "
     "clocks and check the bound against drift measured on three kinds of clock source."),
    ("conclusion",
     "## Conclusion\n\nRenew after half the lease, less the drift bound; see "
     "[the argument](#argument) for the derivation.\n\n"
     "- Unsynchronised quartz clocks need a bound of about one second per day.\n"
     "- NTP on a local network keeps the bound within a few milliseconds."),
    ("argument",
     "## Argument\n\nA holder whose clock runs at rate 1 + *d* against the server's renews "
     "at\n\n```\nrenew_at = lease / 2 - d * lease\n```\n\n"
     "so that a renewal sent at ` renew_at ` arrives before the server's half-lease mark "
     "even when *d* takes its worst value.\n\n"
     "Measured drift per day\n\n"
     "| Clock source | Drift (ms/day) |\n"
     "| --- | --- |\n"
     "| Quartz, no sync | 860 |\n"
     "| NTP, LAN | 4 |\n"
     "| PTP \\| hardware stamps | 0.02 |\n\n"
     "![Drift over one day](" + LEASES_FIGURE + ")\n\n"
     "Drift of an unsynchronised clock over one day.\n\n"
     "Clock sources follow [the usual protocol](https://example.org/ntp)."),
    ("audit",
     "## Audit\n\nReviewed by Fay Reader: passed.\n\n"
     "The measurements behind the bound are in the drift table."),
]

QUORUM_METADATA = {
    "format_version": 3,
    "template_version": "1.0",
    "type": "paper",
    "subject": "Distributed systems",
    "title": "Quorum Reads Under Partial Failure",
    "authors": ["Ada Example", "Ben Sample"],
    "keywords": ["quorum", "replication", "tail latency"],
    "review": {"reviewer": "Cora Check", "result": "passed",
               "note": "Figures reproduced from the raw data."},
}

INVALID_RESPONSE = ["Backlinks were not checked: invalid service response"]


def sections(markdown):
    return [{"section": name, "content": content} for name, content in markdown]


def backlink(source, target, strength):
    """A citation as the service lists it: the source's digest comes last."""
    return {"source": "/vesk/" + source, "target": "/vesk/" + target, "strength": strength,
            "sha256": digest("papers", source)}


class Read(harness.ServiceTestCase):
    samples = True

    def backlinks_answer(self, name, answer, **fault):
        self.service.override(path="/api/papers/%s/backlinks" % name,
                              body=json.dumps(answer), **fault)

    def test_read_without_options_is_the_overview_with_backlinks(self):
        run = self.vesk("read", QUORUM)
        self.assertResult(run, {
            "valid": True,
            "errors": [],
            "file": "/vesk/" + QUORUM,
            "integrity": "filename-prefix-verified",
            "format": "markdown",
            "level": "overview",
            "metadata": QUORUM_METADATA,
            "sections": sections(QUORUM_MARKDOWN[:3]),
            "backlinks_available": True,
            "strong_backlinks": [],
            "recommended_backlinks": [backlink(WEEKLY, QUORUM, "medium")],
        })
        requests = self.service.requests()
        self.assertEqual([(r["method"], r["target"]) for r in requests], [
            ("GET", "/raw/" + QUORUM),
            ("GET", "/api/papers/%s/backlinks" % QUORUM),
        ])
        self.assertEqual(harness.header(requests[0], "Accept"), ["application/octet-stream"])
        self.assertEqual(harness.header(requests[1], "Accept"), ["application/json"])

    def test_full_level_of_a_template_paper(self):
        for level in ("full", "audit"):
            run = self.vesk("read", "/vesk/" + QUORUM, "--level", level)
            self.assertResult(run)
            self.assertEqual(run.json["level"], level)
            self.assertEqual(run.json["sections"], sections(QUORUM_MARKDOWN))

    def test_levels_take_sections_from_the_front(self):
        for level, count in (("overview", 3), ("conclusion", 4), ("argument", 5)):
            run = self.vesk("read", QUORUM, "--level", level)
            self.assertResult(run)
            self.assertEqual(run.json["sections"], sections(QUORUM_MARKDOWN[:count]), level)

    def test_single_section_reports_the_overview_level(self):
        run = self.vesk("read", QUORUM, "--section", "conclusion")
        self.assertResult(run)
        self.assertEqual(run.json["level"], "overview")
        self.assertEqual(run.json["sections"], sections(QUORUM_MARKDOWN[3:4]))

    def test_legacy_paper_at_full_level(self):
        run = self.vesk("read", LEASES, "--level", "full")
        self.assertResult(run)
        self.assertEqual(run.json["sections"], sections(LEASES_MARKDOWN))
        self.assertEqual(run.json["metadata"], {
            "format_version": 2,
            "type": "paper",
            "title": "Clock Skew in Lease Renewal",
            "subject": "Distributed systems",
            "keywords": ["leases", "clocks", "drift"],
            "authors": ["Dana Legacy", "Eli Older"],
            "review": {"reviewer": "Fay Reader", "result": "passed",
                       "note": "Bounds checked against the drift table."},
            "pages": 4,
        })
        self.assertEqual(run.json["strong_backlinks"], [backlink(QUORUM, LEASES, "strong")])
        # The weekly newsletter's weak citation is checked but listed nowhere.
        self.assertEqual(run.json["recommended_backlinks"], [])
        self.assertTrue(run.json["backlinks_available"])
        self.assertNotIn("warnings", run.json)

    def test_paper_name_with_and_without_prefix_give_the_same_result(self):
        bare = self.vesk("read", WEEKLY, "--level", "argument")
        prefixed = self.vesk("read", "/vesk/" + WEEKLY, "--level", "argument")
        self.assertResult(bare)
        self.assertEqual(bare.stdout, prefixed.stdout)
        self.assertEqual(bare.json["file"], "/vesk/" + WEEKLY)
        self.assertEqual(bare.json["sections"][4]["content"],
                         "## Argument\n\n7. Quorum reads hide one slow replica.\n"
                         "8. Leases need a drift bound.")
        self.assertEqual(bare.json["metadata"]["period"],
                         {"cadence": "weekly", "start": "2025-03-03", "end": "2025-03-09"})

    def test_output_is_sorted_json_with_two_space_indent(self):
        run = self.vesk("read", WEEKLY, "--section", "title")
        self.assertResult(run)
        self.assertEqual(run.stdout, json.dumps(run.json, indent=2, sort_keys=True,
                                                ensure_ascii=False) + "\n")

    # -- extract ------------------------------------------------------------

    def test_extract_text_html_and_keywords(self):
        with open(os.path.join(harness.SAMPLES, "papers", QUORUM), encoding="utf-8") as f:
            quorum = f.read()
        conclusion_html = quorum[quorum.index('data-section="conclusion">') + 26:]
        conclusion_html = conclusion_html[:conclusion_html.index("</section>")]
        cases = [
            (["--section", "abstract"], "abstract",
             "Abstract We measure quorum reads on three replicas when one of them is slow but "
             "not failed. The read latency follows the second-fastest replica, so a slow "
             "replica costs almost nothing until a second one slows down. Lease-based leaders, "
             "as in the lease renewal paper, change the picture only for writes."),
            (["--section", "keywords"], "keywords", ["quorum", "replication", "tail latency"]),
            (["--section", "keywords", "--format", "text"], "keywords",
             ["quorum", "replication", "tail latency"]),
            (["--section", "keywords", "--format", "html"], "keywords",
             "\n<h2>Keywords</h2>\n<ul>\n<li>quorum</li>\n<li>replication</li>\n"
             "<li>tail latency</li>\n</ul>\n"),
            (["--section", "conclusion", "--format", "html"], "conclusion", conclusion_html),
        ]
        for args, section, content in cases:
            run = self.vesk("extract", QUORUM, *args)
            self.assertResult(run, {
                "valid": True,
                "errors": [],
                "file": "/vesk/" + QUORUM,
                "integrity": "filename-prefix-verified",
                "section": section,
                "content": content,
                "backlinks_available": True,
                "strong_backlinks": [],
                "recommended_backlinks": [backlink(WEEKLY, QUORUM, "medium")],
            })

    def test_extract_keywords_of_a_legacy_paper(self):
        run = self.vesk("extract", LEASES, "--section", "keywords")
        self.assertResult(run)
        self.assertEqual(run.json["content"], ["leases", "clocks", "drift"])

    # -- refs ---------------------------------------------------------------

    def test_refs_lists_citations_and_attachments_in_declared_key_order(self):
        run = self.vesk("refs", QUORUM)
        self.assertResult(run)
        source = "/vesk/" + QUORUM
        self.assertEqual(run.json, {
            "valid": True,
            "errors": [],
            "file": source,
            "integrity": "filename-prefix-verified",
            "citations": [{
                "source": source, "target": "/vesk/" + LEASES, "strength": "strong",
                "fragment": "", "label": "the lease renewal paper", "kind": "paper",
                "section": "abstract", "sha256": digest("papers", LEASES)}],
            "attachments": [
                {"source": source, "target": "/vesk/" + QUORUM_FIGURE, "fragment": "",
                 "label": "", "kind": "attachment", "section": "argument",
                 "sha256": digest("attachments", QUORUM_FIGURE)},
                {"source": source, "target": "/vesk/" + QUORUM_DATA, "fragment": "",
                 "label": "the latency table", "kind": "attachment", "section": "argument",
                 "sha256": digest("attachments", QUORUM_DATA)},
                {"source": source, "target": "/vesk/" + QUORUM_STYLE, "fragment": "",
                 "label": "", "kind": "attachment", "section": "stylesheet",
                 "sha256": digest("attachments", QUORUM_STYLE)},
            ],
        })
        records = json.loads(run.stdout, object_pairs_hook=list)
        for record in dict(records)["citations"] + dict(records)["attachments"]:
            keys = [k for k, _ in record]
            expected = ["source", "target", "strength", "fragment", "label", "kind", "section",
                        "sha256"]
            self.assertEqual(keys, [k for k in expected if k in keys])
        # refs makes no backlink request.
        self.assertEqual([r["target"] for r in self.service.requests()], ["/raw/" + QUORUM])

    def test_refs_of_a_newsletter_with_two_citations(self):
        run = self.vesk("refs", "/vesk/" + WEEKLY)
        self.assertResult(run)
        self.assertEqual([(c["source"], c["target"], c["strength"], c["section"])
                          for c in run.json["citations"]], [
            ("/vesk/" + WEEKLY, "/vesk/" + QUORUM, "medium", "conclusion"),
            ("/vesk/" + WEEKLY, "/vesk/" + LEASES, "weak", "conclusion"),
        ])
        self.assertEqual(run.json["attachments"], [])
        self.assertNotIn("warnings", run.json)

    def test_refs_of_a_paper_without_references(self):
        name = self.service.put_paper(PLAIN_PAPER)
        run = self.vesk("refs", name)
        self.assertResult(run, {
            "valid": True, "errors": [], "file": "/vesk/" + name,
            "integrity": "filename-prefix-verified", "citations": [], "attachments": [],
        })

    # -- backlink comparison ------------------------------------------------

    def test_backlink_request_failure_is_a_warning(self):
        cases = [
            ({"status": 404, "body": "{}"}, "service returned HTTP 404"),
            ({"status": 500, "body": "oops"}, "service returned HTTP 500"),
            ({"body": "{}", "content_type": "text/html"}, harness.NOT_JSON),
            ({"body": "[1, 2]"}, harness.NOT_OBJECT),
        ]
        for command in (["read", QUORUM], ["extract", QUORUM, "--section", "title"]):
            for fault, message in cases:
                self.service.override(path="/api/papers/%s/backlinks" % QUORUM, **fault)
                run = self.vesk(*command)
                self.assertResult(run)
                self.assertIs(run.json["valid"], True)
                self.assertIs(run.json["backlinks_available"], False)
                self.assertIsNone(run.json["strong_backlinks"])
                self.assertIsNone(run.json["recommended_backlinks"])
                self.assertEqual(run.json["warnings"], ["Backlinks were not checked: " + message])

    def test_unknown_paper_at_the_backlink_service(self):
        # The paper downloads, but the service knows no backlinks for it.
        name = self.service.put_paper(PLAIN_PAPER)
        self.service.override(path="/api/papers/%s/backlinks" % name, status=404,
                              body=json.dumps({"valid": False}))
        run = self.vesk("read", name)
        self.assertResult(run)
        self.assertEqual(run.json["warnings"], ["Backlinks were not checked: service returned HTTP 404"])

    def test_invalid_backlink_answers(self):
        file = "/vesk/" + QUORUM
        good = backlink(WEEKLY, QUORUM, "strong")
        cases = {
            "valid false": {"valid": False, "file": file, "citations": []},
            "valid missing": {"file": file, "citations": []},
            "valid a string": {"valid": "true", "file": file, "citations": []},
            "file of another paper": {"valid": True, "file": "/vesk/" + LEASES, "citations": []},
            "file without prefix": {"valid": True, "file": QUORUM, "citations": []},
            "file missing": {"valid": True, "citations": []},
            "citations missing": {"valid": True, "file": file},
            "citations an object": {"valid": True, "file": file, "citations": {}},
            "citations null": {"valid": True, "file": file, "citations": None},
            "entry not an object": {"valid": True, "file": file, "citations": [good, "x"]},
            "source without /vesk/": {"valid": True, "file": file, "citations": [
                dict(good, source=WEEKLY)]},
            "source not a paper name": {"valid": True, "file": file, "citations": [
                dict(good, source="/vesk/paper.html")]},
            "source twice prefixed": {"valid": True, "file": file, "citations": [
                dict(good, source="/vesk//vesk/" + WEEKLY)]},
            "source missing": {"valid": True, "file": file, "citations": [
                {"target": file, "strength": "strong"}]},
            "target of another paper": {"valid": True, "file": file, "citations": [
                dict(good, target="/vesk/" + LEASES)]},
            "strength capitalised": {"valid": True, "file": file, "citations": [
                dict(good, strength="Strong")]},
            "strength missing": {"valid": True, "file": file, "citations": [
                {"source": good["source"], "target": file}]},
            "strength a number": {"valid": True, "file": file, "citations": [
                dict(good, strength=1)]},
            "bad entry after good ones": {"valid": True, "file": file, "citations": [
                good, dict(good, strength="medium"), dict(good, strength="none")]},
        }
        for name, answer in cases.items():
            self.backlinks_answer(QUORUM, answer)
            run = self.vesk("read", QUORUM)
            self.assertResult(run)
            self.assertEqual(
                (run.json["backlinks_available"], run.json["strong_backlinks"],
                 run.json["recommended_backlinks"], run.json.get("warnings")),
                (False, None, None, INVALID_RESPONSE), name)
            self.assertEqual(run.json["sections"], sections(QUORUM_MARKDOWN[:3]), name)

    def test_backlinks_sorted_by_strength_with_entries_kept_whole(self):
        file = "/vesk/" + QUORUM
        strong = dict(backlink(LEASES, QUORUM, "strong"), zeta=1, alpha={"b": [150, None]},
                      note="kept")
        medium = backlink(WEEKLY, QUORUM, "medium")
        weak = backlink(WEEKLY, QUORUM, "weak")
        # Numbers are sent in a form that a float would not keep.
        body = json.dumps({"valid": True, "file": file, "extra": "ignored",
                           "citations": [weak, strong, medium, strong]})
        body = body.replace("[150,", "[1.50e2,")
        self.service.override(path="/api/papers/%s/backlinks" % QUORUM, body=body)
        run = self.vesk("extract", QUORUM, "--section", "audit")
        self.assertResult(run)
        self.assertTrue(run.json["backlinks_available"])
        self.assertEqual(run.json["strong_backlinks"], [strong, strong])
        self.assertEqual(run.json["recommended_backlinks"], [medium])
        self.assertNotIn("warnings", run.json)
        self.assertNotIn("extra", run.json)
        # Members of an entry come out in sorted order, numbers as received.
        self.assertIn('    {\n      "alpha": {\n        "b": [\n          1.50e2,\n          null\n'
                      '        ]\n      },\n      "note": "kept",\n      "sha256": "%s",\n'
                      '      "source": "/vesk/%s",\n'
                      '      "strength": "strong",\n      "target": "/vesk/%s",\n      "zeta": 1\n'
                      '    }' % (digest("papers", LEASES), LEASES, QUORUM), run.stdout)

    def test_empty_backlink_list(self):
        self.backlinks_answer(QUORUM, {"valid": True, "file": "/vesk/" + QUORUM, "citations": []})
        run = self.vesk("read", QUORUM)
        self.assertResult(run)
        self.assertEqual((run.json["backlinks_available"], run.json["strong_backlinks"],
                          run.json["recommended_backlinks"]), (True, [], []))
        self.assertNotIn("warnings", run.json)

    def test_only_weak_backlinks(self):
        self.backlinks_answer(QUORUM, {"valid": True, "file": "/vesk/" + QUORUM,
                                       "citations": [backlink(WEEKLY, QUORUM, "weak")]})
        run = self.vesk("read", QUORUM)
        self.assertEqual((run.json["backlinks_available"], run.json["strong_backlinks"],
                          run.json["recommended_backlinks"]), (True, [], []))

    # -- failures before the result -----------------------------------------

    def test_hash_mismatch(self):
        with open(os.path.join(harness.SAMPLES, "papers", QUORUM), "rb") as f:
            data = f.read()
        wrong = "250301-099-%s.html" % ("000000" if not hashlib.sha256(data).hexdigest()
                                        .startswith("000000") else "111111")
        self.service.put_paper(data, name=wrong)
        for command in (["read", wrong], ["extract", wrong, "--section", "title"],
                        ["refs", wrong]):
            run = self.vesk(*command)
            self.assertError(run, harness.HASH_MISMATCH)
        self.assertEqual({r["target"] for r in self.service.requests()}, {"/raw/" + wrong})

    def test_invalid_paper(self):
        broken = PLAIN_PAPER.replace(b'<meta name="vesk-format" content="3">',
                                     b'<meta name="vesk-format" content="4">')
        bad_section = PLAIN_PAPER.replace(b"<p>Plain conclusion.</p>", b"<p></p>")
        for data in (broken, bad_section, b"not html at all", b"\xff\xfe"):
            name = self.service.put_paper(data)
            for command in (["read", name], ["extract", name, "--section", "title"],
                            ["refs", name]):
                self.service.reset()
                run = self.vesk(*command)
                self.assertError(run, harness.INVALID_PAPER)
                self.assertEqual([r["target"] for r in self.service.requests()], ["/raw/" + name])

    def test_download_failures_are_reported_unchanged(self):
        run = self.vesk("read", "250101-001-abcdef.html")
        self.assertError(run, "service returned HTTP 404")
        for name in ("250101-01-abcdef.html", "vesk/250101-001-abcdef.html",
                     "/vesk//vesk/250101-001-abcdef.html", "250101-001-ABCDEF.html"):
            self.service.reset()
            run = self.vesk("refs", name)
            self.assertError(run, harness.BAD_PAPER_NAME)
            self.assertEqual(self.service.requests(), [])

    def test_section_whose_markdown_explodes_is_refused(self):
        # Tables nested in table cells double the Markdown per level; 55
        # levels would be petabytes. The paper is valid, so refs still works.
        nested = "".join("<table><tr><td>cell %d" % i for i in range(55)) + \
            "</td></tr></table>" * 55
        paper = PLAIN_PAPER.replace(b"<p>Plain argument.</p>", nested.encode())
        name = self.service.put_paper(paper)
        self.assertError(self.vesk("read", name, "--level", "argument"),
                         "cannot read requested paper section")
        self.assertEqual([r["target"] for r in self.service.requests()], ["/raw/" + name])
        conclusion = self.vesk("read", name, "--section", "conclusion")
        self.assertResult(conclusion)
        self.assertEqual(conclusion.json["sections"][0]["content"],
                         "## Conclusion\n\nPlain conclusion.")
        self.assertResult(self.vesk("refs", name))

    def test_nested_list_paper_renders_in_time_linear_in_its_markdown(self):
        # 120 nested lists around 10,000 lines: 26 MB of Markdown, each line
        # indented under all 120 markers. The run takes about half a second;
        # re-indenting a block once per level around it took ten times as
        # long. The guard is a tenfold margin on a busy machine.
        marker = "-9223372036854775808. "
        nested = ("<ol start=-9223372036854775808><li>" * 120 + "x<br>" * 10000 +
                  "</li></ol>" * 120)
        paper = PLAIN_PAPER.replace(b"<p>Plain argument.</p>", nested.encode())
        name = self.service.put_paper(paper)
        run = self.vesk("read", name, "--section", "argument")
        self.assertResult(run)
        indent = " " * (len(marker) * 120)
        expected = "## Argument\n\n" + marker * 120 + "x" + ("\n" + indent + "x") * 9999
        content = run.json["sections"][0]["content"]
        self.assertEqual(len(content), len(expected))
        self.assertTrue(content == expected)  # not assertEqual: a 26 MB diff
        self.assertLess(run.elapsed, 10)

    def test_truncated_download(self):
        size = os.path.getsize(os.path.join(harness.SAMPLES, "papers", QUORUM))
        self.service.override(path="/raw/" + QUORUM, body="x" * 10, length=size)
        run = self.vesk("read", QUORUM)
        self.assertError(run, harness.INCOMPLETE)


class Samples(unittest.TestCase):

    def test_published_samples_match_their_sources(self):
        tool = os.path.join(harness.SOURCE_DIR, "tools", "name-samples")
        finished = subprocess.run([sys.executable, tool, "--check"], capture_output=True)
        self.assertEqual(finished.returncode, 0,
                         "testservice/samples is out of date: run tools/name-samples")

    def test_sample_names_carry_their_hash(self):
        for folder in ("papers", "attachments"):
            for name in os.listdir(os.path.join(harness.SAMPLES, folder)):
                self.assertEqual(name.split("-")[-1][:6], digest(folder, name)[:6], name)


PLAIN_PAPER = b"""<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width">
<meta name="vesk-format" content="3">
<meta name="vesk-template" content="1.0">
<meta name="vesk-type" content="textbook">
<meta name="vesk-subject" content="Examples">
<title>A Plain Paper</title>
</head>
<body>
<article>
<section id="title" data-section="title"><h1>A Plain Paper</h1><ul data-field="authors"><li>Ann Plain</li></ul></section>
<section id="keywords" data-section="keywords"><h2>Keywords</h2><ul><li>plain</li></ul></section>
<section id="abstract" data-section="abstract"><h2>Abstract</h2><p>Plain abstract; <a href="#audit">see the audit</a> and <a href="https://example.org/">the web</a>.</p></section>
<section id="conclusion" data-section="conclusion"><h2>Conclusion</h2><p>Plain conclusion.</p></section>
<section id="argument" data-section="argument"><h2>Argument</h2><p>Plain argument.</p></section>
<section id="audit" data-section="audit"><h2>Audit</h2><dl data-field="review"><dt>Reviewer</dt><dd data-field="reviewer">R</dd><dt>Result</dt><dd data-field="result">pending</dd><dt>Note</dt><dd data-field="note">N</dd></dl></section>
</article>
</body>
</html>
"""


if __name__ == "__main__":
    unittest.main()
