#!/usr/bin/env python3
"""Draws the mail bundle's small mask images (they are tinted when shown) into Resources/ as @2x PNGs."""
import math
import os
import struct
import sys
import zlib

SIZE = 44  # 22 points at scale 2


def png(path, alpha, width=SIZE, height=SIZE, ink=None):
    # `ink`: a function of the coverage giving an opaque RGB pixel (a coloured picture); else a black mask.
    if ink:
        rows = b"".join(b"\x00" + b"".join(bytes(ink(a) + (255,)) for a in row) for row in alpha)
    else:
        rows = b"".join(b"\x00" + b"".join(bytes((0, 0, 0, a)) for a in row) for row in alpha)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def inside_polygon(x, y, points):
    hit = False
    for (x1, y1), (x2, y2) in zip(points, points[1:] + points[:1]):
        if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
            hit = not hit
    return hit


def draw(test):
    samples = [(i + 0.5) / 4 for i in range(4)]
    return [[int(255 * sum(test(x + sx, y + sy) for sx in samples for sy in samples) / 16) for x in range(SIZE)]
            for y in range(SIZE)]


def polygon(points):
    return lambda x, y: inside_polygon(x, y, points)


def star():
    points = []
    for i in range(10):
        r = 20 if i % 2 == 0 else 8.5
        a = -math.pi / 2 + i * math.pi / 5
        points.append((22 + r * math.cos(a), 23 + r * math.sin(a)))
    return polygon(points)


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


tray = minus(rect(4, 8, 40, 36), union(rect(8, 12, 36, 22)))
shapes = {
    "list-flag": union(rect(8, 4, 11, 40), polygon([(11, 5), (36, 5), (30, 14), (36, 23), (11, 23)])),
    "star": star(),
    "bell-lg-filled": union(minus(circle(22, 20, 13), rect(0, 20, 44, 44)), rect(9, 20, 35, 32), rect(5, 31, 39, 34),
                            circle(22, 37, 4)),
    "today": union(minus(rect(5, 7, 39, 39), rect(9, 16, 35, 35)), rect(12, 3, 15, 10), rect(29, 3, 32, 10),
                   rect(13, 20, 20, 27)),
    "inboxunified": union(tray, rect(10, 2, 34, 5)),
    "mailbox": union(minus(rect(4, 12, 40, 36), rect(7, 18, 37, 33)), rect(4, 8, 20, 14)),
    "JunkMbox": union(minus(circle(22, 22, 17), circle(22, 22, 14)), polygon([(11, 13), (13, 11), (33, 31), (31, 33)])),
    "ArchiveMbox": union(rect(4, 8, 40, 15), minus(rect(7, 17, 37, 38), rect(10, 17, 34, 35)), rect(17, 21, 27, 24)),
    "trashmbox": union(rect(6, 8, 38, 11), rect(17, 4, 27, 8), minus(rect(10, 13, 34, 40), rect(13, 13, 31, 37))),
    "sentmbox": polygon([(4, 20), (40, 5), (28, 40), (21, 25)]),
    "draftsmbox": union(polygon([(8, 36), (10, 28), (30, 8), (36, 14), (16, 34)]), rect(6, 38, 38, 40)),
    "inmbox": tray,
}

def pill(height):
    # A rounded bar 12 points wide, `height` points high; the mail pages stretch it between 3-point caps.
    r = height  # radius in pixels at scale 2 is half the height in pixels
    w, h = 24, height * 2
    def test(x, y):
        if y < 0 or y > h:
            return False
        cy = h / 2
        if x < r:
            return (x - r) ** 2 + (y - cy) ** 2 <= r * r
        if x > w - r:
            return (x - (w - r)) ** 2 + (y - cy) ** 2 <= r * r
        return 0 <= x <= w
    samples = [(i + 0.5) / 4 for i in range(4)]
    return w, h, [[int(255 * sum(test(x + sx, y + sy) for sx in samples for sy in samples) / 16) for x in range(w)]
                  for y in range(h)]


folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "Resources")
for name, shape in shapes.items():
    png(os.path.join(folder, name + "@2x.png"), draw(shape))
for name, height in (("XS", 9), ("S", 9), ("M", 10), ("L", 11), ("XL", 11), ("XXL", 12), ("XXXL", 12)):
    w, h, alpha = pill(height)
    png(os.path.join(folder, name + "-pill@2x.png"), alpha, w, h)
# The account picture: a white envelope on blue, made into an app icon when shown.
envelope = draw(union(minus(rect(6, 11, 38, 33), rect(9, 14, 35, 30)),
                      polygon([(9, 14), (22, 24), (35, 14), (35, 18), (22, 28), (9, 18)])))
png(os.path.join(folder, "mailaccount@2x.png"), envelope,
    ink=lambda a: tuple(int(blue + (255 - blue) * a / 255) for blue in (10, 132, 255)))
