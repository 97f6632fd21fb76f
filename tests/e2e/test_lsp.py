"""vesk-local lsp spoken to through pipes as an editor speaks to it: the
lifecycle, diagnostics with their places in each position encoding, quick
fixes applied and checked again, and malformed or hostile input."""

import json
import os
import select
import subprocess
import time
import unittest

import harness

FIXTURE = os.path.join(harness.SOURCE_DIR, "tests", "fixtures", "template.html")
URI = "file:///papers/draft.html"
# Replies come within this long; only a guard against a hang.
WAIT = 30

with open(FIXTURE, encoding="utf-8") as f:
    VALID = f.read()

PARAGRAPH = "<p>A read waits for two answers of three.</p>"
assert PARAGRAPH in VALID
# A fault after characters outside the Basic Multilingual Plane on its line:
# each is two UTF-16 units, one UTF-32 unit and four UTF-8 bytes.
EMOJI = "\U0001F600\U0001F4DA\U0001F9EA"
FAULT_LINE = '<p>%s A read waits <em foo="1">for two</em> answers of three.</p>' % EMOJI
UNSUPPORTED = VALID.replace(PARAGRAPH, FAULT_LINE)
IMAGE = 'src="250101-001-02-d4e5f6.png"'
assert IMAGE in VALID
PREFIXED = VALID.replace(IMAGE, 'src="/vesk/250101-001-02-d4e5f6.png"')
NO_ALT = VALID.replace(' alt="Latency by replica"', "")
MISPINNED = VALID.replace('data-sha256="d4e5f6', 'data-sha256="aaaaaa')
# An attribute name that begins with "=", as the HTML tokenizer reads it.
EQUALS_NAME = VALID.replace("<p>A read waits", '<p =x="1">A read waits')


def frame(message):
    body = json.dumps(message).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def request(ident, method, params=None):
    message = {"jsonrpc": "2.0", "id": ident, "method": method}
    if params is not None:
        message["params"] = params
    return message


def notification(method, params=None):
    message = {"jsonrpc": "2.0", "method": method}
    if params is not None:
        message["params"] = params
    return message


def initialize(ident=1, encodings=None):
    capabilities = {"general": {"positionEncodings": encodings}} if encodings else {}
    return request(ident, "initialize", {"processId": None, "rootUri": None,
                                         "capabilities": capabilities})


def did_open(text, version=1, uri=URI):
    return notification("textDocument/didOpen", {"textDocument": {
        "uri": uri, "languageId": "html", "version": version, "text": text}})


def did_change(changes, version, uri=URI):
    return notification("textDocument/didChange", {
        "textDocument": {"uri": uri, "version": version}, "contentChanges": changes})


def parse_frames(data):
    """The messages of a byte stream the server wrote, checking the framing."""
    messages = []
    while data:
        header, separator, rest = data.partition(b"\r\n\r\n")
        assert separator, data[:200]
        name, _, value = header.decode("ascii").partition(": ")
        assert name == "Content-Length", header
        length = int(value)
        messages.append(json.loads(rest[:length]))
        data = rest[length:]
    return messages


def position_of(text, offset, encoding="utf-16"):
    """The editor's position of a character offset into text (lines end at
    LF, CRLF or CR)."""
    before = text[:offset].replace("\r\n", "\n").replace("\r", "\n")
    line = before.count("\n")
    column = before[before.rfind("\n") + 1:]
    units = {"utf-8": len(column.encode("utf-8")),
             "utf-16": len(column.encode("utf-16-le")) // 2,
             "utf-32": len(column)}[encoding]
    return {"line": line, "character": units}


def offset_of(text, position):
    """The character offset of a UTF-16 position in text with LF lines."""
    lines = text.split("\n")
    start = sum(len(line) + 1 for line in lines[:position["line"]])
    line = lines[position["line"]]
    units = 0
    for i, character in enumerate(line):
        if units >= position["character"]:
            return start + i
        units += 2 if ord(character) > 0xFFFF else 1
    return start + len(line)


def change_of(edit):
    """The content change that makes a text edit."""
    return {"range": edit["range"], "text": edit["newText"]}


def apply(text, edit):
    start = offset_of(text, edit["range"]["start"])
    end = offset_of(text, edit["range"]["end"])
    return text[:start] + edit["newText"] + text[end:]


class Server:
    """A running vesk-local lsp, read message by message."""

    def __init__(self):
        self.process = subprocess.Popen([harness.VESK_LOCAL_BIN, "lsp"], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.pending = b""

    def send(self, *messages):
        for message in messages:
            self.process.stdin.write(message if isinstance(message, bytes) else frame(message))
        self.process.stdin.flush()

    def receive(self):
        deadline = time.monotonic() + WAIT
        while True:
            header, separator, rest = self.pending.partition(b"\r\n\r\n")
            if separator:
                length = int(header.decode("ascii").split(": ")[1])
                if len(rest) >= length:
                    self.pending = rest[length:]
                    return json.loads(rest[:length])
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("no reply from the server")
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 1 << 20)
                if not chunk:
                    raise AssertionError("the server ended: %r" % self.pending)
                self.pending += chunk

    def call(self, ident, method, params=None):
        self.send(request(ident, method, params))
        return self.receive()

    def diagnostics(self, raw=False):
        """The next diagnostics published; unless raw, each without its rule
        id and hint (the check's message alone)."""
        message = self.receive()
        assert message["method"] == "textDocument/publishDiagnostics", message
        params = message["params"]
        if not raw:
            params["diagnostics"] = [bare(d) for d in params["diagnostics"]]
        return params

    def finish(self):
        self.process.stdin.close()
        status = self.process.wait(timeout=WAIT)
        self.process.stdout.close()
        self.process.stderr.close()
        return status

    def rss_kib(self):
        with open("/proc/%d/status" % self.process.pid, encoding="ascii") as f:
            line = next(line for line in f if line.startswith("VmRSS:"))
        return int(line.split()[1])


class Session(unittest.TestCase):
    def setUp(self):
        self.server = Server()
        self.addCleanup(self.stop)

    def stop(self):
        if self.server.process.poll() is None:
            self.server.process.kill()
            self.server.finish()

    def start(self, encodings=None):
        reply = self.server.call(1, "initialize", initialize(1, encodings)["params"])
        self.server.send(notification("initialized", {}))
        return reply

    def test_invalid_paper_fixed_with_a_quick_fix_then_shut_down(self):
        reply = self.start()
        self.assertEqual(reply["result"]["capabilities"], {
            "positionEncoding": "utf-16",
            "textDocumentSync": {"openClose": True, "change": 2},
            "codeActionProvider": {"codeActionKinds": ["quickfix"]}})
        self.assertEqual(reply["result"]["serverInfo"]["name"], "vesk-local")

        self.server.send(did_open(UNSUPPORTED))
        published = self.server.diagnostics()
        start = UNSUPPORTED.index('foo="1"')
        diagnostic = {
            "range": {"start": position_of(UNSUPPORTED, start),
                      "end": position_of(UNSUPPORTED, start + len('foo="1"'))},
            "severity": 1, "source": "vesk-local", "message": "unsupported attribute foo"}
        self.assertEqual(published, {"uri": URI, "version": 1, "diagnostics": [diagnostic]})
        # Three characters of two UTF-16 units each before the fault.
        self.assertEqual(diagnostic["range"]["start"]["character"],
                         len('<p> A read waits <em ') + 6)

        reply = self.server.call(2, "textDocument/codeAction", {
            "textDocument": {"uri": URI}, "range": diagnostic["range"],
            "context": {"diagnostics": [diagnostic]}})
        [action] = reply["result"]
        self.assertEqual((action["title"], action["kind"], [bare(d) for d in action["diagnostics"]]),
                         ("Remove the attribute foo", "quickfix", [diagnostic]))
        [edit] = action["edit"]["changes"][URI]
        fixed = apply(UNSUPPORTED, edit)
        self.assertEqual(fixed, VALID.replace(PARAGRAPH, FAULT_LINE.replace(' foo="1"', "")))

        self.server.send(did_change([change_of(edit)], 2))
        self.assertEqual(self.server.diagnostics(), {"uri": URI, "version": 2, "diagnostics": []})

        self.server.send(did_change([{"text": VALID}], 3))
        self.assertEqual(self.server.diagnostics()["diagnostics"], [])
        self.server.send(notification("textDocument/didSave", {"textDocument": {"uri": URI}}),
                         notification("textDocument/didClose", {"textDocument": {"uri": URI}}))
        self.assertEqual(self.server.diagnostics(), {"uri": URI, "diagnostics": []})

        self.assertEqual(self.server.call(3, "shutdown"), {"jsonrpc": "2.0", "id": 3, "result": None})
        reply = self.server.call(4, "textDocument/codeAction", {})
        self.assertEqual(reply["error"]["code"], -32600)
        self.server.send(notification("exit"))
        self.assertEqual(self.server.finish(), 0)

    def test_quick_fixes(self):
        # The faulty paper, its message and severity, the title of the fix
        # (None: no fix is offered) and the text the fix gives.
        cases = [
            (UNSUPPORTED, "unsupported attribute foo", 1, "Remove the attribute foo",
             VALID.replace(PARAGRAPH, FAULT_LINE.replace(' foo="1"', ""))),
            (PREFIXED, "expected flat published filename", 1,
             "Write the bare published filename 250101-001-02-d4e5f6.png", VALID),
            (NO_ALT, "image alt required", 1, "Add an empty alt text to fill",
             NO_ALT[:NO_ALT.index(">", NO_ALT.index("<img"))] + ' alt=""'
             + NO_ALT[NO_ALT.index(">", NO_ALT.index("<img")):]),
            (MISPINNED, "pinned digest does not match the target's name", 2, None, None),
            (EQUALS_NAME, "unsupported attribute =x", 1, "Remove the attribute =x", VALID),
        ]
        self.start()
        for version, (text, message, severity, title, fixed) in enumerate(cases, 1):
            with self.subTest(message=message):
                self.server.send(did_change([{"text": text}], version) if version > 1
                                 else did_open(text))
                [published] = self.server.diagnostics(raw=True)["diagnostics"]
                diagnostic = bare(published)
                self.assertEqual((diagnostic["message"], diagnostic["severity"]), (message, severity))
                # A rule id is a lower-case word list; a hint follows the
                # message on its own line.
                if "code" in published:
                    self.assertRegex(published["code"], r"^[a-z0-9]+(-[a-z0-9]+)*$")
                if "\n" in published["message"]:
                    self.assertTrue(published["message"].split("\n", 1)[1].strip())
                reply = self.server.call(10 + version, "textDocument/codeAction", {
                    "textDocument": {"uri": URI}, "range": diagnostic["range"],
                    "context": {"diagnostics": [diagnostic]}})
                if title is None:
                    self.assertEqual(reply["result"], [])
                    continue
                [action] = reply["result"]
                self.assertEqual(action["title"], title)
                [edit] = action["edit"]["changes"][URI]
                self.assertEqual(apply(text, edit), fixed)
                # The fixed paper is checked again: the problem is gone.
                self.server.send(did_change([change_of(edit)], version))
                after = self.server.diagnostics()["diagnostics"]
                self.assertNotIn(message, [d["message"] for d in after])

    def test_position_encodings(self):
        # The encoding the editor lists first among those it offers.
        for offered, chosen in ((None, "utf-16"), (["utf-32", "utf-8"], "utf-32"),
                                (["utf-8"], "utf-8"), (["x-unknown", "utf-16"], "utf-16")):
            with self.subTest(offered=offered):
                server = Server()
                try:
                    server.send(initialize(1, offered))
                    reply = server.receive()
                    self.assertEqual(reply["result"]["capabilities"]["positionEncoding"], chosen)
                    # Lines end at LF, CRLF and lone CR alike.
                    text = UNSUPPORTED.replace("\n", "\r\n", 3).replace("\n", "\r", 3)
                    server.send(notification("initialized", {}), did_open(text))
                    [diagnostic] = server.diagnostics()["diagnostics"]
                    start = text.index('foo="1"')
                    self.assertEqual(diagnostic["range"]["start"], position_of(text, start, chosen))
                    # An incremental change at a position in that encoding.
                    at = position_of(text, text.index(' foo="1"'), chosen)
                    end = position_of(text, start + len('foo="1"'), chosen)
                    server.send(did_change([{"range": {"start": at, "end": end}, "text": ""}], 2))
                    self.assertEqual(server.diagnostics()["diagnostics"], [])
                    server.send(request(2, "shutdown"), notification("exit"))
                    self.assertEqual(server.receive()["result"], None)
                    self.assertEqual(server.finish(), 0)
                finally:
                    if server.process.poll() is None:
                        server.process.kill()
                        server.finish()

    def test_exit_without_shutdown_is_status_1(self):
        self.start()
        self.server.send(notification("exit"))
        self.assertEqual(self.server.finish(), 1)

    def test_memory_returns_after_a_large_document_is_closed(self):
        self.start()
        self.server.send(did_open(VALID, uri="file:///small.html"))
        self.server.diagnostics()
        resting = self.server.rss_kib()
        filler = "<p>%s</p>\n" % ("words " * 2000)
        large = VALID.replace(PARAGRAPH, PARAGRAPH + filler * 2400)  # about 29 MiB
        self.server.send(did_open(large, uri="file:///large.html"))
        published = self.server.diagnostics()
        self.assertEqual((published["uri"], published["diagnostics"]), ("file:///large.html", []))
        self.assertGreater(self.server.rss_kib(), resting + 20 * 1024)
        self.server.send(notification("textDocument/didClose",
                                      {"textDocument": {"uri": "file:///large.html"}}))
        self.assertEqual(self.server.diagnostics()["diagnostics"], [])
        if not harness.SANITIZED:
            self.assertLess(self.server.rss_kib(), resting + 4 * 1024)


def exchange(data):
    """The server's answers to initialize, then data, then shutdown and exit,
    written at once: the messages it sent (initialize's answer left out) and
    its exit status."""
    start = frame(initialize()) + frame(notification("initialized", {}))
    end = frame(request(99, "shutdown")) + frame(notification("exit"))
    run = subprocess.run([harness.VESK_LOCAL_BIN, "lsp"], input=start + data + end,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    return parse_frames(run.stdout)[1:], run.returncode, run.stderr


def error(code):
    return {"jsonrpc": "2.0", "id": None, "error": {"code": code}}


class Hostile(unittest.TestCase):
    """Malformed and hostile input: an error or a diagnostic, and the server
    goes on to answer shutdown and exit with status 0."""

    def test_table(self):
        big = 70 * 1024 * 1024
        huge_document = "<!doctype html>" + "x" * (40 * 1024 * 1024)
        cases = [
            ("header line without a colon", b"Content-Length 5\r\n\r\n", [error(-32700)]),
            ("no Content-Length", b"Content-Type: application/json\r\n\r\n", [error(-32700)]),
            ("Content-Length not a number", b"Content-Length: 12a\r\n\r\n", [error(-32700)]),
            ("header section too long", b"X-Pad: " + b"a" * 10000 + b"\r\n\r\n", [error(-32700)]),
            ("body over 64 MiB skipped", b"Content-Length: %d\r\n\r\n" % big + b" " * big,
             [error(-32600)]),
            ("invalid JSON", b"Content-Length: 1\r\n\r\n{", [error(-32700)]),
            ("not an object", frame([1, 2]), [error(-32700)]),
            ("invalid UTF-8", b'Content-Length: 4\r\n\r\n"\xff\xfe"', [error(-32700)]),
            ("not JSON-RPC 2.0", frame({"id": 5, "method": "shutdown"}),
             [{"jsonrpc": "2.0", "id": 5, "error": {"code": -32600}}]),
            ("unknown request", frame(request(6, "textDocument/hover", {})),
             [{"jsonrpc": "2.0", "id": 6, "error": {"code": -32601}}]),
            ("unknown notifications", frame(notification("workspace/didChangeConfiguration", {}))
             + frame(notification("$/cancelRequest", {"id": 6})), []),
            ("second initialize", frame(initialize(7)),
             [{"jsonrpc": "2.0", "id": 7, "error": {"code": -32600}}]),
            ("code action without params", frame(request(8, "textDocument/codeAction")),
             [{"jsonrpc": "2.0", "id": 8, "error": {"code": -32602}}]),
            ("change to an unopened document", frame(did_change([{"text": "x"}], 2)), []),
            ("NUL in the document", frame(did_open("<!doctype html>\n\u0000")),
             [{"diagnostics": [{"message": "paper must be UTF-8 without NUL", "range": {
                 "start": {"line": 1, "character": 0}, "end": {"line": 1, "character": 1}}}]}]),
            ("position past the end", frame(did_open(VALID)) + frame(did_change([{
                "range": {"start": {"line": 9999, "character": 9999},
                          "end": {"line": 99999999999999999999, "character": 0}},
                "text": "<p>after</p>"}], 2)),
             [{"diagnostics": []}, {"version": 2, "diagnostics": [{
                 "message": "body must contain one article"}]}]),
            ("negative position", frame(did_open(VALID)) + frame(did_change([{
                "range": {"start": {"line": -1, "character": 0}, "end": {"line": 0, "character": 0}},
                "text": "x"}], 2)),
             [{"diagnostics": []}, {"version": 2, "diagnostics": [{
                 "message": "document out of step with the editor; close and reopen it",
                 "range": {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 0}}}]}]),
            ("40 MiB document", frame(did_open(huge_document)),
             [{"diagnostics": [{"message": "paper exceeds 32 MiB"}]}]),
        ]
        for name, data, expected in cases:
            with self.subTest(name):
                messages, status, stderr = exchange(data)
                self.assertEqual((status, stderr), (0, b""))
                self.assertEqual(messages[-1], {"jsonrpc": "2.0", "id": 99, "result": None})
                got = messages[:-1]
                self.assertEqual(len(got), len(expected), got)
                for message, want in zip(got, expected):
                    if "diagnostics" in want:
                        self.assertEqual(message["method"], "textDocument/publishDiagnostics")
                        message = dict(message["params"])
                        message["diagnostics"] = [bare(d) for d in message["diagnostics"]]
                    self.assertTrue(contains(message, want), (message, want))

    def test_before_initialize_and_at_the_end_of_input(self):
        run = subprocess.run([harness.VESK_LOCAL_BIN, "lsp"],
                             input=frame(request(1, "shutdown")) + frame(did_open(VALID))
                             + b"Content-Length: 99999999999999999999\r\n\r\n",
                             stdout=subprocess.PIPE, timeout=60)
        self.assertEqual([(m["id"], m["error"]["code"]) for m in parse_frames(run.stdout)],
                         [(1, -32002), (None, -32600)])
        self.assertEqual(run.returncode, 1)


def bare(diagnostic):
    """A diagnostic without its rule id and the hint on its message's
    second line."""
    diagnostic = dict(diagnostic)
    diagnostic.pop("code", None)
    diagnostic["message"] = diagnostic["message"].split("\n")[0]
    return diagnostic


def contains(actual, wanted):
    """Whether every key of wanted is in actual with a value it contains."""
    if isinstance(wanted, dict):
        return isinstance(actual, dict) and all(
            key in actual and contains(actual[key], value) for key, value in wanted.items())
    if isinstance(wanted, list):
        return (isinstance(actual, list) and len(actual) == len(wanted)
                and all(contains(a, w) for a, w in zip(actual, wanted)))
    return actual == wanted


if __name__ == "__main__":
    unittest.main()
