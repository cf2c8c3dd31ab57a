#!/usr/bin/python3
"""Draws the desktop icons into data/desktop/icons/hicolor.

    zavo.png                        the simulator: a car on a road in hills
    plavik7.png                     the scene generator: a terrain grid, a road, trees
    application-x-zavo-scene.png    a scene file (.pvk): a page with a small terrain

Each is drawn once at 1024 pixels and scaled down to the theme's sizes, so
running the script again gives the same pictures.

    /usr/bin/python3 data/desktop/make_icons.py [output-folder]

Needs Pillow (Debian package python3-pil).
"""

import math
import os
import sys

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.join(HERE, "icons", "hicolor")
SIZES = [16, 24, 32, 48, 64, 128, 256]
BIG = 1024


def rounded_tile(draw, box, radius, fill, outline=None, width=0):
    draw.rounded_rectangle(box, radius=radius, fill=fill, outline=outline, width=width)


def simulator():
    img = Image.new("RGBA", (BIG, BIG), (0, 0, 0, 0))
    mask = Image.new("L", (BIG, BIG), 0)
    ImageDraw.Draw(mask).rounded_rectangle((40, 40, BIG - 40, BIG - 40), radius=180, fill=255)
    scene = Image.new("RGBA", (BIG, BIG))
    d = ImageDraw.Draw(scene)
    # Sky, fading to the horizon.
    for y in range(BIG):
        t = y / (BIG * 0.55)
        d.line((0, y, BIG, y), fill=(int(70 + 110 * t), int(140 + 80 * t), 235))
    # Hills.
    for k, (colour, base, amp, phase) in enumerate([((92, 150, 80), 520, 70, 0.4),
                                                      ((70, 128, 60), 580, 50, 1.7)]):
        pts = [(0, BIG)]
        for x in range(0, BIG + 1, 16):
            pts.append((x, base - amp * math.sin(x / BIG * 2 * math.pi * 1.3 + phase)))
        pts.append((BIG, BIG))
        d.polygon(pts, fill=colour)
    d.rectangle((0, 600, BIG, BIG), fill=(84, 150, 66))
    # The road, in perspective to a vanishing point.
    vx, vy = BIG * 0.5, 600
    d.polygon([(vx - 20, vy), (vx + 20, vy), (BIG * 0.95, BIG), (BIG * 0.05, BIG)],
              fill=(78, 80, 86))
    for k in range(6):
        t0, t1 = 0.08 + k * 0.16, 0.14 + k * 0.16
        y0, y1 = vy + (BIG - vy) * t0 ** 1.3, vy + (BIG - vy) * t1 ** 1.3
        w0, w1 = 3 + 14 * t0, 3 + 14 * t1
        d.polygon([(vx - w0, y0), (vx + w0, y0), (vx + w1, y1), (vx - w1, y1)],
                  fill=(240, 240, 230))
    # The car from behind.
    cx, cy = BIG * 0.5, 800
    d.rounded_rectangle((cx - 230, cy - 40, cx + 230, cy + 110), radius=40, fill=(200, 36, 40))
    d.polygon([(cx - 170, cy - 40), (cx - 120, cy - 150), (cx + 120, cy - 150),
               (cx + 170, cy - 40)], fill=(176, 28, 34))
    d.polygon([(cx - 140, cy - 50), (cx - 105, cy - 130), (cx + 105, cy - 130),
               (cx + 140, cy - 50)], fill=(150, 200, 235))
    d.rectangle((cx - 210, cy + 10, cx - 140, cy + 45), fill=(255, 200, 60))
    d.rectangle((cx + 140, cy + 10, cx + 210, cy + 45), fill=(255, 200, 60))
    d.rectangle((cx - 60, cy + 50, cx + 60, cy + 80), fill=(235, 235, 235))
    for wx in (cx - 230, cx + 170):
        d.rounded_rectangle((wx, cy + 90, wx + 60, cy + 170), radius=14, fill=(28, 28, 30))
    img.paste(scene, (0, 0), mask)
    ImageDraw.Draw(img).rounded_rectangle((40, 40, BIG - 40, BIG - 40), radius=180,
                                          outline=(30, 50, 90), width=16)
    return img


def terrain(draw, box, cells):
    """A top-down terrain grid with height colours, a curved road and trees."""
    x0, y0, x1, y1 = box
    step = (x1 - x0) / cells
    for j in range(cells):
        for i in range(cells):
            h = math.sin(i * 0.7) * math.cos(j * 0.5) + 0.4 * math.sin((i + j) * 0.9)
            g = int(130 + 50 * h)
            colour = (int(70 + 60 * max(h, 0)), g, int(60 + 20 * h)) if h > -0.6 else (70, 130, 200)
            draw.rectangle((x0 + i * step, y0 + j * step, x0 + (i + 1) * step, y0 + (j + 1) * step),
                           fill=colour, outline=(40, 80, 40), width=max(1, int(step / 16)))
    pts = []
    for k in range(41):
        t = k / 40
        pts.append((x0 + (x1 - x0) * t, y0 + (y1 - y0) * (0.75 - 0.45 * math.sin(t * math.pi))))
    draw.line(pts, fill=(235, 235, 225), width=int(step * 1.1), joint="curve")
    draw.line(pts, fill=(80, 82, 88), width=int(step * 0.8), joint="curve")
    for tx, ty in [(0.2, 0.25), (0.33, 0.18), (0.75, 0.3), (0.62, 0.82), (0.85, 0.75)]:
        r = step * 0.55
        cx, cy = x0 + (x1 - x0) * tx, y0 + (y1 - y0) * ty
        draw.ellipse((cx - r, cy - r, cx + r, cy + r), fill=(30, 95, 40), outline=(20, 60, 25),
                     width=max(1, int(r / 5)))


def scene_generator():
    img = Image.new("RGBA", (BIG, BIG), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    rounded_tile(d, (40, 40, BIG - 40, BIG - 40), 180, (236, 228, 200), (90, 70, 40), 16)
    terrain(d, (150, 150, BIG - 150, BIG - 150), 8)
    # A pencil across the corner: the editor.
    d.polygon([(BIG - 120, 300), (BIG - 60, 360), (640, 780), (580, 720)], fill=(245, 190, 40),
              outline=(120, 80, 20))
    d.polygon([(580, 720), (640, 780), (545, 815)], fill=(250, 225, 180), outline=(120, 80, 20))
    d.polygon([(560, 795), (545, 815), (552, 788)], fill=(40, 40, 40))
    return img


def scene_file():
    img = Image.new("RGBA", (BIG, BIG), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    fold = 220
    page = [(170, 60), (BIG - 170 - fold, 60), (BIG - 170, 60 + fold), (BIG - 170, BIG - 60),
            (170, BIG - 60)]
    d.polygon(page, fill=(250, 250, 246), outline=(120, 120, 120))
    d.line(page + [page[0]], fill=(120, 120, 120), width=14)
    d.polygon([(BIG - 170 - fold, 60), (BIG - 170 - fold, 60 + fold), (BIG - 170, 60 + fold)],
              fill=(215, 215, 210), outline=(120, 120, 120))
    terrain(d, (250, 330, BIG - 250, BIG - 250 + 80), 6)
    return img


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_OUT
    for name, kind, draw in [("zavo", "apps", simulator), ("plavik7", "apps", scene_generator),
                             ("application-x-zavo-scene", "mimetypes", scene_file)]:
        big = draw()
        for size in SIZES:
            folder = os.path.join(out, f"{size}x{size}", kind)
            os.makedirs(folder, exist_ok=True)
            small = big.resize((size, size), Image.LANCZOS)
            small.save(os.path.join(folder, name + ".png"), optimize=True)


if __name__ == "__main__":
    main()
