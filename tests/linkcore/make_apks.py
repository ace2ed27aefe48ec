#!/usr/bin/env python3
"""Real APKs for the engine's install tests, built with Debian's aapt:

    make_apks.py OUTDIR    ->  app_v7.apk, app_v5.apk (com.example.app), newsdk.apk (minSdk 30)
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "aapt"))
import make_corpus  # noqa: E402


def main(out):
    os.makedirs(out, exist_ok=True)
    man = make_corpus.manifest
    cases = {
        "app_v7": man(attrs='android:versionCode="7" android:versionName="1.7"'),
        "app_v5": man(attrs='android:versionCode="5" android:versionName="1.5"'),
        "newsdk": man(package="com.example.newsdk", sdk='<uses-sdk android:minSdkVersion="30"/>'),
    }
    for name, text in cases.items():
        make_corpus.build(out, name, text, {"values": make_corpus.strings(app_name="Engine " + name)}, [])


if __name__ == "__main__":
    main(sys.argv[1])
