#!/usr/bin/env python3
"""Real APKs for the engine's install tests, built with Debian's aapt and signed with the test
key (tools/apk_sign.py):

    make_apks.py OUTDIR    ->  app_v7.apk, app_v5.apk (com.example.app), newsdk.apk (minSdk 30),
                               app_v9_other_key.apk (signed by another key), app_v9_unsigned.apk,
                               native_mips.apk (native code for processors no phone here has)
"""
import os
import shutil
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "aapt"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import apk_sign  # noqa: E402
import make_corpus  # noqa: E402


def main(out):
    os.makedirs(out, exist_ok=True)
    man = make_corpus.manifest
    cases = {
        "app_v7": man(attrs='android:versionCode="7" android:versionName="1.7"'),
        "app_v5": man(attrs='android:versionCode="5" android:versionName="1.5"'),
        "app_v9_unsigned": man(attrs='android:versionCode="9" android:versionName="1.9"'),
        "newsdk": man(package="com.example.newsdk", sdk='<uses-sdk android:minSdkVersion="30"/>'),
        "native_mips": man(package="com.example.native", attrs='android:versionCode="1" android:versionName="1"'),
    }
    for name, text in cases.items():
        make_corpus.build(out, name, text, {"values": make_corpus.strings(app_name="Engine " + name)}, [])
    with zipfile.ZipFile(os.path.join(out, "native_mips.apk"), "a") as z:
        z.writestr("lib/mips/libnative.so", b"\x7fELF mips")
    shutil.copy(os.path.join(out, "app_v9_unsigned.apk"), os.path.join(out, "app_v9_other_key.apk"))
    apk_sign.sign(os.path.join(out, "app_v9_other_key.apk"), "other")
    for name in ("app_v7", "app_v5", "newsdk", "native_mips"):
        apk_sign.sign(os.path.join(out, name + ".apk"))


if __name__ == "__main__":
    main(sys.argv[1])
