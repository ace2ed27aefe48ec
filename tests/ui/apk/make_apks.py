#!/usr/bin/env python3
"""Real APKs for the APK dialog tests, built with Debian's aapt by the aapt tests' recipe and
signed with the test key (phones install only signed APKs), and copies of one under file names
that a command shell would read wrongly.

    make_apks.py OUTDIR
"""
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "aapt"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools"))
import apk_sign  # noqa: E402
import make_corpus  # noqa: E402

# Copies of ascii.apk; the tests read the same list from odd_names.txt.
ODD_NAMES = [
    "100%PATH%.apk",
    "%USERNAME% 50%.apk",
    "a^b^^c.apk",
    "x & y.apk",
    "wow!important!.apk",
    "(copy) (2).apk",
    "应用 测试.apk",
    "all %OS%^&!()[];,=' 中.apk",
]


def main():
    out = os.path.abspath(sys.argv[1])
    os.makedirs(out, exist_ok=True)
    for name in ("ascii", "chinese", "quotes", "nolabel"):
        text, folders, drawables = make_corpus.CASES[name]
        make_corpus.build(out, name, text, folders, drawables)
        apk_sign.sign(os.path.join(out, name + ".apk"))
    with open(os.path.join(out, "notzip.apk"), "wb") as f:
        f.write(b"This is not an APK.\n" * 10)
    odd = os.path.join(out, "odd")
    shutil.rmtree(odd, ignore_errors=True)
    os.makedirs(odd)
    for name in ODD_NAMES:
        shutil.copy(os.path.join(out, "ascii.apk"), os.path.join(odd, name))
    with open(os.path.join(out, "odd_names.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(ODD_NAMES) + "\n")
    print("APK dialog fixtures in %s" % out)


if __name__ == "__main__":
    main()
