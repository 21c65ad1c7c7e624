#!/usr/bin/env python3
"""Draws the pictures of resources/Components/qpimages as GIF89a files.

Run once by hand (python3 scripts/make-qpimages.py); the GIFs are committed.
Standard library only: a small palette image writer with LZW compression.
"""
import os
import struct
import sys

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "Components", "qpimages")

COLOURS = {
    # name: (main, dark, light)
    "blue": ((46, 96, 204), (22, 52, 128), (132, 168, 236)),
    "green": ((44, 150, 64), (20, 90, 32), (136, 208, 146)),
    "orange": ((238, 138, 30), (168, 88, 12), (250, 192, 112)),
    "purple": ((132, 62, 172), (80, 30, 112), (192, 144, 222)),
    "red": ((204, 44, 44), (132, 20, 20), (236, 134, 134)),
    "gray": ((138, 138, 138), (88, 88, 88), (204, 204, 204)),
    "gold": ((212, 170, 40), (150, 114, 18), (242, 216, 122)),
    "mshh": ((92, 72, 168), (48, 32, 112), (168, 152, 228)),
}
QUESTION = (30, 60, 170)
WHITE = (255, 255, 255)
PAPER = (248, 248, 244)
LINE = (150, 150, 150)
OUTLINE = (64, 64, 64)


def lzw(indices, min_code_size):
    """GIF LZW: variable-width codes, clear code first, end code last."""
    clear = 1 << min_code_size
    end = clear + 1
    table = {bytes([i]): i for i in range(clear)}
    next_code = end + 1
    width = min_code_size + 1
    out = []
    bits = 0
    nbits = 0

    def emit(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    emit(clear)
    prefix = b""
    for i in indices:
        candidate = prefix + bytes([i])
        if candidate in table:
            prefix = candidate
            continue
        emit(table[prefix])
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear)
            table = {bytes([k]): k for k in range(clear)}
            next_code = end + 1
            width = min_code_size + 1
        prefix = bytes([i])
    if prefix:
        emit(table[prefix])
    emit(end)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def write_gif(path, pixels, transparent=True):
    """pixels: rows of (r, g, b) or None (transparent)."""
    height = len(pixels)
    width = len(pixels[0])
    palette = [(0, 0, 0)]  # index 0: transparent
    index = {}
    rows = []
    for row in pixels:
        out = []
        for p in row:
            if p is None:
                out.append(0)
                continue
            if p not in index:
                index[p] = len(palette)
                palette.append(p)
            out.append(index[p])
        rows.append(out)
    size_bits = 1
    while (1 << size_bits) < len(palette):
        size_bits += 1
    while len(palette) < (1 << size_bits):
        palette.append((0, 0, 0))
    min_code = max(2, size_bits)
    data = lzw([i for r in rows for i in r], min_code)
    gif = bytearray(b"GIF89a")
    gif += struct.pack("<HHBBB", width, height, 0x80 | (size_bits - 1), 0, 0)
    for r, g, b in palette:
        gif += bytes((r, g, b))
    if transparent:
        gif += b"\x21\xF9\x04\x01\x00\x00\x00\x00"  # graphic control: index 0 transparent
    gif += b"\x2C" + struct.pack("<HHHHB", 0, 0, width, height, 0)
    gif += bytes([min_code])
    for k in range(0, len(data), 255):
        chunk = data[k:k + 255]
        gif += bytes([len(chunk)]) + chunk
    gif += b"\x00\x3B"
    with open(path, "wb") as f:
        f.write(gif)


def canvas(w, h):
    return [[None] * w for _ in range(h)]


def rect(c, x0, y0, x1, y1, colour):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            c[y][x] = colour


def closed_book(main, dark, light):
    c = canvas(16, 16)
    rect(c, 3, 1, 13, 14, OUTLINE)          # outline
    rect(c, 4, 2, 12, 11, main)             # front cover
    rect(c, 4, 2, 5, 11, dark)              # spine band
    rect(c, 7, 4, 11, 4, light)             # title label
    rect(c, 7, 6, 10, 6, light)
    rect(c, 4, 12, 12, 13, PAPER)           # page edges
    rect(c, 5, 13, 12, 13, LINE)
    c[14][3] = OUTLINE
    return c


def open_book(main, dark, light):
    c = canvas(16, 16)
    rect(c, 0, 3, 15, 13, OUTLINE)          # cover seen under the pages
    rect(c, 1, 4, 14, 12, main)
    rect(c, 1, 12, 14, 12, dark)
    rect(c, 1, 3, 7, 11, PAPER)             # left page
    rect(c, 8, 3, 14, 11, PAPER)            # right page
    rect(c, 7, 3, 8, 12, dark)              # spine
    for y in (5, 7, 9):                     # lines of text
        rect(c, 2, y, 6, y, LINE)
        rect(c, 9, y, 13, y, LINE)
    rect(c, 0, 2, 6, 2, light)              # raised page tops
    rect(c, 9, 2, 15, 2, light)
    return c


def doc_white():
    c = canvas(16, 15)
    rect(c, 2, 0, 13, 14, OUTLINE)
    rect(c, 3, 1, 12, 13, WHITE)
    for k in range(4):                      # folded corner
        for x in range(10 + k, 13):
            c[1 + k][x] = None if x > 10 + k else OUTLINE
    rect(c, 10, 1, 10, 3, OUTLINE)
    rect(c, 10, 4, 12, 4, OUTLINE)
    for y in (6, 8, 10):
        rect(c, 5, y, 10, y, LINE)
    return c


def doc_question():
    """A topic page of HTML Help: the white page with a blue question mark."""
    c = doc_white()
    for y in (6, 8, 10):                    # no text lines under the mark
        rect(c, 5, y, 10, y, WHITE)
    for x, y in ((6, 5), (7, 5), (8, 5), (5, 6), (9, 6), (9, 7), (8, 8), (7, 9), (7, 10), (7, 12)):
        c[y][x] = QUESTION
    return c


def button(main, dark, light, glyph, details=()):
    c = canvas(19, 19)
    rect(c, 1, 0, 17, 18, dark)
    rect(c, 0, 1, 18, 17, dark)
    for y in range(1, 18):                  # top-to-bottom shading
        colour = light if y < 6 else main
        for x in range(1, 18):
            if (x, y) in ((1, 1), (17, 1), (1, 17), (17, 17)):
                continue
            c[y][x] = colour
    for x, y in glyph:
        c[y][x] = WHITE
    for x, y, colour in details:
        c[y][x] = colour
    return c


def arrow(left):
    points = []
    for k in range(5):                      # triangle head
        for y in range(9 - k, 10 + k):
            x = 5 + k if left else 13 - k
            points.append((x, y))
    for x in range(10, 14) if left else range(5, 9):
        for y in range(8, 11):              # shaft
            points.append((x, y))
    return points


def house():
    points = []
    for k in range(6):                      # roof
        for x in range(9 - k, 10 + k):
            points.append((x, 3 + k))
    for y in range(9, 15):                  # walls with a door
        for x in range(5, 14):
            if not (8 <= x <= 10 and y >= 11):
                points.append((x, y))
    return points


def printer():
    """A printer: white paper in and out, a white body with a dark slot."""
    points = []
    for y in range(3, 7):                   # paper in
        for x in range(6, 13):
            points.append((x, y))
    for y in range(7, 12):                  # body
        for x in range(3, 16):
            points.append((x, y))
    for y in range(12, 16):                 # paper out
        for x in range(6, 13):
            points.append((x, y))
    return points


def printer_details(dark):
    """Dark pixels drawn over the printer: the slot, a light and text lines."""
    details = [(x, 10, dark) for x in range(5, 14)]
    details.append((14, 8, dark))
    details += [(x, 13, dark) for x in range(7, 12)]
    details += [(x, 4, dark) for x in range(7, 12)]
    return details


def main():
    os.makedirs(OUT, exist_ok=True)
    for name in ("blue", "green", "orange", "purple", "red"):
        write_gif(os.path.join(OUT, "book%s.gif" % name), closed_book(*COLOURS[name]))
        write_gif(os.path.join(OUT, "book%sopen.gif" % name), open_book(*COLOURS[name]))
    write_gif(os.path.join(OUT, "docwhite.gif"), doc_white())
    # HTML Help's icons are 16 x 15: the books lose an empty row.
    write_gif(os.path.join(OUT, "bookmshh.gif"), closed_book(*COLOURS["mshh"])[1:])
    write_gif(os.path.join(OUT, "bookmshhopen.gif"), open_book(*COLOURS["mshh"])[:15])
    write_gif(os.path.join(OUT, "docmshh.gif"), doc_question())
    write_gif(os.path.join(OUT, "indent.gif"), [[None]])
    glyphs = {"back": arrow(True), "next": arrow(False), "home": house(), "print": printer()}
    for word in ("gray", "blue", "gold", "green", "purple", "red"):
        for name, glyph in glyphs.items():
            details = printer_details(COLOURS[word][1]) if name == "print" else ()
            write_gif(os.path.join(OUT, "nav%s%s.gif" % (name, word)), button(*COLOURS[word], glyph, details))
    return 0


if __name__ == "__main__":
    sys.exit(main())
