#!/usr/bin/env python3
"""Draws imgs/close.png: the caption close button as 3 frames side by side (normal, hover,
pressed), 20 x 20 each: a white cross, on a lighter or darker disc of the icon's green."""
import struct
import sys
import zlib

SIZE = 20
FRAMES = ((None), (0x5C, 0xC0, 0x4E), (0x2A, 0x7D, 0x20))  # disc colour per frame (RGB)
SUB = 4  # supersampling per axis


def cover(fx, fy):
    """(disc, cross) coverage of one pixel, each 0..1."""
    disc = cross = 0
    c = SIZE / 2
    for sy in range(SUB):
        for sx in range(SUB):
            x = fx + (sx + 0.5) / SUB - c
            y = fy + (sy + 0.5) / SUB - c
            if x * x + y * y <= (SIZE / 2 - 0.5) ** 2:
                disc += 1
            # two bars of half-width 1 along the diagonals, 5 px from the centre each way
            if max(abs(x), abs(y)) <= 5 and min(abs(x - y), abs(x + y)) <= 1.4:
                cross += 1
    n = SUB * SUB
    return disc / n, cross / n


def pixel(frame, x, y):
    disc, cross = cover(x, y)
    bg = FRAMES[frame]
    if bg is None:
        disc = 0
        bg = (0, 0, 0)
    # white cross over the disc, straight (not premultiplied) alpha as PNG wants
    a = cross + disc * (1 - cross)
    if a == 0:
        return (0, 0, 0, 0)
    rgb = tuple(round((255 * cross + ch * disc * (1 - cross)) / a) for ch in bg)
    return rgb + (round(a * 255),)


def png(width, height, rows):
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    raw = b''.join(b'\0' + bytes(v for p in row for v in p) for row in rows)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def main(out):
    rows = [[pixel(f, x, y) for f in range(len(FRAMES)) for x in range(SIZE)] for y in range(SIZE)]
    with open(out, 'wb') as f:
        f.write(png(SIZE * len(FRAMES), SIZE, rows))


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'imgs/close.png')
