"""Answers framed or compressed oddly on the wire, written byte for byte by
the test service: every check must see the framing the transfer itself used,
and a compressed body counts only when its stream ends cleanly."""

import gzip
import os
import unittest
import zlib

import harness


def answer(status_line, headers, body=b""):
    """The raw bytes of one HTTP/1.1 answer; headers are lines without CRLF."""
    head = "".join(line + "\r\n" for line in [status_line] + headers) + "\r\n"
    return head.encode() + body


class Framing(harness.ServiceTestCase):

    def raw(self, data, path="/api/papers"):
        self.service.override(path=path, raw_b64=harness.base64.b64encode(data).decode())

    def test_chunked_answer_ignores_a_declared_length(self):
        # The body is framed by its chunks; the length beside them means nothing.
        self.raw(answer("HTTP/1.1 200 OK", ["Content-Type: application/json",
                                            "Transfer-Encoding: chunked",
                                            "Content-Length: 40000000"],
                        b"2\r\n{}\r\n0\r\n\r\n"))
        self.assertResult(self.vesk("list"), {})

    def test_whitespace_only_header_line_does_not_end_the_header_block(self):
        for blank in (" ", "\t", "  \t"):
            with self.subTest(blank=blank):
                self.raw(answer("HTTP/1.1 301 Moved Permanently",
                                ["Content-Length: 0", blank, "Location: http://127.0.0.1:1/x"]))
                self.assertError(self.vesk("list"), harness.REQUEST_FAILED)
                self.raw(answer("HTTP/1.1 200 OK",
                                ["Content-Type: application/json", blank,
                                 "Content-Length: %d" % (harness.LIMIT + 1)], b"{}"))
                self.assertError(self.vesk("list"), harness.TOO_LARGE)

    def test_conflicting_content_lengths_are_no_answer(self):
        for lengths in (("2", "3"), ("3", "2"), ("2", "40000000")):
            with self.subTest(lengths=lengths):
                self.raw(answer("HTTP/1.1 200 OK", ["Content-Type: application/json"] +
                                ["Content-Length: " + n for n in lengths], b"{}"))
                self.assertError(self.vesk("list"), harness.REQUEST_FAILED)
        # Checked before the status: the answer as a whole cannot be framed.
        self.raw(answer("HTTP/1.1 404 Not Found", ["Content-Length: 2", "Content-Length: 3"],
                        b"{}"))
        self.assertError(self.vesk("list"), harness.REQUEST_FAILED)

    def test_repeated_equal_content_lengths_are_one_length(self):
        self.raw(answer("HTTP/1.1 200 OK", ["Content-Type: application/json",
                                            "Content-Length: 8", "Content-Length: 8"],
                        b'{"a": 1}'))
        self.assertResult(self.vesk("list"), {"a": 1})

    def test_first_content_type_and_location_count(self):
        self.raw(answer("HTTP/1.1 200 OK", ["Content-Type: application/json",
                                            "Content-Type: text/html", "Content-Length: 2"],
                        b"{}"))
        self.assertResult(self.vesk("list"), {})
        self.raw(answer("HTTP/1.1 200 OK", ["Content-Type: text/html",
                                            "Content-Type: application/json",
                                            "Content-Length: 2"], b"{}"))
        self.assertError(self.vesk("list"), harness.NOT_JSON)
        # An empty first Location is no redirect target, whatever follows.
        self.raw(answer("HTTP/1.1 302 Found", ["Location:", "Location: http://127.0.0.1:1/",
                                               "Content-Length: 0"]))
        self.assertError(self.vesk("list"), "service returned HTTP 302")

    def test_interim_answers_before_the_final_one(self):
        self.raw(answer("HTTP/1.1 100 Continue", []) +
                 answer("HTTP/1.1 103 Early Hints", ["Link: </x>"]) +
                 answer("HTTP/1.1 200 OK", ["Content-Type: application/json",
                                            "Content-Length: 8"], b'{"a": 2}'))
        self.assertResult(self.vesk("list"), {"a": 2})

    def test_trailers_after_a_chunked_body_are_not_headers(self):
        self.raw(answer("HTTP/1.1 200 OK", ["Content-Type: application/json",
                                            "Transfer-Encoding: chunked", "Trailer: Location"],
                        b"2\r\n{}\r\n0\r\nLocation: http://127.0.0.1:1/\r\n"
                        b"Content-Type: text/html\r\n\r\n"))
        self.assertResult(self.vesk("list"), {})


class Compression(harness.ServiceTestCase):

    def raw(self, data, path="/api/papers"):
        self.service.override(path=path, raw_b64=harness.base64.b64encode(data).decode())

    def gzip_answer(self, body, content_type="application/json", length=True,
                    coding="gzip"):
        headers = ["Content-Type: " + content_type, "Content-Encoding: " + coding]
        if length:
            headers.append("Content-Length: %d" % len(body))
        else:
            headers.append("Connection: close")
        return answer("HTTP/1.1 200 OK", headers, body)

    def paper(self):
        with open(os.path.join(harness.SOURCE_DIR, "tests", "fixtures", "template.html"),
                  "rb") as f:
            data = f.read()
        return data, self.service.put_paper(data)

    def test_publish_answer_cut_in_half_is_incomplete(self):
        paper = self.file("paper.html", b"<!doctype html><title>t</title>")
        data = gzip.compress(b'{"valid": true, "file": "/vesk/x", "pad": "' + b"p" * 4000 + b'"}')
        for length in (True, False):
            with self.subTest(length=length):
                self.raw(self.gzip_answer(data[:len(data) // 2], length=length))
                self.assertError(self.vesk("publish", "--file", paper), harness.INCOMPLETE)

    def test_raw_download_cut_short_is_incomplete(self):
        data, name = self.paper()
        packed = gzip.compress(data)
        for cut in (len(packed) // 2, len(packed) - 1, 5):
            with self.subTest(cut=cut):
                self.raw(self.gzip_answer(packed[:cut], "text/html", length=False),
                         path="/raw/" + name)
                self.assertError(self.vesk("refs", name), harness.INCOMPLETE)

    def test_body_without_its_trailer_or_with_a_wrong_one_is_incomplete(self):
        body = b'{"a": 1}'
        packed = gzip.compress(body)
        wrong_crc = packed[:-8] + bytes([packed[-8] ^ 1]) + packed[-7:]
        wrong_size = packed[:-4] + (len(body) + 1).to_bytes(4, "little")
        for name, data in (("no trailer", packed[:-8]), ("half a trailer", packed[:-4]),
                           ("wrong checksum", wrong_crc), ("wrong length", wrong_size),
                           ("garbage after the member", packed + b"garbage"),
                           ("an unfinished second member", packed + packed[:12])):
            with self.subTest(name):
                self.raw(self.gzip_answer(data))
                self.assertError(self.vesk("list"), harness.INCOMPLETE)

    def test_several_members_are_decoded_whole(self):
        self.raw(self.gzip_answer(gzip.compress(b'{"a": ') + gzip.compress(b"") +
                                  gzip.compress(b'[1, 2]}')))
        self.assertResult(self.vesk("list"), {"a": [1, 2]})
        data, name = self.paper()
        middle = len(data) // 2
        self.raw(self.gzip_answer(gzip.compress(data[:middle]) + gzip.compress(data[middle:]),
                                  "text/html", length=False), path="/raw/" + name)
        run = self.vesk("refs", name)
        self.assertResult(run)
        self.assertEqual(run.json["file"], "/vesk/" + name)

    def test_an_empty_gzip_body_is_empty(self):
        self.raw(self.gzip_answer(b""))
        self.assertError(self.vesk("list"), harness.NOT_OBJECT)

    def test_the_limit_applies_to_the_decoded_bytes(self):
        body = b'{"pad": "' + b"x" * (harness.LIMIT - 11) + b'"}'
        self.assertEqual(len(body), harness.LIMIT)
        self.raw(self.gzip_answer(gzip.compress(body, 1)))
        run = self.vesk("list")
        self.assertResult(run)
        self.assertEqual(len(run.json["pad"]), harness.LIMIT - 11)
        self.raw(self.gzip_answer(gzip.compress(body + b" ", 1)))
        self.assertError(self.vesk("list"), harness.TOO_LARGE)

    def test_only_gzip_is_decoded(self):
        body = b'{"a": 1}'
        deflated = zlib.compress(body)
        for coding, data, message in (("deflate", deflated, harness.NOT_OBJECT),
                                      ("gzip, gzip", gzip.compress(gzip.compress(body)),
                                       harness.NOT_OBJECT),
                                      ("x-gzip", gzip.compress(body), harness.NOT_OBJECT)):
            with self.subTest(coding=coding):
                self.raw(self.gzip_answer(data, coding=coding))
                self.assertError(self.vesk("list"), message)
        for coding in ("GZIP", "identity, gzip", "gzip, identity"):
            with self.subTest(coding=coding):
                self.raw(self.gzip_answer(gzip.compress(body), coding=coding))
                self.assertResult(self.vesk("list"), {"a": 1})
        # A body kept as sent keeps its declared length.
        self.raw(answer("HTTP/1.1 200 OK", ["Content-Type: application/json",
                                            "Content-Encoding: br",
                                            "Content-Length: %d" % (harness.LIMIT + 1)], body))
        self.assertError(self.vesk("list"), harness.TOO_LARGE)

    def test_only_gzip_is_asked_for(self):
        self.assertResult(self.vesk("list"))
        request = self.service.requests()[0]
        self.assertEqual(harness.header(request, "Accept-Encoding"), ["gzip"])


if __name__ == "__main__":
    unittest.main()
