"""The declared length of an answer, read from every Content-Length field as
HTTP's grammar has it, over HTTP/1.1 in the clear and over TLS: a raw-socket
server writes each answer byte for byte, then closes the connection or keeps
it open."""

import os
import shutil
import socket
import ssl
import tempfile
import threading
import time
import unittest

import harness
from test_tls import make_certificates


class RawServer:
    """Answers every connection on a loopback port with the bytes set last,
    written once the request head has arrived; with keep_open the connection
    then stays open until the client closes it or the server stops."""

    def __init__(self, context=None):
        self.context = context
        self.answer = b""
        self.keep_open = False
        self.stopping = False
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.listener.settimeout(0.2)
        self.port = self.listener.getsockname()[1]
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while not self.stopping:
            try:
                connection, _ = self.listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            threading.Thread(target=self.handle, args=(connection, self.answer, self.keep_open),
                             daemon=True).start()

    def handle(self, connection, answer, keep_open):
        try:
            connection.settimeout(30)
            if self.context is not None:
                connection = self.context.wrap_socket(connection, server_side=True)
            head = b""
            while b"\r\n\r\n" not in head:
                data = connection.recv(4096)
                if not data:
                    return
                head += data
            connection.sendall(answer)
            while keep_open and not self.stopping and connection.recv(4096):
                pass
        except (OSError, ssl.SSLError):
            pass
        finally:
            connection.close()

    def stop(self):
        self.stopping = True
        self.listener.close()
        self.thread.join()


def answer(status_line, lengths, body, content_type="application/json"):
    """An answer with one Content-Length field per entry of lengths."""
    head = [status_line, "Content-Type: " + content_type]
    head += ["Content-Length: " + value for value in lengths]
    return ("".join(line + "\r\n" for line in head) + "\r\n").encode() + body


OK = "HTTP/1.1 200 OK"
TIMEOUT = 20  # seconds; an answer that waits for it has failed the test


class ContentLength(unittest.TestCase):
    """Each form, both transports, the connection closed after the answer or
    kept open."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="vesk-length-")
        make_certificates(cls.folder, "server")
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(cls.folder, "server.pem"),
                                os.path.join(cls.folder, "server.key"))
        cls.servers = {"http": RawServer(), "https": RawServer(context)}
        cls.configs = {}
        for scheme, server in cls.servers.items():
            folder = os.path.join(cls.folder, scheme)
            os.mkdir(folder)
            cls.configs[scheme] = harness.write_config(
                folder, "%s://127.0.0.1:%d" % (scheme, server.port), timeout=TIMEOUT)
        cls.env = {"SSL_CERT_FILE": os.path.join(cls.folder, "server-ca.pem")}

    @classmethod
    def tearDownClass(cls):
        for server in cls.servers.values():
            server.stop()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def check(self, data, expected, connections=(False, True)):
        """Runs `vesk list` against each transport and connection handling;
        expected is the result object, or the error message; connections
        says whether the server keeps each connection open."""
        for scheme, server in self.servers.items():
            for keep_open in connections:
                with self.subTest(scheme=scheme, keep_open=keep_open):
                    server.answer, server.keep_open = data, keep_open
                    run = harness.run_vesk(["list"], self.configs[scheme], env=self.env)
                    if isinstance(expected, str):
                        self.assertEqual(run.json, {"error": expected}, run)
                        self.assertEqual(run.status, 1, run)
                    else:
                        self.assertEqual(run.json, expected, run)
                        self.assertEqual(run.status, 0, run)
                    self.assertEqual(run.stderr, "", run)
                    self.assertLess(run.elapsed, TIMEOUT / 2, run)

    def test_a_length_beyond_the_limit_is_refused_at_once_whatever_its_magnitude(self):
        for value in ("33554433", "9223372036854775807", "9223372036854775808",
                      "18446744073709551616", "9" * 40, "0" * 30 + "33554433",
                      "40000000, 40000000"):
            with self.subTest(value=value):
                self.check(answer(OK, [value], b"{}"), harness.TOO_LARGE)
        # The limit itself is allowed: the body is read, and ends early.
        self.check(answer(OK, ["33554432"], b"{}"), harness.INCOMPLETE, connections=[False])

    def test_status_and_media_type_are_checked_before_the_length(self):
        huge = "9223372036854775808"
        self.check(answer("HTTP/1.1 404 Not Found", [huge], b"{}"), "service returned HTTP 404")
        self.check(answer(OK, [huge], b"{}", "text/html"), harness.NOT_JSON)

    def test_differing_values_in_one_field_conflict(self):
        for lengths in (["2, 3"], ["3,2"], ["2, 40000000"], ["2", "2, 3"],
                        ["9223372036854775808, 9223372036854775809"]):
            with self.subTest(lengths=lengths):
                self.check(answer(OK, lengths, b"{}"), harness.REQUEST_FAILED)
        # Before any status is looked at.
        self.check(answer("HTTP/1.1 404 Not Found", ["2, 3"], b"{}"), harness.REQUEST_FAILED)

    def test_equal_values_are_one_length(self):
        for lengths in (["8, 8"], ["8,8,8"], ["8", " 8 , 008 "], ["08"]):
            with self.subTest(lengths=lengths):
                self.check(answer(OK, lengths, b'{"a": 1}'), {"a": 1})

    def test_a_value_that_is_not_a_run_of_digits_is_no_answer(self):
        for value in ("2x", "+2", "2 3", "", "-2", "2,", "2,,2", "0x2", "2.0", "\u0662"):
            with self.subTest(value=value):
                data = answer(OK, [], b"")[:-2] + b"Content-Length: " + value.encode() + \
                    b"\r\n\r\n{}"
                self.check(data, harness.REQUEST_FAILED)
        self.check(answer("HTTP/1.1 500 Internal Server Error", ["2x"], b"{}"),
                   harness.REQUEST_FAILED)


if __name__ == "__main__":
    unittest.main()
