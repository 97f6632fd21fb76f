"""JSON as vesk reads and prints it, end to end: numbers of any size and lone
surrogate escapes in service answers, the configuration and legacy metadata."""

import base64
import glob
import json
import os
import subprocess
import time
import unittest

import harness


LEGACY = glob.glob(os.path.join(harness.SAMPLES, "papers", "250214-007-*.html"))[0]

REPLACEMENT = "\ufffd"


def raw_config(directory, text):
    """A remote.json holding exactly text, with mode 0600."""
    path = os.path.join(directory, "remote.json")
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w") as f:
        f.write(text)
    return path


class Answers(harness.ServiceTestCase):

    def answer(self, body, path="/api/papers"):
        if isinstance(body, bytes):
            self.service.override(path=path, body_b64=base64.b64encode(body).decode())
        else:
            self.service.override(path=path, body=body)

    def test_numbers_of_any_size_are_printed_as_received(self):
        digits = "9" * 400
        long_one = "1" + "0" * 5000 + "e-5000"
        self.answer('{"huge": 1e400, "tiny": -1e-400, "big": %s, "neg": -%s.25E-99999,'
                    ' "one": %s, "list": [0e400, 1E+400]}' % (digits, digits, long_one))
        run = self.vesk("list")
        self.assertResult(run)
        self.assertEqual(run.stdout,
                         '{\n  "big": %s,\n  "huge": 1e400,\n  "list": [\n    0e400,\n    1E+400\n'
                         '  ],\n  "neg": -%s.25E-99999,\n  "one": %s,\n  "tiny": -1e-400\n}\n'
                         % (digits, digits, long_one))

    def test_lone_surrogate_escapes_become_replacement_characters(self):
        self.answer(r'{"high": "a\ud800b", "low": "\udc00", "pair": "\ud83d\ude00",'
                    r' "swapped": "\udc00\ud800", "\ud800": 1}')
        run = self.vesk("list")
        self.assertResult(run, {"high": "a\ufffdb", "low": REPLACEMENT, "pair": "\U0001F600",
                                "swapped": REPLACEMENT * 2, REPLACEMENT: 1})

    def test_malformed_answers_are_still_refused(self):
        for body in ('{"a": 1e}', '{"a": 01}', '{"a": "\\ud800\\u12"}', '{"a": 1} x', '[1e400]',
                     b'{"a": "\xff"}', b'{"a": "\xed\xa0\x80"}'):
            self.answer(body)
            self.assertError(self.vesk("list"), "service response must be a UTF-8 JSON object")


class LongOutput(harness.ServiceTestCase):

    def test_answer_whose_printed_form_is_absurdly_long_is_refused(self):
        # 200 chains of lists 10,000 levels deep: a 4 MB answer whose
        # indented form is about 40 GB. It is refused before any of it is
        # built, with the error object and status 1, and quickly.
        chain = "[" * 9998 + "]" * 9998
        body = '{"chains": [' + ",".join([chain] * 200) + ']}'
        self.assertGreater(len(body), 3900000)
        self.service.override(path="/api/papers", body=body)
        run = self.vesk("list")
        self.assertError(run, "result too large to print (over 2 GiB of JSON)")
        self.assertLess(run.elapsed, 30)

    def test_deep_answer_within_the_bound_is_printed(self):
        chain = "[" * 498 + "]" * 498
        self.service.override(path="/api/papers", body='{"chain": %s}' % chain)
        run = self.vesk("list")
        self.assertResult(run)
        lines = run.stdout.split("\n")
        self.assertEqual(len(lines), 2 * 498 + 2)
        self.assertEqual(lines[498], " " * (2 * 498) + "[]")


class StandardOutput(harness.ServiceTestCase):

    def big_answer(self):
        # About 300 KB printed: several times a pipe's buffer.
        entries = ",".join('{"file": "/vesk/paper-%05d.html", "title": "Title %d"}' % (i, i)
                           for i in range(4000))
        self.service.override(path="/api/papers", body='{"papers": [%s]}' % entries)

    def command(self):
        return [harness.VESK_BIN, "--config", self.config, "list"]

    def test_result_reaches_a_non_blocking_pipe_whole(self):
        self.big_answer()
        expected = self.vesk("list")
        self.assertResult(expected)
        self.assertGreater(len(expected.stdout), 200000)

        self.big_answer()
        read_end, write_end = os.pipe()
        os.set_blocking(write_end, False)
        process = subprocess.Popen(self.command(), stdout=write_end, stderr=subprocess.PIPE)
        os.close(write_end)
        time.sleep(0.5)  # the pipe fills while nobody reads
        chunks = []
        with os.fdopen(read_end, "rb") as reader:
            while True:
                chunk = reader.read(4096)
                if not chunk:
                    break
                chunks.append(chunk)
                time.sleep(0.001)
        stderr = process.stderr.read()
        process.stderr.close()
        self.assertEqual(process.wait(timeout=60), 0, stderr)
        self.assertEqual(stderr, b"")
        self.assertEqual(b"".join(chunks).decode(), expected.stdout)

    def test_closed_standard_output_fails_the_run(self):
        # Without descriptor 1 reserved, the result went into whatever the
        # run opened first in its place (the connection's socket).
        for big in (False, True):
            self.service.reset()
            if big:
                self.big_answer()
            finished = subprocess.run(self.command(), stdout=subprocess.DEVNULL,
                                      stderr=subprocess.PIPE, preexec_fn=lambda: os.close(1),
                                      timeout=60)
            self.assertEqual((finished.returncode, finished.stderr), (1, b""))
            self.assertEqual([r["target"] for r in self.service.requests()], ["/api/papers"])

    def test_closed_standard_output_and_error_fail_the_run(self):
        def close_both():
            os.close(1)
            os.close(2)
        finished = subprocess.run(self.command(), stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, preexec_fn=close_both, timeout=60)
        self.assertEqual(finished.returncode, 1)

    def test_closed_standard_input_changes_nothing(self):
        finished = subprocess.run(self.command(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, preexec_fn=lambda: os.close(0),
                                  timeout=60)
        self.assertEqual((finished.returncode, finished.stderr), (0, b""))
        self.assertEqual(json.loads(finished.stdout), {"count": 0, "papers": []})


class Configuration(harness.ServiceTestCase):

    def test_timeout_beyond_the_double_range_reaches_the_timeout_check(self):
        for timeout in ("1E400", "-1e400", "1" + "0" * 400):
            config = raw_config(self.tmp, '{"server_url": "%s", "token": "%s", "timeout": %s}'
                                % (self.service.url, harness.TOKEN, timeout))
            self.assertError(self.vesk("list", config=config),
                             "timeout must be a number greater than 0 and at most 120 seconds")
        self.assertEqual(self.service.requests(), [])

    def test_timeouts_written_with_long_digits_are_used(self):
        # 1 followed by 5000 zeros and e-5000 is one second; 0e400 is zero.
        config = raw_config(self.tmp, '{"server_url": "%s", "token": "%s", "timeout": %s}'
                            % (self.service.url, harness.TOKEN, "1" + "0" * 5000 + "e-5000"))
        self.assertResult(self.vesk("list", config=config))
        config = raw_config(self.tmp, '{"server_url": "%s", "token": "%s", "timeout": 0e400}'
                            % (self.service.url, harness.TOKEN))
        self.assertError(self.vesk("list", config=config),
                         "timeout must be a number greater than 0 and at most 120 seconds")

    def test_lone_surrogates_in_the_configuration(self):
        # A token of the required pattern cannot hold U+FFFD; an unknown key
        # can, and is ignored.
        config = raw_config(self.tmp, '{"server_url": "%s", "token": "%s", "note\\ud800": "\\udc00"}'
                            % (self.service.url, harness.TOKEN))
        self.assertResult(self.vesk("list", config=config))
        config = raw_config(self.tmp, '{"server_url": "%s", "token": "%s\\ud800"}'
                            % (self.service.url, harness.TOKEN))
        self.assertError(self.vesk("list", config=config),
                         "configuration needs a URL-safe token of 32 to 256 characters")


class LegacyMetadata(harness.ServiceTestCase):

    def legacy(self, members):
        with open(LEGACY, "rb") as f:
            data = f.read()
        data = data.replace(b'"pages": 4', b'"pages": 4, ' + members.encode())
        self.assertIn(members.encode(), data)
        return self.service.put_paper(data)

    def test_numbers_in_the_double_range_are_accepted_whatever_their_text(self):
        name = self.legacy('"zero": 0e400, "one": %s, "tiny": 1e-400, "third": 0.%se0'
                           % ("1" + "0" * 5000 + "e-5000", "3" * 2000))
        run = self.vesk("read", name, "--section", "title")
        self.assertResult(run)
        metadata = run.json["metadata"]
        self.assertEqual((metadata["zero"], metadata["one"], metadata["tiny"]), (0, 1, 0))
        self.assertIn('"one": 1,\n', run.stdout)
        self.assertIn('"third": 0.3333333333333333,\n', run.stdout)

    def test_numbers_beyond_the_double_range_are_refused(self):
        for number in ("1e400", "-1e400", "1" + "0" * 400):
            name = self.legacy('"n": %s' % number)
            self.assertError(self.vesk("read", name),
                             "paper HTML is invalid or uses an unsupported format")

    def test_lone_surrogate_escapes_become_replacement_characters(self):
        name = self.legacy(r'"high": "\ud800", "low": "x\udc00", "\udbff": [1]')
        run = self.vesk("read", name, "--section", "title")
        self.assertResult(run)
        metadata = run.json["metadata"]
        self.assertEqual((metadata["high"], metadata["low"], metadata[REPLACEMENT]),
                         (REPLACEMENT, "x" + REPLACEMENT, [1]))


if __name__ == "__main__":
    unittest.main()
