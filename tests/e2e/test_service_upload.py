"""Multipart uploads as the server receives them, and every local refusal
that stops an upload before anything is sent."""

import hashlib
import os
import re
import unittest

import harness
from harness import header

LIMIT = harness.LIMIT


def expected_body(boundary, field, parts):
    """The exact multipart framing of [(sent filename, bytes)]."""
    out = b""
    for i, (filename, data) in enumerate(parts):
        quoted = filename.replace("\\", "\\\\").replace('"', '\\"')
        out += (b"\r\n" if i else b"") + b"--" + boundary + b"\r\n"
        out += b'Content-Disposition: form-data; name="' + field.encode() + \
            b'"; filename="' + quoted.encode() + b'"\r\n'
        out += b"Content-Type: application/octet-stream\r\n\r\n" + data
    return out + b"\r\n--" + boundary + b"--\r\n"


def sha(data):
    return hashlib.sha256(data).hexdigest()


class Uploads(harness.ServiceTestCase):

    def session(self):
        session = self.vesk("prepare").json["publication_id"]
        self.service.reset()
        return session

    def received(self, field, parts):
        """Asserts one multipart POST with exactly these parts; returns it."""
        requests = self.service.requests()
        self.assertEqual(len(requests), 1)
        request = requests[0]
        content_type = header(request, "Content-Type")
        self.assertEqual(len(content_type), 1)
        match = re.fullmatch(r"multipart/form-data; boundary=([0-9a-f]{60})", content_type[0])
        self.assertIsNotNone(match, content_type)
        boundary = match.group(1).encode()
        self.assertEqual(request["body"], expected_body(boundary, field, parts))
        self.assertEqual(header(request, "Content-Length"), [str(len(request["body"]))])
        self.assertEqual(header(request, "Expect"), [])
        return request, boundary

    def test_attachments_framed_exactly_in_command_line_order(self):
        session = self.session()
        files = [("figure.png", b"\x89PNG\r\n\x1a\n\x00binary"), ("data.tar.gz", b"tar"),
                 (".profile", b"profile"), ("..x", b"dots"), ("notes.", b"lone dot"),
                 ("plain", b""), ("r\u00e9sum\u00e9 final.txt", b"accented"),
                 ("odd.\"q\".txt", b"quoted")]
        paths = [self.file(name, data) for name, data in files]
        args = ["upload", "--publication", session]
        for path in paths:
            args += ["--asset", path]
        self.assertResult(self.vesk(*args))
        extensions = [".png", ".tar.gz", "", ".x", ".", "", ".txt", '."q".txt']
        self.received("files", [(sha(data) + ext, data)
                                for (_, data), ext in zip(files, extensions)])

    def test_boundaries_differ_between_uploads(self):
        paper = self.file("p.html", b"<!doctype html><title>x</title>")
        self.service.override(path="/api/papers/check", body="{}", times=2)
        self.vesk("check", "--file", paper)
        _, first = self.received("paper", [(sha(b"<!doctype html><title>x</title>") + ".html",
                                            b"<!doctype html><title>x</title>")])
        self.service.reset()
        self.service.override(path="/api/papers/check", body="{}")
        self.vesk("check", "--file", paper)
        _, second = self.received("paper", [(sha(b"<!doctype html><title>x</title>") + ".html",
                                             b"<!doctype html><title>x</title>")])
        self.assertNotEqual(first, second)

    def test_paper_is_always_sent_as_html_and_same_content_same_name(self):
        data = b"<!doctype html><title>draft</title>"
        for local in ("draft.htm", "noextension", "x.tar.gz"):
            with self.subTest(local=local):
                self.service.reset()
                run = self.vesk("check", "--file", self.file(local, data))
                self.assertResult(run)
                self.received("paper", [(sha(data) + ".html", data)])
        session = self.session()
        one, two = self.file("one.bin", b"same"), self.file("two.bin", b"same")
        self.assertResult(self.vesk("upload", "--publication", session, "--asset", one,
                                    "--asset", two))
        self.received("files", [(sha(b"same") + ".bin", b"same")] * 2)

    def test_bad_base_names_are_refused_after_reading(self):
        session = self.session()
        good = self.file("good.png", b"good")
        for name in ("back\\slash.png", "tab\there.png", "line\nfeed.png", "cr\r.png",
                     "del\x7f.png", "bell\x07.png"):
            with self.subTest(name=name):
                bad = self.file(name, b"x")
                run = self.vesk("upload", "--publication", session, "--asset", good,
                                "--asset", bad)
                self.assertError(run, "invalid attachment basename")
        # Files are taken one after another: the first failure is reported.
        run = self.vesk("upload", "--publication", session, "--asset", bad,
                        "--asset", os.path.join(self.tmp, "missing.png"))
        self.assertError(run, "invalid attachment basename")
        run = self.vesk("upload", "--publication", session, "--asset",
                        os.path.join(self.tmp, "missing.png"), "--asset", bad)
        self.assertError(run, harness.CANNOT_OPEN)
        # The base name rule holds for the paper field too; a missing file
        # fails on opening, before its name is looked at.
        self.assertError(self.vesk("check", "--file", self.file("p\tq.html", b"x")),
                         "invalid attachment basename")
        self.assertError(self.vesk("check", "--file", os.path.join(self.tmp, "no\tfile")),
                         harness.CANNOT_OPEN)
        self.assertEqual(self.service.requests(), [])

    def test_local_file_refusals_send_nothing(self):
        session = self.session()
        good = self.file("good.png", b"good")
        link = os.path.join(self.tmp, "link.png")
        os.symlink(good, link)
        fifo = os.path.join(self.tmp, "fifo.png")
        os.mkfifo(fifo)
        directory = os.path.join(self.tmp, "dir.png")
        os.mkdir(directory)
        cases = [(link, harness.CANNOT_OPEN),
                 (os.path.join(self.tmp, "missing.png"),
                  harness.CANNOT_OPEN),
                 (fifo, harness.NOT_REGULAR),
                 (directory, harness.NOT_REGULAR)]
        for path, message in cases:
            with self.subTest(path=os.path.basename(path)):
                run = self.vesk("upload", "--publication", session, "--asset", good,
                                "--asset", path)
                self.assertError(run, message)
        self.assertEqual(self.service.requests(), [])

    def test_file_counts(self):
        session = self.session()
        paths = [self.file("f%03d.txt" % i, b"%d" % i) for i in range(257)]

        def upload(paths):
            args = ["upload", "--publication", session]
            for path in paths:
                args += ["--asset", path]
            return self.vesk(*args)

        self.assertError(upload(paths), "invalid upload file count")
        self.assertEqual(self.service.requests(), [])
        self.service.override(path="/api/publications/%s/attachments" % session, body="{}")
        self.assertResult(upload(paths[:256]), {})
        self.received("files", [(sha(b"%d" % i) + ".txt", b"%d" % i) for i in range(256)])

    def test_size_estimate_before_each_part(self):
        session = self.session()
        twenty = b"a" * 20000000
        first, second = self.file("one.bin", twenty), self.file("two.bin", twenty + b"b")
        run = self.vesk("upload", "--publication", session, "--asset", first, "--asset", second)
        self.assertError(run, "encoded upload exceeds the 32 MiB request limit")
        # size + 69 (digest and ".html") + 512 may not pass the limit.
        refused = self.file("big.html", b"x" * (LIMIT - 580))
        self.assertError(self.vesk("check", "--file", refused),
                         "encoded upload exceeds the 32 MiB request limit")
        oversized = self.file("huge.html", b"x" * (LIMIT + 1))
        self.assertError(self.vesk("check", "--file", oversized), "input exceeds the 32 MiB limit")
        self.assertEqual(self.service.requests(), [])
        data = b"x" * (LIMIT - 581)
        accepted = self.file("fits.html", data)
        self.service.override(path="/api/papers/check", body='{"valid": true}')
        self.assertResult(self.vesk("check", "--file", accepted), {"valid": True})
        self.received("paper", [(sha(data) + ".html", data)])

    def test_lost_answer_after_sending(self):
        paper = self.file("p.html", b"<!doctype html><title>x</title>")
        self.service.override(path="/api/papers", length=50, body='{"valid": tr')
        self.assertError(self.vesk("publish", "--file", paper),
                         harness.INCOMPLETE)
        self.assertEqual(len(self.service.requests()), 1)

    def test_answer_must_be_an_object(self):
        paper = self.file("p.html", b"<!doctype html><title>x</title>")
        self.service.override(path="/api/papers/check", body='["valid"]')
        self.assertError(self.vesk("check", "--file", paper),
                         harness.NOT_OBJECT)


if __name__ == "__main__":
    unittest.main()
