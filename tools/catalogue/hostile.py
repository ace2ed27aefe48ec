"""Hostile answers of the catalogue, under /hostile/, for the tests that show the program refusing
them. The server hands every request to `handle` first; it answers the paths below and leaves
the rest to the server.

  /hostile/status/CODE?...       a raw answer with that status (100, 204, 304, 308, 500, 505...):
                                 its body is a real APK (the catalogue's flashlight app), so a
                                 program that saves it as the file and installs it shows on the
                                 phone; 308 carries a Location to /hostile/status/500
  /hostile/redirect-long?...     302 whose Location is about 4 KB long (to /hostile/status/500
                                 with padding); its body is the same APK
  /hostile/pages/NAME?n=NONCE    pages: script, timer, late-click, frame, names, http, files
                                 (see _pages)
  /hostile/frame                 the frame of the "frame" page (opened from localhost, the other
                                 origin of the same server)
  /hostile/files/NAME            a file of the folder set with the switch "files" (hostile zips)
  /hostile/_switch?key=value     loopback only: update_check=oversize|off, files=<folder>;
                                 the answer is the switches in force (JSON)

With update_check=oversize, the update check (/api/v1/apps) answers over 9 MiB of valid JSON
that offers "com.minizum.demo.chat" version 99 (the catalogue's newest is 5).
"""
import html
import json
import os
import threading
import urllib.parse

REASONS = {100: "Continue", 204: "No Content", 304: "Not Modified", 308: "Permanent Redirect",
           500: "Internal Server Error", 505: "HTTP Version Not Supported"}
BAIT_PN = "com.minizum.demo.flashlight"  # not on the tests' phone
LONG_LOCATION = 4096
OVERSIZE = 9 * 1024 * 1024

# The links of the "http" page: what each answers.
HTTP_LINKS = [("100", "/hostile/status/100"), ("204", "/hostile/status/204"), ("304", "/hostile/status/304"),
              ("308", "/hostile/status/308"), ("500", "/hostile/status/500"), ("505", "/hostile/status/505"),
              ("redirect-long", "/hostile/redirect-long")]

_lock = threading.Lock()
_switches = {"update_check": "off", "files": ""}


def _bait(cat):
    """The bytes of a real APK, the body of every hostile answer."""
    app = cat.by_pn[BAIT_PN]
    with open(app["apks"][0]["path"], "rb") as f:
        return f.read()


def app_link(base, path, pn=BAIT_PN, name="hostile", nonce=""):
    """A catalogue app link on `base` whose file is at `path`. The program downloads an address
    once, so a test gives each run its own `nonce` (an "n=" value first in the query)."""
    return "%s%s?n=%s&content-type=application&name=%s&pn=%s&icon=%s/icons/%s.png" % (
        base, path, urllib.parse.quote(nonce), urllib.parse.quote(name), pn, base, pn)


def _raw(handler, code, body=b"", headers=()):
    """Writes an answer byte by byte as given (no checks of what the status allows), then closes."""
    lines = ["HTTP/1.1 %d %s" % (code, REASONS.get(code, "Hostile"))]
    if code == 100:
        # An interim answer with nothing final after it: the body follows the blank line.
        lines += ["", ""]
        handler.wfile.write("\r\n".join(lines).encode("latin-1") + body)
    else:
        lines += ["%s: %s" % kv for kv in headers]
        lines += ["Content-Type: application/vnd.android.package-archive", "Content-Length: %d" % len(body),
                  "Connection: close", "", ""]
        handler.wfile.write("\r\n".join(lines).encode("latin-1") + body)
    handler.wfile.flush()
    handler.close_connection = True
    handler.log_request(code)


def _page(title, body, script=""):
    return ('<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>%s</title></head>\n<body>\n<h1>%s</h1>\n%s\n'
            '<script>%s</script>\n</body></html>\n' % (html.escape(title), html.escape(title), body, script))


def _pages(cat, name, other_origin, nonce):
    """The hostile catalogue pages; each reaches a download link of the bait app in its own way.
    `nonce` goes into every link they hold (see app_link)."""
    link = json.dumps(app_link(cat.base, "/files/" + cat.by_pn[BAIT_PN]["apks"][0]["file"], nonce=nonce + name))
    if name == "script":  # navigates as soon as it has loaded
        return _page("script", "<p>loading</p>", "window.location.href = %s;" % link)
    if name == "timer":  # a timer, no click at all
        return _page("timer", "<p>wait</p>", "setTimeout(function () { window.location.href = %s; }, 300);" % link)
    if name == "late-click":  # a click elsewhere, the navigation 2 s later
        return _page("late-click", '<button id="elsewhere" style="width:200px;height:60px">more</button>',
                     "document.getElementById('elsewhere').onclick = function () {"
                     " setTimeout(function () { window.location.href = %s; }, 2000); };" % link)
    if name == "frame":  # a frame of the other origin holding a download link
        return _page("frame", '<iframe id="other" src="%s/hostile/frame?n=%s" width="400" height="200"></iframe>'
                     % (html.escape(other_origin), html.escape(urllib.parse.quote(nonce))))
    if name == "names":  # video links whose titles name files
        video = cat.videos[0]
        links = []
        for i, title in enumerate(["keep.mp4", "..\\..\\x.mp4", "C:\\Windows\\win.ini"]):
            href = "%s?n=%s&content-type=video&name=%s&" % (video["url"], urllib.parse.quote(nonce),
                                                             urllib.parse.quote(title, safe=""))
            links.append('<p><a id="name-%d" href="%s" style="font-size:24px">%s</a></p>'
                         % (i, html.escape(href), html.escape(title)))
        return _page("names", "\n".join(links))
    if name == "http":  # download links whose answers are hostile
        links = ['<p><a id="http-%s" href="%s" style="font-size:24px">%s</a></p>'
                 % (what, html.escape(app_link(cat.base, path, nonce=nonce)), what) for what, path in HTTP_LINKS]
        return _page("http", "\n".join(links))
    if name == "files":  # the switched folder's game archives behind game links
        with _lock:
            folder = _switches["files"]
        names = sorted(n for n in (os.listdir(folder) if folder and os.path.isdir(folder) else [])
                       if n.endswith(".zip"))
        links = ['<p><a id="file-%d" data-file="%s" href="%s/hostile/files/%s?n=%s&amp;content-type=application/zip&amp;'
                 'name=%s&amp;pn=com.minizum.demo.jump&amp;filepath=/sdcard/Android/obb/&amp;icon=%s" '
                 'style="font-size:24px">%s</a></p>'
                 % (i, html.escape(n), cat.base, urllib.parse.quote(n), urllib.parse.quote(nonce), urllib.parse.quote(n),
                    html.escape(cat.icon_url("com.minizum.demo.jump")), html.escape(n)) for i, n in enumerate(names)]
        return _page("files", "\n".join(links))
    return None


def _frame(cat, nonce):
    href = app_link(cat.base, "/files/" + cat.by_pn[BAIT_PN]["apks"][0]["file"], nonce=nonce + "frame")
    return _page("frame", '<a id="dl" href="%s" style="display:block;width:300px;height:80px;font-size:30px">下载</a>'
                 % html.escape(href))


def _update_check(handler, cat, query):
    pns = urllib.parse.parse_qs(query).get("pns", [""])[-1]
    answer = cat.update_entries([p for p in pns.split(",") if p])
    chat = cat.by_pn["com.minizum.demo.chat"]
    answer.append({"packageName": chat["pn"], "title": chat["label"], "changelog": "x",
                   "icons": {"px48": chat["icon"], "px72": chat["icon"]},
                   "apks": [{"versionCode": 99, "versionName": "99", "bytes": 1000,
                             "downloadUrl": {"url": app_link(cat.base, "/hostile/status/500", chat["pn"])}}]})
    text = json.dumps(answer, ensure_ascii=False).encode("utf-8")
    body = text[:-1] + b" " * max(0, OVERSIZE - len(text)) + b"]"
    handler.send_response(200)
    handler.send_header("Content-Type", "application/json; charset=utf-8")
    handler.send_header("Content-Length", str(len(body)))
    handler.end_headers()
    try:
        handler.wfile.write(body)
    except (BrokenPipeError, ConnectionResetError):
        handler.close_connection = True


def _nonce(query):
    return urllib.parse.parse_qs(query).get("n", [""])[-1]


def _switch(handler, query):
    if not handler.client_address[0].startswith("127."):
        handler.answer(403, "loopback only\n")
        return
    changes = dict(urllib.parse.parse_qsl(query))
    with _lock:
        for key, value in changes.items():
            if key in _switches:
                _switches[key] = value
        now = dict(_switches)
    handler.answer_json(now)


def handle(handler, path, query, head):
    """Answers a hostile path and returns True; False for every other path."""
    cat = handler.server.cat
    if path == "/api/v1/apps":
        with _lock:
            oversize = _switches["update_check"] == "oversize"
        if oversize:
            _update_check(handler, cat, query)
        return oversize
    if not path.startswith("/hostile/"):
        return False
    rest = path[len("/hostile/"):]
    if rest == "_switch":
        _switch(handler, query)
    elif rest.startswith("status/") and rest[len("status/"):].isdigit():
        code = int(rest[len("status/"):])
        headers = [("Location", "/hostile/status/500?after=308")] if code == 308 else []
        _raw(handler, code, _bait(cat), headers)
    elif rest == "redirect-long":
        pad = "a" * LONG_LOCATION
        _raw(handler, 302, _bait(cat), [("Location", "%s/hostile/status/500?after=redirect&pad=%s" % (cat.base, pad))])
    elif rest.startswith("pages/"):
        other = cat.base.replace("127.0.0.1", "localhost")
        text = _pages(cat, rest[len("pages/"):], other, _nonce(query))
        if text is None:
            handler.answer(404, "not found\n", head=head)
        else:
            handler.answer_html(text, head=head)
    elif rest == "frame":
        handler.answer_html(_frame(cat, _nonce(query)), head=head)
    elif rest.startswith("files/"):
        with _lock:
            folder = _switches["files"]
        name = rest[len("files/"):]
        if not folder or "/" in name or name.startswith(".") or not os.path.isfile(os.path.join(folder, name)):
            handler.answer(404, "not found\n", head=head)
        else:
            handler.send_file(os.path.join(folder, name), head, handler.server.faults.for_path(path))
    else:
        handler.answer(404, "not found\n", head=head)
    return True
