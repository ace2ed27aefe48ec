#!/usr/bin/env python3
"""Draws the pictures that ship beside the program (imgs/ and template/dropWindow/images/).

Same look as the setup program's artwork (setupwindow/make_artwork.py, whose canvas this reuses):
the icon's green on white, white glyphs on green. The caption-band buttons are opaque, with the
band's own colours under them, so they look the same whether they are copied or alpha-blended
onto the band. No picture uses RGB(0, 255, 0): the manage window makes that colour see-through.

    make_page_art.py [SOURCE_TOP]     (default: the folder above tools/)
"""
import math
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'setupwindow'))
from make_artwork import Canvas, GREEN, GREEN_LIGHT, GREEN_DARK, WHITE, FONT  # noqa: E402

BAND_TOP = (0x4D, 0xB8, 0x3F)
BAND_BOTTOM = (0x36, 0x9A, 0x2A)
BAND_HEIGHT = 40
FRAME_LINE = (0x2F, 0x8A, 0x24)
PANEL_LINE = (0xC9, 0xD6, 0xC5)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def band(y):
    """Colour of the main window's caption band at row y (0..39)."""
    return mix(BAND_TOP, BAND_BOTTOM, y / (BAND_HEIGHT - 1))


def fill_band(c, x0, w, top, rows=None):
    """Paints the band from its row `top` down into the first `rows` rows (default all) of c,
    columns x0..x0+w, opaque."""
    for y in range(c.h if rows is None else rows):
        col = band(min(BAND_HEIGHT - 1, top + y))
        for x in range(x0, x0 + w):
            c.px[y * c.w + x] = [col[0], col[1], col[2], 255]


def render_text(s, size, stroke=0.0):
    """Grey-level coverage of `s` as (w, h, bytes) from ImageMagick's PGM output (None without
    it); `stroke` thickens the strokes for small white-on-green digits."""
    tool = shutil.which('convert-im6.q16') or shutil.which('convert')
    if not tool or not os.path.exists(FONT):
        return None
    args = [tool, '-background', 'black', '-fill', 'white', '-font', FONT, '-pointsize', str(size)]
    if stroke:
        args += ['-stroke', 'white', '-strokewidth', str(stroke)]
    try:
        out = subprocess.run(args + ['label:' + s, '-depth', '8', 'pgm:-'], capture_output=True, timeout=60,
                             check=True).stdout
    except (OSError, subprocess.SubprocessError):
        return None
    # "P5\n<w> <h>\n255\n" then one byte per pixel.
    head = out.split(b'\n', 3)
    w, h = (int(v) for v in head[1].split())
    return w, h, head[3][:w * h]


def ink_box(mask):
    """Bounding box (x0, y0, x1, y1) of the inked pixels of a rendered text mask."""
    w, h, data = mask
    xs = [i % w for i in range(w * h) if data[i] > 24]
    ys = [i // w for i in range(w * h) if data[i] > 24]
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def glyph(c, s, size, rgb, cx, cy, alpha=1.0, stroke=0.0):
    """Text s with its inked box centred on (cx, cy)."""
    mask = render_text(s, size, stroke)
    if not mask:
        return
    w, h, data = mask
    x0, y0, x1, y1 = ink_box(mask)
    ox = int(round(cx - (x0 + x1) / 2))
    oy = int(round(cy - (y0 + y1) / 2))
    for j in range(h):
        for i in range(w):
            a = data[j * w + i] / 255.0
            if a:
                c.blend(ox + i, oy + j, rgb, a * alpha)


def arc(c, cx, cy, r, width, start, sweep, rgb, alpha=1.0):
    """Clockwise arc from angle `start` (degrees, 0 = up) over `sweep` degrees, round caps."""
    def point(deg):
        t = math.radians(deg)
        return cx + r * math.sin(t), cy - r * math.cos(t)
    p0, p1 = point(start), point(start + sweep)

    def d(px, py):
        ang = math.degrees(math.atan2(px - cx, -(py - cy))) % 360
        if (ang - start) % 360 <= sweep:
            return abs(math.hypot(px - cx, py - cy) - r) - width / 2
        return min(math.hypot(px - p0[0], py - p0[1]), math.hypot(px - p1[0], py - p1[1])) - width / 2
    c.shape((cx - r - width, cy - r - width, cx + r + width, cy + r + width), d, rgb, alpha)


def triangle(c, pts, rgb, alpha=1.0):
    (ax, ay), (bx, by), (qx, qy) = pts

    def d(px, py):
        dist = []
        for (x0, y0), (x1, y1) in (((ax, ay), (bx, by)), ((bx, by), (qx, qy)), ((qx, qy), (ax, ay))):
            ex, ey = x1 - x0, y1 - y0
            n = math.hypot(ex, ey)
            dist.append(((px - x0) * ey - (py - y0) * ex) / n)
        inside = all(v <= 0 for v in dist) or all(v >= 0 for v in dist)
        m = min(abs(v) for v in dist)
        return -m if inside else m
    xs, ys = (ax, bx, qx), (ay, by, qy)
    c.shape((min(xs), min(ys), max(xs), max(ys)), d, rgb, alpha)


# ---- main window ----------------------------------------------------------------------------

def main_background():
    w, h = 870, 597
    c = Canvas(w, h, (255, 255, 255, 255))
    fill_band(c, 0, w, 0, BAND_HEIGHT)
    glyph(c, '迷你柯维萨', 15, WHITE, 160, 20)
    for y in range(BAND_HEIGHT, h):
        c.px[y * w] = list(FRAME_LINE) + [255]
        c.px[y * w + w - 1] = list(FRAME_LINE) + [255]
    for x in range(w):
        c.px[(h - 1) * w + x] = list(FRAME_LINE) + [255]
    return c


def tab_strip(text):
    """4 frames of 56 x 32 at y = 8 of the band: normal, hover, pressed, selected."""
    fw, fh, top = 56, 32, 8
    c = Canvas(fw * 4, fh)
    fill_band(c, 0, fw * 4, top)
    for i in range(4):
        x = i * fw
        if i in (1, 2):
            c.round_rect(x + 1, 2, fw - 2, fh + 6, 5, WHITE, 0.16 if i == 1 else 0.28)
        if i == 3:
            c.round_rect(x + 1, 2, fw - 2, fh + 6, 5, WHITE)
        glyph(c, text, 14, GREEN_DARK if i == 3 else WHITE, x + fw / 2, fh / 2 + 2)
    return c


def nav_strip(draw):
    """3 frames of 32 x 32 at y = 4 of the band: normal, hover, pressed; `draw` adds the glyph."""
    fw, top = 32, 4
    c = Canvas(fw * 3, fw)
    fill_band(c, 0, fw * 3, top)
    for i in range(3):
        x = i * fw
        if i:
            c.round_rect(x + 2, 2, fw - 4, fw - 4, 5, WHITE, 0.16 if i == 1 else 0.3)
        draw(c, x + fw / 2, fw / 2)
    return c


def back_glyph(c, cx, cy):
    c.line(cx + 3, cy - 7, cx - 4, cy, 2.4, WHITE)
    c.line(cx - 4, cy, cx + 3, cy + 7, 2.4, WHITE)


def forward_glyph(c, cx, cy):
    c.line(cx - 3, cy - 7, cx + 4, cy, 2.4, WHITE)
    c.line(cx + 4, cy, cx - 3, cy + 7, 2.4, WHITE)


def refresh_glyph(c, cx, cy):
    arc(c, cx, cy, 7, 2.2, 60, 290, WHITE)
    # arrow head at the arc's open end (top right), pointing clockwise
    triangle(c, ((cx + 2.2, cy - 11.5), (cx + 9.5, cy - 7.5), (cx + 2.5, cy - 2.5)), WHITE)


def manage_background():
    """316 px wide panel behind the manage page (page at (10, 17), 300 x 430), pointing up at
    the float window; the top part is the page header's green so the two read as one."""
    w, h = 316, 462
    c = Canvas(w, h)
    for grow, a in ((4, 0.03), (3, 0.04), (2, 0.05), (1, 0.07)):
        c.round_rect(5 - grow, 11 - grow + 2, 310 + 2 * grow, 445 + 2 * grow, 6 + grow, (0, 0, 0), a)
    c.round_rect(5, 10, 310, 446, 6, PANEL_LINE)
    c.round_rect(6, 11, 308, 444, 5, WHITE)
    header_bottom = 17 + 40  # the page's 40-px tab header
    c.round_rect(5, 10, 310, header_bottom - 10, 6, GREEN)
    c.round_rect(5, 30, 310, header_bottom - 30, 0, GREEN)
    triangle(c, ((158, 2), (149, 11), (167, 11)), GREEN)
    return c


# ---- float window ---------------------------------------------------------------------------

def float_disc(top, bottom):
    c = Canvas(70, 70)
    c.circle(35, 36.5, 34, (0, 0, 0), 0.18)
    disc = Canvas(70, 70)
    disc.circle(35, 35, 32.5, WHITE)
    for y in range(70):
        col = mix(top, bottom, y / 69)
        for x in range(70):
            p = disc.px[y * 70 + x]
            if p[3]:
                p[0], p[1], p[2] = col
    c.paste(disc, 0, 0)
    arc(c, 35, 35, 31.6, 1.2, 0, 360, WHITE, 0.35)
    return c


def usb_face():
    c = float_disc(GREEN_LIGHT, GREEN_DARK)
    cx = 35
    c.line(cx, 20, cx, 50, 2.6, WHITE)
    triangle(c, ((cx, 14), (cx - 5, 22), (cx + 5, 22)), WHITE)
    c.circle(cx, 52, 4, WHITE)
    c.line(cx, 42, cx - 9, 35, 2.2, WHITE)
    c.line(cx - 9, 35, cx - 9, 30, 2.2, WHITE)
    c.circle(cx - 9, 28.5, 3, WHITE)
    c.line(cx, 38, cx + 9, 31, 2.2, WHITE)
    c.line(cx + 9, 31, cx + 9, 27, 2.2, WHITE)
    c.round_rect(cx + 6, 21.5, 6, 6, 0.5, WHITE)
    return c


def ring(percent):
    c = Canvas(62, 62)
    arc(c, 31, 31, 28, 4, 0, 360, WHITE, 0.25)
    arc(c, 31, 31, 28, 4, 0, 360 * percent / 100.0, WHITE)
    return c


def small_text(s, w, h, size, alpha=1.0, stroke=0.0):
    c = Canvas(w, h)
    glyph(c, s, size, WHITE, w / 2, h / 2, alpha, stroke)
    return c


def dot():
    c = Canvas(3, 12)
    c.circle(1.5, 10.3, 1.3, WHITE)
    return c


def battery(level):
    c = Canvas(7, 11)
    c.round_rect(2, 0, 3, 1.5, 0, WHITE)
    c.round_rect(0.5, 1.5, 6, 9, 1, WHITE)
    c.round_rect(1.5, 2.5, 4, 7, 0, GREEN_DARK)
    if level:
        fill = 7 * level / 100.0
        c.round_rect(1.5, 9.5 - fill, 4, fill, 0, WHITE)
    return c


def download_icon():
    c = Canvas(16, 16)
    c.line(8, 2, 8, 11, 2, WHITE)
    triangle(c, ((8, 13), (3.5, 8), (12.5, 8)), WHITE)
    c.line(2, 14.5, 14, 14.5, 1.6, WHITE)
    return c


def charge_icon():
    c = Canvas(8, 12)
    triangle(c, ((5.5, 0), (1, 7), (4.5, 7)), WHITE)
    triangle(c, ((3.5, 5), (7, 5), (2.5, 12)), WHITE)
    return c


# ---- manage page ----------------------------------------------------------------------------

def default_icon(kind):
    c = Canvas(36, 36)
    c.round_rect(0.5, 0.5, 35, 35, 8, GREEN)
    c.round_rect(0.5, 0.5, 35, 18, 8, GREEN_LIGHT, 0.5)
    if kind == 'video':
        triangle(c, ((14, 10), (14, 26), (27, 18)), WHITE)
    else:
        for row in range(2):
            for col in range(2):
                c.round_rect(9 + col * 10, 9 + row * 10, 8, 8, 2, WHITE, 0.95 if (row + col) % 2 == 0 else 0.7)
    return c


def usb_hint():
    """A phone and its cable, for the manage page's connect hint (72 x 96)."""
    c = Canvas(72, 96)
    c.round_rect(16, 2, 40, 70, 7, GREEN)
    c.round_rect(19, 9, 34, 52, 2, (0xF0, 0xF7, 0xF4))
    c.circle(36, 66, 2.2, (0xF0, 0xF7, 0xF4))
    c.round_rect(32, 74, 8, 7, 1.5, (0x8C, 0x99, 0x8A))
    c.line(36, 81, 36, 94, 3, (0x8C, 0x99, 0x8A))
    for i in range(3):
        c.round_rect(23 + i * 10, 14, 7, 7, 1.5, GREEN_LIGHT, 0.8)
    return c


# ---- sidebar entries: 20 x 20 glyphs, green on the light column, white on the selected entry ----

def rrect_dist(x, y, w, h, r):
    cx, cy, hx, hy = x + w / 2, y + h / 2, w / 2, h / 2

    def d(px, py):
        qx, qy = abs(px - cx) - hx + r, abs(py - cy) - hy + r
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r
    return d


def outline(c, dist, width, rgb):
    c.shape((0, 0, c.w, c.h), lambda px, py: abs(dist(px, py)) - width / 2, rgb)


def polygon(c, pts, rgb):
    def d(px, py):
        inside, m = False, 1e9
        for i in range(len(pts)):
            (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % len(pts)]
            if (y0 > py) != (y1 > py) and px < x0 + (py - y0) * (x1 - x0) / (y1 - y0):
                inside = not inside
            ex, ey = x1 - x0, y1 - y0
            t = max(0.0, min(1.0, ((px - x0) * ex + (py - y0) * ey) / (ex * ex + ey * ey)))
            m = min(m, math.hypot(px - x0 - t * ex, py - y0 - t * ey))
        return -m if inside else m
    c.shape((0, 0, c.w, c.h), d, rgb)


def side_icon(kind, rgb):
    c = Canvas(20, 20)
    if kind == 'featured':
        pts = []
        for i in range(10):
            r = 9 if i % 2 == 0 else 4
            a = math.radians(i * 36)
            pts.append((10 + r * math.sin(a), 10.8 - r * math.cos(a)))
        polygon(c, pts, rgb)
    elif kind == 'games':
        c.round_rect(1, 5, 18, 11, 5, rgb)
        c.line(5, 10.5, 9, 10.5, 1.6, (255, 255, 255) if rgb != WHITE else GREEN)
        c.line(7, 8.5, 7, 12.5, 1.6, (255, 255, 255) if rgb != WHITE else GREEN)
        c.circle(13.5, 9.5, 1.2, (255, 255, 255) if rgb != WHITE else GREEN)
        c.circle(15.5, 12, 1.2, (255, 255, 255) if rgb != WHITE else GREEN)
    elif kind == 'apps':
        for row in range(2):
            for col in range(2):
                c.round_rect(2 + col * 9, 2 + row * 9, 7, 7, 2, rgb)
    elif kind == 'tools':
        outline(c, lambda px, py: math.hypot(px - 10, py - 10) - 5.2, 2.2, rgb)
        for i in range(8):
            a = math.radians(i * 45)
            c.line(10 + 6.5 * math.sin(a), 10 - 6.5 * math.cos(a), 10 + 8.8 * math.sin(a), 10 - 8.8 * math.cos(a),
                   2.6, rgb)
    elif kind == 'social':
        c.round_rect(1.5, 2.5, 17, 12, 4, rgb)
        polygon(c, ((5, 13), (10, 13), (5, 18)), rgb)
    elif kind == 'rank':
        c.round_rect(2, 10, 4.5, 8, 1, rgb)
        c.round_rect(7.8, 3, 4.5, 15, 1, rgb)
        c.round_rect(13.6, 7, 4.5, 11, 1, rgb)
    elif kind == 'movie':
        outline(c, rrect_dist(2, 3, 16, 14, 2.5), 1.8, rgb)
        polygon(c, ((8, 6.5), (8, 13.5), (13.5, 10)), rgb)
    elif kind == 'tv':
        outline(c, rrect_dist(1.5, 5.5, 17, 12, 2), 1.8, rgb)
        c.line(6, 1.5, 10, 5.5, 1.6, rgb)
        c.line(14, 1.5, 10, 5.5, 1.6, rgb)
    elif kind == 'anime':
        outline(c, lambda px, py: math.hypot(px - 10, py - 10) - 8, 1.8, rgb)
        c.circle(7, 8.5, 1.4, rgb)
        c.circle(13, 8.5, 1.4, rgb)
        arc(c, 10, 10, 4.5, 1.6, 120, 120, rgb)
    return c


SIDEBAR_ICONS = ('featured', 'games', 'apps', 'tools', 'social', 'rank', 'movie', 'tv', 'anime')


def pictures():
    yield 'imgs/maindlg.png', main_background()
    yield 'imgs/tab_apps.png', tab_strip('应用')
    yield 'imgs/tab_video.png', tab_strip('视频')
    yield 'imgs/back.png', nav_strip(back_glyph)
    yield 'imgs/forward.png', nav_strip(forward_glyph)
    yield 'imgs/refresh.png', nav_strip(refresh_glyph)
    yield 'imgs/manage_bg.png', manage_background()
    yield 'imgs/float/bg.png', float_disc(GREEN_LIGHT, GREEN_DARK)
    yield 'imgs/float/usb.png', usb_face()
    for p in range(5, 101, 5):
        yield 'imgs/float/%d.png' % p, ring(p)
    for d in range(10):
        yield 'imgs/float/n%d.png' % d, small_text(str(d), 7, 12, 15, stroke=0.5)
    yield 'imgs/float/dot.png', dot()
    yield 'imgs/float/percent.png', small_text('%', 8, 12, 12, stroke=0.3)
    yield 'imgs/float/kb.png', small_text('KB/s', 18, 8, 8, 0.9)
    yield 'imgs/float/mb.png', small_text('MB/s', 18, 8, 8, 0.9)
    yield 'imgs/float/text-charging.png', small_text('充电', 22, 12, 10)
    for level in range(0, 101, 20):
        yield 'imgs/float/battery%d.png' % level, battery(level)
    yield 'imgs/float/icon_download.png', download_icon()
    yield 'imgs/float/charge.png', charge_icon()
    yield 'template/dropWindow/images/icon_default_app_36X36.png', default_icon('app')
    yield 'template/dropWindow/images/icon_default_video_36X36.png', default_icon('video')
    yield 'template/dropWindow/images/usb_hint.png', usb_hint()
    for kind in SIDEBAR_ICONS:
        yield 'template/images/sidebar/%s.png' % kind, side_icon(kind, GREEN)
        yield 'template/images/sidebar/%s_on.png' % kind, side_icon(kind, WHITE)


def main(top):
    for rel, canvas in pictures():
        for p in canvas.px:  # the see-through colour key must not appear
            if [int(round(v)) for v in p[:3]] == [0, 255, 0]:
                p[0] = 1
        path = os.path.join(top, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(canvas.png())


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
