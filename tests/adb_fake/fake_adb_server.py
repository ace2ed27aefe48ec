#!/usr/bin/env python3
"""A fake adb server on loopback with scripted phones, for what Debian's real adb server with the
simulated phone (tests/adb_sim) cannot be made to do: USB phones that stay offline, a server that
cuts every connection or restarts, commands that hang. Everything else is tested there.

It speaks the adb server's host protocol well enough for linkcore and for Debian's `adb` client
(push, install, shell, devices, track-devices) and answers like a current phone (Android 13, the
features its adbd reports) for the shell commands the program uses (dumpsys battery, dumpsys
package, pm list/install/uninstall, streamed `cmd package install -S`, rm). An install reads the
APK with Debian's aapt and lists its package afterwards; STAT knows only the phone's own folders
and what was pushed.

Usage:
    fake_adb_server.py --port 15837 [--pid-file F]

Tests script it over the same protocol with "fake:" host requests (tests/adb_fake/fake_adb.h
wraps them for Windows tests); every answer is OKAY plus a length-prefixed text:
    fake:reset                           forget every phone, answer, file and log entry
    fake:device <serial> <state> [model] add or change a phone (device, offline, unauthorized, no-permissions)
    fake:features <serial> <hex list>    the phone's adb features ("shell_v2,cmd,..."; empty: an old phone)
    fake:remove <serial>                 unplug it: its open connections are cut
    fake:battery <serial> <level>
    fake:package <serial> <name> <code>  an installed package with its version code
    fake:answer <serial> <hex cmd> <hex output>   exact answer for a shell command
    fake:flood <serial> <hex cmd> <bytes> [<hex tail>]   that many bytes of filler lines, then the tail
    fake:pm-result <serial> <hex text>   what an install prints instead of reading the APK (default: it reads it)
    fake:hang <serial> <hex prefix>      shell commands that start so never answer
    fake:refuse-path <serial> <hex prefix>   pushes below it fail ("Read-only file system")
    fake:restart                         cut every connection, as a restarting server does
    fake:die                             cut everything and exit
    fake:log                             JSON list of shell commands run: serial, command, argv, operators
    fake:files <serial>                  JSON {path: {"size": n, "md5": hex}} of pushed files
    fake:counts                          JSON {"reconnect": n, "track": n, "kill": n} of requests seen, and
                                         "reconnected": the serials reset, in order ("*": all offline)
    fake:server-version <n>              answer host:version with n and offer only the host services
                                         that adb's server of that version had (SERVER_SERVICES); the
                                         default is 41. host:kill is then counted, and the server stays.
"""
import argparse
import errno
import hashlib
import json
import os
import shlex
import socket
import socketserver
import stat
import struct
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "adb_sim"))
import apk_badging  # noqa: E402

# What adbd of a current phone reports (its transport's supported features).
MODERN_FEATURES = ["shell_v2", "cmd", "stat_v2", "ls_v2", "fixed_push_mkdir", "apex", "abb",
                   "fixed_push_symlink_timestamp", "abb_exec", "remount_shell", "track_app", "sendrecv_v2",
                   "sendrecv_v2_brotli", "sendrecv_v2_lz4", "sendrecv_v2_zstd", "sendrecv_v2_dry_run_send"]
# The host's own features, for host:host-features.
HOST_FEATURES = ["shell_v2", "cmd", "stat_v2", "ls_v2", "fixed_push_mkdir", "apex", "abb", "fixed_push_symlink_timestamp",
                 "abb_exec", "remount_shell", "track_app", "sendrecv_v2", "sendrecv_v2_brotli", "sendrecv_v2_lz4",
                 "sendrecv_v2_zstd", "sendrecv_v2_dry_run_send"]
# Folders every phone has; /sdcard is a link to the user's storage.
PHONE_FOLDERS = {"/", "/data", "/data/local", "/data/local/tmp", "/storage", "/storage/emulated",
                 "/storage/emulated/0", "/storage/emulated/0/Android", "/storage/emulated/0/Download",
                 "/storage/emulated/0/DCIM", "/storage/self", "/mnt"}
PHONE_LINKS = {"/sdcard": "/storage/self/primary", "/storage/self/primary": "/storage/emulated/0"}
APK_CAP = 256 << 20  # bytes of one pushed or streamed APK the fake keeps to read
AAPT_SDK = 33

# The host services that came with each server version, from adb's own source history (the
# version is ADB_SERVER_VERSION, answered by host:version). Releases are taken at their bump:
#   29 (2012)  host:devices-l (before it only host:devices)
#   33 (2015)  host-serial:<s>:features and host:features (added in 32, bumped to 33 for them)
#   36 (2016)  host-serial:<s>:reconnect (added in 35, bumped to 36)
#   39 (2017)  host:host-features, host:reconnect-offline
#   40 (2017)  host:track-devices-l (added late in 39); until 41 (2019) its later lists come in
#              the short form ("serial<TAB>state") and only the first one in the long form
# host:version, host:kill, host:devices, host:track-devices, host:transport:<s> and host:connect
# are older than all of these.
SERVER_SERVICES = {"devices-l": 29, "features": 33, "reconnect": 36, "host-features": 39,
                   "reconnect-offline": 39, "track-devices-l": 40, "track-devices-l-fixed": 41}
server_version = [41]
kill_counting = [False]


def offers(service):
    return server_version[0] >= SERVER_SERVICES[service]


lock = threading.RLock()
changed = threading.Condition(lock)


class Phone:
    def __init__(self, serial, state, model):
        self.serial, self.state, self.model = serial, state, model
        self.battery = 50
        self.packages = {}  # name -> version code
        self.answers = {}  # shell command -> output
        self.floods = {}  # shell command -> (filler bytes, tail)
        self.pm_result = None
        self.hangs = []
        self.refused = []
        self.files = {}  # path -> {"size", "md5"}
        self.apks = {}  # path of a pushed file -> its bytes (up to APK_CAP), for pm install
        self.features = list(MODERN_FEATURES)


phones = {}  # serial -> Phone, in insertion order
log = []
counts = {"reconnect": 0, "track": 0, "kill": 0}
reconnected = []  # serials of the reconnect requests, in order
connections = {}  # socket -> serial or None
cut_socks = set()  # connections cut by remove/restart, which trackers notice
generation = [0]  # bumped on every device list change


def reset():
    with lock:
        phones.clear()
        log.clear()
        counts.update(reconnect=0, track=0, kill=0)
        reconnected.clear()
        server_version[0] = 41
        kill_counting[0] = False
        list_changed()


def list_changed():
    generation[0] += 1
    changed.notify_all()


def device_list(long):
    lines = []
    for p in phones.values():
        if long:
            extra = " usb:1-1 product:fake model:%s device:fake transport_id:1" % p.model if p.state == "device" else ""
            lines.append("%-22s %s%s\n" % (p.serial, p.state, extra))
        else:
            lines.append("%s\t%s\n" % (p.serial, p.state))
    return "".join(lines)


def cut(serial=None):
    """Closes the connections of one phone (or all of them)."""
    with lock:
        for s, owner in list(connections.items()):
            if serial is None or owner == serial:
                cut_socks.add(s)
                changed.notify_all()
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass


class Conn:
    def __init__(self, sock):
        self.s = sock

    def read(self, n):
        buf = bytearray()
        while len(buf) < n:
            chunk = self.s.recv(min(n - len(buf), 1 << 20))
            if not chunk:
                raise EOFError
            buf += chunk
        return bytes(buf)

    def request(self):
        n = int(self.read(4), 16)
        return self.read(n).decode("utf-8", "replace")

    def okay(self, text=None):
        self.s.sendall(b"OKAY" + (b"" if text is None else hexstr(text)))

    def fail(self, text):
        self.s.sendall(b"FAIL" + hexstr(text))


def is_streamed_install(service):
    """exec:cmd package install -S N, its words quoted or not ("exec:cmd package 'install' -S 5")."""
    if not service.startswith("exec:"):
        return False
    try:
        argv = shlex.split(service[len("exec:"):])
    except ValueError:
        return False
    return argv[:3] == ["cmd", "package", "install"] and "-S" in argv


def hexstr(text):
    data = text.encode("utf-8") if isinstance(text, str) else text
    return b"%04x" % len(data) + data


def unhex(h):
    return bytes.fromhex(h).decode("utf-8")


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        with lock:
            connections[self.request] = None
        c = Conn(self.request)
        try:
            self.serve(c)
        except (EOFError, OSError, ValueError):
            pass
        finally:
            with lock:
                connections.pop(self.request, None)
                cut_socks.discard(self.request)

    def serve(self, c):
        req = c.request()
        if req.startswith("fake:"):
            with lock:
                connections.pop(self.request, None)  # a reset must not cut its own answer
            return c.okay(control(req[5:].split(" ")))
        if req == "host:version":
            return c.okay("%04x" % server_version[0])
        if req == "host:kill":
            with lock:
                counts["kill"] += 1
            c.okay()
            return None if kill_counting[0] else os._exit(0)
        if req == "host:devices" or (req == "host:devices-l" and offers("devices-l")):
            with lock:
                return c.okay(device_list(req.endswith("-l")))
        if req == "host:track-devices" or (req == "host:track-devices-l" and offers("track-devices-l")):
            return self.track(c, req.endswith("-l"))
        if req == "host:host-features" and offers("host-features"):
            return c.okay(",".join(HOST_FEATURES))
        if req == "host:features" and offers("features"):
            with lock:
                ready = [p for p in phones.values() if p.state == "device"]
            if len(ready) != 1:
                return c.fail("no devices/emulators found" if not ready else "more than one device/emulator")
            return c.okay(",".join(ready[0].features))
        if req == "host:reconnect-offline" and offers("reconnect-offline"):
            with lock:
                counts["reconnect"] += 1
                reconnected.append("*")
            return c.okay("reconnecting\n")
        if req.startswith("host-serial:"):
            serial, _, command = req[len("host-serial:"):].rpartition(":")
            return self.host_serial(c, serial, command)
        for head, tport in (("host:transport:", False), ("host:tport:serial:", True)):
            if req.startswith(head):
                return self.transport(c, req[len(head):], tport)
        if req in ("host:transport-any", "host:tport:any", "host:transport-usb", "host:tport:usb"):
            with lock:
                ready = [p.serial for p in phones.values()]
            if len(ready) != 1:
                return c.fail("no devices/emulators found" if not ready else "more than one device/emulator")
            return self.transport(c, ready[0], req.startswith("host:tport"))
        c.fail("unknown host service")

    def track(self, c, long):
        with lock:
            counts["track"] += 1
            seen = generation[0]
            text = device_list(long)
        c.okay()
        c.s.sendall(hexstr(text))
        while True:
            with lock:
                while generation[0] == seen:
                    if self.request in cut_socks:
                        return
                    changed.wait(0.5)
                seen = generation[0]
                text = device_list(long and offers("track-devices-l-fixed"))
            c.s.sendall(hexstr(text))

    def host_serial(self, c, serial, command):
        if (command == "features" and not offers("features")) or (command == "reconnect" and not offers("reconnect")):
            return c.fail("unknown host service")
        with lock:
            p = phones.get(serial)
            if command == "reconnect":
                counts["reconnect"] += 1
                reconnected.append(serial)
        if p is None:
            return c.fail("device '%s' not found" % serial)
        if command == "get-state":
            return c.okay(p.state)
        if command == "features":
            return c.okay(",".join(p.features))
        if command == "reconnect":
            return c.okay("reconnecting %s [%s]\n" % (serial, p.state))
        if command == "get-serialno":
            return c.okay(serial)
        c.fail("unknown host service")

    def transport(self, c, serial, tport):
        with lock:
            p = phones.get(serial)
        if p is None:
            return c.fail("device '%s' not found" % serial)
        if p.state == "offline":
            return c.fail("device offline")
        if p.state == "unauthorized":
            return c.fail("device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set")
        if p.state != "device":
            return c.fail("device still %s" % p.state)
        c.okay()
        if tport:
            c.s.sendall(struct.pack("<Q", 1))
        with lock:
            connections[self.request] = serial
        service = c.request()
        if is_streamed_install(service) and "cmd" in p.features:
            return self.streamed_install(c, p, service.split(":", 1)[1])
        if service.startswith("abb_exec:package\0install\0") and "abb_exec" in p.features:
            return self.streamed_install(c, p, shlex.join(service[len("abb_exec:"):].split("\0")))
        if service.startswith("shell:") or service.startswith("exec:"):
            return self.shell(c, p, service.split(":", 1)[1])
        kind, _, command = service.partition(":")
        if kind.startswith("shell,") and "v2" in kind.split(",") and "shell_v2" in p.features:
            return self.shell(c, p, command, v2=True)
        if service == "sync:":
            c.okay()
            return sync(c, p)
        c.fail("unknown service")

    def streamed_install(self, c, p, command):
        """`cmd package install -S SIZE [options]`: the APK comes on the stream."""
        argv = shlex.split(command)
        with lock:
            log.append({"serial": p.serial, "command": command, "argv": argv, "operators": False})
        c.okay()
        try:
            size = int(argv[argv.index("-S") + 1])
        except (ValueError, IndexError):
            return c.s.sendall(b"Error: must either specify a package size or an APK file\n")
        data = c.read(size) if size <= APK_CAP else None
        c.s.sendall(install(p, data).encode("utf-8"))

    def shell(self, c, p, command, v2=False):
        try:
            argv = shlex.split(command)
            lexer = shlex.shlex(command, posix=True, punctuation_chars=True)
            operators = any(t and all(ch in "();<>|&" for ch in t) for t in lexer)
        except ValueError:
            argv, operators = [], True
        with lock:
            log.append({"serial": p.serial, "command": command, "argv": argv, "operators": operators})
            hang = any(command.startswith(h) for h in p.hangs)
            answer = p.answers.get(command)
            flood = p.floods.get(command)
        c.okay()
        if flood:
            return send_flood(c, *flood, v2=v2)
        if hang:
            while c.s.recv(4096):  # until the client or a cut closes it
                pass
            return
        if answer is None:
            answer = phone_shell(p, argv)
        data = answer.encode("utf-8")
        if v2:
            # Shell protocol: stdout packet(s), then the exit code (1 byte, id 3).
            data = b"\x01" + struct.pack("<I", len(data)) + data + b"\x03" + struct.pack("<I", 1) + b"\x00"
        c.s.sendall(data)


def send_flood(c, size, tail, v2=False):
    # Shell protocol framing when the session speaks it: each piece a stdout packet, then the exit code.
    def out(data):
        c.s.sendall(b"\x01" + struct.pack("<I", len(data)) + data if v2 else data)
    line = b"filler " * 9 + b"\n"
    block = line * (65536 // len(line) + 1)
    while size > 0:
        piece = block[:min(size, len(block))]
        out(piece)
        size -= len(piece)
    out(tail.encode("utf-8"))
    if v2:
        c.s.sendall(b"\x03" + struct.pack("<I", 1) + b"\x00")


def phone_shell(p, argv):
    with lock:
        if argv[:2] == ["dumpsys", "battery"]:
            return ("Current Battery Service state:\n  AC powered: false\n  USB powered: true\n"
                    "  Max charging current: 500000\n  level: %d\n  scale: 100\n" % p.battery)
        if argv[:2] == ["dumpsys", "package"]:
            out = ["Packages:\n"]
            for name, code in p.packages.items():
                out.append("  Package [%s] (1a2b3c):\n    userId=10001\n    pkg=Package{1a2b3c %s}\n"
                           "    versionCode=%d minSdk=21 targetSdk=33\n    versionName=%d.0\n" % (name, name, code, code))
            return "".join(out)
        if argv[:3] == ["pm", "list", "packages"]:
            return "".join("package:%s\n" % n for n in p.packages)
        if argv[:2] == ["pm", "install"] and len(argv) > 2:
            if resolve(argv[-1]) not in p.files:
                return ("Exception occurred while executing 'install':\njava.lang.IllegalArgumentException: "
                        "Error: Can't open file: %s\n" % argv[-1])
            return install(p, p.apks.get(resolve(argv[-1])))
        if argv[:2] == ["pm", "uninstall"] and len(argv) == 3:
            if p.packages.pop(argv[2], None) is None:
                return "Failure [DELETE_FAILED_INTERNAL_ERROR]\n"
            return "Success\n"
        if argv[:2] == ["rm", "-f"]:
            for path in map(resolve, argv[2:]):
                p.files.pop(path, None)
                p.apks.pop(path, None)
            return ""
        if argv == ["getprop", "ro.build.version.sdk"]:
            return "%d\n" % AAPT_SDK
        return "/system/bin/sh: %s: inaccessible or not found\n" % (argv[0] if argv else "")


def install(p, data):
    """The package manager's verdict on an APK (None: it could not be read), and the package
    listed afterwards when it installs. A scripted pm-result answers instead."""
    if p.pm_result is not None:
        return p.pm_result
    if data is None:
        return "Failure [INSTALL_FAILED_INVALID_APK]\n"
    with tempfile.NamedTemporaryFile(suffix=".apk") as f:
        f.write(data)
        f.flush()
        info, why = apk_badging.read_apk(f.name)
    if why == "not-apk":
        return "Failure [INSTALL_PARSE_FAILED_NOT_APK: Failed to parse: not an APK]\n"
    if why:
        return "Failure [INSTALL_PARSE_FAILED_MANIFEST_MALFORMED]\n"
    if info["minSdk"] > AAPT_SDK:
        return "Failure [INSTALL_FAILED_OLDER_SDK]\n"
    with lock:
        old = p.packages.get(info["package"])
        if old is not None and info["versionCode"] < old:
            return "Failure [INSTALL_FAILED_VERSION_DOWNGRADE]\n"
        p.packages[info["package"]] = info["versionCode"]
    return "Success\n"


def path_kind(p, path):
    """(mode, size) of a path on the phone as lstat sees it; (0, 0) when it is not there."""
    path = "/" + path.strip("/") if path != "/" else "/"
    if path in p.files:
        return 0o100644, p.files[path]["size"]
    if path in PHONE_LINKS:
        return 0o120777, len(PHONE_LINKS[path])
    if path in PHONE_FOLDERS or any(f.startswith(path.rstrip("/") + "/") for f in p.files):
        return 0o40771, 4096
    return 0, 0


def lstat(p, arg):
    """STAT is lstat: links in the parent folders are followed, the last one only with a "/"."""
    path = "/" + arg.strip("/")
    parent, _, leaf = path.rpartition("/")
    full = resolve(parent) + "/" + leaf if leaf else "/"
    return path_kind(p, resolve(full) if arg.endswith("/") else full)


def resolve(path):
    """The path with the phone's links followed ("/sdcard/x" -> "/storage/emulated/0/x")."""
    for link in sorted(PHONE_LINKS, key=len, reverse=True):
        if path == link or path.startswith(link + "/"):
            return resolve(PHONE_LINKS[link] + path[len(link):])
    return path


def sync(c, p):
    while True:
        head = c.read(8)
        ident, length = head[:4], struct.unpack("<I", head[4:])[0]
        if ident == b"QUIT":
            return
        if length > 1024:
            return c.s.sendall(b"FAIL" + struct.pack("<I", 14) + b"path too long!")
        arg = c.read(length).decode("utf-8", "replace")
        if ident == b"SEND":
            receive_file(c, p, arg)
        elif ident == b"STAT":
            with lock:
                mode, size = lstat(p, arg)
            c.s.sendall(b"STAT" + struct.pack("<III", mode, size, 0))
        elif ident in (b"STA2", b"LST2"):
            with lock:
                mode, size = lstat(p, arg if ident == b"LST2" else arg.rstrip("/") + "/")
            error = 0 if mode else 2  # ENOENT
            c.s.sendall(struct.pack("<4sIQQIIIIQqqq", ident, error, 0, 0, mode, 1 if mode else 0, 0, 0, size, 0, 0, 0))
        elif ident == b"LIST":
            c.s.sendall(b"DONE" + struct.pack("<IIII", 0, 0, 0, 0))
        else:
            msg = b"unsupported sync request"
            return c.s.sendall(b"FAIL" + struct.pack("<I", len(msg)) + msg)


def receive_file(c, p, spec):
    path = resolve(spec.rsplit(",", 1)[0])
    digest, size, kept = hashlib.md5(), 0, bytearray()
    while True:
        head = c.read(8)
        ident, length = head[:4], struct.unpack("<I", head[4:])[0]
        if ident == b"DATA":
            if length > 64 * 1024:
                msg = b"data chunk too big"
                return c.s.sendall(b"FAIL" + struct.pack("<I", len(msg)) + msg)
            data = c.read(length)
            digest.update(data)
            size += length
            if size <= APK_CAP:
                kept += data
        elif ident == b"DONE":
            break
        else:
            raise ValueError("bad sync packet")
    with lock:
        refused = any(path.startswith(r) for r in p.refused)
        if not refused:
            p.files[path] = {"size": size, "md5": digest.hexdigest()}
            if size <= APK_CAP and path.endswith(".apk"):
                p.apks[path] = bytes(kept)
    if refused:
        msg = b"couldn't create file: Read-only file system"
        c.s.sendall(b"FAIL" + struct.pack("<I", len(msg)) + msg)
    else:
        c.s.sendall(b"OKAY" + struct.pack("<I", 0))


def control(args):
    cmd, rest = args[0], args[1:]
    with lock:
        if cmd == "reset":
            reset()
            cut()
            return "ok"
        if cmd == "device":
            serial, state = rest[0], rest[1]
            if state == "no-permissions":  # as a Linux server lists a phone it may not open
                state = "no permissions (user in plugdev group; are your udev rules wrong?)"
            model = rest[2] if len(rest) > 2 else "Fake_Phone"
            if serial in phones:
                phones[serial].state, phones[serial].model = state, model
            else:
                phones[serial] = Phone(serial, state, model)
            list_changed()
            return "ok"
        if cmd == "remove":
            phones.pop(rest[0], None)
            list_changed()
            cut(rest[0])
            return "ok"
        if cmd == "restart":
            cut()
            return "ok"
        if cmd == "die":
            cut()
            server.socket.close()
            os._exit(0)
        if cmd == "log":
            return json.dumps(log)
        if cmd == "server-version":
            server_version[0] = int(rest[0])
            kill_counting[0] = True
            return "ok"
        if cmd == "counts":
            return json.dumps(dict(counts, reconnected=reconnected))
        p = phones.get(rest[0]) if rest else None
        if p is None:
            return "no such phone"
        if cmd == "battery":
            p.battery = int(rest[1])
        elif cmd == "package":
            p.packages[rest[1]] = int(rest[2])
        elif cmd == "answer":
            p.answers[unhex(rest[1])] = unhex(rest[2]) if len(rest) > 2 else ""
        elif cmd == "flood":
            size, tail = int(rest[2]), unhex(rest[3]) if len(rest) > 3 else ""
            if size or tail:
                p.floods[unhex(rest[1])] = (size, tail)
            else:
                p.floods.pop(unhex(rest[1]), None)
        elif cmd == "pm-result":
            p.pm_result = unhex(rest[1])
        elif cmd == "features":
            p.features = [f for f in (unhex(rest[1]) if len(rest) > 1 else "").split(",") if f]
        elif cmd == "hang":
            p.hangs.append(unhex(rest[1]))
        elif cmd == "refuse-path":
            p.refused.append(unhex(rest[1]))
        elif cmd == "files":
            return json.dumps(p.files)
        else:
            return "unknown control " + cmd
        return "ok"


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--pid-file")
    opts = parser.parse_args()
    server = Server(("127.0.0.1", opts.port), Handler)
    if opts.pid_file:
        with open(opts.pid_file, "w") as f:
            f.write(str(os.getpid()))
    while True:
        try:
            server.serve_forever()
        except OSError as e:
            # A signal may cut the wait short; some kernels then say ERESTARTSYS and its kin.
            if e.errno not in (errno.EINTR, 512, 513, 514, 516):
                raise
