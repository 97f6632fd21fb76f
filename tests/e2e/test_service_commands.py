"""The service commands against the local paper service: the request each one
sends, as the server received it, and the answer passed through unchanged."""

import hashlib
import http.client
import json
import os
import unittest

import harness
from harness import header

PAPER = b"""<!doctype html><html><head><title>Cited paper</title>
<meta name="vesk-type" content="paper"><meta name="vesk-subject" content="Optics"></head>
<body><p>Light and lenses.</p></body></html>
"""


def citing(name, strength):
    return ("""<!doctype html><html><head><title>Citing %s</title>
<meta name="vesk-type" content="newsletter"><meta name="vesk-subject" content="Weekly optics">
<meta name="vesk-cadence" content="weekly"></head>
<body><p>See <a href="%s" data-cite="%s" data-sha256="%s">it</a>.</p></body></html>
""" % (strength, name, strength, "0" * 64)).encode()


class ServiceCommands(harness.ServiceTestCase):

    def only_request(self):
        requests = self.service.requests()
        self.assertEqual(len(requests), 1, requests)
        return requests[0]

    def assertHeaders(self, request, accept="application/json", content_type=None):
        names = sorted(k.lower() for k, _ in request["headers"])
        expected = ["accept", "accept-encoding", "authorization", "host"]
        if request["method"] == "POST":
            expected += ["content-length", "content-type"]
        self.assertEqual(names, sorted(expected), request["headers"])
        self.assertEqual(header(request, "Authorization"), ["Bearer " + harness.TOKEN])
        self.assertEqual(header(request, "Accept"), [accept])
        if content_type is not None:
            self.assertEqual(header(request, "Content-Type"), [content_type])
        if request["method"] == "POST":
            self.assertEqual(header(request, "Content-Length"), [str(len(request["body"]))])
        self.assertEqual(request["version"], "HTTP/1.1")

    def test_list_without_options_sends_no_query(self):
        run = self.vesk("list")
        self.assertResult(run, {"papers": [], "count": 0})
        request = self.only_request()
        self.assertEqual((request["method"], request["target"]), ("GET", "/api/papers"))
        self.assertEqual(request["body"], b"")
        self.assertHeaders(request)

    def test_list_filters_become_sorted_query_parameters(self):
        name = self.service.put_paper(PAPER)
        self.service.put_paper(citing(name, "strong"))
        run = self.vesk("list", "--type", "paper", "--subject", "Optics")
        self.assertResult(run)
        self.assertEqual([p["file"] for p in run.json["papers"]], ["/vesk/" + name])
        self.assertEqual(self.only_request()["target"], "/api/papers?subject=Optics&type=paper")
        self.service.reset()
        run = self.vesk("list", "--cadence", "weekly", "--subject", "Weekly optics")
        self.assertResult(run)
        self.assertEqual(run.json["count"], 1)
        self.assertEqual(self.only_request()["query"], "cadence=weekly&subject=Weekly+optics")

    def test_search_sends_the_query_unchanged_but_encoded(self):
        run = self.vesk("search", " lenses & light=a+b ", "--type", "paper")
        self.assertResult(run)
        self.assertEqual(self.only_request()["target"],
                         "/api/search?q=+lenses+%26+light%3Da%2Bb+&type=paper")

    def test_search_finds_stored_papers(self):
        name = self.service.put_paper(PAPER)
        run = self.vesk("search", "lenses")
        self.assertResult(run)
        self.assertEqual(run.json["papers"][0]["file"], "/vesk/" + name)
        self.assertEqual(run.json["query"], "lenses")

    def test_prepare_posts_an_empty_object_and_status_reads_the_session(self):
        run = self.vesk("prepare")
        self.assertResult(run)
        session = run.json["publication_id"]
        self.assertEqual(run.json["status"], "open")
        request = self.only_request()
        self.assertEqual((request["method"], request["target"], request["body"]),
                         ("POST", "/api/publications", b"{}"))
        self.assertHeaders(request, content_type="application/json")
        self.service.reset()
        run = self.vesk("status", session)
        self.assertResult(run, {"publication_id": session, "status": "open",
                                "attachments": [], "paper": None})
        request = self.only_request()
        self.assertEqual((request["method"], request["target"]),
                         ("GET", "/api/publications/" + session))
        self.assertHeaders(request)

    def test_invalid_session_ids_send_nothing_and_open_no_file(self):
        missing = os.path.join(self.tmp, "missing.png")
        cases = [
            ("status", "a.b"),
            ("status", "x" * 129),
            ("upload", "--publication", "a/b", "--asset", missing),
            ("check", "--file", missing, "--publication", "a b"),
            ("publish", "--file", missing, "--publication", "s.1"),
        ]
        for args in cases:
            with self.subTest(args=args):
                self.assertError(self.vesk(*args), "invalid publication session ID")
        self.assertEqual(self.service.requests(), [])

    def test_invalid_paper_names_send_nothing(self):
        for name in ("vesk/260101-001-abcdef.html", "260101-01-abcdef.html",
                     "/vesk//vesk/260101-001-abcdef.html", "260101-001-ABCDEF.html"):
            with self.subTest(name=name):
                self.assertError(self.vesk("backlinks", name),
                                 harness.BAD_PAPER_NAME)
        self.assertEqual(self.service.requests(), [])

    def test_upload_check_publish_and_backlinks(self):
        session = self.vesk("prepare").json["publication_id"]
        figure = self.file("figure.png", b"\x89PNG figure")
        data = self.file("data.tar.gz", b"archive")
        self.service.reset()
        run = self.vesk("upload", "--publication", session, "--asset", figure, "--asset", data)
        self.assertResult(run)
        stored = [a["file"] for a in run.json["attachments"]]
        self.assertEqual(len(stored), 2)
        self.assertTrue(stored[0].endswith(".png") and stored[1].endswith(".tar.gz"), stored)
        request = self.only_request()
        self.assertEqual((request["method"], request["target"]),
                         ("POST", "/api/publications/%s/attachments" % session))
        self.assertHeaders(request)

        paper = self.file("draft.htm", PAPER)
        self.service.reset()
        run = self.vesk("check", "--file", paper, "--publication", session)
        self.assertResult(run, {"valid": True, "errors": [],
                                "sha256": hashlib.sha256(PAPER).hexdigest()})
        self.assertEqual(self.only_request()["target"],
                         "/api/papers/check?publication_id=" + session)

        self.service.reset()
        run = self.vesk("publish", "--file", paper, "--publication", session)
        self.assertResult(run)
        self.assertTrue(run.json["valid"])
        cited = run.json["file"][len("/vesk/"):]
        self.assertEqual(cited.split("-")[2], hashlib.sha256(PAPER).hexdigest()[:6] + ".html")
        self.assertEqual(self.only_request()["target"],
                         "/api/publications/%s/paper" % session)
        self.assertEqual(self.vesk("status", session).json["status"], "published")

        source = self.file("citing.html", citing(cited, "strong"))
        self.service.reset()
        run = self.vesk("check", "--file", source)
        self.assertResult(run)
        self.assertEqual(self.only_request()["target"], "/api/papers/check")
        self.service.reset()
        run = self.vesk("publish", "--file", source)
        self.assertResult(run)
        citing_name = run.json["file"]
        self.assertEqual(self.only_request()["target"], "/api/papers")

        expected = {"valid": True, "file": "/vesk/" + cited,
                    "citations": [{"source": citing_name, "target": "/vesk/" + cited,
                                   "strength": "strong",
                                   "sha256": hashlib.sha256(citing(cited, "strong")).hexdigest()}]}
        for name in (cited, "/vesk/" + cited):
            self.service.reset()
            run = self.vesk("backlinks", name)
            self.assertResult(run, expected)
            self.assertEqual(self.only_request()["target"],
                             "/api/papers/%s/backlinks" % cited)
        self.service.reset()
        run = self.vesk("backlinks", cited, "--strength", "weak")
        self.assertResult(run, dict(expected, citations=[]))
        self.assertEqual(self.only_request()["target"],
                         "/api/papers/%s/backlinks?strength=weak" % cited)

    def test_valid_false_is_printed_with_status_1(self):
        broken = self.file("broken.html", b"no doctype here")
        run = self.vesk("check", "--file", broken)
        self.assertResult(run, status=1)
        self.assertIs(run.json["valid"], False)
        self.assertTrue(run.json["errors"])

    def test_answers_pass_through_unchanged(self):
        body = ('{"valid": "false", "n": 1.50, "m": 1e3, "big": 123456789012345678901234567890,'
                ' "z": {"b": [1, {"y": null, "x": true}], "a": "<&>\\u2028"}, "A": []}')
        self.service.override(path="/api/papers", body=body)
        run = self.vesk("list")
        self.assertResult(run, json.loads(body))
        for literal in ('"n": 1.50', '"m": 1e3', '"big": 123456789012345678901234567890',
                        '"a": "<&>\\u2028"'):
            self.assertIn(literal, run.stdout)
        self.assertLess(run.stdout.index('"A"'), run.stdout.index('"big"'))
        self.assertLess(run.stdout.index('"a"'), run.stdout.index('"b"'))

    def test_a_result_without_valid_gives_status_0(self):
        self.service.override(path="/api/papers", body='{"valid": null}')
        self.assertResult(self.vesk("list"), {"valid": None}, status=0)
        self.service.override(path="/api/papers", body='{"valid": false}')
        self.assertResult(self.vesk("list"), {"valid": False}, status=1)


class ServiceDigests(harness.ServiceTestCase):
    """list, search and backlinks give each paper's full SHA-256, which must
    be the digest of the bytes the service serves for that paper; vesk prints
    those answers as the service gives them."""

    samples = True

    def get(self, target):
        """The status and body of one GET straight to the service."""
        connection = http.client.HTTPConnection("127.0.0.1", self.service.port, timeout=60)
        try:
            connection.request("GET", target, headers={"Authorization": "Bearer " + harness.TOKEN})
            answer = connection.getresponse()
            return answer.status, answer.read()
        finally:
            connection.close()

    def entries(self, args, target, member, keys):
        """The entries of one member of the answer to target, after checking
        that vesk args prints that answer and that each entry holds the keys
        in one of the orders given, the digest last."""
        run = self.vesk(*args)
        self.assertResult(run)
        status, body = self.get(target)
        self.assertEqual(status, 200, body)
        self.assertEqual(run.json, json.loads(body))
        entries = json.loads(body, object_pairs_hook=list)
        entries = dict(entries)[member]
        for entry in entries:
            self.assertIn([k for k, _ in entry], keys, entry)
        return [dict(entry) for entry in entries]

    def assertDigests(self, entries, key):
        self.assertTrue(entries)
        for entry in entries:
            name = entry[key][len("/vesk/"):]
            status, data = self.get("/raw/" + name)
            self.assertEqual(status, 200, name)
            self.assertEqual(entry["sha256"], hashlib.sha256(data).hexdigest(), entry)
            self.assertEqual(name.split("-")[2], entry["sha256"][:6] + ".html", entry)

    def test_list_search_and_backlinks_give_the_digest_of_the_stored_bytes(self):
        cited = self.service.put_paper(PAPER)
        self.service.put_paper(citing(cited, "weak"))
        papers = [["file", "title", "type", "subject", "sha256"],
                  ["file", "title", "type", "subject", "cadence", "sha256"]]
        listed = self.entries(["list"], "/api/papers", "papers", papers)
        self.assertEqual(len(listed), len(self.service.paper_names()))
        self.assertDigests(listed, "file")
        weekly = self.entries(["list", "--cadence", "weekly"], "/api/papers?cadence=weekly",
                              "papers", papers)
        self.assertEqual(len(weekly), 2)
        self.assertDigests(weekly, "file")
        for query in ("replica", "lenses", "2503"):
            with self.subTest(query=query):
                found = self.entries(["search", query], "/api/search?q=" + query, "papers", papers)
                self.assertDigests(found, "file")
        cited_by = 0
        for name in self.service.paper_names():
            citations = self.entries(["backlinks", name], "/api/papers/%s/backlinks" % name,
                                     "citations", [["source", "target", "strength", "sha256"]])
            if citations:
                cited_by += 1
                self.assertEqual({c["target"] for c in citations}, {"/vesk/" + name})
                # The digest is the citing paper's, not the cited one's.
                self.assertDigests(citations, "source")
        # The lease and quorum samples and the stored PAPER are cited.
        self.assertEqual(cited_by, 3)


if __name__ == "__main__":
    unittest.main()
