#!/usr/bin/env python3
"""Pixel facts about a screenshot, for the end-to-end tests.

  pixels.py box FILE RRGGBB [X0 Y0 X1 Y1]
      bounding box "x0 y0 x1 y1" (right and bottom exclusive) of the pixels
      inside the rectangle that differ from the colour, or "none"
  pixels.py count FILE RRGGBB X0 Y0 X1 Y1
      how many pixels of the rectangle have exactly that colour
  pixels.py distinct FILE X0 Y0 X1 Y1
      how many different colours the rectangle holds
  pixels.py blocks FILE N X0 Y0 X1 Y1
      how many pixels of the rectangle (its corners on multiples of N)
      differ from the first pixel of their N x N block: 0 when the picture
      is made of whole N x N blocks
  pixels.py diff FILE OTHER
      how many pixels differ between two screenshots of one size
"""
import sys

from PIL import Image, ImageChops


def colour(text):
    v = int(text, 16)
    return ((v >> 16) & 255, (v >> 8) & 255, v & 255)


def crop(img, args):
    if not args:
        return img, 0, 0
    x0, y0, x1, y1 = (int(a) for a in args)
    x0, y0 = max(0, x0), max(0, y0)
    x1, y1 = min(img.width, x1), min(img.height, y1)
    return img.crop((x0, y0, x1, y1)), x0, y0


def colours(img):
    return img.getcolors(maxcolors=img.width * img.height + 1) or []


def main(argv):
    cmd, path = argv[1], argv[2]
    img = Image.open(path).convert("RGB")
    if cmd == "box":
        part, ox, oy = crop(img, argv[4:])
        solid = Image.new("RGB", part.size, colour(argv[3]))
        bbox = ImageChops.difference(part, solid).getbbox()
        print("none" if bbox is None else f"{bbox[0] + ox} {bbox[1] + oy} {bbox[2] + ox} {bbox[3] + oy}")
    elif cmd == "count":
        part, _, _ = crop(img, argv[4:])
        want = colour(argv[3])
        print(sum(n for n, c in colours(part) if c == want))
    elif cmd == "distinct":
        part, _, _ = crop(img, argv[3:])
        print(len(colours(part)))
    elif cmd == "blocks":
        n = int(argv[3])
        part, _, _ = crop(img, argv[4:])
        px = part.load()
        print(sum(1 for y in range(part.height) for x in range(part.width)
                  if px[x, y] != px[x - x % n, y - y % n]))
    elif cmd == "diff":
        other = Image.open(argv[3]).convert("RGB")
        if other.size != img.size:
            sys.exit("pixels.py: the screenshots differ in size")
        mask = ImageChops.difference(img, other).convert("L").point(lambda v: 255 if v else 0)
        print(sum(n for n, c in colours(mask) if c == 255))
    else:
        sys.exit(f"pixels.py: unknown command {cmd}")


if __name__ == "__main__":
    main(sys.argv)
