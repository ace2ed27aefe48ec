#!/usr/bin/env python3
"""Draws the setup pages' pictures (PNG resources 217-232) into a folder.

One look for all of them: the program icon's green (#3CA52E) on light surfaces, the pages' grey
panel (#F2F2F2) and dark grey text (#333333). Shapes are drawn with anti-aliased edges from
signed distances; Chinese captions are rendered with ImageMagick and the WenQuanYi font when they
are installed (the pictures are still complete, without captions, when they are not).

    make_artwork.py OUT_DIR
"""
import math
import os
import shutil
import struct
import subprocess
import sys
import zlib

GREEN = (0x3C, 0xA5, 0x2E)
GREEN_LIGHT = (0x52, 0xBE, 0x43)
GREEN_DARK = (0x2C, 0x86, 0x21)
SCREEN = (0xF0, 0xF7, 0xF4)
PANEL = (0xF2, 0xF2, 0xF2)
GREY = (0xBF, 0xBF, 0xBF)
WHITE = (255, 255, 255)
FONT = '/usr/share/fonts/truetype/wqy/wqy-microhei.ttc'


class Canvas:
    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [list(fill) for _ in range(w * h)]

    def blend(self, x, y, rgb, a):
        if a <= 0 or not (0 <= x < self.w and 0 <= y < self.h):
            return
        p = self.px[y * self.w + x]
        a = min(1.0, a)
        da = p[3] / 255.0
        oa = a + da * (1 - a)
        if oa <= 0:
            return
        for i in range(3):
            p[i] = (rgb[i] * a + p[i] * da * (1 - a)) / oa
        p[3] = oa * 255

    def shape(self, box, dist, rgb, alpha=1.0):
        """Fills where dist(x, y) < 0, with a one-pixel soft edge."""
        x0, y0, x1, y1 = (int(math.floor(v)) for v in box)
        for y in range(max(0, y0 - 1), min(self.h, y1 + 2)):
            for x in range(max(0, x0 - 1), min(self.w, x1 + 2)):
                d = dist(x + 0.5, y + 0.5)
                if d < 0.5:
                    self.blend(x, y, rgb, alpha * min(1.0, 0.5 - d))

    def round_rect(self, x, y, w, h, r, rgb, alpha=1.0):
        cx, cy, hx, hy = x + w / 2, y + h / 2, w / 2, h / 2

        def d(px, py):
            qx, qy = abs(px - cx) - hx + r, abs(py - cy) - hy + r
            return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r
        self.shape((x, y, x + w, y + h), d, rgb, alpha)

    def circle(self, cx, cy, r, rgb, alpha=1.0):
        self.shape((cx - r, cy - r, cx + r, cy + r), lambda px, py: math.hypot(px - cx, py - cy) - r, rgb, alpha)

    def line(self, x0, y0, x1, y1, width, rgb, alpha=1.0):
        vx, vy = x1 - x0, y1 - y0
        ll = vx * vx + vy * vy

        def d(px, py):
            t = max(0.0, min(1.0, ((px - x0) * vx + (py - y0) * vy) / ll))
            return math.hypot(px - x0 - t * vx, py - y0 - t * vy) - width / 2
        self.shape((min(x0, x1) - width, min(y0, y1) - width, max(x0, x1) + width, max(y0, y1) + width), d, rgb,
                   alpha)

    def gradient(self, top, bottom):
        for y in range(self.h):
            t = y / max(1, self.h - 1)
            c = [top[i] + (bottom[i] - top[i]) * t for i in range(3)]
            for x in range(self.w):
                self.px[y * self.w + x] = [c[0], c[1], c[2], 255]

    def text(self, s, x, y, size, rgb, centre=False):
        mask = render_text(s, size)
        if not mask:
            return
        w, h, data = mask
        if centre:
            x -= w // 2
        for j in range(h):
            for i in range(w):
                a = data[j * w + i] / 255.0
                if a:
                    self.blend(x + i, y + j, rgb, a)

    def paste(self, other, ox, oy):
        for j in range(other.h):
            for i in range(other.w):
                p = other.px[j * other.w + i]
                self.blend(ox + i, oy + j, p[:3], p[3] / 255.0)

    def png(self):
        rows = b''.join(b'\0' + bytes(int(round(max(0, min(255, v)))) for p in self.px[y * self.w:(y + 1) * self.w]
                                       for v in p) for y in range(self.h))

        def chunk(tag, data):
            return struct.pack('>I', len(data)) + tag + data + struct.pack('>I', zlib.crc32(tag + data) & 0xFFFFFFFF)
        return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', self.w, self.h, 8, 6, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b''))


def render_text(s, size):
    """Grey-level coverage of `s` as (w, h, bytes), from ImageMagick's PGM output; None without it."""
    tool = shutil.which('convert-im6.q16') or shutil.which('convert')
    if not tool or not os.path.exists(FONT):
        return None
    try:
        out = subprocess.run([tool, '-background', 'black', '-fill', 'white', '-font', FONT, '-pointsize', str(size),
                              'label:' + s, '-depth', '8', 'pgm:-'], capture_output=True, timeout=60, check=True).stdout
    except (OSError, subprocess.SubprocessError):
        return None
    # "P5\n<w> <h>\n255\n" then one byte per pixel.
    fields, pos = [], 2
    while len(fields) < 3:
        while out[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not out[pos:pos + 1].isspace():
            pos += 1
        fields.append(int(out[start:pos]))
    w, h, _ = fields
    return w, h, out[pos + 1:pos + 1 + w * h]


def phone(c, x, y, w, h):
    """The program icon's phone, large: rounded green body, light screen, a few app tiles."""
    c.round_rect(x + 6, y + 8, w, h, w / 6, (0, 0, 0), 0.18)  # shadow
    c.round_rect(x, y, w, h, w / 6, GREEN_DARK)
    c.round_rect(x + 2, y + 2, w - 4, h - 4, w / 6 - 2, GREEN)
    sx, sy, sw, sh = x + w * 0.1, y + h * 0.12, w * 0.8, h * 0.72
    c.round_rect(sx, sy, sw, sh, 4, SCREEN)
    tile = sw / 3.6
    for row in range(3):
        for col in range(3):
            tx = sx + sw * 0.08 + col * tile * 1.1
            ty = sy + sh * 0.08 + row * tile * 1.1
            c.round_rect(tx, ty, tile * 0.8, tile * 0.8, 4, GREEN_LIGHT if (row + col) % 2 else GREEN, 0.85)
    c.circle(x + w / 2, y + h * 0.92, w * 0.05, SCREEN)


def banner(w, h, subtitle):
    c = Canvas(w, h)
    c.gradient((0x4F, 0xBB, 0x41), GREEN_DARK)
    for cx, cy, r, a in ((520, 40, 120, 0.10), (80, h - 10, 90, 0.08), (430, h + 30, 110, 0.07)):
        c.circle(cx, cy, r, WHITE, a)
    ph = int(h * 0.62)
    phone(c, 90, (h - ph) // 2, int(ph * 0.55), ph)
    c.text('迷你柯维萨', 250, h // 2 - 46, 36, WHITE)
    c.text(subtitle, 252, h // 2 + 8, 16, SCREEN)
    return c


def caption_button(w, h, frames, text, size):
    strip = Canvas(w * len(frames), h)
    for i, colour in enumerate(frames):
        strip.round_rect(i * w + 0.5, 0.5, w - 1, h - 1, 4, colour)
        mask = render_text(text, size)
        if mask:
            strip.text(text, i * w + w // 2, (h - mask[1]) // 2, size, WHITE, centre=True)
    return strip


def small_icon(kind):
    c = Canvas(16, 16)
    if kind == 'minimize':
        c.line(4, 9, 12, 9, 1.6, WHITE)
    else:
        c.line(4.5, 4.5, 11.5, 11.5, 1.6, WHITE)
        c.line(11.5, 4.5, 4.5, 11.5, 1.6, WHITE)
    return c


def browse_icon():
    c = Canvas(30, 20)
    c.round_rect(0, 0, 30, 20, 0, WHITE)
    c.round_rect(8, 5, 14, 11, 1.5, GREEN)
    c.round_rect(8, 4, 6, 3, 1, GREEN)
    c.round_rect(9, 8, 12, 7, 1, GREEN_LIGHT)
    return c


def bordered(c, colour):
    """A one-pixel border around a picture that fills its canvas."""
    for x in range(c.w):
        c.blend(x, 0, colour, 1)
        c.blend(x, c.h - 1, colour, 1)
    for y in range(c.h):
        c.blend(0, y, colour, 1)
        c.blend(c.w - 1, y, colour, 1)
    return c


def check_box(checked):
    c = Canvas(14, 14)
    if checked:
        c.round_rect(0.5, 0.5, 13, 13, 2.5, GREEN)
        c.line(3.5, 7.2, 6, 9.8, 1.7, WHITE)
        c.line(6, 9.8, 10.8, 4.2, 1.7, WHITE)
    else:
        c.round_rect(0.5, 0.5, 13, 13, 2.5, (0xA6, 0xA6, 0xA6))
        c.round_rect(1.5, 1.5, 11, 11, 1.8, WHITE)
    return c


def bar_part(w, colour, left, right):
    """One slice of a 14-pixel-high rounded bar: its left cap, right cap or a middle column."""
    c = Canvas(w, 14)
    if left:
        c.round_rect(0, 0, w + 8, 14, 7, colour)
    elif right:
        c.round_rect(-8, 0, w + 8, 14, 7, colour)
    else:
        c.round_rect(-8, 0, w + 16, 14, 0, colour)
    return c


def done_mark():
    c = Canvas(48, 48)
    c.circle(24, 24, 23, GREEN)
    c.line(13, 25, 21, 33, 4, WHITE)
    c.line(21, 33, 36, 16, 4, WHITE)
    return c


def main(out):
    os.makedirs(out, exist_ok=True)
    track = (0xDD, 0xE3, 0xDA)
    pictures = {
        217: banner(600, 250, '安卓手机助手 · 下载 安装 管理'),
        218: small_icon('minimize'),
        219: small_icon('close'),
        220: bordered(browse_icon(), GREY),
        # install: disabled, normal, hover, pressed
        221: caption_button(140, 40, [(0xB4, 0xB4, 0xB4), GREEN, GREEN_LIGHT, GREEN_DARK], '立即安装', 17),
        222: check_box(True),
        223: check_box(False),
        224: banner(600, 322, '安卓手机助手 · 一键安装应用'),
        225: bar_part(7, track, True, False),
        226: bar_part(1, track, False, False),
        227: bar_part(7, track, False, True),
        228: bar_part(7, GREEN, True, False),
        229: bar_part(1, GREEN, False, False),
        230: bar_part(7, GREEN, False, True),
        231: done_mark(),
        # finish: normal, hover, pressed
        232: caption_button(114, 36, [GREEN, GREEN_LIGHT, GREEN_DARK], '立即体验', 15),
    }
    for rid, canvas in pictures.items():
        with open(os.path.join(out, '%d.png' % rid), 'wb') as f:
            f.write(canvas.png())


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'artwork')
