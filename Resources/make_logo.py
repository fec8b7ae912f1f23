#!/usr/bin/python3
"""Draws the editor's 50 x 43 pixel logo into Logo.png, next to this script.

The mark is a miniature of the position surface: a dark pad with its cross,
the object as a yellow ball ringed like the active ball, and its pair partner
joined to it by a line. It is drawn eight times larger and scaled down, so that
the curves are smooth at the small size.

Run with Debian's interpreter and python3-pil:  /usr/bin/python3 make_logo.py
"""

from pathlib import Path

from PIL import Image, ImageDraw

WIDTH, HEIGHT = 50, 43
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


def draw_logo():
    image = Image.new("RGBA", (WIDTH * SCALE, HEIGHT * SCALE), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)

    draw.rounded_rectangle(scaled(0.5, 0.5, WIDTH - 0.5, HEIGHT - 0.5), radius=6 * SCALE, fill=PAD)
    draw.line(scaled(4, HEIGHT / 2, WIDTH - 4, HEIGHT / 2), fill=CROSS, width=SCALE)
    draw.line(scaled(WIDTH / 2, 4, WIDTH / 2, HEIGHT - 4), fill=CROSS, width=SCALE)

    main_ball = (18.0, 24.0)
    partner = (37.0, 12.0)
    draw.line(scaled(*main_ball, *partner), fill=ACCENT, width=SCALE)
    disc(draw, partner, 5.0, PARTNER)
    disc(draw, main_ball, 11.0, RING)
    disc(draw, main_ball, 8.5, ACCENT)

    return image.resize((WIDTH, HEIGHT), Image.LANCZOS)


if __name__ == "__main__":
    draw_logo().save(Path(__file__).with_name("Logo.png"), optimize=True)
