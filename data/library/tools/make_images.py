#!/usr/bin/python3
"""Draws the pictures of the scene object library into data/library/Images.

Tree pictures (GIF with a transparent colour), road surface textures, the two
background image sets and the gallery thumbnails are all drawn here from a
fixed random seed, so running the script again gives the same pictures.

    /usr/bin/python3 data/library/tools/make_images.py [output-folder]

Needs Pillow (Debian package python3-pil).
"""

import math
import os
import random
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageStat

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.normpath(os.path.join(HERE, "..", "Images"))

THUMB = 64


def rng(name):
    """One independent random stream per picture, so pictures do not shift when
    another one changes."""
    return random.Random(name)


def clamp(v):
    return max(0, min(255, int(v)))


def shade(colour, f):
    return tuple(clamp(c * f) for c in colour[:3])


def noise_layer(size, r, base, spread, blur=0.0):
    """A grey-level noise picture around a base colour."""
    w, h = size
    img = Image.new("RGB", size)
    px = img.load()
    for y in range(h):
        for x in range(w):
            d = r.uniform(-spread, spread)
            px[x, y] = tuple(clamp(c + d) for c in base)
    if blur > 0:
        img = img.filter(ImageFilter.GaussianBlur(blur))
    return img


# ---------------------------------------------------------------- trees


def edge_colour(rgba):
    """Mean colour of the opaque pixels that border transparent ones."""
    alpha = rgba.getchannel("A").point(lambda a: 255 if a >= 128 else 0)
    # Opaque pixels with a transparent one within a pixel of them.
    edge = ImageChops.subtract(alpha, alpha.filter(ImageFilter.MinFilter(3)))
    if not edge.getbbox():
        return (0, 0, 0)
    mean = ImageStat.Stat(rgba.convert("RGB"), mask=edge).mean
    return tuple(int(round(c)) for c in mean)


def save_transparent_gif(rgba, path):
    """GIF keeps one colour for transparency: pixels under half alpha get it.
    That colour is the mean of the picture's edge, so that texture filtering,
    which blends transparent texels into their neighbours, shows no fringe."""
    rgb = rgba.convert("RGB")
    pal = rgb.quantize(colors=255, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    alpha = rgba.getchannel("A")
    pal_px = pal.load()
    a_px = alpha.load()
    w, h = rgba.size
    for y in range(h):
        for x in range(w):
            if a_px[x, y] < 128:
                pal_px[x, y] = 255
    palette = pal.getpalette()[: 255 * 3]
    palette += [0, 0, 0] * (255 - len(palette) // 3) + list(edge_colour(rgba))
    pal.putpalette(palette)
    pal.save(path, transparency=255, optimize=False)


def blob_crown(draw, r, cx, cy, rx, ry, colours, count):
    """A crown made of many small leaf clusters inside an ellipse."""
    for _ in range(count):
        a = r.uniform(0, 2 * math.pi)
        d = math.sqrt(r.uniform(0, 1))
        x = cx + math.cos(a) * rx * d
        y = cy + math.sin(a) * ry * d
        s = r.uniform(6, 14)
        # lighter clusters on the upper left, where the sun comes from
        light = 1.0 + 0.35 * (-(x - cx) / rx - (y - cy) / ry) * 0.5
        col = shade(r.choice(colours), light * r.uniform(0.85, 1.1))
        draw.ellipse([x - s, y - s * 0.8, x + s, y + s * 0.8], fill=col + (255,))


def trunk(draw, cx, bottom, top, width, colour, r):
    for y in range(top, bottom):
        t = (y - top) / max(1, bottom - top)
        w = width * (0.6 + 0.4 * t)
        draw.line([(cx - w / 2, y), (cx + w / 2, y)], fill=shade(colour, r.uniform(0.85, 1.1)) + (255,))


def tree_canvas(name):
    """A clear 256 x 256 picture: ten metres square, the ground on the bottom row."""
    img = Image.new("RGBA", (256, 256), (0, 0, 0, 0))
    return img, ImageDraw.Draw(img), rng(name)


def tree_broadleaf(name):
    img, d, r = tree_canvas(name)
    trunk(d, 128, 256, 120, 22, (92, 64, 40), r)
    for dx in (-30, 30):
        d.line([(128, 160), (128 + dx, 110)], fill=(86, 60, 38, 255), width=7)
    blob_crown(d, r, 128, 100, 95, 80, [(46, 110, 38), (62, 130, 44), (38, 92, 30)], 900)
    return img


def tree_conifer(name):
    img, d, r = tree_canvas(name)
    trunk(d, 128, 256, 200, 14, (80, 55, 35), r)
    layers = 9
    for i in range(layers):
        t = i / (layers - 1)
        y_top = 8 + t * 150
        half = 18 + t * 72
        y_bottom = y_top + 60
        col = shade((30, 84, 46), r.uniform(0.8, 1.15))
        d.polygon([(128, y_top), (128 - half, y_bottom), (128 + half, y_bottom)], fill=col + (255,))
        for _ in range(60):
            x = r.uniform(128 - half * 0.9, 128 + half * 0.9)
            y = r.uniform(y_bottom - 12, y_bottom)
            if abs(x - 128) < half * (y - y_top) / 60:
                d.line([(x, y), (x + r.uniform(-4, 4), y + 6)], fill=shade(col, 0.8) + (255,), width=2)
    return img


def tree_birch(name):
    img, d, r = tree_canvas(name)
    for y in range(70, 256):
        d.line([(122, y), (134, y)], fill=(235, 232, 220, 255))
        if r.random() < 0.18:
            d.line([(122, y), (122 + r.randint(3, 12), y)], fill=(40, 40, 40, 255))
    blob_crown(d, r, 128, 95, 60, 88, [(120, 170, 60), (100, 150, 50), (140, 185, 80)], 700)
    return img


def tree_autumn(name):
    img, d, r = tree_canvas(name)
    trunk(d, 128, 256, 130, 20, (84, 60, 42), r)
    blob_crown(d, r, 128, 105, 88, 85, [(200, 120, 30), (180, 70, 25), (215, 165, 45), (150, 90, 30)], 900)
    return img


def bush(name):
    img, d, r = tree_canvas(name)
    # a bush about three metres tall on the 10 m picture
    for cx, rx in ((90, 55), (165, 60), (128, 70)):
        blob_crown(d, r, cx, 215, rx, 40, [(52, 104, 40), (70, 122, 48), (40, 88, 34)], 350)
    for _ in range(25):
        x, y = r.uniform(70, 190), r.uniform(190, 240)
        d.ellipse([x - 3, y - 3, x + 3, y + 3], fill=(190, 40, 60, 255))
    return img


TREES = [
    ("Tree1", tree_broadleaf),
    ("Tree2", tree_conifer),
    ("Tree3", tree_birch),
    ("Tree4", tree_autumn),
    ("Bush", bush),
]


# ---------------------------------------------------------------- roads
# The writer lays the texture once per road segment: the picture's x axis runs
# along the road (mirrored on every second segment), its y axis across it.


def asphalt(name, base=(78, 78, 80)):
    r = rng(name)
    img = noise_layer((256, 256), r, base, 16, 0.6)
    d = ImageDraw.Draw(img)
    for _ in range(120):
        x, y = r.uniform(0, 256), r.uniform(0, 256)
        c = clamp(base[0] + r.uniform(-30, 30))
        d.point((x, y), fill=(c, c, c))
    return img, d, r


def hline(d, y, h, x0=0, x1=256, colour=(235, 235, 225)):
    d.rectangle([x0, y - h / 2, x1 - 1, y + h / 2], fill=colour)


def road_two_lane(name):
    img, d, _ = asphalt(name)
    hline(d, 12, 6)
    hline(d, 244, 6)
    hline(d, 128, 6, 64, 192)  # dash centred so the mirrored segments keep gaps
    return img


def road_lane(name):
    img, d, r = asphalt(name, (88, 86, 82))
    for _ in range(14):  # patches
        x, y = r.uniform(0, 220), r.uniform(20, 220)
        c = clamp(80 + r.uniform(-5, 5))
        d.rectangle([x, y, x + r.uniform(15, 40), y + r.uniform(10, 30)], fill=(c, c, c))
    for y in (0, 255):
        for x in range(256):
            if r.random() < 0.5:
                d.line([(x, y), (x, y + (6 if y == 0 else -6) * r.random())], fill=(104, 96, 70))
    return img


def road_highway(name):
    img, d, _ = asphalt(name, (70, 70, 72))
    hline(d, 10, 6)
    hline(d, 246, 6)
    for y in (91, 165):
        hline(d, y, 5, 80, 176)
    return img


def road_gravel(name):
    r = rng(name)
    img = noise_layer((256, 256), r, (150, 128, 96), 30, 0.8)
    d = ImageDraw.Draw(img)
    for _ in range(700):
        x, y = r.uniform(0, 256), r.uniform(0, 256)
        c = shade((170, 150, 120), r.uniform(0.6, 1.3))
        d.ellipse([x - 1.5, y - 1.5, x + 1.5, y + 1.5], fill=c)
    # two wheel tracks, a little darker and smoother than the rest
    tracks = Image.new("L", img.size, 0)
    td = ImageDraw.Draw(tracks)
    for y in (70, 186):
        td.rectangle([0, y - 14, 255, y + 14], fill=120)
    tracks = tracks.filter(ImageFilter.GaussianBlur(5))
    darker = img.filter(ImageFilter.GaussianBlur(1.2)).point(lambda v: int(v * 0.85))
    return Image.composite(darker, img, tracks)


def road_race(name):
    img, d, _ = asphalt(name, (60, 60, 64))
    for y0, y1 in ((0, 26), (230, 255)):
        d.rectangle([0, y0, 127, y1], fill=(200, 30, 30))
        d.rectangle([128, y0, 255, y1], fill=(240, 240, 240))
    hline(d, 34, 4)
    hline(d, 222, 4)
    return img


ROADS = [
    ("RoadTwoLane", road_two_lane),
    ("RoadLane", road_lane),
    ("RoadHighway", road_highway),
    ("RoadGravel", road_gravel),
    ("RoadRace", road_race),
]


# ---------------------------------------------------------------- backgrounds
# Each set has left/right (side0), front/back (side1) and top (top0) images.
# The horizon lies on the middle row of the side images.

SKIES = {
    "Clear": dict(zenith=(70, 120, 200), horizon=(190, 215, 240), hills=(80, 120, 75), far=(130, 160, 150),
                  ground=(90, 110, 70), clouds=(250, 250, 250)),
    "Dusk": dict(zenith=(40, 40, 100), horizon=(240, 150, 90), hills=(45, 45, 65), far=(90, 70, 95),
                 ground=(40, 40, 50), clouds=(240, 170, 140)),
}

SKY_SIZE = 512


def lerp(a, b, t):
    return tuple(clamp(a[i] + (b[i] - a[i]) * t) for i in range(3))


def clouds(d, r, colour, count, area):
    x0, y0, x1, y1 = area
    for _ in range(count):
        cx, cy = r.uniform(x0, x1), r.uniform(y0, y1)
        for _ in range(12):
            w, h = r.uniform(20, 50), r.uniform(8, 18)
            ox, oy = r.uniform(-50, 50), r.uniform(-8, 8)
            d.ellipse([cx + ox - w, cy + oy - h, cx + ox + w, cy + oy + h], fill=colour)


def sky_side(set_name, idx):
    p = SKIES[set_name]
    r = rng(f"{set_name}{idx}")
    n = SKY_SIZE
    half = n // 2
    img = Image.new("RGB", (n, n))
    d = ImageDraw.Draw(img)
    for y in range(half):
        d.line([(0, y), (n, y)], fill=lerp(p["zenith"], p["horizon"], (y / half) ** 1.6))
    cl = Image.new("RGB", (n, n), (0, 0, 0))
    mask = Image.new("L", (n, n), 0)
    clouds(ImageDraw.Draw(mask), r, 200, 6, (0, 30, n, half - 60))
    mask = mask.filter(ImageFilter.GaussianBlur(6))
    cl.paste(p["clouds"], (0, 0, n, n))
    img = Image.composite(cl, img, mask)
    d = ImageDraw.Draw(img)
    # two ranges of hills, the far one paler; the picture wraps around, so the
    # silhouette is a sum of whole sine periods
    for colour, amp, base, phase in ((p["far"], 26, half - 4, r.uniform(0, 6)),
                                     (p["hills"], 18, half + 2, r.uniform(0, 6))):
        k1, k2 = r.randint(1, 3), r.randint(4, 7)
        pts = [(x, base - amp * (0.6 + 0.5 * math.sin(2 * math.pi * k1 * x / n + phase)
                                 + 0.25 * math.sin(2 * math.pi * k2 * x / n + 2 * phase)))
               for x in range(0, n + 1, 4)]
        d.polygon(pts + [(n, n), (0, n)], fill=colour)
    for y in range(half + 8, n):
        d.line([(0, y), (n, y)], fill=shade(p["ground"], 1.0 - 0.3 * (y - half) / half))
    return img


def sky_top(set_name):
    p = SKIES[set_name]
    r = rng(f"{set_name}top")
    n = SKY_SIZE
    img = Image.new("RGB", (n, n))
    img.paste(p["zenith"], (0, 0, n, n))  # the side pictures' top rows are zenith too
    mask = Image.new("L", (n, n), 0)
    clouds(ImageDraw.Draw(mask), r, 160, 8, (40, 40, n - 40, n - 40))
    mask = mask.filter(ImageFilter.GaussianBlur(8))
    cl = Image.new("RGB", (n, n), p["clouds"])
    return Image.composite(cl, img, mask)


# ---------------------------------------------------------------- buildings
# Gallery pictures only: front elevations in the models' colours.

BUILDINGS = {
    "House": dict(wall=(225, 210, 180), roof=(150, 60, 45), kind="gable"),
    "Barn": dict(wall=(160, 40, 35), roof=(90, 90, 95), kind="barn"),
    "Office": dict(wall=(200, 200, 205), roof=(120, 120, 125), kind="office"),
    "Apartments": dict(wall=(215, 190, 150), roof=(110, 100, 95), kind="tower"),
    "FuelStation": dict(wall=(240, 240, 240), roof=(30, 110, 60), kind="canopy"),
}


def building_thumb(name):
    p = BUILDINGS[name]
    img = Image.new("RGB", (THUMB, THUMB), (200, 225, 245))
    d = ImageDraw.Draw(img)
    d.rectangle([0, 52, 63, 63], fill=(100, 140, 80))
    glass = (70, 100, 140)
    k = p["kind"]
    if k == "gable":
        d.rectangle([12, 30, 52, 54], fill=p["wall"])
        d.polygon([(8, 31), (32, 12), (56, 31)], fill=p["roof"])
        d.rectangle([28, 40, 36, 54], fill=(100, 70, 50))
        for x in (16, 42):
            d.rectangle([x, 36, x + 6, 42], fill=glass)
    elif k == "barn":
        d.rectangle([8, 28, 56, 54], fill=p["wall"])
        d.polygon([(4, 29), (16, 14), (48, 14), (60, 29)], fill=p["roof"])
        d.rectangle([22, 34, 42, 54], fill=(230, 230, 220))
        d.line([(22, 34), (42, 54)], fill=p["wall"], width=2)
        d.line([(42, 34), (22, 54)], fill=p["wall"], width=2)
    elif k == "office":
        d.rectangle([10, 14, 54, 54], fill=p["wall"])
        for y in range(18, 50, 8):
            d.rectangle([12, y, 52, y + 4], fill=glass)
    elif k == "tower":
        d.rectangle([18, 4, 46, 54], fill=p["wall"])
        for y in range(8, 50, 6):
            for x in (21, 30, 39):
                d.rectangle([x, y, x + 4, y + 3], fill=glass)
    else:
        d.rectangle([6, 20, 58, 25], fill=p["roof"])
        for x in (12, 50):
            d.rectangle([x, 25, x + 2, 54], fill=(180, 180, 180))
        d.rectangle([26, 40, 34, 54], fill=(200, 40, 40))
        d.rectangle([40, 34, 58, 54], fill=p["wall"])
    return img


# ---------------------------------------------------------------- output


def thumb_of(img, background=(215, 230, 245)):
    """Gallery picture: the image scaled down, transparent parts on a light
    background."""
    t = img.convert("RGBA").resize((THUMB, THUMB), Image.Resampling.LANCZOS)
    bg = Image.new("RGBA", t.size, background + (255,))
    return Image.alpha_composite(bg, t).convert("RGB")


def main():
    out = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT_OUT
    thumbs = os.path.join(out, "Thumbs")
    os.makedirs(thumbs, exist_ok=True)
    written = []

    def save(img, name, **kw):
        path = os.path.join(out, name)
        img.save(path, **kw)
        written.append(path)

    for name, draw in TREES:
        img = draw(name)
        path = os.path.join(out, name + ".gif")
        save_transparent_gif(img, path)
        written.append(path)
        save(thumb_of(img), os.path.join("Thumbs", name + ".png"), optimize=True)

    for name, draw in ROADS:
        img = draw(name)
        save(img, name + ".jpg", quality=85)
        save(img.resize((THUMB, THUMB), Image.Resampling.LANCZOS), os.path.join("Thumbs", name + ".png"),
             optimize=True)

    for set_name in SKIES:
        side0 = sky_side(set_name, 0)
        save(side0, f"{set_name}_side0.jpg", quality=82)
        save(sky_side(set_name, 1), f"{set_name}_side1.jpg", quality=82)
        save(sky_top(set_name), f"{set_name}_top0.jpg", quality=82)
        save(side0.resize((THUMB, THUMB), Image.Resampling.LANCZOS), os.path.join("Thumbs", set_name + "Sky.png"),
             optimize=True)

    for name in BUILDINGS:
        save(building_thumb(name), os.path.join("Thumbs", name + ".png"), optimize=True)

    total = sum(os.path.getsize(p) for p in written)
    print(f"make_images: {len(written)} pictures, {total / 1024:.0f} KiB, in {out}")


if __name__ == "__main__":
    main()
