"""The catalogue's HTML pages: the app start page, category and rank pages, app pages and the
video pages. Plain HTML and CSS for the embedded Internet Explorer control, no script. Every
download link carries a stable id ("dl-<pn>", "dl-<pn>-<versionCode>", "dl-video-<id>") and
data-kind / data-pn / data-version / data-video attributes for tests that click them."""
import html

import catalogue_data

STYLE = """
body{margin:0;font-family:"Microsoft YaHei","微软雅黑","WenQuanYi Micro Hei",sans-serif;font-size:13px;
  background:#f4f6f5;color:#333}
a{color:#333;text-decoration:none}
.top{background:#2fb36b;color:#fff;padding:12px 20px;font-size:18px}
.top span{font-size:12px;margin-left:12px;color:#e3f6eb}
h2{font-size:15px;font-weight:normal;margin:16px 20px 6px;padding-left:8px;border-left:4px solid #2fb36b}
.grid{padding:0 12px 8px}
.card{display:inline-block;vertical-align:top;width:162px;margin:6px;padding:12px 0;background:#fff;
  border:1px solid #e1e8e4;border-radius:6px;text-align:center}
.card img{display:block;margin:0 auto 6px;border:0}
.name{display:block;height:20px;line-height:20px;padding:0 8px;overflow:hidden;white-space:nowrap;
  text-overflow:ellipsis}
.meta{display:block;color:#999;font-size:12px;margin:2px 0 8px}
.dl{display:inline-block;padding:4px 22px;border-radius:14px;background:#2fb36b;color:#fff}
.dl:hover{background:#27995b}
.rank{margin:6px 20px;border-collapse:collapse;width:720px;background:#fff}
.rank td{border-bottom:1px solid #eef2f0;padding:8px 10px}
.rank .no{width:30px;color:#2fb36b;font-size:16px;text-align:center}
.rank .pic{width:40px}
.rank .count{color:#999;font-size:12px}
.rank .act{width:90px;text-align:right}
.detail{margin:16px 20px;padding:16px;background:#fff;border:1px solid #e1e8e4;border-radius:6px}
.detail img{float:left;margin-right:16px}
.detail h1{font-size:20px;font-weight:normal;margin:4px 0 6px}
.detail p{margin:10px 0;line-height:20px;clear:left}
.old{margin:4px 0}
.old .dl{padding:2px 14px;background:#8fcfab}
.empty{margin:40px;color:#999;text-align:center}
"""


def e(text):
    return html.escape(str(text), quote=True)


def size_text(n):
    if n >= 1024 * 1024:
        return "%.1f MB" % (n / 1048576.0)
    return "%d KB" % max(1, (n + 1023) // 1024)


def page(title, header, body):
    return ('<!DOCTYPE html>\n<html><head><meta charset="utf-8">'
            '<meta http-equiv="X-UA-Compatible" content="IE=edge">'
            "<title>%s</title><style>%s</style></head>\n<body>\n<div class=\"top\">%s<span>%s</span></div>\n"
            "%s\n</body></html>\n" % (e(title), STYLE, e(header), e(title), body))


def app_button(app, apk=None, text="下载"):
    """The download link of an app or game (apk: an older version of an app)."""
    if apk:
        return ('<a class="dl" id="dl-%s-%d" data-kind="app" data-pn="%s" data-version="%d" href="%s">%s</a>'
                % (e(app["pn"]), apk["versionCode"], e(app["pn"]), apk["versionCode"], e(apk["link"]), e(text)))
    return ('<a class="dl" id="dl-%s" data-kind="%s" data-pn="%s" data-version="%d" href="%s">%s</a>'
            % (e(app["pn"]), "game" if app["kind"] == "game" else "app", e(app["pn"]), app["versionCode"],
               e(app["link"]), e(text)))


def app_card(app):
    return ('<div class="card"><a class="item" id="app-%s" href="/apps/%s"><img src="%s" width="72" height="72" '
            'alt=""><span class="name">%s</span></a><span class="meta">版本 %s · %s</span>%s</div>'
            % (e(app["pn"]), e(app["pn"]), e(app["icon"]), e(app["label"]), e(app["versionName"]),
               size_text(app["size"]), app_button(app)))


def video_card(video):
    return ('<div class="card"><img src="%s" width="72" height="72" alt=""><span class="name">%s</span>'
            '<span class="meta">%s</span><a class="dl" id="dl-video-%s" data-kind="video" data-video="%s" '
            'href="%s">下载</a></div>'
            % (e(video["icon"]), e(video["label"]), size_text(video["size"]), e(video["id"]), e(video["id"]),
               e(video["link"])))


def section(title, cards):
    if not cards:
        return '<h2>%s</h2><div class="empty">暂无内容</div>' % e(title)
    return '<h2>%s</h2><div class="grid">%s</div>' % (e(title), "\n".join(cards))


def start_page(cat):
    listed = [a for a in cat.apps if not a["bench"]]
    return page("首页", "应用中心", "\n".join([
        section("精品应用", [app_card(a) for a in listed if a["category"] != "games"]),
        section("热门游戏", [app_card(a) for a in listed if a["category"] == "games"]),
        section("精彩视频", [video_card(v) for v in cat.videos])]))


def category_page(cat, key, title):
    return page(title, "应用中心", section(title, [app_card(a) for a in cat.apps if a["category"] == key]))


def rank_page(cat):
    ranked = sorted((a for a in cat.apps if not a["bench"]), key=lambda a: -a["downloads"])
    rows = ['<tr><td class="no">%d</td><td class="pic"><img src="%s" width="36" height="36" alt=""></td>'
            '<td><a class="item" id="app-%s" href="/apps/%s">%s</a></td><td class="count">%s 次下载 · %s</td>'
            '<td class="act">%s</td></tr>' % (i + 1, e(a["icon"]), e(a["pn"]), e(a["pn"]), e(a["label"]), a["downloads"],
                                  size_text(a["size"]), app_button(a))
            for i, a in enumerate(ranked)]
    return page("排行榜", "应用中心", '<h2>下载排行</h2><table class="rank">%s</table>' % "\n".join(rows))


def app_page(cat, app):
    older = "".join('<div class="old">版本 %s（%s）%s</div>' % (e(a["versionName"]), size_text(a["size"]),
                                                             app_button(app, a, "下载此版本"))
                    for a in app["apks"][1:] if app["kind"] == "app")
    body = ('<div class="detail"><img src="%s" width="72" height="72" alt=""><h1>%s</h1>'
            '<div class="meta">版本 %s · %s · %s 次下载</div>%s<p>%s</p><p>更新内容：%s</p>%s</div>'
            % (e(app["icon"]), e(app["label"]), e(app["versionName"]), size_text(app["size"]), app["downloads"],
               app_button(app), e(app["desc"]), e(app["changelog"]),
               ("<p>历史版本</p>" + older) if older else ""))
    return page(app["label"], "应用中心", body)


def video_start_page(cat):
    return page("视频首页", "视频中心", "\n".join(
        section(title, [video_card(v) for v in cat.videos if v["category"] == key])
        for key, title in catalogue_data.VIDEO_CATEGORIES))


def video_category_page(cat, key, title):
    return page(title, "视频中心", section(title, [video_card(v) for v in cat.videos if v["category"] == key]))


def not_found_page():
    return page("找不到页面", "应用中心", '<div class="empty">找不到这个页面。</div>')


def render(cat, path):
    """The page at this path (without its query), or None."""
    if path == "/":
        return start_page(cat)
    if path == "/rank":
        return rank_page(cat)
    if path == "/api/tiny":
        return video_start_page(cat)
    for key, title in catalogue_data.APP_CATEGORIES:
        if path == "/category/" + key:
            return category_page(cat, key, title)
    for key, title in catalogue_data.VIDEO_CATEGORIES:
        if path == "/video/category/" + key:
            return video_category_page(cat, key, title)
    if path.startswith("/apps/") and path[len("/apps/"):] in cat.by_pn:
        return app_page(cat, cat.by_pn[path[len("/apps/"):]])
    return None


PAGE_PATHS = (["/", "/rank", "/api/tiny"] + ["/category/" + k for k, _ in catalogue_data.APP_CATEGORIES]
              + ["/video/category/" + k for k, _ in catalogue_data.VIDEO_CATEGORIES])
