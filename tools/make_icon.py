#!/usr/bin/env python3
"""Draws the program icon (res/minizum.ico): a rounded green phone with a light screen, 32 and 16 px."""
import struct
import sys


def icon_image(n):
    px = []
    for y in range(n - 1, -1, -1):  # rows bottom-up
        for x in range(n):
            m = n / 8
            r = n / 6
            cx = min(max(x, m + r), n - m - 1 - r)
            cy = min(max(y, r), n - 1 - r)
            if m <= x < n - m and (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                screen = m + n / 10 <= x < n - m - n / 10 and n / 5 <= y < n - n / 5
                px.append((0xF4, 0xF7, 0xF0, 255) if screen else (0x3C, 0xA5, 0x2E, 255))  # BGRA
            else:
                px.append((0, 0, 0, 0))
    data = b''.join(bytes(p) for p in px)
    mask = b'\0' * (((n + 31) // 32) * 4 * n)
    header = struct.pack('<IiiHHIIiiII', 40, n, 2 * n, 1, 32, 0, len(data) + len(mask), 0, 0, 0, 0)
    return header + data + mask


def main(out):
    sizes = (32, 16)
    images = [icon_image(n) for n in sizes]
    blob = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, img in zip(sizes, images):
        blob += struct.pack('<BBBBHHII', n, n, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    with open(out, 'wb') as f:
        f.write(blob + b''.join(images))


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'res/minizum.ico')
