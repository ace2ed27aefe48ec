"""How shell commands meet their stream: raw (`shell:` v1 and `exec:`: stdout and stderr mixed,
no exit code) or shell protocol v2 (`shell,v2,...:`: packets of id, length, data).

    v2 packet ids: 0 stdin, 1 stdout, 2 stderr, 3 exit (one byte), 4 close stdin, 5 window size
"""
import struct

from phone_shell import Input

V2_HEADER = struct.Struct("<BI")
STDIN, STDOUT, STDERR, EXIT, CLOSE_STDIN, WINDOW = range(6)
V2_CHUNK = 256 * 1024


def prompt(phone):
    return ("%s:/ $ " % phone.state.prop("ro.product.device", "phone")).encode()


def interactive(phone, sh, stdin, out, err):
    """An interactive shell without a terminal: one command per line until exit or EOF."""
    line = b""
    out.write(prompt(phone))
    out.flush()
    while True:
        chunk = stdin.read(1 << 16)
        if not chunk:
            return int(sh.vars["?"])
        line += chunk
        while b"\n" in line:
            text, line = line.split(b"\n", 1)
            command = text.decode("utf-8", "replace").strip()
            if command == "exit":
                return int(sh.vars["?"])
            if command:
                sh.run(command, stdin, out, err)
            out.write(prompt(phone))
            out.flush()


class CrLf:
    """Output through a terminal, as `shell:` ran on phones before Android 7: "\n" comes as "\r\n"."""

    def __init__(self, stream):
        self.stream = stream

    def write(self, data):
        self.stream.write(data.replace(b"\n", b"\r\n"))

    def flush(self):
        self.stream.flush()


def serve_raw(phone, stream, command, interactive_shell, terminal=False):
    phone.log("shell %r" % command)
    sh = phone.new_shell()
    out = CrLf(stream) if terminal else stream
    if interactive_shell:
        interactive(phone, sh, Input(stream), out, out)
    else:
        sh.run(command, Input(stream), out, out)
    stream.flush()


class V2Out:
    def __init__(self, stream, ident):
        self.stream, self.ident = stream, ident

    def write(self, data):
        for i in range(0, len(data), V2_CHUNK):
            part = data[i:i + V2_CHUNK]
            self.stream.write(V2_HEADER.pack(self.ident, len(part)) + part)

    def flush(self):
        self.stream.flush()


class V2In:
    """stdin from v2 packets; window size packets are skipped, close stdin ends it."""

    def __init__(self, stream):
        self.stream = stream
        self.closed = False
        self.left = 0  # bytes of the current stdin packet not read yet

    def read(self, n=1 << 20):
        while not self.closed:
            if self.left:
                data = self.stream.read(min(n, self.left))
                if not data:
                    break
                self.left -= len(data)
                return data
            try:
                ident, length = V2_HEADER.unpack(self.stream.read_exact(V2_HEADER.size))
            except EOFError:
                break
            if ident == STDIN:
                self.left = length
            elif ident == CLOSE_STDIN:
                break
            else:
                self.stream.read_exact(length)
        self.closed = True
        return b""


def serve_v2(phone, stream, command):
    phone.log("shell v2 %r" % command)
    sh = phone.new_shell()
    out, err, stdin = V2Out(stream, STDOUT), V2Out(stream, STDERR), Input(V2In(stream))
    if command:
        rc = sh.run(command, stdin, out, err)
    else:
        rc = interactive(phone, sh, stdin, out, err)
    stream.write(V2_HEADER.pack(EXIT, 1) + bytes([rc & 0xFF]))
    stream.flush()
