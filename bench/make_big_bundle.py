#!/usr/bin/env python3
"""A large app bundle (.xapk) for the UI stall benchmark: manifest.json, a base APK of about SIZE_MB
(a real APK made by Debian's aapt with a stored padding asset of random bytes, signed with the test
key), two real split APKs and a small data file, all stored. Opening it makes the APK dialog unpack
and read every APK, as it does for a large game bundle.

    make_big_bundle.py OUT.xapk SIZE_MB

The bundle is made again only when OUT.xapk is missing or of another size request (a stamp beside it).
"""
import json
import os
import random
import shutil
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools", "catalogue"))
import apk_builder  # noqa: E402
import icons  # noqa: E402

PN = "com.minizum.demo.bigbundle"
CODE, NAME = 1, "1.0"
SPLITS = ["config.arm64_v8a", "config.xxhdpi"]
OBB = "Android/obb/%s/main.%d.%s.obb" % (PN, CODE, PN)


def main():
    out, size_mb = sys.argv[1], int(sys.argv[2])
    stamp = out + ".stamp"
    want = "%s %d" % (PN, size_mb)
    if os.path.exists(out) and os.path.exists(stamp) and open(stamp).read() == want:
        return
    work = out + ".work"
    parts = out + ".parts"
    shutil.rmtree(parts, ignore_errors=True)
    os.makedirs(parts)
    base = os.path.join(parts, "base.apk")
    apk_builder.build_apk(base, work, PN, CODE, NAME, "Big Bundle", "\u5927\u578b\u5e94\u7528\u5305",
                          icons.icon_png("game", icons.parse_colour("#546e7a")), padding=size_mb * 1024 * 1024)
    manifest = {"xapk_version": 2, "package_name": PN, "name": "\u5927\u578b\u5e94\u7528\u5305",
                "version_code": str(CODE), "version_name": NAME,
                "split_apks": [{"file": PN + ".apk", "id": "base"}] + [{"file": s + ".apk", "id": s} for s in SPLITS],
                "expansions": [{"file": OBB, "install_location": "EXTERNAL_STORAGE", "install_path": OBB}]}
    tmp = out + ".new"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_STORED, allowZip64=True) as z:
        z.writestr("manifest.json", json.dumps(manifest, ensure_ascii=False, indent=1))
        z.write(base, PN + ".apk")
        for split in SPLITS:
            path = os.path.join(parts, split + ".apk")
            apk_builder.build_split(path, work, PN, CODE, split)
            z.write(path, split + ".apk")
        z.writestr(zipfile.ZipInfo(OBB), random.Random(PN).randbytes(64 * 1024))
    os.replace(tmp, out)
    with open(stamp, "w") as f:
        f.write(want)
    shutil.rmtree(parts, ignore_errors=True)


if __name__ == "__main__":
    main()
