#!/usr/bin/env python3
"""Builds the APK corpus of the aapt tests with Debian's aapt, and writes what Debian's
`aapt dump badging` prints for each APK beside it (NAME.apk, NAME.expected, NAME.rc).

    make_corpus.py OUTDIR
"""
import os
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

FRAMEWORK = "/usr/share/android-framework-res/framework-res.apk"
NS = 'xmlns:android="http://schemas.android.com/apk/res/android"'
LAUNCHER = ('<intent-filter><action android:name="android.intent.action.MAIN"/>'
            '<category android:name="android.intent.category.LAUNCHER"/></intent-filter>')


def png(size):
    raw = b"".join(b"\x00" + b"\x20\x80\xff" * size for _ in range(size))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def manifest(package="com.example.app", attrs='android:versionCode="7" android:versionName="1.0"',
             sdk='<uses-sdk android:minSdkVersion="9" android:targetSdkVersion="21"/>',
             permissions=(), app_attrs='android:label="@string/app_name" android:icon="@drawable/icon"',
             activity='<activity android:name=".MainActivity">' + LAUNCHER + '</activity>', extra=""):
    perms = "".join('<uses-permission android:name="%s"/>' % p if not p.startswith("<") else p
                    for p in permissions)
    return ('<?xml version="1.0" encoding="utf-8"?>\n<manifest %s package="%s" %s>%s%s%s'
            '<application %s>%s</application></manifest>\n' % (NS, package, attrs, sdk, perms, extra,
                                                               app_attrs, activity))


def strings(**values):
    return "<resources>%s</resources>" % "".join(
        '<string name="%s">%s</string>' % kv for kv in values.items())


MANY = ["android.permission.%s" % p for p in (
    "INTERNET", "ACCESS_NETWORK_STATE", "ACCESS_WIFI_STATE", "CAMERA", "RECORD_AUDIO", "READ_CONTACTS",
    "WRITE_CONTACTS", "READ_PHONE_STATE", "CALL_PHONE", "SEND_SMS", "RECEIVE_SMS", "READ_SMS", "VIBRATE",
    "WAKE_LOCK", "ACCESS_FINE_LOCATION", "ACCESS_COARSE_LOCATION", "BLUETOOTH", "BLUETOOTH_ADMIN", "NFC",
    "GET_ACCOUNTS", "READ_CALENDAR", "WRITE_CALENDAR", "RECEIVE_BOOT_COMPLETED", "SYSTEM_ALERT_WINDOW",
    "CHANGE_WIFI_STATE", "FOREGROUND_SERVICE")] + [
    '<uses-permission android:name="android.permission.WRITE_EXTERNAL_STORAGE" android:maxSdkVersion="18"/>',
    '<uses-permission android:name="com.example.permission.OPTIONAL" android:required="false"/>',
    '<uses-permission-sdk-23 android:name="android.permission.READ_CALENDAR"/>',
]

# name: (manifest, {values folder: strings.xml}, extra drawable folders)
CASES = {
    "ascii": (manifest(permissions=["android.permission.INTERNET"]),
              {"values": strings(app_name="Hello World")}, ["drawable-hdpi"]),
    "chinese": (manifest(package="com.example.cn", attrs='android:versionCode="2" android:versionName="版本 2"'),
                {"values": strings(app_name="迷你应用 测试")}, []),
    "quotes": (manifest(attrs='android:versionCode="3" android:versionName="1.0 \'beta\' &amp; more"'),
               {"values": strings(app_name="Tom \\'n\\' Jerry &amp; \\\"Friends\\\"  a\\\\b line\\nnext")}, []),
    "locales": (manifest(attrs='android:versionCode="100" android:versionName="@string/version"'),
                {"values": strings(app_name="Default", version="2.5.1 (build 7)"),
                 "values-fr": strings(app_name="Français"),
                 "values-fr-rCA": strings(version="2.5.1-ca"),
                 "values-zh-rCN": strings(app_name="简体名"),
                 "values-zh-rTW": strings(app_name="繁體名"),
                 "values-de": strings(version="2.5.1-de"),
                 "values-ja": strings(app_name="日本語"),
                 "values-pt-rBR": strings(app_name="Português"),
                 "values-b+es+419": strings(app_name="Español"),
                 "values-fil": strings(version="fil"),
                 "values-b+sr+Latn": strings(app_name="Srpski")}, ["drawable-xhdpi", "drawable-ldpi"]),
    "rawlabel": (manifest(app_attrs='android:label="Raw &amp; label with spaces" android:icon="@drawable/icon"'),
                 {"values": strings(other="x"), "values-es": strings(other="y")}, []),
    "nolabel": (manifest(app_attrs='android:icon="@drawable/icon"',
                         activity='<activity android:name="com.other.Start">' + LAUNCHER + '</activity>'),
                {"values": strings(app_name="unused")}, []),
    "noversion": (manifest(attrs=""), {"values": strings(app_name="No version")}, []),
    "versionspaces": (manifest(attrs='android:versionCode="12" android:versionName="  1.2  beta 3  "'),
                      {"values": strings(app_name="Spaces")}, []),
    "permissions": (manifest(sdk='<uses-sdk android:minSdkVersion="3"/>', permissions=MANY),
                    {"values": strings(app_name="Many permissions")}, []),
    "bare": (manifest(sdk="", app_attrs='android:label="Bare &quot;app&quot;"', activity="",
                      permissions=["android.permission.READ_CONTACTS"]), {}, None),
    "flags": (manifest(attrs='android:versionCode="5" android:versionName="5" android:installLocation="preferExternal"',
                       app_attrs='android:label="@string/app_name" android:debuggable="true" android:testOnly="true"',
                       sdk='<uses-sdk android:minSdkVersion="14" android:targetSdkVersion="28"/>'),
              {"values": strings(app_name="Flags")}, []),
}


def build(out, name, manifest_text, folders, drawables):
    work = os.path.join(out, "src", name)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with open(os.path.join(work, "AndroidManifest.xml"), "w", encoding="utf-8") as f:
        f.write(manifest_text)
    args = ["aapt", "package", "-f", "-M", os.path.join(work, "AndroidManifest.xml"), "-I", FRAMEWORK,
            "-F", os.path.join(out, name + ".apk")]
    if drawables is not None:
        for folder, text in folders.items():
            os.makedirs(os.path.join(work, "res", folder))
            with open(os.path.join(work, "res", folder, "strings.xml"), "w", encoding="utf-8") as f:
                f.write(text)
        for i, folder in enumerate(["drawable"] + drawables):
            os.makedirs(os.path.join(work, "res", folder))
            with open(os.path.join(work, "res", folder, "icon.png"), "wb") as f:
                f.write(png(4 + i))
        args[5:5] = ["-S", os.path.join(work, "res")]
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
    dump(out, name)


def dump(out, name):
    r = subprocess.run(["aapt", "dump", "badging", os.path.join(out, name + ".apk")], capture_output=True)
    with open(os.path.join(out, name + ".expected"), "wb") as f:
        f.write(r.stdout)
    with open(os.path.join(out, name + ".rc"), "w") as f:
        f.write("%d\n" % r.returncode)


def broken(out):
    """Files that are not usable APKs; the tests expect an error for each."""
    with zipfile.ZipFile(os.path.join(out, "locales.apk")) as z:
        good_manifest = z.read("AndroidManifest.xml")
    with open(os.path.join(out, "notzip.apk"), "wb") as f:
        f.write(b"This is not an APK.\n" * 10)
    def make(name, members):
        with zipfile.ZipFile(os.path.join(out, name + ".apk"), "w") as z:
            for member, data in members.items():
                z.writestr(member, data)
    make("nomanifest", {"classes.dex": b"dex\n035\0"})
    make("truncated", {"AndroidManifest.xml": good_manifest[:len(good_manifest) // 3]})
    make("textmanifest", {"AndroidManifest.xml": b'<?xml version="1.0"?><manifest package="a.b"/>'})
    make("badtable", {"AndroidManifest.xml": good_manifest, "resources.arsc": b"\x02\x00\x0c\x00\xff\xff\xff\x7f"})


def main():
    out = os.path.abspath(sys.argv[1])
    os.makedirs(out, exist_ok=True)
    for name, (text, folders, drawables) in CASES.items():
        build(out, name, text, folders, drawables)
    broken(out)
    with open(os.path.join(out, "cases.txt"), "w") as f:
        f.write("\n".join(CASES) + "\n")
    print("corpus of %d APKs in %s" % (len(CASES), out))


if __name__ == "__main__":
    main()
