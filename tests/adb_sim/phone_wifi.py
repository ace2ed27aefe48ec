"""The phone's Wi-Fi as adb meets it: `ip` answers for wlan0 with the phone's address, and the
`tcpip:PORT` service makes adbd listen on that address, so that a real adb server can
`adb connect ADDRESS:PORT` to it.

The address lives in phone.json: "wlan" is the phone's Wi-Fi address ("127.0.0.5", a loopback
address of the test's own) or null while Wi-Fi is off; "wlan_reachable" false stands for a phone
on another network (it has its address, but nothing from the PC reaches it). A test may change
both while the phone runs: switching Wi-Fi off closes the listener and every connection made
through it, as a phone leaving the network drops them.

A real adbd restarts after `tcpip:`, so its cable connection drops and comes back; the phone does
so only when "tcpip_restarts" is true in phone.json (otherwise the cable connection stays up).
"""
import socket
import threading

import adb_session

POLL_S = 0.2


def wlan_address(state):
    address = state.fresh().get("wlan")
    return address if isinstance(address, str) and address else None


def prefix_of(address):
    return ".".join(address.split(".")[:3]) + ".0"


def broadcast_of(address):
    return ".".join(address.split(".")[:3]) + ".255"


def cmd_ip(sh, args, stdin, out, err):
    """`ip [-f inet|-4] addr show [dev] IFACE`, `ip route [show]`: what a phone prints for them."""
    family = None
    rest = list(args)
    while rest and rest[0].startswith("-"):
        flag = rest.pop(0)
        if flag in ("-f", "-family") and rest:
            family = rest.pop(0)
        elif flag == "-4":
            family = "inet"
        elif flag == "-6":
            family = "inet6"
    address = wlan_address(sh.phone.state)
    if not rest:
        err.write(b"Usage: ip [ OPTIONS ] OBJECT { COMMAND | help }\n")
        return 255
    obj, rest = rest[0], rest[1:]
    if "address".startswith(obj) or obj == "addr":
        if rest[:1] in (["show"], ["list"]):
            rest = rest[1:]
        if rest[:1] == ["dev"]:
            rest = rest[1:]
        iface = rest[0] if rest else None
        if iface not in (None, "wlan0", "lo"):
            err.write(('Device "%s" does not exist.\n' % iface).encode())
            return 1
        lines = []
        if iface in (None, "lo"):
            lines += ["1: lo: <LOOPBACK,UP,LOWER_UP> mtu 65536 qdisc noqueue state UNKNOWN group default qlen 1000"]
            if family in (None, "inet"):
                lines += ["    inet 127.0.0.1/8 scope host lo", "       valid_lft forever preferred_lft forever"]
        if iface in (None, "wlan0"):
            up = "UP,LOWER_UP" if address else "NO-CARRIER"
            head = "27: wlan0: <BROADCAST,MULTICAST,%s> mtu 1500 qdisc mq state %s group default qlen 3000" % (
                up, "UP" if address else "DOWN")
            if family is None:
                lines += [head, "    link/ether 02:00:00:00:00:00 brd ff:ff:ff:ff:ff:ff"]
            elif address:
                lines += [head]
            if address and family in (None, "inet"):
                lines += ["    inet %s/24 brd %s scope global wlan0" % (address, broadcast_of(address)),
                          "       valid_lft forever preferred_lft forever"]
        out.write(("\n".join(lines) + "\n" if lines else "").encode())
        return 0
    if "route".startswith(obj):
        if address:
            out.write(("%s/24 dev wlan0 proto kernel scope link src %s\n" % (prefix_of(address), address)).encode())
        return 0
    err.write(('Object "%s" is unknown, try "ip help".\n' % obj).encode())
    return 1


class WifiLink:
    """adbd's TCP mode: once `tcpip:PORT` has run, the phone listens on its Wi-Fi address while it
    has one and is reachable."""

    def __init__(self, phone):
        self.phone = phone
        self.port = None  # set by tcpip:, as adbd keeps service.adb.tcp.port until a reboot
        self.lock = threading.Lock()
        self.listening = None  # (address, port) of the listener
        self.listener = None
        self.sockets = set()
        threading.Thread(target=self.watch, daemon=True).start()

    def serve_tcpip(self, stream, argument):
        try:
            port = int(argument)
        except ValueError:
            port = 0
        if not 0 < port < 65536:
            stream.write(("invalid port %s\n" % argument).encode())
            return
        stream.write(("restarting in TCP mode port: %d\n" % port).encode())
        self.phone.log("adbd in TCP mode, port %d" % port)
        with self.lock:
            self.port = port
        if self.phone.state.fresh().get("tcpip_restarts"):
            # adbd restarts: the connection this came on drops, and the host connects it again.
            threading.Timer(0.3, self.drop, (stream.session,)).start()

    def drop(self, session):
        self.phone.log("adbd restarted: its connection dropped")
        try:
            session.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def serve_usb(self, stream):
        stream.write(b"restarting in USB mode\n")
        with self.lock:
            self.port = None

    def wanted(self):
        state = self.phone.state.fresh()
        address = wlan_address(self.phone.state)
        with self.lock:
            port = self.port
        if not address or not port or state.get("wlan_reachable", True) is False:
            return None
        return (address, port)

    def watch(self):
        while True:
            try:
                self.reconcile(self.wanted())
            except Exception as e:  # a fault here must not end the phone
                self.phone.log("wifi: %s" % e)
            threading.Event().wait(POLL_S)

    def reconcile(self, wanted):
        if wanted == self.listening:
            return
        self.close_all()
        if wanted is None:
            return
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            listener.bind(wanted)
        except OSError as e:
            listener.close()
            self.phone.log("wifi: cannot listen on %s:%d: %s" % (wanted[0], wanted[1], e))
            return
        listener.listen(8)
        listener.settimeout(POLL_S)
        self.listener, self.listening = listener, wanted
        self.phone.log("wifi: listening on %s:%d" % wanted)
        threading.Thread(target=self.accept, args=(listener,), daemon=True).start()

    def close_all(self):
        if self.listener is not None:
            self.phone.log("wifi: no longer on %s:%d" % self.listening)
            self.listener.close()
        self.listener, self.listening = None, None
        with self.lock:
            sockets, self.sockets = self.sockets, set()
        for s in sockets:
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def accept(self, listener):
        while True:
            try:
                sock, peer = listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return  # closed: Wi-Fi went off
            self.phone.log("wifi connection from %s:%d" % peer)
            with self.lock:
                self.sockets.add(sock)
            threading.Thread(target=self.serve, args=(sock,), daemon=True).start()

    def serve(self, sock):
        try:
            adb_session.serve_connection(self.phone, sock)
        finally:
            with self.lock:
                self.sockets.discard(sock)
