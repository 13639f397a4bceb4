#!/usr/bin/python3
"""Draws the product's art into this folder: verdanox.ico (the executables' icon group),
icon.png (the page's 256 px icon) and rex.png (the block mascot the page samples).

Run it after changing a drawing:  /usr/bin/python3 resources/draw_art.py
It needs Debian's python3-pil. The build does not run it; the pictures are committed.
"""

import os
import struct
import sys
from io import BytesIO

from PIL import Image, ImageDraw, ImageFilter

HERE = os.path.dirname(os.path.abspath(__file__))

# Theme violets and friends of the page.
P1 = (0x8B, 0x7D, 0xFF)
P2 = (0x6B, 0x5C, 0xF0)
TOP = (0x9A, 0x8D, 0xFF)
ACC = (0xC3, 0xBB, 0xFF)
TX = (0xF4, 0xF3, 0xFA)
BG = (0x09, 0x09, 0x0D)
CY = (0x38, 0xD6, 0xF5)
OK = (0x5B, 0xE3, 0xA8)

# ---------------------------------------------------------------------------------------------
# The block mascot: a small gamer rex with a headset, holding a game pad.
# One character per block. The page scales the picture into a 36 x 36 grid and keeps the
# blocks whose alpha exceeds 110, and it takes each block's lightness from the mean of its
# red, green and blue, so the shades below are chosen by lightness: shadow, body, light.
#   . empty   B body     S shadow   L light (belly, teeth)   E eye   W eye glint
#   K headset and pad    C headset light
REX = [
    "..................................",
    "...............KKKKKKK............",
    ".............KKBBBBBBBKK..........",
    "............KKBBBBBBBBBBBB........",
    "...........KKBBBBBBBBBBBBBBB......",
    "..........KKKKBBBBBBWWEBBBBBB.....",
    "..........KCCKBBBBBBWEEBBBBBBB....",
    "..........KCCKBBBBBBBBBBBBBBBBBB..",
    "..........KCCKBBBBBBBBBBBBBBBBBBB.",
    "..........KKKKBBBBBBBBBBBBBBBBBBB.",
    "...........SKBBBBBBBBBBBBBBBBBBBB.",
    "...........SBKBBBBBBEEEEEEEEEEEEE.",
    "...........SBBKBBBBBBLL.LL.LL.LL..",
    "...........SBBBKKKCBBBBBBBBBBBB...",
    "...........SSBBBBBBBBBBBBBBBBB....",
    "...........SSBBBBBBLLLBBBBBB......",
    "..........SSBBBBBBLLLLLB..........",
    ".........SSBBBBBBLLLLLLB..........",
    "........SSBBBBBBLLLLLLLBB.........",
    ".......SSBBBBBBBLLLLLLLLBB........",
    "......SSBBBBBBBBLLLLLLLL.BB.......",
    ".....SSBBBBBBBBBLLLLLLL.KKKKKKK...",
    "....SSBBBBBBBBBBLLLLLL.KKCKKLKKK..",
    "...SSBBBBBBBBBBBLLLLLL.KKKKKKKKK..",
    "..SSBBB.SSBBBBBBBLLLLL..KK...KK...",
    ".SSBB....SSBBBBBBBLLLB............",
    "SSB.......SBBBBBBBBBBB............",
    "SB........SSBBBB..BBBB............",
    "S..........SBBB....BBB............",
    "...........SBBB....BBB............",
    "...........SBBB....SBB............",
    "...........SBBB....SBB............",
    "..........SSBBB...SSBBB...........",
    ".........SBBBBBL.SBBBBBL..........",
    ".........SSSSSSS.SSSSSSS..........",
    "..................................",
]

REX_SHADES = {
    "B": (0x3E, 0x30, 0xA8, 255),  # mean 93: the body's middle tone
    "S": (0x22, 0x1A, 0x5E, 255),  # mean 51: the shaded side
    "L": (0xC3, 0xBB, 0xFF, 255),  # mean 225: full light
    "E": (0x06, 0x05, 0x10, 255),  # darkest block that still counts as drawn
    "W": (0xF4, 0xF3, 0xFA, 255),
    "K": (0x12, 0x0E, 0x2C, 255),  # mean 22
    "C": (0x38, 0xD6, 0xF5, 255),
}

REX_W, REX_H = 512, 523
CELL = REX_H / 36.0  # the page's grid cell in picture pixels


def draw_rex():
    assert len(REX) == 36, len(REX)
    for row in REX:
        assert len(row) == 34, (len(row), row)
    img = Image.new("RGBA", (REX_W, REX_H), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    # The page fits the 512 x 523 picture into 36 x 36 cells centred, which leaves 0.38 of a
    # cell empty on the left. Starting the blocks 0.62 cells in puts every block exactly on a
    # page cell, so no block is split between two cells.
    x0 = 0.62 * CELL
    for r, row in enumerate(REX):
        for c, ch in enumerate(row):
            if ch == ".":
                continue
            x, y = x0 + c * CELL, r * CELL
            d.rectangle([round(x), round(y), round(x + CELL) - 1, round(y + CELL) - 1],
                        fill=REX_SHADES[ch])
    return img


def sample_like_page(img):
    """Samples the picture the way the page does and returns the 36 x 36 kept-cell mask."""
    scale = 36.0 / max(img.size)
    w, h = img.size[0] * scale, img.size[1] * scale
    ox, oy = (36 - w) / 2, (36 - h) / 2
    grid = []
    px = img.load()
    for gy in range(36):
        line = ""
        for gx in range(36):
            sx, sy = (gx + 0.5 - ox) / scale, (gy + 0.5 - oy) / scale
            ok = 0 <= sx < img.size[0] and 0 <= sy < img.size[1]
            line += "#" if ok and px[int(sx), int(sy)][3] > 110 else "."
        grid.append(line)
    return grid


# ---------------------------------------------------------------------------------------------
# The mark: the rex's head in a headset on a violet tile. Each size has its own drawing, made
# on that size's pixel grid, so that the small icons stay crisp instead of being blurred
# copies of the large one.
HEAD_10 = [  # 16 px (one pixel a block) and 24 px (two)
    "...KKKK...",
    "..K.BBBBB.",
    ".KCBBBWEBB",
    ".KCBBBBBBB",
    ".KKBBBBBBB",
    "..KBBBEEEE",
    "..BKKBBLL.",
    "..BBBC....",
    "..BBBB....",
    "..BBBB....",
]
HEAD_13 = [  # 32, 48 px
    "....KKKKK....",
    "...K.....K...",
    "..K.BBBBBBK..",
    ".KKBBBBBBBBB.",
    ".KCBBBBBWEBBB",
    ".KCBBBBBEEBBB",
    ".KKBBBBBBBBBB",
    "..KBBBBBBBBBB",
    "..SKBBBBEEEEE",
    "..SBKKBBBLL.L",
    "..SBBBCBBBBB.",
    "..SBBBBBBB...",
    "..SBBBBB.....",
]
HEAD_16 = [  # 64 px and up
    "......KKKKKK....",
    "....KK......KK..",
    "...K..BBBBBB..K.",
    "..K.BBBBBBBBBBK.",
    "..KKBBBBBBBBBBBB",
    ".KCCKBBBBBWEBBBB",
    ".KCCKBBBBBEEBBBB",
    ".KCCKBBBBBBBBBBB",
    ".KKKKBBBBBBBBBBB",
    "..KSBBBBBBBBBBBB",
    "..SKBBBBBEEEEEEE",
    "..SBKBBBBBLL.L.L",
    "..SBBKKKBBBBBBB.",
    "..SBBBBCBBBBBB..",
    "..SBBBBBBBB.....",
    "..SBBBBBB.......",
]
HEAD_SHADES = {
    "B": TX, "S": ACC, "L": TX, "E": (0x2A, 0x1F, 0x86), "W": TX,
    "K": (0x1B, 0x16, 0x40), "C": CY,
}


def lerp(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(len(a)))


def tile(size, scale):
    """The rounded violet tile, drawn at size * scale and returned at that scale."""
    big = size * scale
    grad = Image.new("RGBA", (big, big))
    g = grad.load()
    for y in range(big):
        for x in range(big):
            t = (x + y) / (2 * big - 2)
            g[x, y] = lerp(TOP, P2, t) + (255,)
    mask = Image.new("L", (big, big), 0)
    radius = max(2 * scale, round(big * 0.22))
    ImageDraw.Draw(mask).rounded_rectangle([0, 0, big - 1, big - 1], radius, fill=255)
    out = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    out.paste(grad, (0, 0), mask)
    return out, mask


def blit_sprite(img, sprite, x0, y0, block, shades, bevel=False):
    d = ImageDraw.Draw(img)
    for r, row in enumerate(sprite):
        for c, ch in enumerate(row):
            if ch == ".":
                continue
            x, y = x0 + c * block, y0 + r * block
            col = shades[ch]
            d.rectangle([x, y, x + block - 1, y + block - 1], fill=col + (255,))
            if bevel and block >= 6:
                # A lit top edge and a dark lower edge give each block a pressed-key look.
                e = max(1, block // 6)
                d.rectangle([x, y, x + block - 1, y + e - 1], fill=lerp(col, (255,) * 3, 0.35) + (255,))
                d.rectangle([x, y + block - e, x + block - 1, y + block - 1],
                            fill=lerp(col, (0, 0, 0), 0.22) + (255,))


def draw_icon(size):
    if size <= 24:
        sprite, block = HEAD_10, size // 12 if size >= 24 else 1
    elif size <= 48:
        sprite, block = HEAD_13, max(2, size // 16)
    else:
        sprite, block = HEAD_16, size * 3 // 64
    img, mask = tile(size, 1)
    n = len(sprite)
    off = (size - n * block) // 2
    if size >= 48:
        # A soft light behind the head, like a lit screen.
        glow = Image.new("RGBA", (size, size), (0, 0, 0, 0))
        r = size * 0.36
        ImageDraw.Draw(glow).ellipse([size / 2 - r, size / 2 - r, size / 2 + r, size / 2 + r],
                                      fill=ACC + (110,))
        glow = glow.filter(ImageFilter.GaussianBlur(size / 10))
        img = Image.alpha_composite(img, glow)
    blit_sprite(img, sprite, off + (block if size >= 64 else 0), off, block, HEAD_SHADES,
                bevel=False)
    if size >= 64:
        draw_ping_bars(img, size)
    # Keep the head inside the tile's rounded corners.
    alpha = Image.new("L", (size, size), 0)
    alpha.paste(img.getchannel("A"), (0, 0), mask)
    img.putalpha(alpha)
    return img


def draw_ping_bars(img, size):
    """Three signal bars in the lower left corner: the service keeps the ping low."""
    d = ImageDraw.Draw(img)
    w = max(2, size // 21)
    gap = max(1, w // 2)
    base = size - size * 13 // 100
    x = size * 13 // 100
    for i, h in enumerate((2, 4, 6)):
        bh = h * w // 2 + w
        d.rectangle([x + i * (w + gap), base - bh, x + i * (w + gap) + w - 1, base - 1],
                    fill=OK + (255,))


def dib(im):
    """A 32-bit BGRA device-independent bitmap with its AND mask, as icon files keep them."""
    w, h = im.size
    px = im.load()
    rows = []
    for y in range(h - 1, -1, -1):
        rows.append(b"".join(bytes((px[x, y][2], px[x, y][1], px[x, y][0], px[x, y][3]))
                             for x in range(w)))
    stride = ((w + 31) // 32) * 4
    mask = []
    for y in range(h - 1, -1, -1):
        bits = bytearray(stride)
        for x in range(w):
            if px[x, y][3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask.append(bytes(bits))
    header = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, 32, 0, 0, 0, 0, 0, 0)
    return header + b"".join(rows) + b"".join(mask)


def write_ico(images, path):
    """Writes an icon group file with one 32-bit image per size: bitmaps for the small sizes,
    PNG for 256 px, as Windows' own icons do."""
    blobs = []
    for im in images:
        if im.size[0] < 256:
            blobs.append(dib(im))
        else:
            buf = BytesIO()
            im.save(buf, "PNG", optimize=True)
            blobs.append(buf.getvalue())
    out = BytesIO()
    out.write(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for im, blob in zip(images, blobs):
        w, h = im.size
        out.write(struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(blob), offset))
        offset += len(blob)
    for blob in blobs:
        out.write(blob)
    with open(path, "wb") as f:
        f.write(out.getvalue())


def main():
    sizes = [16, 24, 32, 48, 64, 128, 256]
    icons = [draw_icon(s) for s in sizes]
    write_ico(icons, os.path.join(HERE, "verdanox.ico"))
    icons[-1].save(os.path.join(HERE, "icon.png"), optimize=True)
    rex = draw_rex()
    rex.save(os.path.join(HERE, "rex.png"), optimize=True)
    if "--preview" in sys.argv:
        for line in sample_like_page(rex):
            print(line)
        sheet = Image.new("RGBA", (sum(sizes) + 8 * len(sizes), 256), BG + (255,))
        x = 0
        for im in icons:
            sheet.alpha_composite(im, (x, 0))
            x += im.size[0] + 8
        sheet.save("/tmp/vx-icons.png")


if __name__ == "__main__":
    main()
