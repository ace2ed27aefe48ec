#!/usr/bin/env python3
"""A loopback catalogue API for the update check tests: answers /api/v1/apps?...&pns=a,b from a
fixture catalogue and remembers every query (GET /log returns them as JSON, GET /reset forgets).

Package names with a meaning of their own: "test.truncated" gets a cut-off answer, "test.notjson"
an answer that is no JSON, "test.object" a JSON object instead of an array, "test.oversized" a
JSON array of 9 MiB. Names starting "bench.app." are apps with version 2 (for the update check's
benchmark). With CATALOGUE_DELAY_MS set, every answer of the API is that late.
    catalogue_server.py start|stop PORT STATE_DIR [TLS_PORT CERT KEY]...
Each TLS_PORT serves the same answers over HTTPS, with the certificate CERT.
"""
import json
import os
import signal
import subprocess
import sys
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CATALOGUE = {
    "com.example.newer": {"title": "Newer", "icons": {"px48": "http://127.0.0.1/n.png"}, "changelog": "fixes",
                          "apks": [{"versionCode": 43, "versionName": "4.3", "downloadUrl": {"url": "http://127.0.0.1/n.apk"}}]},
    "com.example.same": {"title": "Same", "apks": [{"versionCode": 7, "versionName": "0.7"}]},
    "com.example.untitled": {"apks": [{"versionCode": 2, "versionName": "2"}]},
    "com.example.noapks": {"title": "No apks", "apks": []},
    "com.example.badtypes": {"title": 5, "icons": "x", "changelog": ["a"],
                             "apks": [{"versionCode": "99", "versionName": 1, "downloadUrl": "u"}]},
    "com.example.notinstalled": {"title": "Elsewhere", "apks": [{"versionCode": 1}]},
}
queries = []
DELAY_S = int(os.environ.get("CATALOGUE_DELAY_MS", "0")) / 1000.0


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send(self, body, code=200):
        data = body.encode("utf-8")
        self.send_response(code)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/log":
            return self.send(json.dumps(queries))
        if url.path == "/reset":
            queries.clear()
            return self.send("[]")
        if url.path != "/api/v1/apps":
            return self.send("", 404)
        queries.append(url.query)
        if DELAY_S:
            time.sleep(DELAY_S)
        names = urllib.parse.parse_qs(url.query).get("pns", [""])[0].split(",")
        if "test.truncated" in names:
            return self.send('[{"packageName": "com.example.newer", "apks": [{"versionCo')
        if "test.notjson" in names:
            return self.send("<html>busy</html>")
        if "test.oversized" in names:
            return self.send("[" + " " * (9 * 1024 * 1024) + "]")
        if "test.object" in names:
            return self.send('{"packageName": "com.example.newer"}')
        answer = [dict(CATALOGUE[n], packageName=n) for n in names if n in CATALOGUE]
        answer += [{"packageName": n, "title": n, "apks": [{"versionCode": 2, "versionName": "2"}]}
                   for n in names if n.startswith("bench.app.")]
        answer.append({"title": "no package name", "apks": [{"versionCode": 1}]})
        self.send(json.dumps(answer))


if __name__ == "__main__":
    action, port, state = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    pidfile = os.path.join(state, "catalogue_%d.pid" % port)
    os.makedirs(state, exist_ok=True)
    if action == "stop":
        if os.path.exists(pidfile):
            try:
                os.kill(int(open(pidfile).read()), signal.SIGTERM)
            except OSError:
                pass
            os.remove(pidfile)
        sys.exit(0)
    if action == "start":
        import socket
        # A server left by another run on this port would answer for us with its own certificates.
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            sys.exit("port %d is in use by another program: stop it first" % port)
        except OSError:
            pass
        child = subprocess.Popen([sys.executable, __file__, "serve", str(port), state] + sys.argv[4:], stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        open(pidfile, "w").write(str(child.pid))
        for _ in range(100):
            if child.poll() is not None:
                sys.exit("catalogue server ended at start (a port in use?)")
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                sys.exit(0)
            except OSError:
                time.sleep(0.1)
        sys.exit("catalogue server did not start")
    extra = sys.argv[4:]
    if extra:
        import ssl
        import threading

        class TlsServer(ThreadingHTTPServer):
            daemon_threads = True

            def finish_request(self, request, client_address):
                request.settimeout(30)
                try:
                    request = self.context.wrap_socket(request, server_side=True)
                except (ssl.SSLError, OSError):
                    return
                super().finish_request(request, client_address)

        for at in range(0, len(extra) - 2, 3):
            tls = TlsServer(("127.0.0.1", int(extra[at])), Handler)
            tls.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            tls.context.load_cert_chain(extra[at + 1], extra[at + 2])
            threading.Thread(target=tls.serve_forever, daemon=True).start()
    ThreadingHTTPServer(("127.0.0.1", port), Handler).serve_forever()
