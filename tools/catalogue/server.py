"""The catalogue's HTTP server: pages, icons, ranged file downloads, the update check API, the
updater's release check, the statistics sink and the /_control switches."""
import collections
import email.utils
import json
import os
import ssl
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import hostile
import pages
import release
import sink_body

CHUNK = 64 * 1024
MAX_POST = 1024 * 1024
TYPES = {".apk": "application/vnd.android.package-archive", ".xapk": "application/zip", ".zip": "application/zip", ".mp4": "video/mp4",
         ".png": "image/png", ".json": "application/json"}
UNSATISFIABLE = "unsatisfiable"


# "bytes=5000-" or "bytes=5000-5999" (one range; a suffix range "bytes=-500" is read too)
def parse_range(header, size):
    """(first, last) byte of the range, UNSATISFIABLE, or None when there is no usable range."""
    if not header or not header.strip().startswith("bytes="):
        return None
    spec = header.strip()[len("bytes="):]
    if "," in spec or "-" not in spec:
        return None
    first, _, last = (p.strip() for p in spec.partition("-"))
    if not first:
        if not last.isdigit() or int(last) == 0:
            return None
        return (max(0, size - int(last)), size - 1) if size else UNSATISFIABLE
    if not first.isdigit() or (last and not last.isdigit()):
        return None
    first = int(first)
    if first >= size:
        return UNSATISFIABLE
    end = min(int(last), size - 1) if last else size - 1
    return None if end < first else (first, end)


class CatalogueServer(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, port, catalogue, faults, sink_log, release_offer=None, tls=None):
        """tls: (certificate file, key file) to speak HTTPS only, or None for plain HTTP."""
        super().__init__(("127.0.0.1", port), Handler)
        self.context = None
        if tls:
            self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.context.load_cert_chain(*tls)
        self.cat = catalogue
        self.faults = faults
        self.sink_log = sink_log
        self.release = release_offer
        self.lock = threading.Lock()
        self.requests = collections.deque(maxlen=1000)

    def finish_request(self, request, client_address):
        # The TLS handshake happens on the connection's own thread: a client that never starts
        # one holds up nobody else.
        if self.context:
            request.settimeout(60)
            try:
                request = self.context.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return  # a client that refused the certificate, or spoke no TLS
        super().finish_request(request, client_address)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "minizum-catalogue"
    timeout = 60  # an idle kept-alive connection ends after this

    def log_message(self, fmt, *args):
        pass

    def log_request(self, code="-", size="-"):
        with self.server.lock:
            self.server.requests.append({"method": self.command, "path": self.path, "status": int(code),
                                         "range": self.headers.get("Range")})

    # -- answers

    def answer(self, code, body=b"", ctype="text/plain; charset=utf-8", headers=(), head=False):
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(code)
        for k, v in headers:
            self.send_header(k, v)
        if code not in (204, 304):
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if not head and code not in (204, 304):
            self.wfile.write(body)

    def answer_json(self, value, code=200, head=False):
        self.answer(code, json.dumps(value, ensure_ascii=False, indent=1), "application/json; charset=utf-8",
                    head=head)

    def answer_html(self, text, code=200, head=False):
        self.answer(code, text, "text/html; charset=utf-8", [("Cache-Control", "no-cache")], head)

    # -- dispatch

    def do_GET(self):
        self.dispatch(head=False)

    def do_HEAD(self):
        self.dispatch(head=True)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length > MAX_POST:
            self.close_connection = True
            return self.answer(413, "too large\n")
        self.body = self.rfile.read(length) if length else b""
        self.dispatch(head=False)

    def dispatch(self, head):
        url = urllib.parse.urlsplit(self.path)
        path = urllib.parse.unquote(url.path)
        if path == "/_control" or path.startswith("/_control/"):
            return self.control(path, url.query)
        if hostile.handle(self, path, url.query, head):
            return
        faults = self.server.faults.for_path(path)
        if faults["delay_ms"]:
            time.sleep(faults["delay_ms"] / 1000.0)
        if faults["fail_status"]:
            return self.answer(faults["fail_status"], "fault switched on\n", head=head)
        if self.command == "POST":
            if path == "/pulse/data/sink":
                return self.sink()
            return self.answer(404, "not found\n")
        if path.startswith("/files/"):
            return self.send_file(self.server.cat.served_file(path[len("/files/"):]), head, faults)
        if path.startswith("/icons/"):
            return self.send_file(self.server.cat.icon_file(path[len("/icons/"):]), head, faults)
        if path == "/api/v1/apps":
            return self.update_check(url.query, head)
        if path == "/api/v1/client/latest":
            return self.latest_release(url.query, head)
        text = pages.render(self.server.cat, path)
        if text is None:
            return self.answer_html(pages.not_found_page(), 404, head)
        self.answer_html(text, head=head)

    # -- API

    def update_check(self, query, head):
        # opt_fields=icons.*,title,...&from=zedo_upgrade&pns=com.a,com.b
        pns = urllib.parse.parse_qs(query).get("pns", [""])[-1]
        self.answer_json(self.server.cat.update_entries([p for p in pns.split(",") if p]), head=head)

    def latest_release(self, query, head):
        offer = self.server.release
        asked = release.version_tuple(urllib.parse.parse_qs(query).get("version", [""])[-1])
        if not offer or (asked and asked >= release.version_tuple(offer["version"])):
            return self.answer(204, head=head)
        self.answer_json(offer, head=head)

    def sink(self):
        header, events = sink_body.parse_body(sink_body.decode_body(self.body))
        received = time.time()
        lines = "".join(sink_body.event_line(ev, received) + "\n" for ev in events)
        with self.server.lock:
            with open(self.server.sink_log, "a", encoding="utf-8") as f:
                f.write(lines)
        self.answer(200, "ok")

    # -- control

    def control(self, path, query):
        if not self.client_address[0].startswith("127."):
            return self.answer(403, "loopback only\n")
        if path == "/_control/requests":
            with self.server.lock:
                seen = list(self.server.requests)
                if "clear=1" in query:
                    self.server.requests.clear()
            return self.answer_json(seen)
        if path != "/_control":
            return self.answer(404, "not found\n")
        if self.command == "POST":
            try:
                changes = json.loads(self.body.decode("utf-8") or "{}")
                if not isinstance(changes, dict):
                    raise ValueError("a JSON object is expected")
                self.server.faults.update(changes)
            except ValueError as err:
                return self.answer_json({"error": str(err)}, 400)
        self.answer_json(self.server.faults.snapshot())

    # -- files

    def send_file(self, path, head, faults):
        if not path or not os.path.isfile(path):
            return self.answer(404, "not found\n", head=head)
        st = os.stat(path)
        size = st.st_size
        etag = '"%x-%x"' % (size, int(st.st_mtime))
        modified = email.utils.formatdate(st.st_mtime, usegmt=True)
        span = parse_range(self.headers.get("Range"), size)
        if_range = self.headers.get("If-Range")
        if span and if_range and if_range not in (etag, modified):
            span = None  # the file changed since the client's part: send it whole
        if span == UNSATISFIABLE:
            return self.answer(416, "", headers=[("Content-Range", "bytes */%d" % size)], head=head)
        first, last = span or (0, size - 1)
        self.send_response(206 if span else 200)
        self.send_header("Content-Type", TYPES.get(os.path.splitext(path)[1].lower(), "application/octet-stream"))
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("ETag", etag)
        self.send_header("Last-Modified", modified)
        if span:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (first, last, size))
        self.send_header("Content-Length", str(last - first + 1))
        self.end_headers()
        if not head:
            self.stream(path, first, last - first + 1, faults)

    def stream(self, path, offset, length, faults):
        """Sends length bytes from offset, at the switched rate, cut short when switched."""
        rate, cut = faults["rate"], faults["cut_after"]
        todo = length if cut is None else min(length, cut)
        chunk = CHUNK if not rate else max(1, min(CHUNK, rate // 10))
        start, sent = time.monotonic(), 0
        try:
            with open(path, "rb") as f:
                f.seek(offset)
                while sent < todo:
                    data = f.read(min(chunk, todo - sent))
                    if not data:
                        break
                    self.wfile.write(data)
                    sent += len(data)
                    if rate:
                        self.wfile.flush()
                        time.sleep(max(0.0, start + sent / rate - time.monotonic()))
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError, TimeoutError):
            self.close_connection = True
            return
        if sent < length:
            self.close_connection = True  # the client sees the connection end short of Content-Length
