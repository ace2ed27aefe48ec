"""The catalogue server (tools/catalogue) as the program and the demo meet it: pages whose links the
main window's link filter reads correctly, real APKs and game archives behind them, resumable
downloads, the update check answer, the statistics sink, fault switches and the updater's offer.

    CATALOGUE_TEST_STATE=DIR python3 -m unittest -v test_catalogue
"""
import base64
import hashlib
import http.client
import io
import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import zipfile
from html.parser import HTMLParser

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
TOOL = os.path.join(TOP, "tools", "catalogue", "catalogue.py")
STATE = os.environ.get("CATALOGUE_TEST_STATE") or os.path.join(tempfile.gettempdir(), "minizum-catalogue-test")
PORT = 15940
RELEASE_PORT = 15941
HTTP_TIMEOUT = 60
START_TIMEOUT = 400
OBB_PATH = "/sdcard/Android/obb/"

# What each sidebar path lists: package names, and video ids.
PAGES = {
    "/": {"com.minizum.demo.notes", "com.minizum.demo.photo", "com.minizum.demo.weather", "com.minizum.demo.flashlight",
          "com.minizum.demo.chat", "com.minizum.demo.forum", "com.minizum.demo.chess", "com.minizum.demo.jump",
          "com.minizum.demo.runner", "scenery", "citylife", "littlebear"},
    "/category/games": {"com.minizum.demo.chess", "com.minizum.demo.jump", "com.minizum.demo.runner"},
    "/category/apps": {"com.minizum.demo.notes", "com.minizum.demo.photo"},
    "/category/tools": {"com.minizum.demo.weather", "com.minizum.demo.flashlight", "com.minizum.demo.bigapp"},
    "/category/social": {"com.minizum.demo.chat", "com.minizum.demo.forum"},
    "/rank": {"com.minizum.demo.notes", "com.minizum.demo.photo", "com.minizum.demo.weather",
              "com.minizum.demo.flashlight", "com.minizum.demo.chat", "com.minizum.demo.forum",
              "com.minizum.demo.chess", "com.minizum.demo.jump", "com.minizum.demo.runner"},
    "/api/tiny": {"scenery", "citylife", "littlebear"},
    "/video/category/movie": {"scenery"},
    "/video/category/tv": {"citylife"},
    "/video/category/anime": {"littlebear"},
}


def run_tool(*args, timeout=START_TIMEOUT):
    return subprocess.run([sys.executable, TOOL] + [str(a) for a in args], capture_output=True, text=True,
                          timeout=timeout)


def start_server(test_class, port, *options):
    run_tool("stop", port, STATE, timeout=60)  # a server a crashed run left behind, by its PID file
    test_class.addClassCleanup(run_tool, "stop", port, STATE, timeout=60)
    started = run_tool("start", port, STATE, *options)
    if started.returncode != 0:
        raise RuntimeError("catalogue server did not start: %s%s" % (started.stdout, started.stderr))
    info = run_tool("info", port, STATE)
    return json.loads(info.stdout)


def request(port, target, method="GET", headers=None, body=None, timeout=HTTP_TIMEOUT):
    """(status, headers, body bytes); target is a path or a whole loopback address."""
    parts = urllib.parse.urlsplit(target)
    path = (parts.path or "/") + ("?" + parts.query if parts.query else "")
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        conn.request(method, path, body=body, headers=headers or {})
        r = conn.getresponse()
        return r.status, r.headers, r.read()
    finally:
        conn.close()


def link_values(address):
    """What the main window's link filter takes out of a link: the download type, and each value
    up to the next "&" (empty without one; the icon may run to the end)."""
    def value(key, to_end=False):
        at = address.find(key)
        if at < 0:
            return ""
        start = at + len(key)
        end = address.find("&", start)
        return address[start:] if end < 0 and to_end else address[start:end] if end >= 0 else ""
    if "content-type=video" in address:
        kind = "video"
    elif "content-type=application/zip" in address:
        kind = "game"
    elif "content-type=application" in address:
        kind = "app"
    else:
        kind = None
    return kind, {"name": urllib.parse.unquote(value("name=")), "pn": value("pn="), "icon": value("icon=", True),
                  "filepath": value("filepath=")}


class Links(HTMLParser):
    """The download links (class "dl") of a page, with their attributes."""

    def __init__(self):
        super().__init__()
        self.links = []
        self.meta = []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "meta":
            self.meta.append(attrs)
        if tag == "a" and attrs.get("class") == "dl":
            self.links.append(attrs)


def page_links(port, path):
    status, headers, body = request(port, path)
    parser = Links()
    parser.feed(body.decode("utf-8"))
    return status, headers, parser


def badging(path):
    """Debian's `aapt dump badging` of an APK: package fields and labels."""
    out = subprocess.run(["aapt", "dump", "badging", path], capture_output=True, check=True, timeout=60).stdout
    text = out.decode("utf-8")
    package = dict(re.findall(r"(\w+)='([^']*)'", re.search(r"^package: (.*)$", text, re.M).group(1)))
    labels = dict(re.findall(r"^application-label(-[\w-]+)?:'(.*)'$", text, re.M))
    return package, labels


def sha256(data):
    return hashlib.sha256(data).hexdigest()


class CatalogueServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.info = start_server(cls, PORT)
        cls.apps = {a["pn"]: a for a in cls.info["apps"]}
        cls.videos = {v["id"]: v for v in cls.info["videos"]}
        cls.tmp = tempfile.TemporaryDirectory()
        cls.addClassCleanup(cls.tmp.cleanup)

    def tearDown(self):
        request(PORT, "/_control", "POST", body=b'{"reset": true}')

    def control(self, changes):
        status, _, body = request(PORT, "/_control", "POST", body=json.dumps(changes).encode())
        return status, json.loads(body)

    def fetch_to_file(self, address, name):
        status, _, body = request(PORT, address)
        self.assertEqual(200, status, address)
        path = os.path.join(self.tmp.name, name)
        with open(path, "wb") as f:
            f.write(body)
        return path, body

    def check_link(self, link):
        href = link["href"]
        kind, values = link_values(href)
        key = link.get("data-pn") or link.get("data-video")
        self.assertEqual(link["data-kind"], kind, href)
        if kind == "video":
            video = self.videos[key]
            self.assertEqual(video["link"], href)
            self.assertEqual(video["label"], values["name"])
            self.assertTrue(href.startswith(video["url"] + "?content-type=video&name="), href)
            self.assertTrue(href.endswith("&"), href)
            return video
        app = self.apps[key]
        self.assertEqual(app["label"], values["name"], href)
        self.assertEqual(key, values["pn"], href)
        self.assertTrue(values["icon"].startswith("http://127.0.0.1:%d/icons/" % PORT), href)
        for k in ("name", "pn"):  # the filter leaves a value empty when no "&" follows it
            self.assertIn("%s=%s&" % (k, urllib.parse.quote(values[k], safe="")), href)
        if kind == "game":
            self.assertEqual(OBB_PATH, values["filepath"])
            self.assertIn("filepath=%s&" % OBB_PATH, href)
            self.assertTrue(href.startswith(app["url"] + "?"), href)
        else:
            self.assertEqual("", values["filepath"])
            version = int(link["data-version"])
            apk = next(a for a in app["apks"] if a["versionCode"] == version)
            self.assertEqual(apk["link"], href)
        status, headers, _ = request(PORT, values["icon"])
        self.assertEqual((200, "image/png"), (status, headers["Content-Type"]), values["icon"])
        return app

    def test_every_sidebar_page_lists_its_items_with_links_the_filter_reads(self):
        for path, expected in PAGES.items():
            with self.subTest(path=path):
                status, headers, page = page_links(PORT, path)
                self.assertEqual(200, status)
                self.assertIn({"http-equiv": "X-UA-Compatible", "content": "IE=edge"}, page.meta)
                listed = {link.get("data-pn") or link.get("data-video") for link in page.links}
                self.assertEqual(expected, listed)
                ids = [link["id"] for link in page.links]
                self.assertEqual(len(ids), len(set(ids)), "element ids repeat")
                for link in page.links:
                    item = self.check_link(link)
                    status, headers, body = request(PORT, link["href"], "HEAD")
                    self.assertEqual((200, str(item["size"]), b""), (status, headers["Content-Length"], body))

    def test_app_pages_offer_the_newest_version_and_older_ones(self):
        for pn, app in self.apps.items():
            with self.subTest(pn=pn):
                status, _, page = page_links(PORT, "/apps/%s?pos=zedo/index/hotgame" % pn)
                self.assertEqual(200, status)
                by_id = {link["id"]: link for link in page.links}
                self.assertEqual(app["link"], by_id["dl-" + pn]["href"])
                for link in page.links:
                    self.check_link(link)
        _, _, page = page_links(PORT, "/apps/com.minizum.demo.notes")
        older = {link["id"]: link for link in page.links}["dl-com.minizum.demo.notes-1"]
        self.assertIn("/files/com.minizum.demo.notes-1.apk?", older["href"])
        self.assertEqual(404, request(PORT, "/apps/com.example.unknown")[0])
        self.assertEqual(404, request(PORT, "/survey")[0])

    def test_apks_behind_the_links_are_the_advertised_packages(self):
        for pn, app in self.apps.items():
            for apk in app["apks"]:
                with self.subTest(pn=pn, version=apk["versionCode"]):
                    path, data = self.fetch_to_file(apk["link"], apk["file"])
                    self.assertEqual((apk["size"], apk["sha256"]), (len(data), sha256(data)))
                    if app["kind"] == "bundle":  # the base APK inside speaks for it
                        with zipfile.ZipFile(io.BytesIO(data)) as z, open(path, "wb") as f:
                            f.write(z.read(app["bundle"]["base"]))
                    package, labels = badging(path)
                    self.assertEqual((pn, str(apk["versionCode"]), apk["versionName"]),
                                     (package["name"], package["versionCode"], package["versionName"]))
                    self.assertEqual(app["label"], labels["-zh-CN"])
                    self.assertEqual(app["label_en"], labels[None] if None in labels else labels[""])
        self.assertGreaterEqual(self.apps["com.minizum.demo.bigapp"]["size"], 20 * 1024 * 1024)

    def test_game_archive_holds_the_app_and_one_data_folder(self):
        game = self.apps["com.minizum.demo.jump"]
        _, data = self.fetch_to_file(game["link"], game["file"])
        self.assertEqual(game["sha256"], sha256(data))
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            names = z.namelist()
            top = {n.split("/")[0] for n in names}
            self.assertEqual({"application.apk", game["pn"]}, top)
            obb = sorted(n for n in names if n.endswith(".obb"))
            self.assertEqual(["%s/%s.%d.%s.obb" % (game["pn"], part, game["versionCode"], game["pn"])
                              for part in ("main", "patch")], obb)
            apk = os.path.join(self.tmp.name, "application.apk")
            with open(apk, "wb") as f:
                f.write(z.read("application.apk"))
        package, labels = badging(apk)
        self.assertEqual((game["pn"], str(game["versionCode"])), (package["name"], package["versionCode"]))
        self.assertEqual(game["label"], labels["-zh-CN"])

    def test_bundle_holds_its_base_apk_splits_and_data(self):
        app = self.apps["com.minizum.demo.runner"]
        self.assertTrue(app["link"].startswith(app["url"] + "?content-type=application&"), app["link"])
        self.assertTrue(app["file"].endswith(".xapk"))
        _, data = self.fetch_to_file(app["link"], app["file"])
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            names = z.namelist()
            self.assertNotIn("AndroidManifest.xml", names)
            manifest = json.loads(z.read("manifest.json"))
            self.assertEqual((app["pn"], str(app["versionCode"])), (manifest["package_name"], manifest["version_code"]))
            self.assertEqual([d["name"] for d in app["bundle"]["data"]],
                             ["Android/obb/%s/main.%d.%s.obb" % (app["pn"], app["versionCode"], app["pn"])])
            for d in app["bundle"]["data"]:
                self.assertEqual(d["size"], z.getinfo(d["name"]).file_size)
            apks = sorted(n for n in names if n.endswith(".apk"))
            self.assertEqual(sorted([app["bundle"]["base"]] + [s + ".apk" for s in app["bundle"]["splits"]]), apks)
            for name in apks:
                path = os.path.join(self.tmp.name, name)
                with open(path, "wb") as f:
                    f.write(z.read(name))
                package, _ = badging(path)
                self.assertEqual((app["pn"], str(app["versionCode"])), (package["name"], package["versionCode"]), name)
                self.assertEqual(package.get("split", "") + ".apk" if "split" in package else app["bundle"]["base"], name)

    def test_videos_are_served_as_advertised(self):
        for vid, video in self.videos.items():
            with self.subTest(video=vid):
                status, headers, body = request(PORT, video["link"])
                self.assertEqual((200, "video/mp4"), (status, headers["Content-Type"]))
                self.assertEqual((video["size"], video["sha256"]), (len(body), sha256(body)))

    def test_a_cut_download_resumes_byte_identically(self):
        game = self.apps["com.minizum.demo.jump"]
        cut = 300000
        self.assertEqual(200, self.control({"cut_after": cut, "match": "/files/"})[0])
        conn = http.client.HTTPConnection("127.0.0.1", PORT, timeout=HTTP_TIMEOUT)
        try:
            conn.request("GET", urllib.parse.urlsplit(game["link"]).path)
            r = conn.getresponse()
            self.assertEqual(str(game["size"]), r.headers["Content-Length"])
            etag = r.headers["ETag"]
            with self.assertRaises(http.client.IncompleteRead) as cm:
                r.read()
            head = cm.exception.partial
        finally:
            conn.close()
        self.assertEqual(cut, len(head))
        self.control({"reset": True})

        status, headers, rest = request(PORT, game["link"], headers={"Range": "bytes=%d-" % cut, "If-Range": etag})
        self.assertEqual(206, status)
        self.assertEqual("bytes %d-%d/%d" % (cut, game["size"] - 1, game["size"]), headers["Content-Range"])
        self.assertEqual(str(game["size"] - cut), headers["Content-Length"])
        self.assertEqual(game["sha256"], sha256(head + rest))

        for start in (game["size"], game["size"] + 5000):
            status, headers, body = request(PORT, game["link"], headers={"Range": "bytes=%d-" % start})
            self.assertEqual((416, "bytes */%d" % game["size"], b""), (status, headers["Content-Range"], body))

    def test_update_check_offers_newer_versions_of_known_packages(self):
        query = ("/api/v1/apps?opt_fields=icons.*,title,apks.bytes,apks.versionCode,apks.downloadUrl.url,packageName,"
                 "changelog,apks.versionName&from=zedo_upgrade&pns=com.minizum.demo.notes,com.example.unknown,"
                 "com.minizum.demo.jump")
        status, _, body = request(PORT, query)
        self.assertEqual(200, status)
        answer = json.loads(body)
        self.assertEqual(["com.minizum.demo.notes", "com.minizum.demo.jump"], [e["packageName"] for e in answer])
        notes, jump = answer
        self.assertEqual("随手记", notes["title"])
        self.assertEqual(200, request(PORT, notes["icons"]["px48"])[0])
        # A phone holding the served version 1 is offered version 2.
        old = self.fetch_to_file("/files/com.minizum.demo.notes-1.apk", "old.apk")[0]
        self.assertEqual("1", badging(old)[0]["versionCode"])
        newest = notes["apks"][0]
        self.assertEqual((2, "2.0"), (newest["versionCode"], newest["versionName"]))
        for entry in answer:
            first = entry["apks"][0]
            kind, values = link_values(first["downloadUrl"]["url"])
            self.assertEqual(("app", entry["packageName"], entry["title"]), (kind, values["pn"], values["name"]))
            path, data = self.fetch_to_file(first["downloadUrl"]["url"], "update.apk")
            self.assertEqual(first["bytes"], len(data))
            package, _ = badging(path)  # a game's update is its app, installed as a plain APK
            self.assertEqual((entry["packageName"], str(first["versionCode"])),
                             (package["name"], package["versionCode"]))
        self.assertEqual([], json.loads(request(PORT, "/api/v1/apps?from=zedo_upgrade&pns=")[2]))

    def sink_lines(self):
        if not os.path.exists(self.info["sink_log"]):
            return []
        with open(self.info["sink_log"], encoding="utf-8") as f:
            return f.read().splitlines()

    def test_sink_logs_one_line_per_event(self):
        header = "pcid=%s,version=2.0.1.5,source=unknown,lastsource=unknown\n" % ("ab12" * 10)
        ms = 1718000000000
        stamp = time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(ms / 1000))
        cases = [
            ('minizum2.install.action\t{   "action" : "install_apk_finish",   "reason" : "空间不足",   "result" : 0}'
             "\t%d\n" % ms, ["%s minizum2.install.action action=install_apk_finish reason=空间不足 result=0" % stamp]),
            ('minizum2.download.action\t{   "url" : "http://127.0.0.1/a b.apk"}\t%d\n' % ms,
             ['%s minizum2.download.action url="http://127.0.0.1/a b.apk"' % stamp]),
            ("minizum2.app.general\tnot json\t%d\n" % ms, ['%s minizum2.app.general raw="not json"' % stamp]),
            ("", []),
        ]
        for record, expected in cases:
            with self.subTest(record=record):
                before = self.sink_lines()
                status, _, _ = request(PORT, "/pulse/data/sink?profile=minizum", "POST",
                                       {"Content-Type": "application/x-www-form-urlencoded"},
                                       (header + record).encode("utf-8"))
                self.assertEqual(200, status)
                self.assertEqual(expected, self.sink_lines()[len(before):])

    def test_faults_switch_on_and_off_at_run_time(self):
        video = self.videos["littlebear"]
        self.assertEqual(200, request(PORT, "/")[0])
        with self.subTest("500 everywhere"):
            self.control({"fail_status": 500})
            self.assertEqual(500, request(PORT, "/")[0])
            self.control({"fail_status": 0})
            self.assertEqual(200, request(PORT, "/")[0])
        with self.subTest("503 for files only"):
            self.control({"fail_status": 503, "match": "/files/"})
            self.assertEqual((200, 503), (request(PORT, "/")[0], request(PORT, video["link"])[0]))
            self.control({"reset": True})
            self.assertEqual(200, request(PORT, video["link"])[0])
        with self.subTest("delay"):
            self.control({"delay_ms": 3000})
            with self.assertRaises(socket.timeout):
                request(PORT, "/", timeout=0.5)
            self.control({"delay_ms": 0})
            self.assertEqual(200, request(PORT, "/", timeout=HTTP_TIMEOUT)[0])
        with self.subTest("throttled transfer stays intact"):
            self.control({"rate": 400000})
            status, _, body = request(PORT, video["link"], headers={"Range": "bytes=1000-"})
            self.assertEqual((206, video["size"] - 1000), (status, len(body)))
            self.assertEqual(video["sha256"], sha256(request(PORT, video["link"])[2]))
        with self.subTest("bad switches change nothing"):
            self.control({"reset": True})
            for bad in ({"fail_status": "x"}, {"nonsense": 1}, {"delay_ms": -1}, [1]):
                status, body = self.control(bad)
                self.assertEqual(400, status, bad)
            self.assertEqual(0, self.control({})[1]["fail_status"])

    def test_updater_check_answers_no_update_by_default(self):
        status, _, body = request(PORT, "/api/v1/client/latest?channel=stable&version=2.0.0")
        self.assertEqual((204, b""), (status, body))

    def test_a_second_start_reuses_the_built_files(self):
        big = self.apps["com.minizum.demo.bigapp"]["path"]
        before = os.stat(big).st_mtime_ns
        self.assertEqual(0, run_tool("info", PORT, STATE).returncode)
        self.assertEqual(before, os.stat(big).st_mtime_ns)


def raw_to_der(raw):
    """r||s (32 bytes each) -> DER SEQUENCE { INTEGER r, INTEGER s } for openssl."""
    def integer(b):
        b = b.lstrip(b"\x00") or b"\x00"
        if b[0] & 0x80:
            b = b"\x00" + b
        return b"\x02" + bytes([len(b)]) + b
    body = integer(raw[:32]) + integer(raw[32:])
    return b"\x30" + bytes([len(body)]) + body


class ReleaseOfferTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.addClassCleanup(cls.tmp.cleanup)
        d = cls.tmp.name
        cls.key = os.path.join(d, "key.pem")
        subprocess.run(["openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", cls.key],
                       check=True, timeout=60, capture_output=True)
        cls.pub = os.path.join(d, "pub.pem")
        subprocess.run(["openssl", "ec", "-in", cls.key, "-pubout", "-out", cls.pub], check=True, timeout=60,
                       capture_output=True)
        cls.setup = os.path.join(d, "minizum_setup 9.1.0.exe")
        with open(cls.setup, "wb") as f:
            f.write(b"MZ" + os.urandom(300000))
        # The fault switches from the command line too: the update API fails, the rest works.
        start_server(cls, RELEASE_PORT, "--offer-release", cls.setup, "--release-version", "9.1.0",
                     "--signing-key", cls.key, "--fail-status", "503", "--fault-path", "/api/v1/apps")

    def verifies(self, text, signature):
        d = self.tmp.name
        with open(os.path.join(d, "msg"), "wb") as f:
            f.write(text.encode("utf-8"))
        with open(os.path.join(d, "sig.der"), "wb") as f:
            f.write(raw_to_der(signature))
        r = subprocess.run(["openssl", "dgst", "-sha256", "-verify", self.pub, "-signature", os.path.join(d, "sig.der"),
                            os.path.join(d, "msg")], capture_output=True, timeout=60)
        return r.returncode == 0

    def test_offer_is_signed_and_matches_the_served_file(self):
        status, headers, body = request(RELEASE_PORT, "/api/v1/client/latest?channel=stable&version=2.0.0")
        self.assertEqual(200, status)
        offer = json.loads(body)
        self.assertEqual("9.1.0", offer["version"])
        self.assertRegex(offer["sha256"], r"^[0-9a-f]{64}$")
        status, _, data = request(RELEASE_PORT, offer["url"])
        self.assertEqual(200, status)
        with open(self.setup, "rb") as f:
            self.assertEqual(f.read(), data)
        self.assertEqual((len(data), sha256(data)), (offer["size"], offer["sha256"]))
        signature = base64.b64decode(offer["signature"], validate=True)
        self.assertEqual(64, len(signature))
        self.assertTrue(self.verifies("9.1.0\n%s\n%d" % (offer["sha256"], offer["size"]), signature))
        self.assertFalse(self.verifies("9.1.0\n%s\n%d" % (offer["sha256"], offer["size"] + 1), signature))

    def test_no_offer_to_a_client_that_has_the_version(self):
        for version in ("9.1.0", "10.0"):
            status, _, body = request(RELEASE_PORT, "/api/v1/client/latest?channel=stable&version=" + version)
            self.assertEqual((204, b""), (status, body), version)

    def test_command_line_faults_apply_to_their_paths(self):
        self.assertEqual(503, request(RELEASE_PORT, "/api/v1/apps?pns=com.minizum.demo.notes")[0])
        self.assertEqual(200, request(RELEASE_PORT, "/")[0])


if __name__ == "__main__":
    unittest.main()


class TlsCatalogueTest(unittest.TestCase):
    """The catalogue over HTTPS as well: the same pages, with links to https://localhost:TLS_PORT,
    trusted with the tests' authority (tests/support/make_test_ca.sh) and refused without it."""
    TLS_PORT = 15942

    @classmethod
    def setUpClass(cls):
        import ssl
        cls.tls = os.path.join(STATE, "tls")
        subprocess.run(["bash", os.path.join(TOP, "tests", "support", "make_test_ca.sh"), cls.tls], check=True,
                       capture_output=True, timeout=120)
        options = ("--tls-port", cls.TLS_PORT, "--tls-cert", os.path.join(cls.tls, "server.pem"),
                   "--tls-key", os.path.join(cls.tls, "server.key"))
        start_server(cls, PORT, *options)
        cls.info = json.loads(run_tool("info", PORT, STATE, *options).stdout)
        cls.trusted = ssl.create_default_context(cafile=os.path.join(cls.tls, "ca.pem"))
        cls.untrusted = ssl.create_default_context(cafile=os.path.join(cls.tls, "unknown-ca.pem"))

    def get(self, context, path):
        conn = http.client.HTTPSConnection("localhost", self.TLS_PORT, timeout=HTTP_TIMEOUT, context=context)
        try:
            conn.request("GET", path)
            r = conn.getresponse()
            return r.status, r.read()
        finally:
            conn.close()

    def test_pages_and_files_over_https_link_to_https(self):
        base = "https://localhost:%d" % self.TLS_PORT
        self.assertEqual(self.info["base"], base)
        status, body = self.get(self.trusted, "/")
        self.assertEqual(status, 200)
        parser = Links()
        parser.feed(body.decode("utf-8"))
        self.assertTrue(parser.links)
        for link in parser.links:
            self.assertTrue(link["href"].startswith(base + "/files/"), link["href"])
        app = self.info["apps"][0]
        status, data = self.get(self.trusted, urllib.parse.urlsplit(app["url"]).path)
        self.assertEqual(status, 200)
        self.assertEqual(hashlib.sha256(data).hexdigest(), app["sha256"])
        # Plain HTTP on the first port still answers (the control pages use it).
        self.assertEqual(request(PORT, "/_control")[0], 200)

    def test_an_unknown_authority_is_refused(self):
        import ssl
        with self.assertRaises(ssl.SSLCertVerificationError):
            self.get(self.untrusted, "/")
