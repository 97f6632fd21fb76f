"""HTTPS to the paper service through a real TLS server on loopback (nginx in
front of the local service), with a throw-away CA trusted through the
standard OpenSSL variables."""

import os
import shutil
import socket
import subprocess
import tempfile
import time
import unittest

import harness

NGINX = shutil.which("nginx") or ("/usr/sbin/nginx" if os.path.exists("/usr/sbin/nginx") else None)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def openssl(*args, cwd):
    subprocess.run(["openssl"] + list(args), cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates(folder, name):
    """A CA and a server certificate for 127.0.0.1 (only) signed by it."""
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
            "-subj", "/CN=%s test CA" % name, "-keyout", name + "-ca.key",
            "-out", name + "-ca.pem", cwd=folder)
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
            "-keyout", name + ".key", "-out", name + ".csr", cwd=folder)
    with open(os.path.join(folder, name + ".ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\n"
                "extendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n")
    openssl("x509", "-req", "-in", name + ".csr", "-CA", name + "-ca.pem",
            "-CAkey", name + "-ca.key", "-CAcreateserial", "-days", "2",
            "-extfile", name + ".ext", "-out", name + ".pem", cwd=folder)


@unittest.skipIf(NGINX is None, "nginx is not installed")
class TLS(harness.ServiceTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.folder = tempfile.mkdtemp(prefix="vesk-tls-")
        try:
            make_certificates(cls.folder, "server")
            cls.port = free_port()
            cls.access_log = os.path.join(cls.folder, "access.log")
            config = os.path.join(cls.folder, "nginx.conf")
            with open(config, "w") as f:
                f.write("""
daemon off;
master_process off;
worker_processes 1;
pid {d}/nginx.pid;
error_log {d}/error.log;
events {{ worker_connections 64; }}
http {{
    client_body_temp_path {d}/client_body;
    proxy_temp_path {d}/proxy;
    fastcgi_temp_path {d}/fastcgi;
    uwsgi_temp_path {d}/uwsgi;
    scgi_temp_path {d}/scgi;
    log_format protocol "$server_protocol $request_method $request_uri $status";
    access_log {d}/access.log protocol;
    client_max_body_size 64m;
    server {{
        listen 127.0.0.1:{port} ssl http2;
        ssl_certificate {d}/server.pem;
        ssl_certificate_key {d}/server.key;
        location / {{
            proxy_pass {upstream};
            proxy_http_version 1.1;
            proxy_set_header Connection "";
        }}
    }}
}}
""".format(d=cls.folder, port=cls.port, upstream=cls.service.url))
            cls.nginx = subprocess.Popen([NGINX, "-p", cls.folder, "-c", config],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 15
            while True:
                try:
                    socket.create_connection(("127.0.0.1", cls.port), timeout=1).close()
                    break
                except OSError:
                    if time.monotonic() > deadline or cls.nginx.poll() is not None:
                        raise RuntimeError("nginx did not start")
                    time.sleep(0.05)
        except Exception:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        nginx = getattr(cls, "nginx", None)
        if nginx is not None:
            nginx.terminate()
            try:
                nginx.wait(timeout=10)
            except subprocess.TimeoutExpired:
                nginx.kill()
                nginx.wait()
        shutil.rmtree(cls.folder, ignore_errors=True)
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        self.https = harness.write_config(self.tmp, "https://127.0.0.1:%d" % self.port)
        self.ca = os.path.join(self.folder, "server-ca.pem")

    def log_lines(self, at_least=0):
        """The access log; nginx writes a line once it has finished the
        request, which may be just after the client has its answer."""
        deadline = time.monotonic() + 10
        while True:
            with open(self.access_log) as f:
                lines = f.read().splitlines()
            if len(lines) >= at_least or time.monotonic() > deadline:
                return lines
            time.sleep(0.02)

    def test_trusted_ca_from_ssl_cert_file_and_http2(self):
        before = len(self.log_lines())
        run = self.vesk("prepare", config=self.https, env={"SSL_CERT_FILE": self.ca})
        self.assertResult(run)
        session = run.json["publication_id"]
        run = self.vesk("status", session, config=self.https, env={"SSL_CERT_FILE": self.ca})
        self.assertResult(run)
        self.assertEqual(run.json["publication_id"], session)
        self.assertEqual(self.log_lines(before + 2)[before:],
                         ["HTTP/2.0 POST /api/publications 201",
                          "HTTP/2.0 GET /api/publications/%s 200" % session])
        received = self.service.requests()
        self.assertEqual(received[0]["body"], b"{}")
        self.assertEqual(harness.header(received[0], "Authorization"),
                         ["Bearer " + harness.TOKEN])

    def test_upload_over_http2(self):
        before = len(self.log_lines())
        paper = self.file("paper.html", b"<!doctype html><title>t</title>" + b"x" * 3000000)
        run = self.vesk("check", "--file", paper, config=self.https,
                        env={"SSL_CERT_FILE": self.ca})
        self.assertResult(run)
        self.assertEqual(self.log_lines(before + 1)[before:],
                         ["HTTP/2.0 POST /api/papers/check 200"])

    def test_size_limit_over_http2(self):
        before = len(self.log_lines())
        env = {"SSL_CERT_FILE": self.ca}
        self.service.override(path="/api/papers", size=harness.LIMIT, fill="json")
        run = self.vesk("list", config=self.https, env=env)
        self.assertResult(run)
        self.assertEqual(len(run.json["pad"]), harness.LIMIT - len('{"valid":true,"pad":""}'))
        self.service.override(path="/api/papers", size=harness.LIMIT + 1, fill="json")
        self.assertError(self.vesk("list", config=self.https, env=env),
                         harness.TOO_LARGE)
        lines = self.log_lines(before + 2)[before:]
        self.assertEqual(len(lines), 2)
        self.assertTrue(all(line.startswith("HTTP/2.0 GET /api/papers ") for line in lines), lines)

    def test_trusted_ca_from_ssl_cert_dir(self):
        folder = os.path.join(self.tmp, "certs")
        os.mkdir(folder)
        shutil.copy(self.ca, os.path.join(folder, "ca.pem"))
        openssl("rehash", folder, cwd=folder)
        run = self.vesk("list", config=self.https, env={"SSL_CERT_DIR": folder})
        self.assertResult(run, {"papers": [], "count": 0})

    def test_untrusted_certificate_is_refused(self):
        run = self.vesk("list", config=self.https)
        self.assertError(run, harness.REQUEST_FAILED)
        other = tempfile.mkdtemp(prefix="vesk-ca-")
        self.addCleanup(shutil.rmtree, other, True)
        make_certificates(other, "other")
        run = self.vesk("list", config=self.https,
                        env={"SSL_CERT_FILE": os.path.join(other, "other-ca.pem")})
        self.assertError(run, harness.REQUEST_FAILED)
        self.assertEqual(self.service.requests(), [])

    def test_certificate_for_another_name_is_refused(self):
        # The certificate names 127.0.0.1, not localhost.
        config = harness.write_config(self.tmp, "https://localhost:%d" % self.port)
        run = self.vesk("list", config=config, env={"SSL_CERT_FILE": self.ca})
        self.assertError(run, harness.REQUEST_FAILED)

    def test_plain_http_to_the_tls_port_fails(self):
        config = harness.write_config(self.tmp, "http://127.0.0.1:%d" % self.port)
        self.assertError(self.vesk("list", config=config), "service returned HTTP 400")


if __name__ == "__main__":
    unittest.main()
