#!/usr/bin/env python3
"""Turns an X window dump (xwd, 24-bit true colour in 24- or 32-bit pixels) into a
PNG, optionally cropped: xwd-to-png.py in.xwd out.png [WxH+X+Y]"""
import struct
import sys
import zlib


def read_xwd(path):
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    (header_size, version, pixmap_format, depth, width, height, _xoffset, byte_order, _unit, _bit_order, _pad,
     bits_per_pixel, bytes_per_line, _visual, red_mask, green_mask, blue_mask, _bits_rgb, _entries, ncolors) = fields[:20]
    if version != 7 or pixmap_format != 2 or bits_per_pixel not in (24, 32) or depth != 24:
        sys.exit("xwd-to-png: only 24-bit true colour in 24- or 32-bit pixels is handled, not %r" % (fields[:12],))
    if (red_mask, green_mask, blue_mask) != (0xFF0000, 0xFF00, 0xFF):
        sys.exit("xwd-to-png: unexpected colour masks")
    start = header_size + ncolors * 12
    pixels = data[start:start + height * bytes_per_line]
    size = bits_per_pixel // 8
    # In memory a pixel is B G R [X] (least significant byte first) or [X] R G B.
    offsets = (2, 1, 0) if byte_order == 0 else tuple(size - 3 + i for i in range(3))
    return width, height, bytes_per_line, pixels, size, offsets


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        out.write(chunk(b"IEND", b""))


def rgb_rows(path, area=None):
    """The dump's rows as R G B bytes, all of it or the part area = (x, y, w, h)
    that lies inside it (dumps differ in pixel size), and their width and height."""
    width, height, stride, pixels, size, (r, g, b) = read_xwd(path)
    x, y, w, h = area or (0, 0, width, height)
    w, h = min(w, width - x), min(h, height - y)
    rows = []
    for line in range(y, y + h):
        row = pixels[line * stride + x * size:line * stride + (x + w) * size]
        rgb = bytearray(w * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = row[r::size], row[g::size], row[b::size]
        rows.append(bytes(rgb))
    return w, h, rows


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    area = None
    if len(sys.argv) == 4:
        extent, x, y = sys.argv[3].split("+")
        w, h = (int(v) for v in extent.split("x"))
        area = (int(x), int(y), w, h)
    w, h, rows = rgb_rows(sys.argv[1], area)
    write_png(sys.argv[2], w, h, rows)


if __name__ == "__main__":
    main()
