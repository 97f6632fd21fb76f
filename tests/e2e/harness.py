"""Helpers of the end-to-end tests: the local paper service, configurations
and runs of the real vesk binary.

    with harness.Service(samples=True) as service:
        config = harness.write_config(tmpdir, service.url)
        run = harness.run_vesk(["list"], config)
        run.status, run.stdout, run.stderr, run.json
        service.requests()            # what the service received
        service.override(path="/api/papers", status=500)

The binary under test is $VESK_BIN (ctest sets it to the one just built;
default build/src/vesk/vesk). To run the suite against an installed vesk:

    cd tests/e2e && VESK_BIN=/usr/bin/vesk python3 -m unittest discover -p 'test_*.py'
"""

import base64
import hashlib
import http.client
import importlib.util
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import datetime

SOURCE_DIR = os.environ.get(
    "VESK_SOURCE_DIR",
    os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
VESK_BIN = os.environ.get("VESK_BIN", os.path.join(SOURCE_DIR, "build", "src", "vesk", "vesk"))
# vesk-local: $VESK_LOCAL_BIN, else the one beside an installed vesk, else
# the one built here.
VESK_LOCAL_BIN = os.path.abspath(os.environ.get("VESK_LOCAL_BIN") or (
    os.path.join(os.path.dirname(VESK_BIN), "vesk-local")
    if os.path.exists(os.path.join(os.path.dirname(VESK_BIN), "vesk-local"))
    else os.path.join(SOURCE_DIR, "build", "src", "vesk-local", "vesk-local")))
SERVICE = os.path.join(SOURCE_DIR, "testservice", "service.py")
# Whether the binaries were built with the address sanitizer, whose allocator
# holds freed memory back on purpose: their memory figures say nothing.
SANITIZED = os.environ.get("VESK_SANITIZED") == "1"


def _project_version():
    """The one version number, which project() in CMakeLists.txt holds (as
    scripts/version reads it)."""
    with open(os.path.join(SOURCE_DIR, "CMakeLists.txt"), encoding="utf-8") as f:
        found = re.search(r"^project\(vesk VERSION ([0-9.]+)", f.read(), re.M)
    assert found, "no version in CMakeLists.txt"
    return found.group(1)


VERSION = _project_version()
SAMPLES = os.path.join(SOURCE_DIR, "testservice", "samples")
TOKEN = "test-token_0123456789abcdefghijklmnopqrstuvwxyz"


def _load_service_module():
    found = importlib.util.spec_from_file_location("paper_service", SERVICE)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


# 32 MiB, the size limit the service and vesk share; the service defines it.
LIMIT = _load_service_module().LIMIT

# Messages of vesk that several test files check.
INVALID_PAPER = "paper HTML is invalid or uses an unsupported format"
BAD_PAPER_NAME = "specify a published paper filename or /vesk/filename"
HASH_MISMATCH = "downloaded paper does not match filename hash"
REQUEST_FAILED = ("request failed; verify network, certificate trust, server address, "
                  "and that no redirect occurred; do not blindly retry publication")
INCOMPLETE = "incomplete service response; verify publication status before retrying"
TOO_LARGE = "service response exceeds the 32 MiB limit"
NOT_JSON = "service returned non-JSON content"
NOT_OBJECT = "service response must be a UTF-8 JSON object"
CANNOT_OPEN = "cannot open input file; verify path, permissions, and symlinks"
NOT_REGULAR = "input must be a regular file, not a symlink"


class Run:
    """One finished run of vesk."""

    def __init__(self, args, status, stdout, stderr):
        self.args = args
        self.status = status
        self.stdout = stdout
        self.stderr = stderr
        try:
            self.json = json.loads(stdout) if stdout else None
        except ValueError:
            self.json = None

    def __iter__(self):  # status, stdout, stderr, json = run
        return iter((self.status, self.stdout, self.stderr, self.json))

    def __repr__(self):
        return "Run(%r, status=%r, stdout=%r, stderr=%r)" % (
            self.args, self.status, self.stdout[:2000], self.stderr[:2000])


class Service:
    """The local paper service on a free loopback port with a temporary data
    folder. samples=True copies testservice/samples in; token=None turns the
    bearer check off."""

    def __init__(self, samples=False, token=TOKEN):
        self.token = token
        self.samples = samples
        self.process = None
        self.tmp = None

    def start(self):
        self.tmp = tempfile.mkdtemp(prefix="vesk-service-")
        self.data = os.path.join(self.tmp, "data")
        args = [sys.executable, SERVICE, "--data", self.data, "--port", "0"]
        if self.samples:
            args += ["--samples", SAMPLES if self.samples is True else self.samples]
        if self.token is not None:
            args += ["--token", self.token]
        # Standard error goes to a file: a pipe nobody reads could fill up and
        # stop the service. It is shown when the service fails to start.
        stderr_path = os.path.join(self.tmp, "service.stderr")
        with open(stderr_path, "wb") as stderr:
            self.process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=stderr,
                                            env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))
        line = self.process.stdout.readline().decode()
        if not line.startswith("port "):
            self.process.kill()
            self.process.wait()
            with open(stderr_path, "rb") as stderr:
                output = stderr.read().decode("utf-8", "replace")
            self.stop()
            raise RuntimeError("the paper service did not start:\n" + output)
        self.port = int(line.split()[1])
        self.url = "http://127.0.0.1:%d" % self.port
        return self

    def stop(self):
        if self.process is not None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            self.process.stdout.close()
            self.process = None
        if self.tmp is not None:
            shutil.rmtree(self.tmp, ignore_errors=True)
            self.tmp = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    # -- control interface --------------------------------------------------

    def _control(self, method, path, payload=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)
        try:
            body = json.dumps(payload).encode() if payload is not None else None
            connection.request(method, path, body=body,
                               headers={"Content-Type": "application/json"} if body else {})
            answer = connection.getresponse()
            data = answer.read()
            if answer.status != 200:
                raise RuntimeError("control %s failed: %d %r" % (path, answer.status, data))
            return json.loads(data)
        finally:
            connection.close()

    def override(self, **fault):
        """Makes the next matching answer (times=N: the next N; times=0: every
        one) the given fault; see Handler.fault in testservice/service.py."""
        self._control("POST", "/__control/override", fault)

    def requests(self):
        """The recorded requests, oldest first, bodies as bytes, headers as a
        list of (name, value)."""
        recorded = self._control("GET", "/__control/requests")["requests"]
        for r in recorded:
            r["body"] = base64.b64decode(r["body"])
            r["headers"] = [tuple(h) for h in r["headers"]]
        return recorded

    def reset(self, data=False):
        """Forgets recorded requests and overrides; data=True also sessions
        and stored files (the samples are copied in again)."""
        self._control("POST", "/__control/reset", {"data": data})

    # -- stored files -------------------------------------------------------

    def put_paper(self, data, name=None):
        """Stores paper bytes; without a name, one by the hash rule."""
        if name is None:
            name = "%s-%03d-%s.html" % (datetime.date.today().strftime("%y%m%d"),
                                        len(os.listdir(os.path.join(self.data, "papers"))) + 900,
                                        hashlib.sha256(data).hexdigest()[:6])
        with open(os.path.join(self.data, "papers", name), "wb") as f:
            f.write(data)
        return name

    def paper_names(self):
        return sorted(os.listdir(os.path.join(self.data, "papers")))


def header(request, name):
    """The values of one header of a recorded request (case-insensitive)."""
    return [v for k, v in request["headers"] if k.lower() == name.lower()]


def write_config(directory, url, token=TOKEN, timeout=None, extra=None):
    """A remote.json with mode 0600 in directory; returns its path."""
    config = {"server_url": url, "token": token}
    if timeout is not None:
        config["timeout"] = timeout
    if extra:
        config.update(extra)
    path = os.path.join(directory, "remote.json")
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w") as f:
        json.dump(config, f)
    os.chmod(path, 0o600)
    return path


def run_vesk(args, config=None, env=None, timeout=120, cwd=None):
    """Runs vesk [--config config] args; returns a Run."""
    command = [VESK_BIN] + (["--config", config] if config else []) + list(args)
    environment = dict(os.environ)
    for key in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                "ALL_PROXY", "SSL_CERT_FILE", "SSL_CERT_DIR"):
        environment.pop(key, None)
    if env:
        environment.update(env)
    started = time.monotonic()
    finished = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              env=environment, timeout=timeout, cwd=cwd)
    run = Run(args, finished.returncode, finished.stdout.decode("utf-8", "replace"),
              finished.stderr.decode("utf-8", "replace"))
    run.elapsed = time.monotonic() - started
    return run


def run_local(args, stdin=None, env=None, timeout=120, cwd=None, pass_fds=()):
    """Runs vesk-local args with stdin (bytes) as its standard input; returns
    a Run. env, when given, is the whole environment; pass_fds are kept open
    in vesk-local."""
    finished = subprocess.run([VESK_LOCAL_BIN] + list(args), input=stdin if stdin is not None else b"",
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              env=env if env is not None else dict(os.environ),
                              timeout=timeout, cwd=cwd, pass_fds=pass_fds)
    return Run(args, finished.returncode, finished.stdout.decode("utf-8", "replace"),
               finished.stderr.decode("utf-8", "replace"))


import unittest  # noqa: E402


class ServiceTestCase(unittest.TestCase):
    """One paper service per test class (reset before each test), a private
    configuration per test, and a check that the token never reaches the
    output of any run."""

    samples = False
    timeout = None  # seconds, written to remote.json when set

    @classmethod
    def setUpClass(cls):
        cls.service = Service(samples=cls.samples).start()

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()

    def setUp(self):
        self.service.reset(data=True)
        self.tmp = tempfile.mkdtemp(prefix="vesk-test-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.config = write_config(self.tmp, self.service.url, timeout=self.timeout)

    def vesk(self, *args, config=None, env=None):
        run = run_vesk(list(args), config or self.config, env=env)
        self.assertNotIn(TOKEN, run.stdout)
        self.assertNotIn(TOKEN, run.stderr)
        return run

    def assertError(self, run, message):
        self.assertEqual(run.json, {"error": message}, run)
        self.assertEqual(run.status, 1, run)
        self.assertEqual(run.stderr, "", run)

    def assertResult(self, run, expected=None, status=0):
        self.assertEqual(run.status, status, run)
        self.assertEqual(run.stderr, "", run)
        self.assertIsInstance(run.json, dict, run)
        if expected is not None:
            self.assertEqual(run.json, expected, run)

    def file(self, name, data):
        """Writes a local file in the test's folder; returns its path."""
        path = os.path.join(self.tmp, name)
        with open(path, "wb") as f:
            f.write(data)
        return path
