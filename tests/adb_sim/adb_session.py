"""One adb transport connection from the adb server, as the phone's adbd sees it: the handshake
(CNXN, AUTH), then streams (OPEN, OKAY, WRTE, CLSE), each served by a thread of its own."""
import os
import socket
import threading
import time
import traceback

import adb_packets as P

# Bytes a stream takes from the host before it holds back its OKAY (flow control).
READ_AHEAD = 4 * 1024 * 1024
# The longest a write waits for the host's OKAY before the stream gives up.
WRITE_BOUND_S = 300


class Closed(Exception):
    pass


class Stream:
    """A service's end of one adb stream: bytes in (WRTE from the host), bytes out."""

    def __init__(self, session, local_id, remote_id):
        self.session, self.local_id, self.remote_id = session, local_id, remote_id
        self.cond = threading.Condition()
        self.inbox = bytearray()
        self.eof = False  # the host closed the stream (or the connection)
        self.held_okay = False
        self.waiting_ack = False
        self.out = bytearray()
        self.closed = False

    # Host side events, called by the session's reader thread.
    def on_write(self, payload):
        with self.cond:
            self.inbox += payload
            hold = len(self.inbox) > READ_AHEAD
            self.held_okay = hold
            self.cond.notify_all()
        if not hold:
            self.session.send(P.A_OKAY, self.local_id, self.remote_id)

    def on_okay(self):
        with self.cond:
            self.waiting_ack = False
            self.cond.notify_all()

    def on_close(self):
        with self.cond:
            self.eof = True
            self.closed = True
            self.cond.notify_all()

    # The service's side.
    def read(self, limit=1 << 20):
        """Up to `limit` bytes; b"" once the host closed its side."""
        with self.cond:
            while not self.inbox and not self.eof:
                self.cond.wait(1)
            data = bytes(self.inbox[:limit])
            del self.inbox[:limit]
            release = self.held_okay and len(self.inbox) <= READ_AHEAD
            if release:
                self.held_okay = False
        if release:
            self.session.send(P.A_OKAY, self.local_id, self.remote_id)
        return data

    def read_exact(self, n):
        parts, left = [], n
        while left:
            chunk = self.read(left)
            if not chunk:
                raise EOFError("stream closed")
            parts.append(chunk)
            left -= len(chunk)
        return b"".join(parts)

    def read_all(self):
        parts = []
        while True:
            chunk = self.read()
            if not chunk:
                return b"".join(parts)
            parts.append(chunk)

    def write(self, data):
        self.out += data
        size = self.session.max_payload
        while len(self.out) >= size:
            self._send_chunk(size)

    def flush(self):
        while self.out:
            self._send_chunk(self.session.max_payload)

    def _send_chunk(self, size):
        chunk = bytes(self.out[:size])
        del self.out[:size]
        deadline = time.monotonic() + WRITE_BOUND_S
        with self.cond:
            while self.waiting_ack and not self.closed:
                if time.monotonic() > deadline:
                    raise Closed("no OKAY from the host")
                self.cond.wait(1)
            if self.closed:
                raise Closed("stream closed")
            self.waiting_ack = True
        self.session.send(P.A_WRTE, self.local_id, self.remote_id, chunk)

    def close(self):
        """Ends the stream from the phone's side (the service finished)."""
        try:
            self.flush()
        except (Closed, OSError):
            pass
        with self.cond:
            already = self.closed
            self.closed = True
            self.cond.notify_all()
        self.session.forget(self.local_id)
        if not already:
            self.session.send(P.A_CLSE, self.local_id, self.remote_id)


class Session:
    def __init__(self, phone, sock):
        self.phone, self.sock = phone, sock
        self.send_lock = threading.Lock()
        self.streams = {}
        self.streams_lock = threading.Lock()
        self.next_id = 1
        self.peer_version = P.A_VERSION_MIN
        self.max_payload = P.MAX_PAYLOAD_V1
        self.host_features = []
        self.online = False
        self.handshakes = 0  # bumped by every CNXN from the host, so late answers to old ones lapse
        self.token = None
        self.public_key = None
        self.alive = True

    def send(self, command, arg0, arg1, payload=b""):
        checked = self.peer_version < P.A_VERSION_SKIP_CHECKSUM or command in (P.A_CNXN, P.A_AUTH)
        data = P.pack(command, arg0, arg1, payload, checked)
        try:
            with self.send_lock:
                self.sock.sendall(data)
        except OSError as e:
            raise Closed(str(e))

    def forget(self, local_id):
        with self.streams_lock:
            self.streams.pop(local_id, None)

    def run(self):
        reader = Reader(self.sock)
        try:
            while True:
                command, arg0, arg1, length, check = P.unpack_header(reader.read(24))
                payload = reader.read(length) if length else b""
                # Only an adbd from before 2016 checks: a newer one takes any checksum, and the adb
                # server reconnecting a network phone sends its CNXN with none.
                if self.phone.version < P.A_VERSION_SKIP_CHECKSUM and self.peer_version < P.A_VERSION_SKIP_CHECKSUM \
                        and check != P.checksum(payload):
                    self.phone.log("dropped a packet with a bad checksum")
                    continue
                self.handle(command, arg0, arg1, payload)
        except (EOFError, OSError, ValueError, Closed) as e:
            self.phone.log("connection ended: %s" % e)
        finally:
            self.end()

    def end(self):
        self.alive = False
        self.phone.forget_pending(self)
        self.drop_streams()
        try:
            self.sock.close()
        except OSError:
            pass

    def drop_streams(self):
        with self.streams_lock:
            streams = list(self.streams.values())
            self.streams.clear()
        for s in streams:
            s.on_close()

    def handle(self, command, arg0, arg1, payload):
        if command == P.A_CNXN:
            return self.on_connect(arg0, arg1, payload)
        if command == P.A_AUTH:
            return self.on_auth(arg0, payload)
        if not self.online:
            return
        if command == P.A_OPEN:
            return self.on_open(arg0, payload)
        with self.streams_lock:
            stream = self.streams.get(arg1)
        if stream is None or stream.remote_id not in (arg0, 0):
            return
        if command == P.A_WRTE:
            stream.on_write(payload)
        elif command == P.A_OKAY:
            stream.on_okay()
        elif command == P.A_CLSE:
            self.forget(arg1)
            stream.on_close()

    def on_connect(self, version, maxdata, payload):
        kind, _, features = P.parse_banner(payload)
        self.phone.log("CNXN from %s version %#x maxdata %d features %s" % (kind, version, maxdata, ",".join(features)))
        # A CNXN while online starts over, as adbd does when the host resets the transport.
        self.online = False
        self.drop_streams()
        self.handshakes += 1
        self.peer_version = min(version, self.phone.version)
        self.max_payload = min(maxdata, self.phone.max_payload)
        self.host_features = features
        delay = self.phone.handshake_delay
        handshake = self.handshakes
        if delay > 0:
            threading.Timer(delay, self.answer_connect, (handshake,)).start()
        else:
            self.answer_connect(handshake)

    def answer_connect(self, handshake):
        if not self.alive or handshake != self.handshakes:
            return
        try:
            if self.phone.auth_required:
                self.send_token()
            else:
                self.go_online()
        except Closed:
            pass

    def send_token(self):
        self.token = os.urandom(20)
        self.send(P.A_AUTH, P.AUTH_TOKEN, 0, self.token)

    def go_online(self):
        self.online = True
        self.send(P.A_CNXN, self.phone.version, self.phone.max_payload, self.phone.banner())
        self.phone.log("online")

    def on_auth(self, kind, payload):
        if self.online or self.token is None:
            return
        if kind == P.AUTH_SIGNATURE:
            if self.phone.signature_allowed(self.token, payload):
                return self.go_online()
            return self.send_token()  # adbd asks again; the host then tries its next key
        if kind == P.AUTH_RSAPUBLICKEY:
            self.public_key = payload
            if self.phone.key_allowed(payload):
                return self.go_online()
            self.phone.wait_for_allow(self)  # the "Allow USB debugging?" dialog is up

    def on_open(self, remote_id, payload):
        name = payload.split(b"\0", 1)[0].decode("utf-8", "replace")
        service = self.phone.service_for(name, self.host_features)
        if service is None:
            self.phone.log("refused service %r" % name)
            return self.send(P.A_CLSE, 0, remote_id)
        with self.streams_lock:
            local_id = self.next_id
            self.next_id += 1
            stream = Stream(self, local_id, remote_id)
            self.streams[local_id] = stream
        self.send(P.A_OKAY, local_id, remote_id)
        threading.Thread(target=self.serve, args=(stream, service, name), daemon=True).start()

    def serve(self, stream, service, name):
        try:
            service(stream)
        except (Closed, EOFError, OSError) as e:
            self.phone.log("service %r ended: %s" % (name, e))
        except Exception as e:  # a fault in the simulator must not take the connection down
            self.phone.log("service %r failed: %s\n%s" % (name, e, traceback.format_exc()))
        finally:
            try:
                stream.close()
            except Closed:
                pass


class Reader:
    """Reads exact byte counts from a socket with large receives."""

    def __init__(self, sock):
        self.sock = sock
        self.buf = bytearray()

    def read(self, n):
        while len(self.buf) < n:
            try:
                chunk = self.sock.recv(max(n - len(self.buf), 1 << 20))
            except socket.timeout:
                continue  # an idle phone: the timeout only bounds the sends

            if not chunk:
                raise EOFError("peer closed the connection")
            self.buf += chunk
        data = bytes(self.buf[:n])
        del self.buf[:n]
        return data


# A send that makes no progress for this long ends the connection.
SEND_BOUND_S = 60


def serve_connection(phone, sock):
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    sock.settimeout(SEND_BOUND_S)
    Session(phone, sock).run()
