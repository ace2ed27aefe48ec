#!/usr/bin/env python3
"""The simulated phone through Debian's real adb server and Debian's adb client.

Under CTest the fixture (adb_sim.cmake) has started the server and one phone; run by hand, the
module starts them itself:  python3 tests/adb_sim/test_adb_sim.py
More phones (late, asking for authorisation, without `cmd`) are started here on the ports after
the server's, and stopped by pid whatever happens.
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
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "aapt"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
sys.path.insert(0, HERE)
import apk_sign  # noqa: E402
import make_corpus  # noqa: E402

PHONE_SH = os.path.join(HERE, "phone.sh")
BOUND_S = 60
env = {}  # server port, serial, phone folder, state folder


def sh(*args, check=True):
    r = subprocess.run(["bash", PHONE_SH, "--state", env["state"]] + list(args), capture_output=True,
                       text=True, timeout=BOUND_S)
    if check and r.returncode != 0:
        raise AssertionError("phone.sh %s failed: %s%s" % (" ".join(args), r.stdout, r.stderr))
    return r


def adb(*args, serial=None):
    cmd = ["adb", "-P", str(env["server"])] + (["-s", serial] if serial else []) + list(args)
    r = subprocess.run(cmd, capture_output=True, timeout=BOUND_S)
    return r.returncode, r.stdout.decode("utf-8", "replace") + r.stderr.decode("utf-8", "replace")


def build_apks(out):
    """Real APKs from Debian's aapt, signed with the test key: one package in several versions, a
    split, native code for processors this phone has and has not; the same app signed by another
    key and not signed at all; and a non-APK."""
    man = make_corpus.manifest
    cases = {
        "v7": man(attrs='android:versionCode="7" android:versionName="1.7"'),
        "v5": man(attrs='android:versionCode="5" android:versionName="1.5"'),
        "v9": man(attrs='android:versionCode="9" android:versionName="1.9"'),
        "newsdk": man(package="com.example.newsdk", sdk='<uses-sdk android:minSdkVersion="30"/>'),
        "other": man(package="com.example.other", attrs='android:versionCode="3" android:versionName="3"'),
        "native_arm": man(package="com.example.native", attrs='android:versionCode="1" android:versionName="1"'),
        "native_mips": man(package="com.example.native", attrs='android:versionCode="1" android:versionName="1"'),
    }
    for name, text in cases.items():
        make_corpus.build(out, name, text, {"values": make_corpus.strings(app_name="Sim " + name)}, [])
    for name, abis in (("native_arm", ["armeabi-v7a", "x86"]), ("native_mips", ["mips", "x86_64"])):
        with zipfile.ZipFile(os.path.join(out, name + ".apk"), "a") as z:
            for abi in abis:
                z.writestr("lib/%s/libnative.so" % abi, b"\x7fELF" + abi.encode())
    split = ('<?xml version="1.0" encoding="utf-8"?>\n<manifest %s package="com.example.app" split="config.fr" '
             'android:versionCode="7" android:versionName="1.7"><application android:hasCode="false"/></manifest>\n'
             % make_corpus.NS)
    make_corpus.build(out, "split", split, {}, None)
    shutil.copy(os.path.join(out, "v9.apk"), os.path.join(out, "unsigned.apk"))
    shutil.copy(os.path.join(out, "split.apk"), os.path.join(out, "split_other_key.apk"))
    for name in ["v7", "v5", "v9", "newsdk", "other", "native_arm", "native_mips", "split"]:
        apk_sign.sign(os.path.join(out, name + ".apk"))
    shutil.copy(os.path.join(out, "unsigned.apk"), os.path.join(out, "v9_other_key.apk"))
    apk_sign.sign(os.path.join(out, "v9_other_key.apk"), "other")
    apk_sign.sign(os.path.join(out, "split_other_key.apk"), "other")
    with open(os.path.join(out, "notzip.apk"), "wb") as f:
        f.write(b"This is not an APK.\n" * 10)


def setUpModule():
    env["own"] = "MINIZUM_SIM_PHONE_SERIAL" not in os.environ
    if env["own"]:
        env["state"] = tempfile.mkdtemp(prefix="adb_sim_state")
        env["server"], phone_port = 15930, 15931
        env["dir"] = os.path.join(env["state"], "phone")
        env["serial"] = "127.0.0.1:%d" % phone_port
        sh("fixture-start", str(env["server"]), str(phone_port), env["dir"])
    else:
        env["state"] = os.environ["MINIZUM_SIM_STATE"]
        env["server"] = int(os.environ["ANDROID_ADB_SERVER_PORT"])
        env["dir"] = os.environ["MINIZUM_SIM_PHONE_DIR"]
        env["serial"] = os.environ["MINIZUM_SIM_PHONE_SERIAL"]
    env["apks"] = tempfile.mkdtemp(prefix="adb_sim_apks")
    build_apks(env["apks"])


def tearDownModule():
    shutil.rmtree(env.get("apks", ""), ignore_errors=True)
    if env.get("own"):
        sh("fixture-stop", str(env["server"]), env["serial"].split(":")[1], check=False)
        shutil.rmtree(env["state"], ignore_errors=True)


def set_state(folder, key, value):
    import json
    subprocess.run([sys.executable, os.path.join(HERE, "phone_state.py"), folder, "set", key, json.dumps(value)],
                   check=True, timeout=BOUND_S)


def read_state(folder):
    import json
    with open(os.path.join(folder, "phone.json"), encoding="utf-8") as f:
        return json.load(f)


def leave_free(test, folder, kb):
    """The phone has `kb` KiB free from now on; the default comes back after the test."""
    storage = read_state(folder)["storage"]
    test.addCleanup(set_state, folder, "storage", storage)
    set_state(folder, "storage", dict(storage, free_kb=kb))


def leftovers(folder):
    """Install sessions and copies of APKs the phone still holds."""
    found = []
    for where in ("/data/app", "/data/local/tmp"):
        found += [n for n in os.listdir(phone_file(folder, where)) if "vmdl" in n or n.endswith(".apk")]
    return found


def apk(name):
    return os.path.join(env["apks"], name + ".apk")


def phone_file(dir_, path):
    return os.path.join(dir_, "fs", path.lstrip("/"))


class ExtraPhone:
    """A second phone on the same server, stopped by pid at the end of the test."""

    def __init__(self, test, offset, *options):
        self.port = env["server"] + offset
        self.name = "extra_%d" % self.port
        self.serial = "127.0.0.1:%d" % self.port
        self.dir = os.path.join(env["state"], self.name)
        subprocess.run(["rm", "-rf", self.dir], check=True)
        sh("phone-start", self.name, str(self.port), self.dir, *options)
        test.addCleanup(sh, "phone-stop", self.name, check=False)
        test.addCleanup(adb, "disconnect", self.serial)

    def listed(self):
        return sh("wait", str(env["server"]), str(self.port), "any", "1", check=False).returncode == 0


class HostClient:
    """The adb server's host protocol, for what Debian's client cannot show (raw sync, raw shell)."""

    def __init__(self, serial):
        self.s = socket.create_connection(("127.0.0.1", env["server"]), timeout=BOUND_S)
        self.request("host:transport:" + serial)

    def request(self, text):
        data = text.encode()
        self.s.sendall(b"%04x" % len(data) + data)
        status = self.read(4)
        if status != b"OKAY":
            raise AssertionError("%s: %s" % (text, self.read(int(self.read(4), 16))))

    def read(self, n):
        buf = b""
        while len(buf) < n:
            chunk = self.s.recv(n - len(buf))
            if not chunk:
                raise EOFError
            buf += chunk
        return buf

    def read_all(self):
        parts = []
        while True:
            chunk = self.s.recv(65536)
            if not chunk:
                return b"".join(parts)
            parts.append(chunk)

    def close(self):
        self.s.close()


class Quoting(unittest.TestCase):
    """The phone's shell splits words as /bin/sh does (the engine single-quotes paths)."""
    LINES = ["a 'b c' \"d e\" f\\ g", "'it'\\''s' \"q\\\"q\" \"\\$x\" '$x'", "x''y \"\"z '' \"\"",
             "\"a\\b\" 'a\\b' a\\\\b", "'/sdcard/应用 测试 (1).apk' \"%PATH%\" a#b '#c'", "tab\\\tx 'x\ty'", "' lead' 'trail ' \" both \""]

    def test_words_match_posix_sh(self):
        import shell_words
        for line in self.LINES:
            with self.subTest(line=line):
                r = subprocess.run(["/bin/sh", "-c", "for w in %s; do printf '<%%s>' \"$w\"; done" % line],
                                   capture_output=True, text=True, timeout=BOUND_S)
                ours = "".join("<%s>" % w for (_, pipeline) in shell_words.parse("x " + line)
                               for c in pipeline for word in c.words[1:]
                               for w in shell_words.expand(word, {}, lambda p: []))
                self.assertEqual(ours, r.stdout)


class Listing(unittest.TestCase):
    def test_devices_lists_the_phone_with_its_banner(self):
        rc, out = adb("devices", "-l")
        line = next(l for l in out.splitlines() if l.startswith(env["serial"]))
        self.assertIn(" device ", line)
        self.assertIn("model:Sim_Phone", line)
        self.assertIn("device:simdevice", line)

    def test_a_late_phone_is_offline_until_it_answers(self):
        phone = ExtraPhone(self, 2, "--handshake-delay", "4")
        connect = subprocess.Popen(["adb", "-P", str(env["server"]), "connect", phone.serial],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(connect.wait, BOUND_S)
        self.addCleanup(connect.kill)
        sh("wait", str(env["server"]), str(phone.port), "offline", "10")
        sh("wait", str(env["server"]), str(phone.port), "device", "20")

    def test_a_phone_asking_for_authorisation_waits_for_allow_and_remembers_it(self):
        phone = ExtraPhone(self, 3, "--auth")
        sh("connect", str(env["server"]), str(phone.port), "unauthorized")
        rc, out = adb("shell", "echo hi", serial=phone.serial)
        self.assertIn("unauthorized", out)
        sh("allow", phone.name)
        sh("wait", str(env["server"]), str(phone.port), "device", "10")
        # Unplugged and plugged in again: the phone knows the key now.
        sh("disconnect", str(env["server"]), str(phone.port))
        sh("wait", str(env["server"]), str(phone.port), "absent", "10")
        sh("connect", str(env["server"]), str(phone.port), "device")

    def test_disconnect_unplugs_and_connect_brings_it_back(self):
        port = env["serial"].split(":")[1]
        sh("disconnect", str(env["server"]), port)
        sh("wait", str(env["server"]), port, "absent", "10")
        sh("connect", str(env["server"]), port, "device")
        self.assertEqual(adb("shell", "echo back", serial=env["serial"]), (0, "back\n"))


class Shell(unittest.TestCase):
    CASES = [
        # (command, exit code, exact output or None, text the output contains)
        ("getprop ro.build.version.sdk", 0, "29\n", None),
        ("getprop ro.product.model", 0, "Sim Phone\n", None),
        ("getprop", 0, None, "[ro.product.cpu.abilist]: [arm64-v8a,armeabi-v7a,armeabi]\n"),
        ("getprop no.such.prop", 0, "\n", None),
        ("echo 'a  b' \"c\\\"d\" e\\ f '' x", 0, "a  b c\"d e f  x\n", None),
        ("frobnicate --now", 127, "/system/bin/sh: frobnicate: not found\n", None),
        ("false || echo ok && echo $?", 0, "ok\n0\n", None),
        ("dumpsys battery", 0, None, "  level: 85\n"),
        ("dumpsys package", 0, None, "Packages:\n  Package [android] ("),
        ("pm list packages -s android", 0, None, "package:android\n"),
        ("df /sdcard", 0, None, "/storage/emulated\n"),
        ("ls /sdcard/", 0, None, "Download\n"),
        ("ls /sdcard/none", 1, "ls: /sdcard/none: No such file or directory\n", None),
        ("mkdir -p '/sdcard/a b/c' && test -d '/sdcard/a b/c' && rm -rf '/sdcard/a b' && test ! -e '/sdcard/a b'",
         0, "", None),
        ("cmd package list packages com.android.shell", 0, "package:com.android.shell\n", None),
        ("cmd nosuch", 20, "cmd: Can't find service: nosuch\n", None),
    ]

    def test_commands_answer_as_the_phone_does(self):
        for command, code, exact, part in self.CASES:
            with self.subTest(command=command):
                rc, out = adb("shell", command, serial=env["serial"])
                self.assertEqual(rc, code, out)
                if exact is not None:
                    self.assertEqual(out, exact)
                if part is not None:
                    self.assertIn(part, out)

    def test_broadcasts_are_recorded_and_refused_when_switched_so(self):
        scan = "am broadcast -a android.intent.action.MEDIA_SCANNER_SCAN_FILE -d 'file:///sdcard/it'\\''s.mp4'"
        rc, out = adb("shell", scan, serial=env["serial"])
        self.assertEqual(rc, 0, out)
        self.assertIn("Broadcast completed: result=0", out)
        self.assertEqual(read_state(env["dir"])["broadcasts"][-1],
                         {"action": "android.intent.action.MEDIA_SCANNER_SCAN_FILE", "data": "file:///sdcard/it's.mp4"})
        set_state(env["dir"], "broadcast_failure", "Security exception: Permission Denial")
        self.addCleanup(set_state, env["dir"], "broadcast_failure", None)
        rc, out = adb("shell", scan, serial=env["serial"])
        self.assertEqual(rc, 255)
        self.assertIn("Security exception: Permission Denial", out)
        self.assertNotIn("Broadcast completed", out)

    def test_raw_shell_service_reads_single_quoted_paths(self):
        target = phone_file(env["dir"], "/sdcard/it's a file.txt")
        with open(target, "w") as f:
            f.write("x")
        c = HostClient(env["serial"])
        c.request("shell:rm -f '/sdcard/it'\\''s a file.txt' && echo gone")
        self.assertEqual(c.read_all(), b"gone\n")
        c.close()
        self.assertFalse(os.path.exists(target))


class Files(unittest.TestCase):
    def setUp(self):
        self.local = tempfile.mkdtemp(prefix="adb_sim_local")
        self.addCleanup(shutil.rmtree, self.local, True)
        self.file = os.path.join(self.local, "note.txt")
        with open(self.file, "w") as f:
            f.write("hello phone\n")
        os.chmod(self.file, 0o700)
        os.utime(self.file, (1500000000, 1500000000))
        self.folder = os.path.join(self.local, "album")
        os.makedirs(os.path.join(self.folder, "inner"))
        with open(os.path.join(self.folder, "inner", "pic.jpg"), "wb") as f:
            f.write(b"\xff\xd8jpeg")

    def read_phone(self, path):
        with open(phone_file(env["dir"], path), "rb") as f:
            return f.read()

    def test_push_lands_inside_an_existing_folder_or_takes_a_new_path(self):
        cases = [
            # (local, remote, where the probe file ends up, probe file below local)
            ("file", "/sdcard/Download", "/sdcard/Download/note.txt", None),
            ("file", "/sdcard/new/deeper/renamed.txt", "/sdcard/new/deeper/renamed.txt", None),
            ("folder", "/sdcard/DCIM", "/sdcard/DCIM/album/inner/pic.jpg", "inner/pic.jpg"),
            ("folder", "/sdcard/copy_of_album", "/sdcard/copy_of_album/inner/pic.jpg", "inner/pic.jpg"),
        ]
        for kind, remote, landed, probe in cases:
            with self.subTest(kind=kind, remote=remote):
                local = self.file if kind == "file" else self.folder
                rc, out = adb("push", local, remote, serial=env["serial"])
                self.assertEqual(rc, 0, out)
                source = self.file if probe is None else os.path.join(self.folder, probe)
                with open(source, "rb") as f:
                    self.assertEqual(self.read_phone(landed), f.read())

    def test_push_keeps_mtime_and_spreads_the_owner_mode(self):
        self.assertEqual(adb("push", self.file, "/data/local/tmp/m.txt", serial=env["serial"])[0], 0)
        st = os.stat(phone_file(env["dir"], "/data/local/tmp/m.txt"))
        self.assertEqual(int(st.st_mtime), 1500000000)
        self.assertEqual(stat.S_IMODE(st.st_mode), 0o777)

    def test_pull_brings_back_the_file_and_names_a_missing_one(self):
        adb("push", self.file, "/sdcard/pull_me.txt", serial=env["serial"])
        back = os.path.join(self.local, "back.txt")
        self.assertEqual(adb("pull", "/sdcard/pull_me.txt", back, serial=env["serial"])[0], 0)
        with open(back) as f:
            self.assertEqual(f.read(), "hello phone\n")
        rc, out = adb("pull", "/sdcard/absent.txt", back, serial=env["serial"])
        self.assertNotEqual(rc, 0)
        self.assertIn("No such file or directory", out)

    def test_sync_send_onto_a_folder_fails_as_adbd_does(self):
        c = HostClient(env["serial"])
        c.request("sync:")
        path = b"/sdcard/Download,33188"
        c.s.sendall(b"SEND" + struct.pack("<I", len(path)) + path + b"DATA" + struct.pack("<I", 2) + b"hi"
                    + b"DONE" + struct.pack("<I", 0))
        self.assertEqual(c.read(4), b"FAIL")
        self.assertEqual(c.read(struct.unpack("<I", c.read(4))[0]), b"couldn't create file: Is a directory")
        c.close()
        self.assertTrue(os.path.isdir(phone_file(env["dir"], "/sdcard/Download")))

    def sync_send(self, path, chunks):
        """SEND over the raw sync service: -> (answer id, message)."""
        c = HostClient(env["serial"])
        self.addCleanup(c.close)
        c.request("sync:")
        spec = ("%s,33188" % path).encode()
        c.s.sendall(b"SEND" + struct.pack("<I", len(spec)) + spec)
        for chunk in chunks:
            c.s.sendall(b"DATA" + struct.pack("<I", len(chunk)) + chunk)
        c.s.sendall(b"DONE" + struct.pack("<I", 1500000000))
        ident = c.read(4)
        length = struct.unpack("<I", c.read(4))[0]
        return ident, c.read(length) if ident == b"FAIL" else b""

    def test_a_push_past_the_free_space_fails_and_leaves_nothing(self):
        leave_free(self, env["dir"], 100)
        first = "/sdcard/Download/first.bin"
        self.addCleanup(lambda: os.path.exists(phone_file(env["dir"], first)) and os.unlink(phone_file(env["dir"], first)))
        self.assertEqual(self.sync_send(first, [b"a" * 60000]), (b"OKAY", b""))
        # 60 KB are taken: 60 KB more do not fit, as adbd says when its write fails.
        self.assertEqual(self.sync_send("/sdcard/Download/second.bin", [b"b" * 30000, b"b" * 30000]),
                         (b"FAIL", b"write failed: No space left on device"))
        self.assertFalse(os.path.exists(phone_file(env["dir"], "/sdcard/Download/second.bin")))
        big = os.path.join(self.local, "big.bin")
        with open(big, "wb") as f:
            f.write(b"c" * 70000)
        rc, out = adb("push", big, "/sdcard/Download/big.bin", serial=env["serial"])
        self.assertNotEqual(rc, 0, out)
        self.assertIn("No space left on device", out)
        self.assertRegex(adb("shell", "df /sdcard", serial=env["serial"])[1], r" 4[01] +\d+% /storage/emulated\n")
        # Deleting the first file gives its room back.
        self.assertEqual(adb("shell", "rm " + first, serial=env["serial"])[0], 0)
        self.assertEqual(adb("push", big, "/sdcard/Download/big.bin", serial=env["serial"])[0], 0)
        os.unlink(phone_file(env["dir"], "/sdcard/Download/big.bin"))

    def test_a_send_cut_off_in_the_middle_leaves_no_half_file(self):
        c = HostClient(env["serial"])
        c.request("sync:")
        spec = b"/sdcard/Download/cut.bin,33188"
        c.s.sendall(b"SEND" + struct.pack("<I", len(spec)) + spec + b"DATA" + struct.pack("<I", 40000) + b"x" * 40000)
        target = phone_file(env["dir"], "/sdcard/Download/cut.bin")
        deadline = time.monotonic() + 10
        while not os.path.exists(target) and time.monotonic() < deadline:
            time.sleep(0.05)
        c.close()
        while os.path.exists(target) and time.monotonic() < deadline + 10:
            time.sleep(0.05)
        self.assertFalse(os.path.exists(target))



class Install(unittest.TestCase):
    """The same cases on a phone with `cmd` (streamed install) and one without (push, then pm)."""

    def phones(self):
        yield "streamed", env["serial"], env["dir"]
        legacy = ExtraPhone(self, 4, "--no-cmd", "--sdk", "23")
        sh("connect", str(env["server"]), str(legacy.port), "device")
        yield "push", legacy.serial, legacy.dir

    def shell(self, serial, command):
        return adb("shell", command, serial=serial)[1]

    def test_install_replace_downgrade_and_failures(self):
        for mode, serial, folder in self.phones():
            with self.subTest(mode=mode):
                self.addCleanup(adb, "uninstall", "com.example.app", serial=serial)
                rc, out = adb("install", apk("v7"), serial=serial)
                self.assertIn("Performing %s Install" % ("Streamed" if mode == "streamed" else "Push"), out)
                self.assertEqual(rc, 0, out)
                self.assertIn("package:com.example.app\n", self.shell(serial, "pm list packages -3"))
                dump = self.shell(serial, "dumpsys package com.example.app")
                self.assertIn("  Package [com.example.app] (", dump)
                self.assertIn("    versionCode=7 minSdk=9 targetSdk=21\n    versionName=1.7\n", dump)
                failures = [
                    (["-r", apk("v5")], "Failure [INSTALL_FAILED_VERSION_DOWNGRADE"),
                    ([apk("newsdk")], "Failure [INSTALL_FAILED_OLDER_SDK"),
                    ([apk("notzip")], "Failure [INSTALL_PARSE_FAILED_NOT_APK"),
                ]
                for args, text in failures:
                    rc, out = adb("install", *args, serial=serial)
                    self.assertNotEqual(rc, 0, out)
                    self.assertIn(text, out)
                self.assertEqual(adb("install", "-r", "-d", apk("v5"), serial=serial)[0], 0)
                self.assertIn("versionCode=5 ", self.shell(serial, "dumpsys package com.example.app"))
                rc, out = adb("uninstall", "com.example.app", serial=serial)
                self.assertEqual((rc, out), (0, "Success\n"))
                self.assertNotIn("com.example.app", self.shell(serial, "pm list packages"))
                self.assertFalse(os.path.exists(phone_file(folder, "/data/app/com.example.app-1")))
                self.assertIn("Failure [DELETE_FAILED_INTERNAL_ERROR]", adb("uninstall", "com.example.app", serial=serial)[1])

    def test_forced_failures_from_the_state_file(self):
        for code, text in [("INSTALL_FAILED_INSUFFICIENT_STORAGE", "Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]"),
                           ("INSTALL_FAILED_USER_RESTRICTED",
                            "Failure [INSTALL_FAILED_USER_RESTRICTED: Install canceled by user]")]:
            with self.subTest(code=code):
                self.set_state("install_failure", code)
                self.addCleanup(self.set_state, "install_failure", None)
                rc, out = adb("install", apk("other"), serial=env["serial"])
                self.assertNotEqual(rc, 0)
                self.assertIn(text, out)
                self.assertNotIn("com.example.other", self.shell(env["serial"], "pm list packages"))

    def set_state(self, key, value):
        set_state(env["dir"], key, value)

    def test_signers_and_processors(self):
        for mode, serial, folder in self.phones():
            with self.subTest(mode=mode):
                self.addCleanup(adb, "uninstall", "com.example.app", serial=serial)
                self.addCleanup(adb, "uninstall", "com.example.native", serial=serial)
                self.assertEqual(adb("install", apk("v7"), serial=serial)[0], 0)
                signer = read_state(folder)["packages"]["com.example.app"]["signer"]
                self.assertRegex(signer, "^[0-9a-f]{64}$")
                refused = [
                    # (APK, the verdict's start)
                    ("v9_other_key", "Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE: Package com.example.app "
                                     "signatures do not match previously installed version; ignoring!]"),
                    ("unsigned", "Failure [INSTALL_PARSE_FAILED_NO_CERTIFICATES: Failed to collect certificates"),
                    ("native_mips", "Failure [INSTALL_FAILED_NO_MATCHING_ABIS: Failed to extract native libraries"),
                ]
                for name, text in refused:
                    rc, out = adb("install", "-r", apk(name), serial=serial)
                    self.assertNotEqual(rc, 0, out)
                    self.assertIn(text, out)
                    self.assertEqual(leftovers(folder), [])
                state = read_state(folder)["packages"]
                self.assertEqual((state["com.example.app"]["versionCode"], state["com.example.app"]["signer"]), (7, signer))
                self.assertNotIn("com.example.native", state)
                # The same key updates; native code for one of the phone's processors installs.
                self.assertEqual(adb("install", "-r", apk("v9"), serial=serial)[0], 0)
                self.assertEqual(adb("install", apk("native_arm"), serial=serial)[0], 0)
                rc, out = adb("install-multiple", "-r", "-d", apk("v7"), apk("split_other_key"), serial=serial)
                self.assertIn("Failure [INSTALL_PARSE_FAILED_INCONSISTENT_CERTIFICATES", out)

    def test_session_steps_fail_when_switched_so_and_leave_nothing(self):
        serial = env["serial"]
        self.addCleanup(self.set_state, "session_failure", None)
        size = os.path.getsize(apk("other"))
        cases = [
            ("install-write", "Error: failed to write; java.io.IOException: write failed: EIO (I/O error)\n"),
            ("install-commit", "Failure [INSTALL_FAILED_INTERNAL_ERROR: Session %s commit failed]\n"),
        ]
        adb("push", apk("other"), "/data/local/tmp/other.apk", serial=serial)
        self.addCleanup(adb, "shell", "rm -f /data/local/tmp/other.apk", serial=serial)
        for step, text in cases:
            with self.subTest(step=step):
                self.set_state("session_failure", step)
                session = self.shell(serial, "cmd package install-create -S %d" % size).split("[")[1].split("]")[0]
                written = self.shell(serial, "cmd package install-write %s base.apk /data/local/tmp/other.apk" % session)
                if step == "install-write":
                    self.assertEqual(written, text)
                    self.assertEqual(self.shell(serial, "cmd package install-abandon " + session), "Success\n")
                else:
                    self.assertEqual(written, "Success: streamed %d bytes\n" % size)
                    self.assertEqual(self.shell(serial, "cmd package install-commit " + session), text % session)
                rc, out = adb("install-multiple", apk("other"), serial=serial)
                self.assertNotEqual(rc, 0, out)
                self.assertNotIn("com.example.other", self.shell(serial, "pm list packages"))
                self.assertEqual([n for n in leftovers(env["dir"]) if "vmdl" in n], [])

    def test_a_full_phone_refuses_streamed_apks(self):
        serial = env["serial"]
        leave_free(self, env["dir"], 4)
        rc, out = adb("install", apk("other"), serial=serial)
        self.assertNotEqual(rc, 0, out)
        self.assertIn("Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]", out)
        session = self.shell(serial, "cmd package install-create").split("[")[1].split("]")[0]
        self.addCleanup(self.shell, serial, "cmd package install-abandon " + session)
        c = HostClient(serial)
        c.request("exec:cmd package install-write -S %d %s base.apk -" % (os.path.getsize(apk("other")), session))
        with open(apk("other"), "rb") as f:
            c.s.sendall(f.read())
        self.assertEqual(c.read_all().decode(), "Error: failed to write; java.io.IOException: write failed: "
                                                "ENOSPC (No space left on device)\n")
        c.close()
        self.assertEqual(leftovers(env["dir"]), ["vmdl%s.tmp" % session])
        self.assertEqual(os.listdir(phone_file(env["dir"], "/data/app/vmdl%s.tmp" % session)), [])

    def test_install_multiple_puts_base_and_split_in_one_session(self):
        for mode, serial, folder in self.phones():
            with self.subTest(mode=mode):
                self.addCleanup(adb, "uninstall", "com.example.app", serial=serial)
                rc, out = adb("install-multiple", apk("v7"), apk("split"), serial=serial)
                self.assertEqual((rc, out.strip()), (0, "Success"))
                self.assertEqual(self.shell(serial, "pm path com.example.app"),
                                 "package:/data/app/com.example.app-1/base.apk\n"
                                 "package:/data/app/com.example.app-1/split_config.fr.apk\n")
                self.assertIn("splits=[base, config.fr]", self.shell(serial, "dumpsys package com.example.app"))
                rc, out = adb("install-multiple", apk("split"), serial=serial)
                self.assertIn("Full install must include a base package", out)

    def test_sessions_through_pm_by_hand(self):
        serial = env["serial"]
        self.addCleanup(adb, "uninstall", "com.example.other", serial=serial)
        adb("push", apk("other"), "/data/local/tmp/other.apk", serial=serial)
        self.addCleanup(adb, "shell", "rm -f /data/local/tmp/other.apk", serial=serial)
        out = self.shell(serial, "pm install-create -r -S %d" % os.path.getsize(apk("other")))
        self.assertRegex(out, r"^Success: created install session \[\d+\]\n$")
        session = out.split("[")[1].split("]")[0]
        self.assertEqual(self.shell(serial, "pm install-write %s base.apk /data/local/tmp/other.apk" % session),
                         "Success: streamed %d bytes\n" % os.path.getsize(apk("other")))
        self.assertEqual(self.shell(serial, "pm install-commit %s" % session), "Success\n")
        self.assertIn("package:com.example.other\n", self.shell(serial, "pm list packages -3"))
        session = self.shell(serial, "cmd package install-create").split("[")[1].split("]")[0]
        self.assertEqual(self.shell(serial, "cmd package install-abandon " + session), "Success\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
