#!/usr/bin/env python3
"""Draws the bridge's tray icons (32 x 32 PNG): a printer with a state mark.

idle.png      printer, green light
disabled.png  printer greyed, red bar across
working.png   printer printing a page (orange light)
focus.png     printer with a blue arrow (giving the focus back)
app.png       the program icon (printer, no mark)
mail.png      an envelope (the destination dialog's Email)
preview.png   a page under a magnifier (its Preview)
Run it in this folder to draw them again.
"""
import struct
import zlib

N = 32


def blank():
    return [[(0, 0, 0, 0) for _ in range(N)] for _ in range(N)]


def rect(img, x0, y0, x1, y1, c):
    for y in range(max(0, y0), min(N, y1)):
        for x in range(max(0, x0), min(N, x1)):
            img[y][x] = c


def disc(img, cx, cy, r, c):
    for y in range(N):
        for x in range(N):
            if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                img[y][x] = c


def printer(img, body=(70, 80, 95, 255), paper=(255, 255, 255, 255)):
    rect(img, 8, 3, 24, 12, (120, 120, 120, 255))   # paper tray frame
    rect(img, 9, 4, 23, 12, paper)                   # sheet going in
    rect(img, 3, 11, 29, 24, body)                   # body
    rect(img, 4, 12, 28, 14, (110, 120, 135, 255))   # top highlight
    rect(img, 8, 20, 24, 30, (120, 120, 120, 255))   # output frame
    rect(img, 9, 20, 23, 29, paper)                  # sheet coming out


def lines(img, c):
    for y in (22, 24, 26):
        rect(img, 11, y, 21, y + 1, c)


def write(name, img):
    raw = b"".join(b"\x00" + b"".join(struct.pack("4B", *px) for px in row) for row in img)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", N, N, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(name, "wb") as f:
        f.write(png)


img = blank(); printer(img); write("app.png", img)
img = blank(); printer(img); disc(img, 24, 17, 3, (40, 200, 60, 255)); write("idle.png", img)
img = blank(); printer(img, body=(150, 150, 150, 255), paper=(225, 225, 225, 255))
for i in range(N):
    rect(img, i - 2, i, i + 2, i + 1, (215, 30, 30, 255))
write("disabled.png", img)
img = blank(); printer(img); lines(img, (30, 30, 30, 255)); disc(img, 24, 17, 3, (255, 150, 0, 255))
write("working.png", img)
img = blank(); printer(img)
rect(img, 14, 14, 30, 18, (30, 90, 220, 255))
for i in range(6):
    rect(img, 10 + i, 16 - i - 1, 11 + i, 16 + i + 1, (30, 90, 220, 255))
write("focus.png", img)

img = blank()
rect(img, 2, 8, 30, 26, (90, 90, 90, 255))
rect(img, 3, 9, 29, 25, (255, 250, 235, 255))
for i in range(13):
    rect(img, 3 + i, 9 + i, 5 + i, 10 + i, (90, 90, 90, 255))
    rect(img, 27 - i, 9 + i, 29 - i, 10 + i, (90, 90, 90, 255))
write("mail.png", img)
img = blank()
rect(img, 5, 2, 23, 28, (120, 120, 120, 255))
rect(img, 6, 3, 22, 27, (255, 255, 255, 255))
for y in range(6, 24, 3):
    rect(img, 8, y, 20, y + 1, (150, 150, 150, 255))
for y in range(N):
    for x in range(N):
        d = ((x + 0.5 - 17) ** 2 + (y + 0.5 - 17) ** 2) ** 0.5
        if 5 <= d <= 7:
            img[y][x] = (30, 90, 220, 255)
for i in range(6):
    rect(img, 21 + i, 21 + i, 24 + i, 23 + i, (60, 60, 60, 255))
write("preview.png", img)
