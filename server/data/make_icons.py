#!/usr/bin/python3
"""Draws the promo wall icons (wall/*.png). Deterministic: same pixels every run.

usage: make_icons.py     (takes no options; writes server/data/wall/)"""
import math
import os
import sys
from PIL import Image, ImageDraw

SIZE = 224  # shown at 112 x 112, drawn at twice that
HERE = os.path.dirname(os.path.abspath(__file__))

ICONS = [
    # name, background top/bottom, ball colour, ball number, stripe
    ("wall1.png", (20, 110, 60), (8, 60, 30), (250, 200, 30), "9", True),
    ("wall2.png", (30, 60, 140), (10, 25, 70), (200, 30, 40), "3", False),
    ("wall3.png", (120, 40, 120), (50, 10, 60), (240, 120, 20), "5", False),
]

DIGITS = {  # 3x5 bitmap digits
    "3": ["111", "001", "111", "001", "111"],
    "5": ["111", "100", "111", "001", "111"],
    "9": ["111", "101", "111", "001", "111"],
}


def rounded_mask(size, radius):
    m = Image.new("L", (size, size), 0)
    ImageDraw.Draw(m).rounded_rectangle((0, 0, size - 1, size - 1), radius, fill=255)
    return m


def draw_icon(top, bottom, ball, number, stripe):
    img = Image.new("RGBA", (SIZE, SIZE))
    px = img.load()
    for y in range(SIZE):
        t = y / (SIZE - 1)
        c = tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3))
        for x in range(SIZE):
            px[x, y] = c + (255,)
    d = ImageDraw.Draw(img)
    cx, cy, r = SIZE // 2, SIZE // 2 + 6, 70
    # cue stick behind the ball
    for w in range(6):
        t = w / 5
        d.line((20, SIZE - 30 - w, SIZE - 70, 40 - w), fill=(int(200 - 60 * t), int(150 - 50 * t), 90, 255), width=1)
    d.line((SIZE - 78, 46, SIZE - 66, 36), fill=(240, 240, 240, 255), width=6)
    d.ellipse((cx - r + 6, cy - r + 10, cx + r + 6, cy + r + 10), fill=(0, 0, 0, 90))  # shadow
    if stripe:
        d.ellipse((cx - r, cy - r, cx + r, cy + r), fill=(245, 245, 240, 255))
        band = Image.new("L", (SIZE, SIZE), 0)
        ImageDraw.Draw(band).rectangle((0, cy - r // 2, SIZE, cy + r // 2), fill=255)
        disc = Image.new("L", (SIZE, SIZE), 0)
        ImageDraw.Draw(disc).ellipse((cx - r, cy - r, cx + r, cy + r), fill=255)
        colour = Image.new("RGBA", (SIZE, SIZE), ball + (255,))
        mask = Image.new("L", (SIZE, SIZE), 0)
        mask.paste(band, (0, 0), disc)
        img.paste(colour, (0, 0), mask)
    else:
        d.ellipse((cx - r, cy - r, cx + r, cy + r), fill=ball + (255,))
    # number spot
    s = 30
    d.ellipse((cx - s, cy - s, cx + s, cy + s), fill=(250, 250, 245, 255))
    cell = 8
    rows = DIGITS[number]
    ox, oy = cx - cell * 3 // 2, cy - cell * 5 // 2
    for j, row in enumerate(rows):
        for i, bit in enumerate(row):
            if bit == "1":
                d.rectangle((ox + i * cell, oy + j * cell, ox + (i + 1) * cell - 1, oy + (j + 1) * cell - 1),
                            fill=(20, 20, 20, 255))
    # highlight
    for k in range(14, 0, -1):
        a = int(160 * (1 - k / 14))
        hx, hy = cx - 32, cy - 36
        d.ellipse((hx - k, hy - k * 0.7, hx + k, hy + k * 0.7), fill=(255, 255, 255, a))
    out = Image.new("RGBA", (SIZE, SIZE), (0, 0, 0, 0))
    out.paste(img, (0, 0), rounded_mask(SIZE, 40))
    return out


def main():
    if len(sys.argv) > 1:
        print(__doc__, file=sys.stdout if sys.argv[1] in ("--help", "-h") else sys.stderr)
        sys.exit(0 if sys.argv[1] in ("--help", "-h") else 2)
    os.makedirs(os.path.join(HERE, "wall"), exist_ok=True)
    for name, top, bottom, ball, number, stripe in ICONS:
        draw_icon(top, bottom, ball, number, stripe).save(os.path.join(HERE, "wall", name), optimize=True)


if __name__ == "__main__":
    main()
