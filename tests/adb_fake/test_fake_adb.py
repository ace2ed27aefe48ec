#!/usr/bin/env python3
"""The fake adb server's phone is a possible one: a current phone's features (or those a test
gives it), installs that read the APK and list its package, STAT that knows only the phone's
folders and what was pushed. Driven with Debian's adb client and the raw sync protocol; the
server is started here on a free port and stopped by pid.

    python3 tests/adb_fake/test_fake_adb.py
"""
import os
import shutil
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "aapt"))
import make_corpus  # noqa: E402

BOUND_S = 60
env = {}


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def host(request):
    """One host request: (OKAY?, answer text)."""
    s = socket.create_connection(("127.0.0.1", env["port"]), timeout=BOUND_S)
    try:
        data = request.encode()
        s.sendall(b"%04x" % len(data) + data)
        status = recv(s, 4)
        return status == b"OKAY", recv(s, int(recv(s, 4), 16)).decode()
    finally:
        s.close()


def recv(s, n):
    buf = b""
    while len(buf) < n:
        chunk = s.recv(n - len(buf))
        if not chunk:
            raise EOFError
        buf += chunk
    return buf


def control(*words):
    ok, answer = host("fake:" + " ".join(words))
    assert ok and answer == "ok", answer


def adb(*args):
    r = subprocess.run(["adb", "-P", str(env["port"]), "-s", "SER1"] + list(args), capture_output=True,
                       timeout=BOUND_S)
    return r.returncode, r.stdout.decode() + r.stderr.decode()


def setUpModule():
    env["dir"] = tempfile.mkdtemp(prefix="fake_adb_test")
    env["port"] = free_port()
    env["server"] = subprocess.Popen([sys.executable, os.path.join(HERE, "fake_adb_server.py"), "--port",
                                      str(env["port"])], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 20
    while True:
        try:
            socket.create_connection(("127.0.0.1", env["port"]), timeout=1).close()
            break
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.1)
    make_corpus.build(env["dir"], "app", make_corpus.manifest(), {"values": make_corpus.strings(app_name="App")}, [])
    with open(os.path.join(env["dir"], "notzip.apk"), "wb") as f:
        f.write(b"not an APK\n" * 10)


def tearDownModule():
    env["server"].kill()
    env["server"].wait(BOUND_S)
    shutil.rmtree(env["dir"], ignore_errors=True)


class FakePhone(unittest.TestCase):
    def setUp(self):
        control("reset")
        control("device", "SER1", "device")

    def stat(self, path):
        """(mode, size) of one sync STAT."""
        s = socket.create_connection(("127.0.0.1", env["port"]), timeout=BOUND_S)
        self.addCleanup(s.close)
        for request in ("host:transport:SER1", "sync:"):
            s.sendall(b"%04x" % len(request) + request.encode())
            self.assertEqual(recv(s, 4), b"OKAY")
        s.sendall(b"STAT" + struct.pack("<I", len(path)) + path.encode())
        ident, mode, size, _ = struct.unpack("<4sIII", recv(s, 16))
        self.assertEqual(ident, b"STAT")
        return mode, size

    def test_a_current_phone_unless_told_otherwise(self):
        ok, features = host("host-serial:SER1:features")
        self.assertTrue(ok)
        for feature in ("shell_v2", "cmd", "stat_v2", "ls_v2", "fixed_push_mkdir", "abb_exec", "apex", "sendrecv_v2"):
            self.assertIn(feature, features.split(","))
        control("features", "SER1", "shell_v2".encode().hex())
        self.assertEqual(host("host-serial:SER1:features"), (True, "shell_v2"))
        control("features", "SER1")
        self.assertEqual(host("host-serial:SER1:features"), (True, ""))

    def test_installs_read_the_apk_and_list_its_package(self):
        apk = os.path.join(env["dir"], "app.apk")
        for features in ("", None):  # pushed then `pm install`, then streamed
            with self.subTest(features=features):
                control("reset")
                control("device", "SER1", "device")
                if features is not None:
                    control("features", "SER1", features)
                self.assertNotIn("com.example.app", adb("shell", "pm list packages")[1])
                rc, out = adb("install", os.path.join(env["dir"], "notzip.apk"))
                self.assertIn("Failure [INSTALL_PARSE_FAILED_NOT_APK", out)
                rc, out = adb("install", apk)
                self.assertEqual(rc, 0, out)
                self.assertIn("package:com.example.app\n", adb("shell", "pm list packages")[1])
        rc, out = adb("shell", "pm install /data/local/tmp/never_pushed.apk")
        self.assertIn("Can't open file: /data/local/tmp/never_pushed.apk", out)

    def test_stat_knows_only_the_phone_folders_and_what_was_pushed(self):
        link, folder, nothing = stat.S_IFLNK | 0o777, stat.S_IFDIR | 0o771, 0
        before = [("/sdcard", link), ("/sdcard/", folder), ("/storage/emulated/0/Download", folder),
                  ("/sdcard/Download", folder), ("/sdcard/Android/obb", nothing), ("/sdcard/new", nothing),
                  ("/no/such/folder", nothing)]
        for path, mode in before:
            with self.subTest(path=path):
                self.assertEqual(self.stat(path)[0], mode)
        local = os.path.join(env["dir"], "x.bin")
        with open(local, "wb") as f:
            f.write(b"x" * 1234)
        self.assertEqual(adb("push", local, "/sdcard/new/deep/x.bin")[0], 0)
        after = [("/sdcard/new", folder, 4096), ("/storage/emulated/0/new/deep", folder, 4096),
                 ("/sdcard/new/deep/x.bin", stat.S_IFREG | 0o644, 1234)]
        for path, mode, size in after:
            with self.subTest(path=path):
                self.assertEqual(self.stat(path), (mode, size))


if __name__ == "__main__":
    unittest.main(verbosity=2)
