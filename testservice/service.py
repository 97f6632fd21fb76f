#!/usr/bin/env python3
"""A local paper service for tests and demonstrations.

Keeps published papers in DATA/papers/, attachments in DATA/attachments/ and
publication sessions in memory. Every request is recorded (method, path,
query, headers, raw body) and can be read back through the control interface
under /__control/, which also injects faults into later answers.

Usage: service.py --data DIR [--port N] [--samples DIR] [--token TOKEN]
Port 0 (the default) picks a free port; the first line on standard output is
"port N" either way.
"""

import argparse
import base64
import datetime
import gzip
import hashlib
import hmac
import html.parser
import json
import os
import re
import secrets
import shutil
import socket
import sys
import threading
import time
import urllib.parse
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LIMIT = 33554432
PAPER_RE = re.compile(r"[0-9]{6}-[0-9]{3,}-[0-9a-f]{6}\.html")
ATTACHMENT_RE = re.compile(r"[0-9]{6}-[0-9]{3,}-[0-9]{2,}-[0-9a-f]{6}(\.[^/\\\x00-\x1f\x7f]+)?")
SESSION_RE = re.compile(r"[A-Za-z0-9_-]{1,128}")
SENT_NAME_RE = re.compile(r"([0-9a-f]{64})(\..*)?", re.S)
CHUNK = 1 << 20


# ---------------------------------------------------------------------------
# Paper metadata and citations, read from the stored HTML


class _PaperScanner(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.meta = {}
        self.title = ""
        self.in_title = False
        self.in_legacy = False
        self.legacy = ""
        self.links = []  # (href, data-cite or None)
        self.text = []

    def handle_starttag(self, tag, attrs):
        a = {}
        for k, v in attrs:
            a.setdefault(k, v if v is not None else "")
        if tag == "meta" and "name" in a:
            self.meta.setdefault(a["name"], a.get("content", ""))
        elif tag == "title":
            self.in_title = True
        elif tag == "script" and a.get("id") == "paper-metadata":
            self.in_legacy = True
        elif tag == "a" and "href" in a:
            self.links.append((a["href"], a.get("data-cite")))

    def handle_endtag(self, tag):
        if tag == "title":
            self.in_title = False
        elif tag == "script":
            self.in_legacy = False

    def handle_data(self, data):
        if self.in_title:
            self.title += data
        elif self.in_legacy:
            self.legacy += data
        else:
            self.text.append(data)


def scan_paper(data):
    """Metadata, title, text and outgoing citations of stored paper bytes."""
    scanner = _PaperScanner()
    try:
        scanner.feed(data.decode("utf-8", "replace"))
        scanner.close()
    except Exception:  # a broken paper is still listed, with what was read
        pass
    info = {"type": "", "subject": "", "cadence": "", "title": scanner.title.strip()}
    if scanner.legacy.strip():
        try:
            legacy = json.loads(scanner.legacy)
        except ValueError:
            legacy = {}
        if isinstance(legacy, dict):
            for key in ("type", "subject", "title"):
                if isinstance(legacy.get(key), str):
                    info[key] = legacy[key]
            period = legacy.get("period")
            if isinstance(period, dict) and isinstance(period.get("cadence"), str):
                info["cadence"] = period["cadence"]
    for key in ("type", "subject", "cadence"):
        value = scanner.meta.get("vesk-" + key)
        if value is not None:
            info[key] = value
    info["text"] = " ".join(scanner.text)
    citations = []
    for href, cite in scanner.links:
        if cite is None:
            continue
        path = urllib.parse.urlsplit(href).path
        target = urllib.parse.unquote(path.rsplit("/", 1)[-1])
        if PAPER_RE.fullmatch(target):
            citations.append((target, cite))
    info["citations"] = citations
    return info


def simple_check(data, known):
    """The service's own (deliberately small) check of a paper file."""
    errors = []
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        return ["paper must be UTF-8"]
    if not text.lstrip().lower().startswith("<!doctype html"):
        errors.append("missing html doctype")
    scanner = _PaperScanner()
    try:
        scanner.feed(text)
        scanner.close()
    except Exception:
        errors.append("cannot parse HTML")
        return errors
    if not scanner.title.strip():
        errors.append("missing title")
    for ref in re.findall(r'(?:href|src)\s*=\s*"([^"]*)"', text):
        path = urllib.parse.urlsplit(ref).path
        if "/" in path or not path:
            continue
        name = urllib.parse.unquote(path)
        if (PAPER_RE.fullmatch(name) or ATTACHMENT_RE.fullmatch(name)) and name not in known:
            errors.append("unknown reference " + name)
    return errors


# ---------------------------------------------------------------------------
# Multipart bodies


def parse_multipart(content_type, body):
    """[(name, filename, headers, data)] of a multipart/form-data body."""
    boundary = None
    for param in content_type.split(";")[1:]:
        key, _, value = param.strip().partition("=")
        if key.lower() == "boundary":
            boundary = value.strip('"')
    if not content_type.lower().startswith("multipart/form-data") or not boundary:
        raise ValueError("not multipart/form-data")
    delimiter = b"--" + boundary.encode("latin-1")
    if not body.startswith(delimiter + b"\r\n"):
        raise ValueError("body does not start with the boundary")
    parts = []
    position = len(delimiter) + 2
    separator = b"\r\n" + delimiter
    while True:
        end = body.find(separator, position)
        if end < 0:
            raise ValueError("unterminated part")
        raw = body[position:end]
        head, sep, data = raw.partition(b"\r\n\r\n")
        if not sep:
            raise ValueError("part without header end")
        headers = []
        for line in head.split(b"\r\n"):
            key, sep, value = line.decode("utf-8").partition(":")
            if not sep:
                raise ValueError("bad part header")
            headers.append((key.strip().lower(), value.strip()))
        disposition = dict(headers).get("content-disposition", "")
        parts.append((_disposition_param(disposition, "name"),
                      _disposition_param(disposition, "filename"), headers, data))
        after = end + len(separator)
        if body[after:after + 4] == b"--\r\n" and after + 4 == len(body):
            return parts
        if body[after:after + 2] != b"\r\n":
            raise ValueError("bad boundary line")
        position = after + 2


def _disposition_param(disposition, key):
    """A quoted parameter of Content-Disposition, with backslash escapes undone."""
    i = 0
    text = disposition
    while True:
        i = text.find(key + '="', i)
        if i < 0:
            return None
        if i == 0 or text[i - 1] in " ;":
            break
        i += 1
    i += len(key) + 2
    out = []
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            out.append(text[i + 1])
            i += 2
            continue
        if c == '"':
            return "".join(out)
        out.append(c)
        i += 1
    return None


# ---------------------------------------------------------------------------
# State


class Service:
    def __init__(self, data, token, samples=None):
        self.data = data
        self.samples = samples
        self.token = token
        self.lock = threading.Lock()
        self.requests = []
        self.overrides = []
        self.sessions = {}
        os.makedirs(self.papers_dir, exist_ok=True)
        os.makedirs(self.attachments_dir, exist_ok=True)

    @property
    def papers_dir(self):
        return os.path.join(self.data, "papers")

    @property
    def attachments_dir(self):
        return os.path.join(self.data, "attachments")

    def clear_data(self):
        """Back to the state at start: no sessions, only the samples stored."""
        self.sessions.clear()
        for folder in (self.papers_dir, self.attachments_dir):
            for name in os.listdir(folder):
                os.remove(os.path.join(folder, name))
        if self.samples:
            copy_samples(self.samples, self.data)

    def paper_names(self):
        return sorted(n for n in os.listdir(self.papers_dir) if PAPER_RE.fullmatch(n))

    def attachment_names(self):
        return sorted(n for n in os.listdir(self.attachments_dir) if ATTACHMENT_RE.fullmatch(n))

    def read_paper(self, name):
        with open(os.path.join(self.papers_dir, name), "rb") as f:
            return f.read()

    def next_serial(self):
        serial = 0
        for name in self.paper_names() + self.attachment_names():
            serial = max(serial, int(name.split("-")[1]))
        for session in self.sessions.values():
            serial = max(serial, session["serial"])
        return serial + 1

    def take_override(self, method, path):
        with self.lock:
            for i, o in enumerate(self.overrides):
                if o.get("method") not in (None, method):
                    continue
                if "path" in o and o["path"] != path:
                    continue
                if "prefix" in o and not path.startswith(o["prefix"]):
                    continue
                times = o.get("times", 1)
                if times == 1:
                    del self.overrides[i]
                elif times > 1:
                    o["times"] = times - 1
                return o
        return None


def today():
    return datetime.date.today().strftime("%y%m%d")


def paper_entry(name, info, digest):
    """A paper as list and search give it; the SHA-256 of its stored bytes
    comes last, after the metadata."""
    entry = {"file": "/vesk/" + name, "title": info["title"], "type": info["type"],
             "subject": info["subject"]}
    if info["cadence"]:
        entry["cadence"] = info["cadence"]
    entry["sha256"] = digest
    return entry


# ---------------------------------------------------------------------------
# HTTP


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "paper-service/1"

    @property
    def service(self):
        """The Service whose state this request reads and changes."""
        return self.server.service

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.dispatch()

    def do_POST(self):
        self.dispatch()

    def do_PUT(self):
        self.dispatch()

    def do_DELETE(self):
        self.dispatch()

    def do_HEAD(self):
        self.dispatch()

    # -- request plumbing ---------------------------------------------------

    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            chunks = []
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return b"".join(chunks)
                chunks.append(self.rfile.read(size))
                self.rfile.readline()
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def dispatch(self):
        split = urllib.parse.urlsplit(self.path)
        path, query = split.path, split.query
        body = self.read_body()
        if path.startswith("/__control/"):
            return self.control(path, body)
        with self.service.lock:
            self.service.requests.append({
                "method": self.command, "path": path, "query": query,
                "target": self.path, "version": self.request_version,
                "headers": list(self.headers.items()), "body": body})
        if self.service.token is not None:
            expected = ("Bearer " + self.service.token).encode()
            given = (self.headers.get("Authorization") or "").encode()
            if not hmac.compare_digest(expected, given):
                return self.send_json(401, {"error": "unauthorized"})
        override = self.service.take_override(self.command, path)
        if override is not None:
            return self.fault(override)
        try:
            self.route(path, urllib.parse.parse_qs(query, keep_blank_values=True), body)
        except BrokenPipeError:
            self.close_connection = True

    def send_json(self, status, obj, headers=()):
        data = json.dumps(obj, ensure_ascii=False, indent=2).encode() + b"\n"
        self.send_bytes(status, data, "application/json; charset=utf-8", headers)

    def send_bytes(self, status, data, content_type, headers=()):
        self.send_response(status)
        if content_type is not None:
            self.send_header("Content-Type", content_type)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    # -- fault injection ----------------------------------------------------

    def fault(self, o):
        """Answers with the override o. Keys: status, headers ([[k, v]] or {k: v}),
        content_type (null for none), body / body_b64, size + fill (a generated
        body of that many bytes; fill "json" makes it one JSON object), delay
        (seconds before the status line), body_delay (seconds between headers
        and body), length (declared Content-Length, default the real one),
        no_length (no Content-Length; the connection closes at the end),
        close_after (bytes of body sent before the connection is closed),
        chunked, gzip, redirect (a Location; status defaults to 302),
        raw / raw_b64 (bytes written to the socket as they are, then closed)."""
        if o.get("delay"):
            time.sleep(o["delay"])
        if "raw" in o or "raw_b64" in o:
            raw = base64.b64decode(o["raw_b64"]) if "raw_b64" in o else o["raw"].encode()
            self.wfile.write(raw)
            self.wfile.flush()
            self.close_connection = True
            return
        status = o.get("status", 302 if "redirect" in o else 200)
        headers = o.get("headers", [])
        if isinstance(headers, dict):
            headers = list(headers.items())
        if "redirect" in o:
            headers = [("Location", o["redirect"])] + list(headers)
        content_type = o.get("content_type", "application/json")
        # The body, as an iterator of byte chunks and its total length.
        if "size" in o:
            size, chunks = o["size"], generated(o["size"], o.get("fill", "a"))
        else:
            body = (base64.b64decode(o["body_b64"]) if "body_b64" in o
                    else o.get("body", "").encode())
            size, chunks = len(body), iter([body])
        if o.get("gzip"):
            data = gzip_all(chunks)
            size, chunks = len(data), iter([data])
            headers = list(headers) + [("Content-Encoding", "gzip")]
        self.send_response(status)
        if content_type is not None:
            self.send_header("Content-Type", content_type)
        for k, v in headers:
            self.send_header(k, v)
        chunked = o.get("chunked", False)
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        elif o.get("no_length"):
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(o.get("length", size)))
        self.end_headers()
        self.wfile.flush()
        if o.get("body_delay"):
            time.sleep(o["body_delay"])
        limit = o.get("close_after")
        if "length" in o and o["length"] != size and limit is None:
            limit = min(size, o["length"])
        sent = 0
        try:
            for chunk in chunks:
                if limit is not None and sent + len(chunk) > limit:
                    chunk = chunk[:limit - sent]
                if chunk:
                    if chunked:
                        self.wfile.write(b"%x\r\n" % len(chunk) + chunk + b"\r\n")
                    else:
                        self.wfile.write(chunk)
                sent += len(chunk)
                if limit is not None and sent >= limit:
                    self.wfile.flush()
                    self.close_connection = True
                    return
            if chunked:
                self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    # -- control interface --------------------------------------------------

    def control(self, path, body):
        service = self.service
        if path == "/__control/override" and self.command == "POST":
            override = json.loads(body or b"{}")
            with service.lock:
                service.overrides.append(override)
            return self.send_json(200, {"ok": True})
        if path == "/__control/requests" and self.command == "GET":
            with service.lock:
                recorded = [dict(r, body=base64.b64encode(r["body"]).decode(),
                                 body_length=len(r["body"]))
                            for r in service.requests]
            return self.send_json(200, {"requests": recorded})
        if path == "/__control/reset" and self.command == "POST":
            options = json.loads(body or b"{}")
            with service.lock:
                service.requests.clear()
                service.overrides.clear()
                if options.get("data"):
                    service.clear_data()
            return self.send_json(200, {"ok": True})
        return self.send_json(404, {"error": "unknown control operation"})

    # -- the paper service --------------------------------------------------

    def route(self, path, query, body):
        method = self.command
        segments = path.split("/")[1:]
        if method == "GET" and path == "/api/papers":
            return self.list_papers(query, None)
        if method == "GET" and path == "/api/search":
            terms = query.get("q", [""])[0]
            if not terms.strip():
                return self.send_json(400, {"valid": False, "errors": ["missing query"]})
            return self.list_papers(query, terms)
        if method == "POST" and path == "/api/papers/check":
            return self.check(query, body)
        if method == "POST" and path == "/api/papers":
            return self.publish(None, body)
        if method == "GET" and len(segments) == 4 and segments[:2] == ["api", "papers"] \
                and segments[3] == "backlinks":
            return self.backlinks(segments[2], query)
        if method == "POST" and path == "/api/publications":
            return self.prepare(body)
        if segments[:2] == ["api", "publications"] and len(segments) >= 3:
            session = segments[2]
            if not SESSION_RE.fullmatch(session) or session not in self.service.sessions:
                return self.send_json(404, {"valid": False, "errors": ["unknown publication session"]})
            if method == "GET" and len(segments) == 3:
                return self.send_json(200, self.session_view(session))
            if method == "POST" and len(segments) == 4 and segments[3] == "attachments":
                return self.attach(session, body)
            if method == "POST" and len(segments) == 4 and segments[3] == "paper":
                return self.publish(session, body)
        if method in ("GET", "HEAD") and len(segments) == 2 and segments[0] == "raw":
            name = urllib.parse.unquote(segments[1])
            if PAPER_RE.fullmatch(name) and name in self.service.paper_names():
                return self.send_bytes(200, self.service.read_paper(name), "text/html; charset=utf-8")
            if ATTACHMENT_RE.fullmatch(name) and name in self.service.attachment_names():
                with open(os.path.join(self.service.attachments_dir, name), "rb") as f:
                    return self.send_bytes(200, f.read(), "application/octet-stream")
        return self.send_json(404, {"valid": False, "errors": ["not found"]})

    def list_papers(self, query, terms):
        wanted = {k: query[k][0] for k in ("type", "cadence", "subject") if k in query}
        papers = []
        for name in self.service.paper_names():
            data = self.service.read_paper(name)
            info = scan_paper(data)
            if any(info[k] != v for k, v in wanted.items()):
                continue
            if terms is not None:
                haystack = " ".join((name, info["title"], info["subject"], info["text"])).lower()
                if not all(t in haystack for t in terms.lower().split()):
                    continue
            papers.append(paper_entry(name, info, hashlib.sha256(data).hexdigest()))
        answer = {"papers": papers, "count": len(papers)}
        if terms is not None:
            answer["query"] = terms
        return self.send_json(200, answer)

    def backlinks(self, name, query):
        if not PAPER_RE.fullmatch(name) or name not in self.service.paper_names():
            return self.send_json(404, {"valid": False, "errors": ["paper not found"]})
        strength = query.get("strength", [None])[0]
        # Each citation carries the digest of its source: the citing paper,
        # which an author who cites NAME too may want to cite as well.
        citations = []
        for source in self.service.paper_names():
            data = self.service.read_paper(source)
            digest = None
            for target, cite in scan_paper(data)["citations"]:
                if target == name and (strength is None or cite == strength):
                    if digest is None:
                        digest = hashlib.sha256(data).hexdigest()
                    citations.append({"source": "/vesk/" + source, "target": "/vesk/" + name,
                                      "strength": cite, "sha256": digest})
        return self.send_json(200, {"valid": True, "file": "/vesk/" + name, "citations": citations})

    def prepare(self, body):
        try:
            payload = json.loads(body or b"null")
        except ValueError:
            payload = None
        if not isinstance(payload, dict):
            return self.send_json(400, {"valid": False, "errors": ["expected a JSON object"]})
        service = self.service
        with service.lock:
            # An identifier that begins with "-" reads as an option on a
            # command line; the tests pass identifiers as plain arguments.
            session = secrets.token_urlsafe(12)
            while session.startswith("-"):
                session = secrets.token_urlsafe(12)
            service.sessions[session] = {"serial": service.next_serial(), "attachments": [],
                                         "paper": None, "created": time.time()}
        return self.send_json(201, dict(self.session_view(session), valid=True))

    def session_view(self, session):
        s = self.service.sessions[session]
        return {"publication_id": session,
                "status": "published" if s["paper"] else "open",
                "attachments": list(s["attachments"]), "paper": s["paper"]}

    def multipart(self, body, field):
        try:
            parts = parse_multipart(self.headers.get("Content-Type", ""), body)
        except (ValueError, UnicodeDecodeError) as e:
            self.send_json(400, {"valid": False, "errors": ["bad multipart body: %s" % e]})
            return None
        files = []
        for name, filename, _, data in parts:
            match = SENT_NAME_RE.fullmatch(filename or "")
            if name != field or not match:
                self.send_json(400, {"valid": False, "errors": ["unexpected part %r" % name]})
                return None
            if match.group(1) != hashlib.sha256(data).hexdigest():
                self.send_json(400, {"valid": False, "errors": ["filename does not match content"]})
                return None
            files.append((match.group(2) or "", data))
        if not files:
            self.send_json(400, {"valid": False, "errors": ["no files"]})
            return None
        return files

    def attach(self, session, body):
        files = self.multipart(body, "files")
        if files is None:
            return
        service = self.service
        stored = []
        with service.lock:
            s = service.sessions[session]
            if s["paper"]:
                return self.send_json(409, {"valid": False, "errors": ["session already published"]})
            for ext, data in files:
                digest = hashlib.sha256(data).hexdigest()
                known = [a for a in s["attachments"]
                         if a["sha256"] == digest and a["file"].endswith(digest[:6] + ext)]
                if known:
                    stored.append(known[0])
                    continue
                name = "%s-%03d-%02d-%s%s" % (today(), s["serial"], len(s["attachments"]) + 1,
                                              digest[:6], ext)
                with open(os.path.join(service.attachments_dir, name), "wb") as f:
                    f.write(data)
                entry = {"file": "/vesk/" + name, "sha256": digest, "size": len(data)}
                s["attachments"].append(entry)
                stored.append(entry)
        return self.send_json(200, {"valid": True, "publication_id": session, "attachments": stored})

    def known_names(self, session):
        known = set(self.service.paper_names()) | set(self.service.attachment_names())
        return known

    def check(self, query, body):
        session = query.get("publication_id", [None])[0]
        if session is not None and session not in self.service.sessions:
            return self.send_json(404, {"valid": False, "errors": ["unknown publication session"]})
        files = self.multipart(body, "paper")
        if files is None:
            return
        if len(files) != 1:
            return self.send_json(400, {"valid": False, "errors": ["expected one paper"]})
        data = files[0][1]
        errors = simple_check(data, self.known_names(session))
        return self.send_json(200, {"valid": not errors, "errors": errors,
                                    "sha256": hashlib.sha256(data).hexdigest()})

    def publish(self, session, body):
        files = self.multipart(body, "paper")
        if files is None:
            return
        if len(files) != 1:
            return self.send_json(400, {"valid": False, "errors": ["expected one paper"]})
        data = files[0][1]
        service = self.service
        errors = simple_check(data, self.known_names(session))
        if errors:
            return self.send_json(200, {"valid": False, "errors": errors})
        digest = hashlib.sha256(data).hexdigest()
        with service.lock:
            if session is not None:
                s = service.sessions[session]
                if s["paper"]:
                    return self.send_json(409, {"valid": False, "errors": ["session already published"]})
                serial = s["serial"]
            else:
                serial = service.next_serial()
            name = "%s-%03d-%s.html" % (today(), serial, digest[:6])
            with open(os.path.join(service.papers_dir, name), "wb") as f:
                f.write(data)
            if session is not None:
                service.sessions[session]["paper"] = "/vesk/" + name
        answer = {"valid": True, "errors": [], "file": "/vesk/" + name, "sha256": digest}
        if session is not None:
            answer["publication_id"] = session
        return self.send_json(201, answer)


def generated(size, fill):
    """size bytes in chunks: repeated fill, or with fill "json" one JSON object."""
    if fill == "json":
        head, tail = b'{"valid":true,"pad":"', b'"}'
        if size < len(head) + len(tail):
            raise ValueError("size too small for a JSON object")
        yield head
        remaining = size - len(head) - len(tail)
        block = b"a" * CHUNK
        while remaining > 0:
            n = min(remaining, CHUNK)
            yield block[:n]
            remaining -= n
        yield tail
        return
    unit = fill.encode() or b"a"
    block = (unit * (CHUNK // len(unit) + 1))[:CHUNK]
    remaining = size
    while remaining > 0:
        n = min(remaining, CHUNK)
        yield block[:n]
        remaining -= n


def gzip_all(chunks):
    compressor = zlib.compressobj(6, zlib.DEFLATED, 31)
    out = [compressor.compress(c) for c in chunks]
    out.append(compressor.flush())
    return b"".join(out)


class Server(ThreadingHTTPServer):
    """The HTTP server; it owns the Service that its requests share."""

    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, service):
        self.service = service
        super().__init__(address, Handler)

    def handle_error(self, request, client_address):
        error = sys.exc_info()[1]
        if isinstance(error, (BrokenPipeError, ConnectionResetError, socket.timeout)):
            return
        super().handle_error(request, client_address)


def copy_samples(samples, data):
    for kind in ("papers", "attachments"):
        source = os.path.join(samples, kind)
        if not os.path.isdir(source):
            continue
        for name in sorted(os.listdir(source)):
            path = os.path.join(source, name)
            if os.path.isfile(path) and not os.path.islink(path):
                shutil.copyfile(path, os.path.join(data, kind, name))


def main(argv=None):
    parser = argparse.ArgumentParser(description="Local paper service")
    parser.add_argument("--data", required=True, help="folder of papers and attachments")
    parser.add_argument("--port", type=int, default=0, help="TCP port on 127.0.0.1 (0: any)")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--samples", help="folder whose papers/ and attachments/ are copied in")
    parser.add_argument("--token", help="bearer token required on every request")
    args = parser.parse_args(argv)
    service = Service(args.data, args.token, args.samples)
    if args.samples:
        copy_samples(args.samples, args.data)
    server = Server((args.host, args.port), service)
    print("port %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
