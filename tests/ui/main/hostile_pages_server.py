#!/usr/bin/env python3
"""Serves the hostile pages of this folder over HTTP on loopback, for the page engine's tests.

Usage: hostile_pages_server.py DIR   (writes its free port to $PORT_FILE once it listens)

GET /NAME.html answers DIR/NAME.html as text/html; everything else (the download links) 404.
"""
import os
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ROOT = os.path.realpath(sys.argv[1])


class Handler(BaseHTTPRequestHandler):
    def do_GET(self):
        name = self.path.split("?", 1)[0].lstrip("/")
        path = os.path.join(ROOT, name)
        body, status, kind = b"not found\n", 404, "text/plain"
        if "/" not in name and name.endswith(".html") and os.path.isfile(path):
            with open(path, "rb") as f:
                body, status, kind = f.read(), 200, "text/html; charset=utf-8"
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(os.environ["PORT_FILE"] + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.replace(os.environ["PORT_FILE"] + ".tmp", os.environ["PORT_FILE"])
server.serve_forever()
