#!/usr/bin/env python3
"""Checks the pictures beside the program: the sizes and frame counts the windows draw them with,
per-pixel alpha where a layered window needs it, and that no picture holds the manage window's
see-through colour RGB(0, 255, 0).
    check_pictures.py <bin-folder>"""
import os
import struct
import sys
import zlib

KEY = (0, 255, 0)


def read_png(path):
    """(width, height, colour type, rows of (r, g, b, a)) of an 8-bit RGB or RGBA PNG.
    File layout: signature, then chunks "<len:4><type:4><data><crc:4>" (IHDR first, IDAT...)."""
    with open(path, 'rb') as f:
        data = f.read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError('not a PNG')
    pos, idat, head = 8, b'', None
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            head = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    width, height, depth, ctype, _, _, interlace = head
    if depth != 8 or ctype not in (2, 6) or interlace:
        raise ValueError('unsupported PNG form: depth %d, colour type %d, interlace %d' % (depth, ctype, interlace))
    bpp = 4 if ctype == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) + ((line[x * bpp + 3],) if bpp == 4 else (255,))
                     for x in range(width)])
        prev = line
    return width, height, ctype, rows


def expectations():
    """(relative path, check(width, height, ctype) -> error text or None)."""
    def size(w, h):
        return lambda W, H, t: None if (W, H) == (w, h) else 'is %dx%d, wants %dx%d' % (W, H, w, h)

    def strip(frames, y):  # caption-band strip: equal frames, fits the 40-px band at its y
        return lambda W, H, t: (None if W % frames == 0 and W // frames >= H // 2 and y + H <= 40
                                else 'is %dx%d, wants %d equal frames fitting the band at y %d' % (W, H, frames, y))

    def alpha(check):
        return lambda W, H, t: check(W, H, t) or (None if t == 6 else 'has no alpha channel')

    yield 'imgs/close.png', strip(3, 4)
    yield 'imgs/tab_apps.png', strip(4, 8)
    yield 'imgs/tab_video.png', strip(4, 8)
    for name in ('back', 'forward', 'refresh'):
        yield 'imgs/%s.png' % name, strip(3, 4)
    yield 'imgs/maindlg.png', size(870, 597)
    # the manage page (300 x 430) sits at (10, 17) on this panel
    yield 'imgs/manage_bg.png', alpha(lambda W, H, t: None if W == 316 and H >= 17 + 430 + 5
                                      else 'is %dx%d, wants 316 wide and room for the page' % (W, H))
    yield 'imgs/float/bg.png', alpha(size(70, 70))
    yield 'imgs/float/usb.png', alpha(size(70, 70))
    for p in range(5, 101, 5):
        yield 'imgs/float/%d.png' % p, alpha(size(62, 62))  # drawn at (4, 4)
    for d in range(10):
        yield 'imgs/float/n%d.png' % d, alpha(lambda W, H, t: None if W <= 8 and H <= 14 else 'too big for the face')
    for level in range(0, 101, 20):
        yield 'imgs/float/battery%d.png' % level, alpha(lambda W, H, t: None if 33 + W <= 50 and 49 + H <= 62
                                                        else 'does not fit the face at (33, 49)')
    for name in ('dot', 'percent', 'kb', 'mb', 'text-charging', 'icon_download', 'charge'):
        yield 'imgs/float/%s.png' % name, alpha(lambda W, H, t: None if W <= 30 and H <= 16 else 'too big')
    yield 'template/dropWindow/images/icon_default_app_36X36.png', size(36, 36)
    yield 'template/dropWindow/images/icon_default_video_36X36.png', size(36, 36)


def main(bin_dir):
    failures = []
    for rel, check in expectations():
        path = os.path.join(bin_dir, rel)
        if not os.path.exists(path):
            failures.append(rel + ' is missing')
            continue
        w, h, ctype, _ = read_png(path)
        error = check(w, h, ctype)
        if error:
            failures.append('%s %s' % (rel, error))
    count = 0
    for folder in ('imgs', 'template'):
        for root, _, files in os.walk(os.path.join(bin_dir, folder)):
            for name in files:
                if name.lower().endswith('.png'):
                    count += 1
                    path = os.path.join(root, name)
                    _, _, _, rows = read_png(path)
                    hits = sum(1 for row in rows for p in row if p[:3] == KEY)
                    if hits:
                        failures.append('%s has %d pixels of the see-through colour' % (path, hits))
    for f in failures:
        print('FAIL', f)
    print('%d pictures checked, %d failures' % (count, len(failures)))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
