#!/usr/bin/env python3
"""A simulated Android phone: the device side of adb's transport on a TCP port, so that a real adb
server takes it for a phone after `adb connect 127.0.0.1:PORT`.

    adb_sim.py --port 15901 --dir PHONE_DIR [--pid-file F] [options]

PHONE_DIR/fs is the phone's `/`; PHONE_DIR/phone.json its state (see phone_state.py).
Options:
    --handshake-delay S   answer the host's CNXN S seconds late (the server lists it "offline")
    --auth                ask for AUTH; stay "unauthorized" until the user taps Allow: SIGUSR1
                          (keys once allowed are remembered in phone.json, as "Always allow")
    --no-cmd              no `cmd` binary and no "cmd" feature (adb installs by push + pm)
    --no-shell-v2         no shell protocol v2
    --features A,B        exactly this feature list
    --old-protocol        a pre-2016 adbd: protocol 0x01000000, checksums, 4 KiB payloads
    --shell-crlf          `shell:` output with "\r\n" line ends, as on phones before Android 7
    --sdk N --release R --model M --manufacturer M --brand B --name N --device D --serialno S
    --locale L --density D --abilist A,B --battery LEVEL --prop NAME=VALUE
    --wlan ADDRESS        the phone's Wi-Fi address (a loopback address of the test's own); `ip`
                          reports it for wlan0, and after `tcpip:PORT` the phone listens there
"""
import argparse
import errno
import os
import signal
import socket
import sys
import threading
import time

import adb_auth
import adb_packets as P
import adb_session
import phone_shell
import phone_wifi
import shell_protocol
import sync_service
from phone_state import PhoneState

RESTART_ERRNOS = (512, 513, 514, 516)  # ERESTARTSYS and its kin, which some kernels let through
DEFAULT_FEATURES = ["shell_v2", "cmd", "stat_v2", "ls_v2", "fixed_push_mkdir", "fixed_push_symlink_timestamp"]


class Phone:
    def __init__(self, state, features, handshake_delay=0.0, auth_required=False, old_protocol=False,
                 shell_crlf=False):
        self.state = state
        self.shell_crlf = shell_crlf
        self.features = features
        self.handshake_delay = handshake_delay
        self.auth_required = auth_required
        self.version = P.A_VERSION_MIN if old_protocol else P.A_VERSION_SKIP_CHECKSUM
        self.max_payload = P.MAX_PAYLOAD_V1 if old_protocol else P.MAX_PAYLOAD
        self.sessions = {}  # install sessions of the package manager
        self.pending = []  # connections showing the "Allow USB debugging?" dialog
        self.allow_next = False
        self.lock = threading.Lock()

    def log(self, text):
        sys.stderr.write("%s %s\n" % (time.strftime("%H:%M:%S"), text))
        sys.stderr.flush()

    def banner(self):
        prop = self.state.prop
        return P.device_banner(prop("ro.product.name"), prop("ro.product.model"), prop("ro.product.device"),
                               self.features)

    def has_cmd(self):
        return "cmd" in self.features

    # Authorisation.
    def signature_allowed(self, token, signature):
        for text in self.state.fresh().get("adb_keys", []):
            key = adb_auth.parse_public_key(text.encode("ascii"))
            if key and adb_auth.verify(key, token, signature):
                return True
        return False

    def key_allowed(self, public_key):
        return adb_auth.key_id(public_key) in self.state.fresh().get("adb_keys", [])

    def remember_key(self, public_key):
        with self.state.lock:
            keys = self.state.fresh().setdefault("adb_keys", [])
            if adb_auth.key_id(public_key) not in keys:
                keys.append(adb_auth.key_id(public_key))
                self.state.save()

    def wait_for_allow(self, session):
        with self.lock:
            tapped, self.allow_next = self.allow_next, False
            if not tapped:
                self.pending.append(session)
                self.log("waiting for the user to allow debugging")
                return
        self.remember_key(session.public_key)
        session.go_online()

    def forget_pending(self, session):
        with self.lock:
            if session in self.pending:
                self.pending.remove(session)

    def allow(self):
        """The user taps Allow: the dialog's connection goes online; with no dialog up yet, the
        next one is allowed as it comes."""
        with self.lock:
            waiting, self.pending = self.pending, []
            self.allow_next = not waiting
        self.log("user allowed debugging (%d waiting)" % len(waiting))
        for session in waiting:
            self.remember_key(session.public_key)
            try:
                session.go_online()
            except adb_session.Closed:
                pass

    # Services.
    def service_for(self, name, host_features):
        if name == "sync:":
            return lambda stream: sync_service.serve(self, stream)
        if name.startswith("tcpip:"):
            return lambda stream: self.wifi.serve_tcpip(stream, name[len("tcpip:"):])
        if name == "usb:":
            return lambda stream: self.wifi.serve_usb(stream)
        kind, sep, command = name.partition(":")
        if not sep:
            return None
        head, *args = kind.split(",")
        if head == "exec":
            return lambda stream: shell_protocol.serve_raw(self, stream, command, False)
        if head != "shell":
            return None
        v2 = "v2" in args
        if v2 and "shell_v2" not in self.features:
            return None
        if v2:
            return lambda stream: shell_protocol.serve_v2(self, stream, command)
        return lambda stream: shell_protocol.serve_raw(self, stream, command, not command, self.shell_crlf)

    def new_shell(self):
        return phone_shell.Shell(self)


def parse_args(argv):
    a = argparse.ArgumentParser(description="simulated Android phone for adb")
    a.add_argument("--port", type=int, required=True)
    a.add_argument("--dir", required=True)
    a.add_argument("--pid-file")
    a.add_argument("--handshake-delay", type=float, default=0.0)
    a.add_argument("--auth", action="store_true")
    a.add_argument("--no-cmd", action="store_true")
    a.add_argument("--no-shell-v2", action="store_true")
    a.add_argument("--features")
    a.add_argument("--old-protocol", action="store_true")
    a.add_argument("--shell-crlf", action="store_true")
    props = {"--sdk": "ro.build.version.sdk", "--release": "ro.build.version.release",
             "--model": "ro.product.model", "--manufacturer": "ro.product.manufacturer",
             "--brand": "ro.product.brand", "--name": "ro.product.name", "--device": "ro.product.device",
             "--serialno": "ro.serialno", "--density": "ro.sf.lcd_density", "--abilist": "ro.product.cpu.abilist"}
    for option in props:
        a.add_argument(option)
    a.add_argument("--locale")
    a.add_argument("--battery", type=int)
    a.add_argument("--wlan")
    a.add_argument("--prop", action="append", default=[])
    opts = a.parse_args(argv)
    overrides = {prop: getattr(opts, option[2:]) for option, prop in props.items() if getattr(opts, option[2:])}
    if opts.abilist:
        overrides["ro.product.cpu.abi"] = opts.abilist.split(",")[0]
    if opts.locale:
        overrides["persist.sys.locale"] = overrides["ro.product.locale"] = opts.locale
    for item in opts.prop:
        name, _, value = item.partition("=")
        overrides[name] = value
    return opts, overrides


def features_for(opts):
    if opts.features is not None:
        return [f for f in opts.features.split(",") if f]
    return [f for f in DEFAULT_FEATURES if not (opts.no_cmd and f == "cmd" or opts.no_shell_v2 and f == "shell_v2")]


def main(argv):
    opts, overrides = parse_args(argv)
    state = PhoneState(opts.dir)
    state.create(overrides, opts.battery)
    if opts.wlan:
        with state.lock:
            state.fresh()["wlan"] = opts.wlan
            state.save()
    phone = Phone(state, features_for(opts), opts.handshake_delay, opts.auth, opts.old_protocol,
                  opts.shell_crlf)
    phone.wifi = phone_wifi.WifiLink(phone)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", opts.port))
    listener.listen(8)
    signal.signal(signal.SIGUSR1, lambda *_: threading.Thread(target=phone.allow, daemon=True).start())
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    if opts.pid_file:
        with open(opts.pid_file, "w") as f:
            f.write("%d\n" % os.getpid())
    phone.log("phone on 127.0.0.1:%d, features %s" % (opts.port, ",".join(phone.features)))
    while True:
        try:
            sock, peer = listener.accept()
        except OSError as e:
            # A signal (the user's Allow) may cut the wait short; some kernels then say ERESTARTSYS.
            if e.errno in (errno.EINTR,) + RESTART_ERRNOS:
                continue
            raise
        phone.log("connection from %s:%d" % peer)
        threading.Thread(target=adb_session.serve_connection, args=(phone, sock), daemon=True).start()


if __name__ == "__main__":
    main(sys.argv[1:])
