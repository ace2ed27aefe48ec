"""Real APKs built with Debian's aapt: a manifest, labels as string resources (English default,
Chinese for zh-rCN), a launcher icon and optionally an uncompressed padding asset; signed with
the test key (tools/apk_sign.py), as phones install only signed APKs."""
import os
import random
import shutil
import subprocess
import sys
from xml.sax.saxutils import escape

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import apk_sign  # noqa: E402

FRAMEWORK = "/usr/share/android-framework-res/framework-res.apk"
MANIFEST = """<?xml version="1.0" encoding="utf-8"?>
<manifest xmlns:android="http://schemas.android.com/apk/res/android" package="{pn}"
    android:versionCode="{code}" android:versionName="{name}">
  <uses-sdk android:minSdkVersion="9" android:targetSdkVersion="21"/>
  <uses-permission android:name="android.permission.INTERNET"/>
  <application android:label="@string/app_name" android:icon="@drawable/icon">
    <activity android:name=".MainActivity">
      <intent-filter><action android:name="android.intent.action.MAIN"/>
        <category android:name="android.intent.category.LAUNCHER"/></intent-filter>
    </activity>
  </application>
</manifest>
"""
SPLIT_MANIFEST = """<?xml version="1.0" encoding="utf-8"?>
<manifest xmlns:android="http://schemas.android.com/apk/res/android" package="{pn}"
    android:versionCode="{code}" split="{split}">
  <application android:hasCode="false"/>
</manifest>
"""
AAPT_TIMEOUT = 300


def _resource_text(text):
    """A string resource value: XML-escaped, and the characters aapt gives a meaning quoted."""
    text = escape(text)
    for c in ("\\", "'", '"', "@", "?"):
        text = text.replace(c, "\\" + c)
    return text


def _write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def build_apk(out_path, work, pn, code, name, label_en, label_zh, icon, padding=0):
    """Builds out_path; work is a scratch folder that is emptied first."""
    shutil.rmtree(work, ignore_errors=True)
    _write(os.path.join(work, "AndroidManifest.xml"), MANIFEST.format(pn=pn, code=code, name=escape(name)))
    for folder, label in (("values", label_en), ("values-zh-rCN", label_zh)):
        _write(os.path.join(work, "res", folder, "strings.xml"),
               '<resources><string name="app_name">%s</string></resources>' % _resource_text(label))
    _write(os.path.join(work, "res", "drawable", "icon.png"), icon)
    args = ["aapt", "package", "-f", "-M", os.path.join(work, "AndroidManifest.xml"),
            "-S", os.path.join(work, "res"), "-I", FRAMEWORK, "-F", out_path]
    if padding:
        # Random bytes do not compress; storing them keeps the build quick and the size exact.
        _write(os.path.join(work, "assets", "padding.bin"), random.Random(pn).randbytes(padding))
        args += ["-A", os.path.join(work, "assets"), "-0", "bin"]
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=AAPT_TIMEOUT)
    apk_sign.sign(out_path)
    shutil.rmtree(work, ignore_errors=True)


def build_split(out_path, work, pn, code, split):
    """A split APK of the app: only a manifest naming the split ("config.arm64_v8a")."""
    shutil.rmtree(work, ignore_errors=True)
    _write(os.path.join(work, "AndroidManifest.xml"), SPLIT_MANIFEST.format(pn=pn, code=code, split=escape(split)))
    subprocess.run(["aapt", "package", "-f", "-M", os.path.join(work, "AndroidManifest.xml"), "-I", FRAMEWORK,
                    "-F", out_path], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=AAPT_TIMEOUT)
    apk_sign.sign(out_path)
    shutil.rmtree(work, ignore_errors=True)
