#!/usr/bin/python3
"""Makes the two cat pictures the executable carries from their photographs.

    /usr/bin/python3 tools/prepare_pictures.py [--photos DIR] [--out DIR]

Each photograph is cropped around the cat's face to the exact aspect ratio of
its picture, scaled down with a Lanczos filter, given 236 colours of its own
and dithered (Floyd-Steinberg) onto a 256-entry colour table whose entries
0-9 and 246-255 are the twenty static colours of the Windows 256-colour
system palette. The result is written byte by byte as an uncompressed 8-bit
BMP file (14-byte file header, 40-byte BITMAPINFOHEADER, 256 RGBQUADs,
bottom-up rows padded to 4 bytes) to app/resources/, and the RGB pixels of
that file as Pillow decodes it go to tests/data/bmpNN_ref.png for the pixel
tests. The program's icon, the first cat's face, is cropped square from the
same photograph and scaled to each size desktops ask for
(packaging/icons/zorb-SIZE.png).

Running it twice gives the same bytes. It needs Pillow (Debian python3-pil);
the build itself never runs it: its outputs are committed.
"""

import argparse
import bisect
import os
import struct
import sys

from PIL import Image

# The twenty static colours of the system palette: entries 0-9 and 246-255.
STATIC_LOW = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128),
    (128, 0, 128), (0, 128, 128), (192, 192, 192), (192, 220, 192), (166, 202, 240),
]
STATIC_HIGH = [
    (255, 251, 240), (160, 160, 164), (128, 128, 128), (255, 0, 0), (0, 255, 0),
    (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
OWN_COLOURS = 256 - len(STATIC_LOW) - len(STATIC_HIGH)  # 236

# The largest error, per channel, that one pixel passes on to its
# neighbours. Where the table has nothing near a patch of colour, unbounded
# diffusion piles the error up until a far-off static colour (a pure magenta
# in a brown shadow) is the nearest; the bound keeps such specks out.
ERROR_LIMIT = 24

# What each picture is made from. `centre` is the point of the photograph
# (in its own pixels) that the crop is centred on, `height` the height of the
# crop; the crop's width follows from the picture's aspect ratio and the crop
# is moved back inside the photograph where it would stick out.
PICTURES = [
    {
        "out": "bmp00",
        "photo": "chelsea.png",
        "size": (229, 203),
        "pels_per_meter": 27362,
        "centre": (250.0, 150.0),  # between the eyes and the nose
        "height": 300.0,           # the whole height: ears to chin
    },
    {
        "out": "bmp01",
        "photo": "mackerel.jpg",
        "size": (316, 269),
        "pels_per_meter": 23543,
        "centre": (515.0, 324.0),  # the nose bridge
        "height": 648.0,
    },
]


def crop_box(photo_size, picture_size, centre, height):
    """A box of exactly the picture's aspect ratio inside the photograph."""
    pw, ph = photo_size
    w, h = picture_size
    height = min(height, float(ph), pw * h / w)
    width = height * w / h
    x0 = min(max(centre[0] - width / 2, 0.0), pw - width)
    y0 = min(max(centre[1] - height / 2, 0.0), ph - height)
    return (x0, y0, x0 + width, y0 + height)


def colour_table(image):
    """The 256-entry table: static colours around the picture's own 236."""
    own = image.quantize(colors=OWN_COLOURS, method=Image.Quantize.MEDIANCUT,
                         kmeans=3, dither=Image.Dither.NONE)
    flat = own.getpalette()[:OWN_COLOURS * 3]
    own_colours = [tuple(flat[i:i + 3]) for i in range(0, len(flat), 3)]
    # Fewer than 236 distinct colours cannot happen with a photograph, but
    # keep the table full in any case.
    while len(own_colours) < OWN_COLOURS:
        own_colours.append((0, 0, 0))
    # A stable order (dark to light) so the table reads sensibly.
    own_colours.sort(key=lambda c: (299 * c[0] + 587 * c[1] + 114 * c[2], c))
    return STATIC_LOW + own_colours + STATIC_HIGH


class Nearest:
    """Exact nearest colour of a table (squared RGB distance, lowest index
    on a tie), searched outward from the red value with early stopping."""

    def __init__(self, table):
        self.by_red = sorted((c[0], c[1], c[2], i) for i, c in enumerate(table))
        self.reds = [e[0] for e in self.by_red]
        self.cache = {}

    def __call__(self, r, g, b):
        key = (r << 16) | (g << 8) | b
        hit = self.cache.get(key)
        if hit is not None:
            return hit
        entries = self.by_red
        start = bisect.bisect_left(self.reds, r)
        best, best_i = 1 << 30, 0
        lo, hi = start - 1, start
        n = len(entries)
        while lo >= 0 or hi < n:
            if hi < n:
                er, eg, eb, i = entries[hi]
                dr = er - r
                if dr * dr > best:
                    hi = n
                else:
                    d = dr * dr + (eg - g) ** 2 + (eb - b) ** 2
                    if d < best or (d == best and i < best_i):
                        best, best_i = d, i
                    hi += 1
            if lo >= 0:
                er, eg, eb, i = entries[lo]
                dr = er - r
                if dr * dr > best:
                    lo = -1
                else:
                    d = dr * dr + (eg - g) ** 2 + (eb - b) ** 2
                    if d < best or (d == best and i < best_i):
                        best, best_i = d, i
                    lo -= 1
        self.cache[key] = best_i
        return best_i


def map_onto(image, table):
    """The picture's pixels as indices into `table`: Floyd-Steinberg error
    diffusion in serpentine order, each pixel given the exact nearest entry.
    Integer arithmetic throughout (errors in sixteenths), so every run and
    every machine gives the same indices."""
    w, h = image.size
    src = image.tobytes()
    nearest = Nearest(table)
    out = bytearray(w * h)
    # Errors carried to the current row and the next, per channel, x16.
    cur = [0] * (3 * (w + 2))
    nxt = [0] * (3 * (w + 2))
    for y in range(h):
        left_to_right = y % 2 == 0
        xs = range(w) if left_to_right else range(w - 1, -1, -1)
        step = 1 if left_to_right else -1
        for x in xs:
            o = 3 * (x + 1)
            s = 3 * (y * w + x)
            want = []
            for c in range(3):
                v = src[s + c] + (cur[o + c] + (8 if cur[o + c] >= 0 else 7)) // 16
                want.append(0 if v < 0 else 255 if v > 255 else v)
            i = nearest(*want)
            out[y * w + x] = i
            got = table[i]
            for c in range(3):
                e = want[c] - got[c]
                e = -ERROR_LIMIT if e < -ERROR_LIMIT else ERROR_LIMIT if e > ERROR_LIMIT else e
                cur[o + 3 * step + c] += 7 * e
                nxt[o - 3 * step + c] += 3 * e
                nxt[o + c] += 5 * e
                nxt[o + 3 * step + c] += 1 * e
        cur, nxt = nxt, [0] * (3 * (w + 2))
    indexed = Image.frombytes("P", (w, h), bytes(out))
    indexed.putpalette([v for c in table for v in c])
    return indexed


def bmp_bytes(indexed, table, pels_per_meter):
    """An uncompressed 8-bit BMP file, laid out field by field."""
    w, h = indexed.size
    row = (w + 3) & ~3
    size_image = row * h
    off_bits = 14 + 40 + 4 * 256
    out = bytearray()
    out += struct.pack("<2sIHHI", b"BM", off_bits + size_image, 0, 0, off_bits)
    out += struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, size_image,
                       pels_per_meter, pels_per_meter, 0, 0)
    for r, g, b in table:
        out += bytes((b, g, r, 0))
    pixels = indexed.tobytes()
    pad = bytes(row - w)
    for y in range(h - 1, -1, -1):  # bottom row first
        out += pixels[y * w:(y + 1) * w] + pad
    assert len(out) == off_bits + size_image
    return bytes(out)


def write_if_changed(path, data):
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return False
    except FileNotFoundError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)
    return True


def png_bytes(image):
    import io
    buf = io.BytesIO()
    image.save(buf, format="PNG", optimize=False, compress_level=9)
    return buf.getvalue()


# The icon: the largest square of the first photograph around the cat's
# face (the photograph is a close-up: ears to chin fill its height).
ICON = {"photo": "chelsea.png", "centre": (245.0, 150.0), "side": 300.0}
ICON_SIZES = [16, 24, 32, 48, 64, 128, 256]


def write_icons(photos, out):
    photo = Image.open(os.path.join(photos, ICON["photo"])).convert("RGB")
    cx, cy = ICON["centre"]
    half = ICON["side"] / 2
    left = min(max(cx - half, 0.0), photo.size[0] - ICON["side"])
    top = min(max(cy - half, 0.0), photo.size[1] - ICON["side"])
    box = (left, top, left + ICON["side"], top + ICON["side"])
    icon_dir = os.path.join(out, "packaging", "icons")
    os.makedirs(icon_dir, exist_ok=True)
    for size in ICON_SIZES:
        icon = photo.resize((size, size), Image.Resampling.LANCZOS, box=box)
        path = os.path.join(icon_dir, "zorb-%d.png" % size)
        changed = write_if_changed(path, png_bytes(icon))
        print("icon: %dx%d%s" % (size, size, "" if changed else " (unchanged)"))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--photos", default=os.path.join(os.path.dirname(root), "shared", "photos"),
                    help="the photographs (default: shared/photos beside the source tree)")
    ap.add_argument("--out", default=root, help="the source tree to write into")
    args = ap.parse_args()

    for p in PICTURES:
        photo = Image.open(os.path.join(args.photos, p["photo"])).convert("RGB")
        box = crop_box(photo.size, p["size"], p["centre"], p["height"])
        picture = photo.resize(p["size"], Image.Resampling.LANCZOS, box=box)
        table = colour_table(picture)
        indexed = map_onto(picture, table)
        data = bmp_bytes(indexed, table, p["pels_per_meter"])

        bmp_path = os.path.join(args.out, "app", "resources", p["out"] + ".bmp")
        changed = write_if_changed(bmp_path, data)

        # The reference pixels come from Pillow's own reading of the file.
        decoded = Image.open(bmp_path).convert("RGB")
        ref_dir = os.path.join(args.out, "tests", "data")
        os.makedirs(ref_dir, exist_ok=True)
        ref_path = os.path.join(ref_dir, p["out"] + "_ref.png")
        changed |= write_if_changed(ref_path, png_bytes(decoded))

        print("%s: %s crop (%.1f, %.1f, %.1f, %.1f) -> %dx%d, %d bytes%s" % (
            p["out"], p["photo"], *box, *p["size"], len(data),
            "" if changed else " (unchanged)"))
    write_icons(args.photos, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
