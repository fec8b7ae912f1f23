#!/usr/bin/python3
"""Draws the editor's 50 x 43 pixel logo into Logo.png, next to this script,
and the same mark on a square into packaging/Icon.png, the 256 x 256 pixel icon
that the Linux packages give the Standalone's desktop entry.

The mark is a miniature of the position surface: a dark pad with its cross,
the object as a yellow ball ringed like the active ball, and its pair partner
joined to it by a line. It is drawn eight times larger and scaled down, so that
the curves are smooth at the small size.

Run with Debian's interpreter and python3-pil:  /usr/bin/python3 make_logo.py
"""

from pathlib import Path

from PIL import Image, ImageDraw

WIDTH, HEIGHT = 50, 43
ICON_HEIGHT, ICON_SIZE = 50, 256
SCALE = 8

PAD = (0x22, 0x22, 0x22, 0xFF)
CROSS = (0x42, 0x42, 0x42, 0xFF)
RING = (0xCE, 0xCE, 0xCE, 0xFF)
ACCENT = (0xFF, 0xCC, 0x41, 0xFF)
PARTNER = (0x7A, 0x7A, 0x7A, 0xFF)


def scaled(*values):
    return [round(v * SCALE) for v in values]


def disc(draw, centre, radius, colour):
    cx, cy = centre
    draw.ellipse(scaled(cx - radius, cy - radius, cx + radius, cy + radius), fill=colour)


def draw_mark(height, size):
    """The mark on a pad WIDTH wide and height tall (in logo pixels), scaled to size."""
    image = Image.new("RGBA", (WIDTH * SCALE, height * SCALE), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)

    draw.rounded_rectangle(scaled(0.5, 0.5, WIDTH - 0.5, height - 0.5), radius=6 * SCALE, fill=PAD)
    draw.line(scaled(4, height / 2, WIDTH - 4, height / 2), fill=CROSS, width=SCALE)
    draw.line(scaled(WIDTH / 2, 4, WIDTH / 2, height - 4), fill=CROSS, width=SCALE)

    # The balls keep their places relative to the logo's height.
    main_ball = (18.0, 24.0 * height / HEIGHT)
    partner = (37.0, 12.0 * height / HEIGHT)
    draw.line(scaled(*main_ball, *partner), fill=ACCENT, width=SCALE)
    disc(draw, partner, 5.0, PARTNER)
    disc(draw, main_ball, 11.0, RING)
    disc(draw, main_ball, 8.5, ACCENT)

    return image.resize(size, Image.LANCZOS)


if __name__ == "__main__":
    here = Path(__file__)
    draw_mark(HEIGHT, (WIDTH, HEIGHT)).save(here.with_name("Logo.png"), optimize=True)
    draw_mark(ICON_HEIGHT, (ICON_SIZE, ICON_SIZE)).save(here.parent / "packaging" / "Icon.png", optimize=True)
