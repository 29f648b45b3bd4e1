#!/usr/bin/env python3
"""Draws the workbook's cursor pictures and the add-sheet button picture.

Writes RGBA PNG files into spreadsheet/widget/resource/ with the standard
library only (zlib, struct). Each cursor is black ink with a one-pixel white
rim on a transparent 32 x 32 ground, so it shows on light and dark cells. The
committed files are this script's output; run it again after changing it.
"""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(__file__), '..', 'spreadsheet', 'widget', 'resource')


def png(path, size, pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))
    raw = b''.join(b'\0' + bytes(v for px in row for v in px) for row in pixels)
    data = (b'\x89PNG\r\n\x1a\n'
            + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw, 9))
            + chunk(b'IEND', b''))
    with open(path, 'wb') as f:
        f.write(data)


def cursor(ink, size=32):
    """Black where ink(x, y) holds, white on the pixels around it."""
    inked = {(x, y) for y in range(size) for x in range(size) if ink(x, y)}
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            if (x, y) in inked:
                row.append((0, 0, 0, 255))
            elif any((x + dx, y + dy) in inked for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                row.append((255, 255, 255, 255))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def arrow_head(x, y, tip, axis, direction, length=6):
    """A filled triangle whose tip lies at `tip` along `axis` ('x' or 'y')."""
    along, across = (x, y) if axis == 'x' else (y, x)
    d = (tip - along) * direction
    return 0 <= d < length and abs(across - 15) <= d


def select(x, y):
    # A thick plus: the cell-selection cross.
    return (13 <= x <= 17 and 6 <= y <= 24) or (13 <= y <= 17 and 6 <= x <= 24)


def right(x, y):
    # Arrow pointing right: selects a whole row from its header.
    return (abs(y - 15) <= 1 and 6 <= x <= 22) or arrow_head(x, y, 28, 'x', 1, 7)


def down(x, y):
    return right(y, x)


def h_resize(x, y):
    # Left-right double arrow across a short bar: drags a column border.
    shaft = abs(y - 15) <= 0 and 8 <= x <= 22
    bar = abs(x - 15) <= 1 and 8 <= y <= 22
    return shaft or bar or arrow_head(x, y, 3, 'x', -1) or arrow_head(x, y, 27, 'x', 1)


def v_resize(x, y):
    return h_resize(y, x)


def drag(x, y):
    # Four-way arrow: moves the selection.
    shafts = (abs(y - 15) <= 0 and 7 <= x <= 23) or (abs(x - 15) <= 0 and 7 <= y <= 23)
    heads = (arrow_head(x, y, 2, 'x', -1) or arrow_head(x, y, 28, 'x', 1)
             or arrow_head(x, y, 2, 'y', -1) or arrow_head(x, y, 28, 'y', 1))
    return shafts or heads


def addsheet():
    # A green plus on a light page with a grey border, 18 x 18.
    rows = []
    for y in range(18):
        row = []
        for x in range(18):
            if x in (1, 16) and 1 <= y <= 16 or y in (1, 16) and 1 <= x <= 16:
                row.append((128, 128, 128, 255))
            elif 1 < x < 16 and 1 < y < 16:
                plus = (8 <= x <= 9 and 4 <= y <= 13) or (8 <= y <= 9 and 4 <= x <= 13)
                row.append((30, 140, 60, 255) if plus else (250, 250, 250, 255))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, ink in (('select', select), ('right', right), ('down', down),
                      ('h', h_resize), ('v', v_resize), ('drag', drag)):
        png(os.path.join(OUT, name + '.png'), 32, cursor(ink))
    png(os.path.join(OUT, 'addsheet.png'), 18, addsheet())


if __name__ == '__main__':
    main()
