#!/usr/bin/env python3
"""Draws the animation of the "Computing..." dialog: a head seen from above
whose slices are scanned one after the other, as a looping GIF.

    python3 resources/make_computing_animation.py resources/computing.gif
"""
import math
import sys

from PIL import Image, ImageDraw

W, H = 96, 72
FRAMES = 16


def frame(i):
    img = Image.new('P', (W, H), 0)
    img.putpalette([240, 240, 240,  # background
                    60, 60, 60,     # outline
                    170, 170, 170,  # brain
                    220, 60, 40,    # scanned slice
                    250, 200, 60] + [0, 0, 0] * 251)
    d = ImageDraw.Draw(img)
    cx, cy = W // 2, H // 2
    # Head (outline) and brain (filled), with a nose at the top.
    d.ellipse([cx - 26, cy - 31, cx + 26, cy + 31], fill=2, outline=1, width=2)
    d.polygon([(cx - 5, cy - 30), (cx, cy - 36), (cx + 5, cy - 30)], fill=1)
    d.line([(cx, cy - 27), (cx, cy + 27)], fill=1, width=1)
    # The slice being scanned moves from top to bottom and back.
    t = i / FRAMES
    y = cy - 26 + int(52 * (0.5 - 0.5 * math.cos(2 * math.pi * t)))
    half = int(26 * math.sqrt(max(0.0, 1 - ((y - cy) / 31.0) ** 2)))
    d.line([(cx - half, y), (cx + half, y)], fill=3, width=3)
    # A dot circling the head marks the passing time.
    a = 2 * math.pi * t
    px, py = cx + int(36 * math.cos(a)), cy + int(33 * math.sin(a))
    d.ellipse([px - 3, py - 3, px + 3, py + 3], fill=4, outline=1)
    return img


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else 'computing.gif'
    frames = [frame(i) for i in range(FRAMES)]
    frames[0].save(out, save_all=True, append_images=frames[1:], duration=80, loop=0, transparency=0,
                   disposal=2, optimize=False)


if __name__ == '__main__':
    main()
