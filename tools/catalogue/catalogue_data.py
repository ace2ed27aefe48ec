"""What the catalogue offers: apps (one APK each version), one game with a data pack, videos.
Every file is made from these records by content.py."""

OBB_PATH = "/sdcard/Android/obb/"
BENCH_PADDING = 20 * 1024 * 1024

# Kinds: "app" is a plain APK, "game" a zip with "application.apk" and the data folder, "bundle" an
# XAPK: the base APK, split APKs (ABI, density, language) and data under Android/obb/<pn>/, offered
# through a plain app link (the program knows a bundle by its content).
# versions: (versionCode, versionName), oldest first; the last one is offered.
APPS = [
    dict(pn="com.minizum.demo.notes", kind="app", category="apps", label="随手记", label_en="Quick Notes",
         colour="#2fb36b", versions=[(1, "1.0"), (2, "2.0")], downloads=98213,
         desc="简洁好用的记事本，随时记下灵感与待办。", changelog="新增待办清单；修复同步偶尔失败的问题。"),
    dict(pn="com.minizum.demo.photo", kind="app", category="apps", label="美图 & 相册", label_en="Photos & Albums",
         colour="#e8566c", versions=[(4, "1.4")], downloads=76120,
         desc="整理手机里的照片，一键美化。", changelog="优化大图浏览速度。"),
    dict(pn="com.minizum.demo.weather", kind="app", category="tools", label="天气预报", label_en="Weather",
         colour="#3a8ee6", versions=[(3, "1.3")], downloads=65002,
         desc="实时天气与未来七天预报。", changelog="新增空气质量提醒。"),
    dict(pn="com.minizum.demo.flashlight", kind="app", category="tools", label="手电筒", label_en="Flashlight",
         colour="#6b6bd6", versions=[(1, "1.0")], downloads=40533,
         desc="小巧的手电筒，一点就亮。", changelog="首个版本。"),
    dict(pn="com.minizum.demo.chat", kind="app", category="social", label="微聊", label_en="Chat",
         colour="#f5a623", versions=[(5, "2.1")], downloads=120877,
         desc="和朋友随时随地聊天。", changelog="支持语音消息。"),
    dict(pn="com.minizum.demo.forum", kind="app", category="social", label="同城社区", label_en="Local Forum",
         colour="#13a8a8", versions=[(2, "1.1")], downloads=22310,
         desc="发现身边的新鲜事。", changelog="界面焕新。"),
    dict(pn="com.minizum.demo.chess", kind="app", category="games", label="象棋大师", label_en="Chess Master",
         colour="#a0522d", versions=[(6, "3.0")], downloads=54100,
         desc="经典中国象棋，人机对战。", changelog="新增残局闯关。"),
    dict(pn="com.minizum.demo.jump", kind="game", category="games", label="跳跳乐", label_en="Jump Jump",
         colour="#ff7a45", versions=[(2, "1.2")], downloads=88004,
         desc="简单又上瘾的跳跃小游戏（含数据包）。", changelog="新增十个关卡。",
         data={"main": 1024 * 1024, "patch": 64 * 1024}),
    dict(pn="com.minizum.demo.runner", kind="bundle", category="games", label="极速跑酷", label_en="Speed Runner",
         colour="#3cb371", versions=[(3, "1.3")], downloads=67450,
         desc="流畅的跑酷游戏（应用包：基础包与分包）。", changelog="新增夜间赛道。",
         splits=["config.arm64_v8a", "config.armeabi_v7a", "config.x86_64", "config.xhdpi", "config.xxhdpi",
                 "config.xxxhdpi", "config.zh", "config.en"],
         data={"main": 256 * 1024}),
    # The benchmark's large package: listed only among the tools, never on the start page.
    dict(pn="com.minizum.demo.bigapp", kind="app", category="tools", label="大型应用测试", label_en="Big Test App",
         colour="#607d8b", versions=[(1, "1.0")], downloads=0, bench=True,
         desc="约 20 MB 的测试安装包。", changelog="首个版本。", padding=BENCH_PADDING),
]

VIDEOS = [
    dict(id="scenery", category="movie", label="山水风光", colour="#2f7fb3", size=256 * 1024),
    dict(id="citylife", category="tv", label="都市故事 第1集", colour="#8e44ad", size=320 * 1024),
    dict(id="littlebear", category="anime", label="小熊历险记", colour="#d35400", size=192 * 1024),
]

APP_CATEGORIES = [("games", "游戏"), ("apps", "应用"), ("tools", "工具"), ("social", "社交")]
VIDEO_CATEGORIES = [("movie", "电影"), ("tv", "电视剧"), ("anime", "动漫")]
