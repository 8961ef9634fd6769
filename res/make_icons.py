#!/usr/bin/env python3
"""Draws the application's icons (a small terminal: a screen with a ">_" prompt) and writes
them as .ico files beside this script. Run it again after changing a drawing; the .ico files
are committed so that the build needs no Python."""
import os
import struct

# The standard 16-colour VGA palette, as (r, g, b).
VGA16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DGREY, LGREY, WHITE, GREEN, DGREEN = 0, 8, 7, 15, 10, 2

def palette256():
    """VGA16 first (so both palettes agree on those indexes), then a 6x6x6 cube and greys."""
    pal = list(VGA16)
    for r in range(6):
        for g in range(6):
            for b in range(6):
                pal.append((r * 51, g * 51, b * 51))
    while len(pal) < 256:
        v = (len(pal) - 232) * 10 + 8
        pal.append((v, v, v))
    return pal[:256]

def terminal(size, hc=False):
    """Returns (pixels, mask): rows top to bottom, pixel = palette index or None (transparent)."""
    px = [[None] * size for _ in range(size)]
    s = size / 32.0
    def rect(x0, y0, x1, y1, c):
        for y in range(int(y0 * s), int(y1 * s)):
            for x in range(int(x0 * s), int(x1 * s)):
                px[y][x] = c
    rect(1, 3, 31, 27, LGREY)          # case
    rect(2, 4, 30, 26, DGREY)          # bezel
    rect(4, 6, 28, 24, BLACK)          # screen
    rect(10, 27, 22, 29, DGREY)        # neck
    rect(6, 29, 26, 31, LGREY)         # foot
    fg = (16 + 0 * 36 + 5 * 6 + 2) if hc else GREEN   # a brighter, bluish green in 256 colours
    # ">_" drawn pixel by pixel at each size: scaling a 32-pixel glyph down loses the ">".
    if size >= 32:
        for i in range(4):
            rect(7 + i, 9 + i, 9 + i, 10 + i, fg)
            rect(7 + i, 16 - i, 9 + i, 17 - i, fg)
        rect(13, 15, 21, 17, fg)
    else:
        for x, y in [(4, 5), (5, 6), (6, 7), (5, 8), (4, 9)]:
            px[y][x] = fg
        for x in range(8, 12):
            px[9][x] = fg
    if size >= 32:
        rect(4, 6, 28, 7, DGREEN)      # a scan line at the top of the screen
    return px

def dib(px, bpp, pal):
    size = len(px)
    ncolors = 1 << bpp
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, bpp, 0, 0, 0, 0, ncolors, 0)
    palbytes = b''.join(struct.pack('BBBB', b, g, r, 0) for (r, g, b) in pal[:ncolors])
    stride = ((size * bpp + 31) // 32) * 4
    xor = b''
    for row in reversed(px):           # DIBs are bottom-up
        if bpp == 4:
            vals = [(c or 0) for c in row]
            line = bytes((vals[i] << 4) | vals[i + 1] for i in range(0, size, 2))
        else:
            line = bytes((c or 0) for c in row)
        xor += line + b'\0' * (stride - len(line))
    mstride = ((size + 31) // 32) * 4
    mask = b''
    for row in reversed(px):
        bits = 0
        line = bytearray()
        for i, c in enumerate(row):
            bits = (bits << 1) | (1 if c is None else 0)
            if i % 8 == 7:
                line.append(bits)
                bits = 0
        mask += bytes(line) + b'\0' * (mstride - len(line))
    return header + palbytes + xor + mask

def write_ico(path, images):
    """images: list of (size, bpp, dib bytes)."""
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, bpp, data in images:
        colors = 0 if bpp >= 8 else (1 << bpp)
        out += struct.pack('<BBBBHHII', size % 256, size % 256, colors, 0, 1, bpp, len(data), offset)
        offset += len(data)
    for _, _, data in images:
        out += data
    with open(path, 'wb') as f:
        f.write(out)

def main():
    here = os.path.dirname(os.path.abspath(__file__))
    p16, p256 = VGA16, palette256()
    std = [(32, 4, dib(terminal(32), 4, p16)), (16, 4, dib(terminal(16), 4, p16))]
    write_ico(os.path.join(here, 'dolk.ico'), std)                      # 128
    write_ico(os.path.join(here, 'output_wnd.ico'), std)                # 165
    write_ico(os.path.join(here, 'output_wnd_hc.ico'),                  # 166
              [(32, 4, dib(terminal(32), 4, p16)), (16, 8, dib(terminal(16, True), 8, p256))])

if __name__ == '__main__':
    main()
