"""Answers framed oddly on the wire, written byte for byte by the test
service: every check must see the framing the transfer itself used."""

import unittest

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


if __name__ == "__main__":
    unittest.main()
