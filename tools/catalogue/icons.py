"""PNG icons drawn without any image library: a rounded square in the item's colour with a white
mark that tells apps, games and videos apart."""
import struct
import zlib

SIZE = 72
RADIUS = 16


def _chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def encode_png(width, height, rows):
    """rows: one bytes object of RGBA pixels per row."""
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + _chunk(b"IDAT", zlib.compress(raw, 9)) + _chunk(b"IEND", b""))


def _inside_rounded_square(x, y):
    cx = min(max(x, RADIUS), SIZE - RADIUS)
    cy = min(max(y, RADIUS), SIZE - RADIUS)
    return (x - cx) ** 2 + (y - cy) ** 2 <= RADIUS ** 2


def _inside_mark(kind, x, y):
    if kind == "app":  # a ring
        d = (x - 36) ** 2 + (y - 36) ** 2
        return 14 ** 2 <= d <= 22 ** 2
    if kind == "game":  # a pad: a bar with two buttons
        bar = 14 <= x <= 58 and 28 <= y <= 46
        return bar and not ((20 <= x <= 30 and 34 <= y <= 40) or (x - 49) ** 2 + (y - 37) ** 2 <= 16)
    # video: a play triangle
    return 26 <= x <= 52 and abs(y - 36) <= (52 - x) * 0.6


def icon_png(kind, rgb):
    """A SIZE x SIZE icon; edges smoothed by 2 x 2 samples per pixel."""
    rows = []
    for y in range(SIZE):
        row = bytearray()
        for x in range(SIZE):
            cover = mark = 0
            for sx, sy in ((0.25, 0.25), (0.75, 0.25), (0.25, 0.75), (0.75, 0.75)):
                if _inside_rounded_square(x + sx, y + sy):
                    cover += 1
                    mark += _inside_mark(kind, x + sx, y + sy)
            r, g, b = (c + (255 - c) * mark // 4 for c in rgb) if cover else (0, 0, 0)
            row += bytes((r, g, b, 255 * cover // 4))
        rows.append(bytes(row))
    return encode_png(SIZE, SIZE, rows)


def parse_colour(text):
    """'#2fb36b' -> (47, 179, 107)"""
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))
