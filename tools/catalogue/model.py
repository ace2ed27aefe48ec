"""The catalogue as the pages, the API and `info` see it: the records of catalogue_data joined with
the built files, and the download links in the forms the program's link filter reads:

  app:   /files/<pn>-<code>.apk?content-type=application&name=<name>&pn=<pn>&icon=<icon address>
  game:  /files/<pn>-<code>.zip?content-type=application/zip&name=<name>&pn=<pn>&filepath=<obb folder>&icon=<icon>
  video: /files/<id>.mp4?content-type=video&name=<name>&
  (a bundle's link is an app link to its .xapk)

The filter takes each value up to the next "&" (the icon may run to the end), so name, pn and
filepath are always followed by "&" and names are percent-encoded UTF-8.
"""
import os
import urllib.parse

import catalogue_data
import content


def quote_name(text):
    return urllib.parse.quote(text, safe="")


class Catalogue:
    def __init__(self, content_dir, manifest, port, base=None):
        self.dir = content_dir
        self.meta = manifest["files"]
        self.base = base or "http://127.0.0.1:%d" % port
        self.apps = [self._app(a) for a in catalogue_data.APPS]
        self.videos = [self._video(v) for v in catalogue_data.VIDEOS]
        self.by_pn = {a["pn"]: a for a in self.apps}
        self.extra_files = {}  # served name -> path, e.g. an offered setup program

    def _file(self, name):
        meta = self.meta["files/" + name]
        return {"file": name, "path": os.path.join(self.dir, "files", name), "url": self.base + "/files/" + name,
                "size": meta["size"], "sha256": meta["sha256"]}

    def icon_url(self, key):
        return "%s/icons/%s.png" % (self.base, key)

    def _app_link(self, rec, file_url):
        return "%s?content-type=application&name=%s&pn=%s&icon=%s" % (
            file_url, quote_name(rec["label"]), rec["pn"], self.icon_url(rec["pn"]))

    def _apk(self, rec, code, name):
        # A bundle is offered, and updated, as the whole bundle.
        file = content.bundle_name(rec["pn"], code) if rec["kind"] == "bundle" else content.apk_name(rec["pn"], code)
        apk = dict(self._file(file), versionCode=code, versionName=name)
        apk["link"] = self._app_link(rec, apk["url"])
        return apk

    def _app(self, rec):
        app = {k: rec[k] for k in ("pn", "kind", "category", "label", "label_en", "desc", "changelog", "downloads")}
        app["bench"] = rec.get("bench", False)
        app["icon"] = self.icon_url(rec["pn"])
        app["apks"] = [self._apk(rec, code, name) for code, name in reversed(rec["versions"])]  # newest first
        latest = app["apks"][0]
        app.update(versionCode=latest["versionCode"], versionName=latest["versionName"])
        if rec["kind"] == "game":
            game = self._file(content.zip_name(rec["pn"], latest["versionCode"]))
            app.update(game, filepath=catalogue_data.OBB_PATH,
                       data=[{"name": n, "size": s} for n, s in content.obb_members(rec)])
            app["link"] = "%s?content-type=application/zip&name=%s&pn=%s&filepath=%s&icon=%s" % (
                game["url"], quote_name(rec["label"]), rec["pn"], catalogue_data.OBB_PATH, app["icon"])
        else:
            app.update({k: latest[k] for k in ("file", "path", "url", "size", "sha256", "link")})
        if rec["kind"] == "bundle":
            app["bundle"] = {"base": rec["pn"] + ".apk", "splits": list(rec["splits"]),
                             "data": [{"name": n, "size": s} for n, s in content.bundle_obb_members(rec)]}
        return app

    def _video(self, rec):
        video = dict(self._file(rec["id"] + ".mp4"), id=rec["id"], category=rec["category"], label=rec["label"],
                     icon=self.icon_url(rec["id"]))
        video["link"] = "%s?content-type=video&name=%s&" % (video["url"], quote_name(rec["label"]))
        return video

    def served_file(self, name):
        """Local path of a file under /files/, or None."""
        if name in self.extra_files:
            return self.extra_files[name]
        if "files/" + name in self.meta:
            return os.path.join(self.dir, "files", name)
        return None

    def icon_file(self, name):
        return os.path.join(self.dir, "icons", name) if "icons/" + name in self.meta else None

    def update_entries(self, pns):
        """The update check's answer for these package names: known ones, in the asked order.
        A game's update is its app alone (an update is always installed as a plain APK)."""
        answer = []
        for pn in pns:
            app = self.by_pn.get(pn)
            if not app:
                continue
            answer.append({
                "packageName": pn, "title": app["label"], "changelog": app["changelog"],
                "icons": {"px48": app["icon"], "px72": app["icon"]},
                "apks": [{"versionCode": a["versionCode"], "versionName": a["versionName"], "bytes": a["size"],
                          "downloadUrl": {"url": a["link"]}} for a in app["apks"]],
            })
        return answer

    def info(self):
        return {"base": self.base, "apps": self.apps, "videos": self.videos}
