"""Makes the catalogue's files in the state folder once and reuses them on later starts.

Layout of STATE/content:
  files/<pn>-<versionCode>.apk   every app version, and the game's app on its own
  files/<pn>-<versionCode>.zip   the game: "application.apk" and the folder <pn>/ with the obb files
  files/<pn>-<versionCode>.xapk  a bundle: manifest.json, <pn>.apk (the base), config.*.apk splits,
                                 Android/obb/<pn>/main.<code>.<pn>.obb
  files/<id>.mp4                 videos
  icons/<pn>.png, icons/<id>.png
  manifest.json                  recipe stamp, and size and sha256 of every file
"""
import hashlib
import json
import os
import random
import shutil
import zipfile

import apk_builder
import catalogue_data
import icons

HERE = os.path.dirname(os.path.abspath(__file__))
# MP4 files begin with a file type box; the rest of each video is filler.
MP4_HEAD = b"\x00\x00\x00\x18ftypmp42\x00\x00\x00\x00mp42isom"


def recipe_stamp():
    """Changes whenever the data or the code that makes the files changes."""
    h = hashlib.sha256()
    for name in ("catalogue_data.py", "apk_builder.py", "icons.py", "content.py", "../apk_sign.py"):
        with open(os.path.join(HERE, name), "rb") as f:
            h.update(f.read())
    return h.hexdigest()


def apk_name(pn, code):
    return "%s-%d.apk" % (pn, code)


def zip_name(pn, code):
    return "%s-%d.zip" % (pn, code)


def bundle_name(pn, code):
    return "%s-%d.xapk" % (pn, code)


def bundle_obb_members(app):
    """The bundle's data as the XAPK holds it: Android/obb/<pn>/main.<code>.<pn>.obb"""
    return [("Android/obb/" + name, size) for name, size in obb_members(app)]


def _build_bundle(out, work, app):
    pn, (code, name) = app["pn"], app["versions"][-1]
    parts = os.path.join(out, "bundle_parts")
    os.makedirs(parts, exist_ok=True)
    base = os.path.join(parts, "base.apk")
    apk_builder.build_apk(base, work, pn, code, name, app["label_en"], app["label"],
                          icons.icon_png("game", icons.parse_colour(app["colour"])))
    rnd = random.Random(pn)
    manifest = {"xapk_version": 2, "package_name": pn, "name": app["label"], "version_code": str(code),
                "version_name": name, "split_apks": [{"file": pn + ".apk", "id": "base"}] +
                [{"file": s + ".apk", "id": s} for s in app["splits"]],
                "expansions": [{"file": m, "install_location": "EXTERNAL_STORAGE", "install_path": m}
                               for m, _ in bundle_obb_members(app)]}
    with zipfile.ZipFile(os.path.join(out, "files", bundle_name(pn, code)), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("manifest.json", json.dumps(manifest, ensure_ascii=False, indent=1))
        z.write(base, pn + ".apk")
        for split in app["splits"]:
            path = os.path.join(parts, split + ".apk")
            apk_builder.build_split(path, work, pn, code, split)
            z.write(path, split + ".apk")
        for member, size in bundle_obb_members(app):
            z.writestr(zipfile.ZipInfo(member), rnd.randbytes(size), zipfile.ZIP_STORED)
    shutil.rmtree(parts, ignore_errors=True)


def obb_members(app):
    """Data pack members as the game's data folder holds them: <pn>/main.<code>.<pn>.obb ..."""
    pn, code = app["pn"], app["versions"][-1][0]
    return [("%s/%s.%d.%s.obb" % (pn, part, code, pn), size) for part, size in sorted(app["data"].items())]


def _build_app(out, work, app):
    if app["kind"] == "bundle":
        _build_bundle(out, work, app)
        return
    files = out + "/files"
    for code, name in app["versions"]:
        kind = "game" if app["kind"] == "game" else "app"
        apk_builder.build_apk(os.path.join(files, apk_name(app["pn"], code)), work, app["pn"], code, name,
                              app["label_en"], app["label"], icons.icon_png(kind, icons.parse_colour(app["colour"])),
                              app.get("padding", 0))
    if app["kind"] == "game":
        code = app["versions"][-1][0]
        rnd = random.Random(app["pn"])
        with zipfile.ZipFile(os.path.join(files, zip_name(app["pn"], code)), "w", zipfile.ZIP_STORED) as z:
            z.write(os.path.join(files, apk_name(app["pn"], code)), "application.apk")
            z.writestr(app["pn"] + "/", b"")
            for member, size in obb_members(app):
                z.writestr(member, rnd.randbytes(size))


def _build_video(out, video):
    filler = random.Random(video["id"]).randbytes(video["size"] - len(MP4_HEAD))
    with open(os.path.join(out, "files", video["id"] + ".mp4"), "wb") as f:
        f.write(MP4_HEAD + filler)


def _build_icons(out):
    for app in catalogue_data.APPS:
        kind = "game" if app["category"] == "games" else "app"
        data = icons.icon_png(kind, icons.parse_colour(app["colour"]))
        with open(os.path.join(out, "icons", app["pn"] + ".png"), "wb") as f:
            f.write(data)
    for video in catalogue_data.VIDEOS:
        with open(os.path.join(out, "icons", video["id"] + ".png"), "wb") as f:
            f.write(icons.icon_png("video", icons.parse_colour(video["colour"])))


def _sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def _describe(out):
    files = {}
    for folder in ("files", "icons"):
        for name in sorted(os.listdir(os.path.join(out, folder))):
            path = os.path.join(out, folder, name)
            files[folder + "/" + name] = {"size": os.path.getsize(path), "sha256": _sha256(path)}
    return files


def _load(content):
    """The manifest when it belongs to this recipe and every file in it is still there."""
    try:
        with open(os.path.join(content, "manifest.json"), encoding="utf-8") as f:
            manifest = json.load(f)
    except (OSError, ValueError):
        return None
    if manifest.get("recipe") != recipe_stamp():
        return None
    for rel, meta in manifest["files"].items():
        path = os.path.join(content, rel)
        if not os.path.isfile(path) or os.path.getsize(path) != meta["size"]:
            return None
    return manifest


def ensure_content(state):
    """Returns (content folder, manifest), building everything first when needed."""
    content = os.path.join(state, "content")
    manifest = _load(content)
    if manifest:
        return content, manifest
    # Build beside the old folder and swap, so a half-built folder is never taken for content.
    out = content + ".new.%d" % os.getpid()
    shutil.rmtree(out, ignore_errors=True)
    for folder in ("files", "icons"):
        os.makedirs(os.path.join(out, folder))
    for app in catalogue_data.APPS:
        _build_app(out, os.path.join(out, "work"), app)
    for video in catalogue_data.VIDEOS:
        _build_video(out, video)
    _build_icons(out)
    manifest = {"recipe": recipe_stamp(), "files": _describe(out)}
    with open(os.path.join(out, "manifest.json"), "w", encoding="utf-8") as f:
        json.dump(manifest, f, indent=1, ensure_ascii=False)
    old = content + ".old.%d" % os.getpid()
    if os.path.exists(content):
        os.rename(content, old)
    os.rename(out, content)
    shutil.rmtree(old, ignore_errors=True)
    return content, manifest
