#!/usr/bin/env python3
"""A loopback catalogue for the updater's tests: release offers, right and wrong, and the files.

Usage:
  release_server.py --port N [--port-file F] --state DIR --setup EXE --key PEM
                    [--real-setup EXE --real-version V]
                    [--tls-port N --tls-cert PEM --tls-key PEM]
                    [--unknown-port N --unknown-cert PEM --unknown-key PEM]

With --tls-port the same scenarios are served over HTTPS too, with the tests' authority's
certificate; with --unknown-port, with a certificate of an authority nobody trusts.

The port file defaults to $PORT_FILE (tests/servers/fixture.sh). Every scenario is a path prefix,
so a test picks one by the "ApiServer" it configures (http://127.0.0.1:N/<scenario>):
  /<scenario>/api/v1/client/latest   the answer (every request line is appended to DIR/requests.log)
  /<scenario>/files/setup.exe        the setup program of the scenario

Scenarios (the setup program is EXE, offered as version 9.1.0 and signed with PEM, unless noted):
  good              everything right
  none              204: no update
  http-error        500
  older, equal      version 1.9.9, or 2.0.0.1, correctly signed
  tampered-file     one byte of the served file changed; the answer describes the original
  tampered-answer   the same file, with size and SHA-256 in the answer updated to it
  other-key         signed with a key of its own (made in DIR)
  relabelled        signed as 9.1.0, offered as 9.2.0
  size-larger       honestly signed size one byte larger than the file
  size-smaller      honestly signed size one byte smaller than the file
  malformed, truncated, trailing   broken answers
  cut               the file: a request without a Range header gets half of it and a closed
                    connection; a range request gets the rest
  real              the real setup program REAL_EXE as version REAL_V
  tls-good          like good, the setup program at https://localhost:TLS_PORT
  tls-setup-unknown like good, the setup program at https://localhost:UNKNOWN_PORT
"""
import argparse
import base64
import hashlib
import json
import os
import ssl
import subprocess
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

OPENSSL_TIMEOUT = 30


# openssl's DER signature: 30 44 02 20 <r> 02 20 <s>; an integer may carry a leading 00 or be shorter.
def der_to_raw(der):
    def length(pos):
        first = der[pos]
        if first < 0x80:
            return first, pos + 1
        n = first & 0x7F
        return int.from_bytes(der[pos + 1:pos + 1 + n], "big"), pos + 1 + n

    _, pos = length(1)
    out = b""
    for _ in range(2):
        n, pos = length(pos + 1)
        out += der[pos:pos + n].lstrip(b"\x00").rjust(32, b"\x00")
        pos += n
    return out


def sign(key, version, sha, size):
    text = ("%s\n%s\n%d" % (version, sha, size)).encode("utf-8")
    der = subprocess.run(["openssl", "dgst", "-sha256", "-sign", key], input=text, capture_output=True,
                         check=True, timeout=OPENSSL_TIMEOUT).stdout
    return base64.b64encode(der_to_raw(der)).decode("ascii")


def offer(base, name, data, key, version, signed_version=None, signed_data=None, size_delta=0):
    """The answer for `data` served at base/name/files/setup.exe; what is signed may differ."""
    signed = data if signed_data is None else signed_data
    sha = hashlib.sha256(signed).hexdigest()
    size = len(signed) + size_delta
    return {"version": version, "url": "%s/%s/files/setup.exe" % (base, name), "size": size, "sha256": sha,
            "signature": sign(key, signed_version or version, sha, size)}


def build_scenarios(args, base):
    setup = open(args.setup, "rb").read()
    tampered = bytearray(setup)
    tampered[len(tampered) // 2] ^= 0x01
    tampered = bytes(tampered)
    other_key = os.path.join(args.state, "other-key.pem")
    if not os.path.exists(other_key):
        subprocess.run(["openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", other_key],
                       check=True, timeout=OPENSSL_TIMEOUT)
    key = args.key
    good = offer(base, "good", setup, key, "9.1.0")
    s = {}  # name -> (status, answer bytes, file bytes)
    def add(name, answer, data=setup, status=200):
        body = answer if isinstance(answer, bytes) else json.dumps(answer).encode("utf-8")
        s[name] = (status, body, data)
    add("good", good)
    add("none", b"", status=204)
    add("http-error", b"broken", status=500)
    add("older", offer(base, "older", setup, key, "1.9.9"))
    add("equal", offer(base, "equal", setup, key, "2.0.0.1"))
    add("tampered-file", offer(base, "tampered-file", setup, key, "9.1.0"), data=tampered)
    answer = offer(base, "tampered-answer", setup, key, "9.1.0")
    answer["sha256"] = hashlib.sha256(tampered).hexdigest()
    add("tampered-answer", answer, data=tampered)
    add("other-key", offer(base, "other-key", setup, other_key, "9.1.0"))
    add("relabelled", offer(base, "relabelled", setup, key, "9.2.0", signed_version="9.1.0"))
    add("size-larger", offer(base, "size-larger", setup, key, "9.1.0", size_delta=1))
    add("size-smaller", offer(base, "size-smaller", setup, key, "9.1.0", size_delta=-1))
    add("malformed", b'{"version": 9.1, "url": "http://127.0.0.1/x.exe"}')
    full = json.dumps(offer(base, "truncated", setup, key, "9.1.0")).encode("utf-8")
    add("truncated", full[: len(full) // 2])
    add("trailing", json.dumps(offer(base, "trailing", setup, key, "9.1.0")).encode("utf-8") + b"\n<html>")
    add("cut", offer(base, "cut", setup, key, "9.1.0"))
    if args.tls_port:
        add("tls-good", offer("https://localhost:%d" % args.tls_port, "tls-good", setup, key, "9.1.0"))
    if args.unknown_port:
        add("tls-setup-unknown", offer("https://localhost:%d" % args.unknown_port, "tls-setup-unknown", setup, key,
                                       "9.1.0"))
    if args.real_setup:
        real = open(args.real_setup, "rb").read()
        add("real", offer(base, "real", real, key, args.real_version), data=real)
    return s


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    scenarios = {}
    log_lock = threading.Lock()
    log_path = None

    def log_message(self, fmt, *args):
        sys.stderr.write("%s\n" % (fmt % args))

    def send(self, status, body, extra=()):
        self.send_response(status)
        if status != 204:
            self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Connection", "close")
        self.end_headers()
        if status != 204:
            self.wfile.write(body)
        self.close_connection = True

    def do_GET(self):
        with self.log_lock, open(self.log_path, "a", encoding="utf-8") as f:
            f.write(self.requestline + "\n")
        parts = self.path.split("?")[0].split("/", 2)
        name = parts[1] if len(parts) > 1 else ""
        rest = "/" + parts[2] if len(parts) > 2 else ""
        if name not in self.scenarios:
            return self.send(404, b"no such scenario")
        status, answer, data = self.scenarios[name]
        if rest == "/api/v1/client/latest":
            return self.send(status, answer, [("Content-Type", "application/json")])
        if rest != "/files/setup.exe":
            return self.send(404, b"not here")
        start = 0
        ranged = self.headers.get("Range", "")
        if ranged.startswith("bytes=") and ranged.endswith("-"):
            start = int(ranged[6:-1])
        if name == "cut" and start == 0:
            # The whole length announced, half of it sent, then the connection closes.
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        if start:
            if start >= len(data):
                return self.send(416, b"")
            return self.send(206, data[start:], [("Content-Range", "bytes %d-%d/%d" % (start, len(data) - 1, len(data)))])
        return self.send(200, data)


class TlsServer(ThreadingHTTPServer):
    """Speaks TLS; each handshake happens on its connection's own thread."""

    def finish_request(self, request, client_address):
        request.settimeout(30)
        try:
            request = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return  # a client that refused the certificate
        super().finish_request(request, client_address)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--port-file", default=os.environ.get("PORT_FILE"))
    p.add_argument("--state", required=True)
    p.add_argument("--setup", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--real-setup")
    p.add_argument("--real-version", default="2.0.0.1")
    for name in ("tls", "unknown"):
        p.add_argument("--%s-port" % name, type=int, default=0)
        p.add_argument("--%s-cert" % name)
        p.add_argument("--%s-key" % name)
    args = p.parse_args()
    os.makedirs(args.state, exist_ok=True)
    base = "http://127.0.0.1:%d" % args.port
    Handler.scenarios = build_scenarios(args, base)
    Handler.log_path = os.path.join(args.state, "requests.log")
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    for port, cert, key in ((args.tls_port, args.tls_cert, args.tls_key),
                            (args.unknown_port, args.unknown_cert, args.unknown_key)):
        if port:
            tls = TlsServer(("127.0.0.1", port), Handler)
            tls.daemon_threads = True
            tls.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            tls.context.load_cert_chain(cert, key)
            threading.Thread(target=tls.serve_forever, daemon=True).start()
    with open(args.port_file + ".tmp", "w") as f:
        f.write(str(args.port))
    os.replace(args.port_file + ".tmp", args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
