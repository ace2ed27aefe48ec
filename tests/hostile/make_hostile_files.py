#!/usr/bin/env python3
"""Hostile APKs, app bundles and game archives, built with Debian's aapt, for the tests that show
such files doing no harm:

    make_hostile_files.py OUTDIR

writes into OUTDIR (and lists in OUTDIR/hostile.json, with what each file is and what the
program must do with it):

  apk_<case>.apk          an APK whose manifest names the package of <case> (PACKAGES below)
  bundle_<case>.<ext>     a bundle (.xapk, .apks, .apkm) whose base APK names that package
  decoy.apk               a sound APK of com.example.decoy (a link naming another package)
  game_<case>.zip         a game archive (application.apk and data) with one member named as in
  bundle_member_<case>.apks  MEMBERS below, next to sound members

aapt refuses to write a package name with "/" or "\\", so the APK is built with a placeholder of
the same length and the manifest's string pool is patched afterwards: Android's own tools read
the result the same way (`aapt dump badging` prints the hostile name).
"""
import json
import os
import shutil
import subprocess
import sys
import zipfile

FRAMEWORK = "/usr/share/android-framework-res/framework-res.apk"

# case: (package name, is it a valid Android package name)
PACKAGES = {
    "traversal": ("../../../zzsentinel", False),
    "backslash": ("..\\..\\..\\zzsentinel", False),
    "drive": ("C:.zzsentinel", False),
    "reserved": ("con.aux", True),  # valid, and still never a file or folder name
    "overlong": ("a." + "b" * 300, False),
    "onesegment": ("zzsentinel", False),
}

# case: member name (next to sound members)
MEMBERS = {
    "stream": "application.apk:evil",
    "dotdot": "../zzescape.txt",
    "deepdotdot": "data/../../zzescape.txt",
    "drive": "C:zzescape.txt",
    "driveabs": "C:/zzescape.txt",
    "absolute": "/zzescape.txt",
    "backslash": "..\\zzescape.txt",
    "backslashdir": "data\\..\\..\\zzescape.txt",
    "device": "data/con.txt",
}

BUNDLE_EXTENSIONS = [".xapk", ".apks", ".apkm"]


def manifest(package, label, split=None):
    extra = ' split="%s"' % split if split else ' android:versionName="1.0"'
    if split:
        app = '<application android:hasCode="false" />'
    elif has_resources(package):
        app = '<application android:label="@string/app_name" />'
    else:
        app = '<application android:label="%s" />' % label
    return ('<?xml version="1.0" encoding="utf-8"?>\n'
            '<manifest xmlns:android="http://schemas.android.com/apk/res/android" package="%s" '
            'android:versionCode="1"%s>%s</manifest>\n' % (package, extra, app))


def placeholder(package):
    """A name aapt accepts, of the same length, that occurs nowhere else in the manifest."""
    if len(package) < 3:
        raise ValueError(package)
    return "q." + "z" * (len(package) - 2)


def has_resources(package):
    """aapt's resource table holds package names of up to 127 characters; a longer one gets no
    resources, so its label is a plain attribute (which aapt does not print)."""
    return len(package) < 128


def aapt_package(work, text, out, label, package):
    """The label is a string resource: aapt prints it as the application's label."""
    if not has_resources(package):
        os.makedirs(work, exist_ok=True)
        path = os.path.join(work, "AndroidManifest.xml")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        subprocess.run(["aapt", "package", "-f", "-M", path, "-I", FRAMEWORK, "-F", out], check=True,
                       stdout=subprocess.DEVNULL)
        return
    os.makedirs(os.path.join(work, "res", "values"), exist_ok=True)
    path = os.path.join(work, "AndroidManifest.xml")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    with open(os.path.join(work, "res", "values", "strings.xml"), "w", encoding="utf-8") as f:
        f.write('<resources><string name="app_name">%s</string></resources>' % label)
    subprocess.run(["aapt", "package", "-f", "-M", path, "-S", os.path.join(work, "res"), "-I", FRAMEWORK, "-F", out],
                   check=True, stdout=subprocess.DEVNULL)


def patch_manifest(apk, old, new):
    """Replaces the package name in the binary manifest's string pool (UTF-16 or UTF-8 there)."""
    with zipfile.ZipFile(apk) as z:
        members = [(info, z.read(info.filename)) for info in z.infolist()]
    patched = []
    for info, data in members:
        if info.filename == "AndroidManifest.xml":
            done = False
            for enc in ("utf-16-le", "utf-8"):
                o, n = old.encode(enc), new.encode(enc)
                if o in data:
                    data = data.replace(o, n)
                    done = True
            if not done:
                raise RuntimeError("placeholder not found in %s" % apk)
        patched.append((info, data))
    with zipfile.ZipFile(apk, "w") as z:
        for info, data in patched:
            z.writestr(info, data)


def build_apk(out, work, name, package, label="Hostile", split=None):
    apk = os.path.join(out, name)
    stand_in = placeholder(package) if not valid_for_aapt(package) else package
    aapt_package(os.path.join(work, "m_" + name), manifest(stand_in, label, split), apk, label, stand_in)
    if stand_in != package:
        patch_manifest(apk, stand_in, package)
    return apk


def valid_for_aapt(package):
    return all(c.isalnum() or c in "._" for c in package) and "." in package


def write_zip(path, members):
    """members: list of (name, bytes); names are stored byte for byte."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in members:
            info = zipfile.ZipInfo(name)
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main(out):
    out = os.path.abspath(out)
    os.makedirs(out, exist_ok=True)
    work = os.path.join(out, "src")
    shutil.rmtree(work, ignore_errors=True)
    index = []

    for i, (case, (package, valid)) in enumerate(PACKAGES.items()):
        apk = build_apk(out, work, "apk_%s.apk" % case, package)
        index.append({"file": os.path.basename(apk), "kind": "apk", "package": package, "valid_package": valid})
        ext = BUNDLE_EXTENSIONS[i % len(BUNDLE_EXTENSIONS)]
        split = build_apk(work, work, "split_%s.apk" % case, package, split="config.xhdpi")
        bundle = os.path.join(out, "bundle_%s%s" % (case, ext))
        members = [("base.apk", read(apk)), ("split_config.xhdpi.apk", read(split))]
        if ext == ".xapk":
            members.insert(0, ("manifest.json", json.dumps({"xapk_version": 2, "package_name": package}).encode()))
        write_zip(bundle, members)
        index.append({"file": os.path.basename(bundle), "kind": "bundle", "package": package, "valid_package": valid})

    decoy = build_apk(out, work, "decoy.apk", "com.example.decoy", label="Decoy")
    index.append({"file": os.path.basename(decoy), "kind": "apk", "package": "com.example.decoy", "valid_package": True})

    sound = build_apk(work, work, "sound.apk", "com.example.hostilegame", label="Sound")
    for case, member in MEMBERS.items():
        game = os.path.join(out, "game_%s.zip" % case)
        write_zip(game, [("application.apk", read(sound)), ("com.example.hostilegame/main.1.obb", b"OBB"),
                         (member, b"ESCAPED")])
        index.append({"file": os.path.basename(game), "kind": "game", "member": member})
        bundle = os.path.join(out, "bundle_member_%s.apks" % case)
        name = member if member.endswith(".apk") or ":" in member else member.replace(".txt", ".apk")
        write_zip(bundle, [("base.apk", read(sound)), (name, read(sound))])
        index.append({"file": os.path.basename(bundle), "kind": "bundle", "member": name})

    shutil.rmtree(work, ignore_errors=True)
    with open(os.path.join(out, "hostile.json"), "w", encoding="utf-8") as f:
        json.dump(index, f, indent=1)
    print("hostile files in %s" % out)


if __name__ == "__main__":
    main(sys.argv[1])
