"""Every failure of a service exchange, produced by a real server: statuses,
redirects, media types, size limits, broken bodies, timeouts, encodings."""

import gzip
import hashlib
import os
import unittest

import harness

LIMIT = harness.LIMIT
PAPER_NAME = "260101-001-%s.html"


class Statuses(harness.ServiceTestCase):

    def test_any_2xx_is_a_success(self):
        for status in (200, 201, 202, 299):
            with self.subTest(status=status):
                self.service.override(path="/api/papers", status=status, body='{"s": 1}')
                self.assertResult(self.vesk("list"), {"s": 1})

    def test_204_without_body_is_not_an_object(self):
        self.service.override(path="/api/papers", status=204)
        self.assertError(self.vesk("list"), harness.NOT_OBJECT)
        self.service.override(path="/api/papers", status=204, content_type=None)
        self.assertError(self.vesk("list"), harness.NOT_JSON)

    def test_other_statuses_fail_whatever_the_body(self):
        cases = [(404, '{"valid": true}'), (500, '{"error": "x"}'), (401, "nope"),
                 (300, "{}"), (304, ""), (305, "{}"), (999, "{}")]
        for status, body in cases:
            with self.subTest(status=status):
                self.service.override(path="/api/papers", status=status, body=body,
                                      headers={"Location": "/elsewhere"} if status == 300 else {})
                self.assertError(self.vesk("list"), "service returned HTTP %d" % status)

    def test_status_is_checked_before_the_media_type_and_the_length(self):
        self.service.override(path="/api/papers", status=404, content_type="text/html",
                              length=LIMIT + 1, body="<p>not here</p>")
        self.assertError(self.vesk("list"), "service returned HTTP 404")
        name = PAPER_NAME % "abcdef"
        self.service.override(path="/raw/" + name, status=500, body="{}")
        self.assertError(self.vesk("refs", name), "service returned HTTP 500")

    def test_the_body_of_a_refused_status_is_not_read(self):
        # A huge error body would take long to read; the answer comes at once.
        self.service.override(path="/api/papers", status=503, size=LIMIT * 4, fill="x")
        run = self.vesk("list")
        self.assertError(run, "service returned HTTP 503")
        self.assertLess(run.elapsed, 10)

    def test_wrong_token_is_refused_by_the_service(self):
        config = harness.write_config(self.tmp, self.service.url, token="w" * 40)
        self.assertError(self.vesk("list", config=config), "service returned HTTP 401")

    def test_no_server_listening(self):
        config = harness.write_config(self.tmp, "http://127.0.0.1:1")
        self.assertError(self.vesk("list", config=config), harness.REQUEST_FAILED)

    def test_garbage_instead_of_http(self):
        self.service.override(path="/api/papers", raw="SSH-2.0-OpenSSH\r\n\r\n")
        self.assertError(self.vesk("list"), harness.REQUEST_FAILED)

    def test_connection_closed_before_any_answer(self):
        self.service.override(path="/api/papers", raw="")
        self.assertError(self.vesk("list"), harness.REQUEST_FAILED)


class Redirects(harness.ServiceTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.target = harness.Service().start()

    @classmethod
    def tearDownClass(cls):
        cls.target.stop()
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        self.target.reset()

    def test_redirects_are_never_followed(self):
        location = self.target.url + "/api/papers"
        for status in (301, 302, 303, 307, 308):
            for command in (("list",), ("prepare",)):
                with self.subTest(status=status, command=command):
                    self.service.override(prefix="/api/", status=status, redirect=location,
                                          body='{"moved": true}')
                    self.assertError(self.vesk(*command), harness.REQUEST_FAILED)
        self.assertEqual(self.target.requests(), [])
        self.assertEqual(len(self.service.requests()), 10)

    def test_relative_location_is_refused_too(self):
        self.service.override(path="/api/papers", status=302, redirect="/api/search?q=x")
        self.assertError(self.vesk("list"), harness.REQUEST_FAILED)
        self.assertEqual(len(self.service.requests()), 1)

    def test_3xx_without_location_is_a_status_error(self):
        for status in (301, 302, 307):
            with self.subTest(status=status):
                self.service.override(path="/api/papers", status=status, body="{}")
                self.assertError(self.vesk("list"), "service returned HTTP %d" % status)


class MediaTypes(harness.ServiceTestCase):

    def test_json_media_types_are_accepted(self):
        for content_type in ("application/json", "application/json; charset=utf-8",
                             "Application/JSON", "application/vnd.example+json",
                             "application/problem+json"):
            with self.subTest(content_type=content_type):
                self.service.override(path="/api/papers", content_type=content_type,
                                      body='{"ok": true}')
                self.assertResult(self.vesk("list"), {"ok": True})

    def test_other_media_types_are_refused(self):
        for content_type in ("text/json", "text/html", "application/json-seq", "", None,
                             "application/json; charset", "application"):
            with self.subTest(content_type=content_type):
                self.service.override(path="/api/papers", content_type=content_type,
                                      body='{"ok": true}')
                self.assertError(self.vesk("list"), harness.NOT_JSON)

    def test_media_type_is_checked_before_the_declared_length(self):
        self.service.override(path="/api/papers", content_type="text/html", length=LIMIT + 1,
                              body="<p>")
        self.assertError(self.vesk("list"), harness.NOT_JSON)

    def test_bodies_that_are_not_one_object(self):
        for body in (b"", b"[]", b"null", b'"x"', b"{} {}", b'{"a":1}x', b"{\"a\":\"\xff\"}",
                     b"\xef\xbb\xbf{}", b"{", b"[" * 100000):
            with self.subTest(body=body[:20]):
                self.service.override(path="/api/papers", body_b64=harness.base64.b64encode(
                    body).decode())
                self.assertError(self.vesk("list"), harness.NOT_OBJECT)

    def test_whitespace_after_the_object_is_accepted(self):
        self.service.override(path="/api/papers", body='{"a": 1} \n\t ')
        self.assertResult(self.vesk("list"), {"a": 1})


class Sizes(harness.ServiceTestCase):

    def test_exactly_32_mib_is_accepted_with_and_without_length(self):
        for extra in ({}, {"no_length": True}, {"chunked": True}):
            with self.subTest(**extra):
                self.service.override(path="/api/papers", size=LIMIT, fill="json", **extra)
                run = self.vesk("list")
                self.assertResult(run)
                self.assertEqual(len(run.json["pad"]), LIMIT - len('{"valid":true,"pad":""}'))

    def test_one_byte_more_is_refused_with_and_without_length(self):
        for extra in ({}, {"no_length": True}, {"chunked": True}, {"gzip": True}):
            with self.subTest(**extra):
                self.service.override(path="/api/papers", size=LIMIT + 1, fill="json", **extra)
                self.assertError(self.vesk("list"), harness.TOO_LARGE)

    def test_declared_length_above_the_limit_is_refused_before_the_body(self):
        self.service.override(path="/api/papers", length=LIMIT + 1, body='{"a": 1}',
                              body_delay=30)
        run = self.vesk("list")
        self.assertError(run, harness.TOO_LARGE)
        self.assertLess(run.elapsed, 10)

    def test_raw_download_of_32_mib_is_read_then_verified(self):
        name = PAPER_NAME % "000000"
        for size, message in ((LIMIT, harness.HASH_MISMATCH),
                              (LIMIT + 1, harness.TOO_LARGE)):
            for extra in ({}, {"no_length": True}):
                with self.subTest(size=size, **extra):
                    self.service.override(path="/raw/" + name, size=size, fill="<",
                                          content_type="text/html", **extra)
                    self.assertError(self.vesk("refs", name), message)


class BrokenBodies(harness.ServiceTestCase):
    timeout = 1

    def test_connection_closed_mid_body(self):
        cases = [{"length": 100, "body": '{"a": "012345'},
                 {"chunked": True, "close_after": 5, "body": '{"a": "0123456789"}'},
                 {"gzip": True, "close_after": 10, "size": 100000, "fill": "json"}]
        for case in cases:
            with self.subTest(**{k: v for k, v in case.items() if k != "body"}):
                self.service.override(path="/api/papers", **case)
                self.assertError(self.vesk("list"), harness.INCOMPLETE)

    def test_timeout_waiting_for_the_answer(self):
        self.service.override(path="/api/papers", delay=5, body="{}")
        run = self.vesk("list")
        self.assertError(run, harness.REQUEST_FAILED)
        self.assertLess(run.elapsed, 4)
        self.assertGreater(run.elapsed, 0.9)

    def test_timeout_while_reading_the_body(self):
        self.service.override(path="/api/papers", body_delay=5, body="{}")
        run = self.vesk("list")
        self.assertError(run, harness.INCOMPLETE)
        self.assertLess(run.elapsed, 4)

    def test_timeout_covers_a_slow_upload_answer(self):
        paper = self.file("paper.html", b"<!doctype html><title>t</title>")
        self.service.override(path="/api/papers", delay=5, body="{}")
        run = self.vesk("publish", "--file", paper)
        self.assertError(run, harness.REQUEST_FAILED)
        self.assertLess(run.elapsed, 4)


class Encodings(harness.ServiceTestCase):

    def test_gzip_and_chunked_answers_are_decoded(self):
        for extra in ({"gzip": True}, {"chunked": True}, {"gzip": True, "chunked": True},
                      {"no_length": True}):
            with self.subTest(**extra):
                self.service.override(path="/api/papers", body='{"decoded": [1, 2]}', **extra)
                self.assertResult(self.vesk("list"), {"decoded": [1, 2]})

    def test_broken_gzip_is_an_incomplete_answer(self):
        data = gzip.compress(b'{"a": 1}')[:-6] + b"garbage"
        self.service.override(path="/api/papers", body_b64=harness.base64.b64encode(data).decode(),
                              headers={"Content-Encoding": "gzip"})
        self.assertError(self.vesk("list"), harness.INCOMPLETE)


class RawDownloads(harness.ServiceTestCase):

    def test_raw_request_headers_and_hash_mismatch(self):
        data = b"<!doctype html><title>x</title>"
        digest = hashlib.sha256(data).hexdigest()
        wrong = "%06x" % ((int(digest[:6], 16) + 1) % 0x1000000)
        name = self.service.put_paper(data, PAPER_NAME % wrong)
        run = self.vesk("refs", "/vesk/" + name)
        self.assertError(run, harness.HASH_MISMATCH)
        request = self.service.requests()[0]
        self.assertEqual((request["method"], request["target"]), ("GET", "/raw/" + name))
        self.assertEqual(harness.header(request, "Accept"), ["application/octet-stream"])
        self.assertEqual(len(self.service.requests()), 1)

    def test_missing_paper_is_a_404(self):
        self.assertError(self.vesk("refs", PAPER_NAME % "abcdef"), "service returned HTTP 404")

    def test_any_media_type_is_accepted_for_raw_bytes(self):
        fixture = os.path.join(harness.SOURCE_DIR, "tests", "fixtures", "template.html")
        with open(fixture, "rb") as f:
            data = f.read()
        name = self.service.put_paper(data)
        for content_type in ("text/html", "application/x-anything", None):
            with self.subTest(content_type=content_type):
                self.service.override(path="/raw/" + name, content_type=content_type,
                                      body_b64=harness.base64.b64encode(data).decode())
                run = self.vesk("refs", name)
                self.assertResult(run)
                self.assertEqual(run.json["file"], "/vesk/" + name)


class Proxies(harness.ServiceTestCase):

    def test_proxy_from_the_environment(self):
        with harness.Service(token=None) as proxy:
            config = harness.write_config(self.tmp, "http://paper-service.invalid:8080")
            run = self.vesk("list", config=config, env={"http_proxy": proxy.url})
            self.assertResult(run, {"papers": [], "count": 0})
            request = proxy.requests()[0]
            self.assertEqual(request["target"], "http://paper-service.invalid:8080/api/papers")
        self.assertEqual(self.service.requests(), [])


if __name__ == "__main__":
    unittest.main()
