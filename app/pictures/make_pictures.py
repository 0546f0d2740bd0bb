#!/usr/bin/env python3
"""Draws the window's two pictures and writes them into the text form.

    python3 app/pictures/make_pictures.py

Writes app/pictures/icon.bmp (32 x 32, 24 bits per pixel, uncompressed) and
app/pictures/logo.png (220 x 26, bit depth 8, colour type 2, not interlaced),
then replaces the hex blocks of Icon.Data and Picture.Data in
app/Fvncserver.lfm with them, in the layouts the controls decode:

    Icon.Data    = 4-byte little-endian size, then the BMP file
    Picture.Data = length byte + "TPortableNetworkGraphic",
                   4-byte little-endian size, then the PNG file

The generated files are committed; the build never runs this script.
Standard library only.
"""

import pathlib
import re
import struct
import zlib

HERE = pathlib.Path(__file__).resolve().parent
FORM = HERE.parent / "Fvncserver.lfm"

# A small proportional font: 7 rows above the baseline, 2 below for
# descenders. Only the letters the pictures need.
GLYPHS = {
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "H": ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "o": ["....", "....", ".##.", "#..#", "#..#", "#..#", ".##."],
    "r": ["....", "....", "#.##", "##..", "#...", "#...", "#..."],
    "v": [".....", ".....", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."],
    "a": ["....", "....", ".##.", "...#", ".###", "#..#", ".###"],
    "l": ["#", "#", "#", "#", "#", "#", "#"],
    "e": ["....", "....", ".##.", "#..#", "####", "#...", ".###"],
    "n": ["....", "....", "###.", "#..#", "#..#", "#..#", "#..#"],
    "m": [".....", ".....", "####.", "#.#.#", "#.#.#", "#.#.#", "#.#.#"],
    "t": [".#.", ".#.", "###", ".#.", ".#.", ".#.", "..#"],
    "p": ["....", "....", "###.", "#..#", "#..#", "#..#", "###.", "#...", "#..."],
    " ": ["...", "...", "...", "...", "...", "...", "..."],
}


class Canvas:
    def __init__(self, width, height, colour):
        self.width = width
        self.height = height
        self.pixels = [[colour] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def fill(self, x0, y0, w, h, colour):
        for y in range(y0, y0 + h):
            for x in range(x0, x0 + w):
                self.put(x, y, colour)


def text_width(text, scale):
    columns = sum(len(GLYPHS[c][0]) for c in text) + len(text) - 1
    return columns * scale


def draw_text(canvas, text, x, y, scale, colour):
    for c in text:
        rows = GLYPHS[c]
        for row, line in enumerate(rows):
            for col, bit in enumerate(line):
                if bit == "#":
                    canvas.fill(x + col * scale, y + row * scale, scale, scale, colour)
        x += (len(rows[0]) + 1) * scale


def blend(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def logo():
    width, height = 220, 26
    left, right = (18, 52, 86), (24, 118, 132)
    canvas = Canvas(width, height, left)
    for x in range(width):
        colour = blend(left, right, x / (width - 1))
        for y in range(height):
            canvas.put(x, y, colour)
    # A thin light rule along the bottom, a little above the row that the
    # 25-pixel-high control cuts off.
    canvas.fill(0, height - 3, width, 1, (120, 190, 200))
    text = "Korvalen Remote Help"
    scale = 2
    x = (width - text_width(text, scale)) // 2
    y = 3
    draw_text(canvas, text, x + 1, y + 1, scale, (8, 24, 40))
    draw_text(canvas, text, x, y, scale, (255, 255, 255))
    return canvas


def icon():
    size = 32
    background = (255, 255, 255)
    teal = (24, 100, 124)
    canvas = Canvas(size, size, background)
    centre = (size - 1) / 2
    for y in range(size):
        for x in range(size):
            if (x - centre) ** 2 + (y - centre) ** 2 <= 15.5 ** 2:
                canvas.put(x, y, teal)
    scale = 3
    glyph_w = len(GLYPHS["K"][0]) * scale
    draw_text(canvas, "K", (size - glyph_w) // 2, (size - 7 * scale) // 2, scale, (255, 255, 255))
    return canvas


def png_bytes(canvas):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = bytearray()
    for row in canvas.pixels:
        raw.append(0)  # filter type None
        for r, g, b in row:
            raw += bytes((r, g, b))
    header = struct.pack(">IIBBBBB", canvas.width, canvas.height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def bmp_bytes(canvas):
    row_size = (canvas.width * 3 + 3) // 4 * 4
    pixels = bytearray()
    for row in reversed(canvas.pixels):  # bottom-up
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += bytes(row_size - len(line))
        pixels += line
    offset = 14 + 40
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info_header = struct.pack("<IiiHHIIiiII", 40, canvas.width, canvas.height, 1, 24, 0,
                              len(pixels), 2835, 2835, 0, 0)
    return file_header + info_header + bytes(pixels)


def hex_block(data, indent):
    text = data.hex().upper()
    return "\n".join(indent + text[i:i + 64] for i in range(0, len(text), 64))


def replace_block(form, prop, data):
    pattern = re.compile(r"^( *)" + re.escape(prop) + r" = \{[^}]*\}", re.MULTILINE)
    match = pattern.search(form)
    if match is None:
        raise SystemExit(f"{FORM}: no {prop} block")
    indent = match.group(1)
    block = f"{indent}{prop} = {{\n{hex_block(data, indent + '  ')}\n{indent}}}"
    return form[:match.start()] + block + form[match.end():]


def main():
    bmp = bmp_bytes(icon())
    png = png_bytes(logo())
    (HERE / "icon.bmp").write_bytes(bmp)
    (HERE / "logo.png").write_bytes(png)
    graphic = b"TPortableNetworkGraphic"
    icon_data = struct.pack("<I", len(bmp)) + bmp
    picture_data = bytes([len(graphic)]) + graphic + struct.pack("<I", len(png)) + png
    form = FORM.read_text()
    form = replace_block(form, "Icon.Data", icon_data)
    form = replace_block(form, "Picture.Data", picture_data)
    FORM.write_text(form)


if __name__ == "__main__":
    main()
