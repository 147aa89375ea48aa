#!/usr/bin/python3
"""Writes a rectangle of an XWD screen image (as Xvfb keeps its screen with
-fbdir) as an 8-bit RGB PNG, with nothing but Python's own modules.

    xwd-to-png.py SCREEN.xwd X Y WIDTH HEIGHT OUT.png
"""
import struct
import sys
import zlib


def read_xwd(path):
    data = open(path, "rb").read()
    # The header is in the writer's byte order: its first field, the
    # header's size, tells which.
    order = "<" if struct.unpack("<I", data[:4])[0] < 0x10000 else ">"
    fields = struct.unpack(order + "25I", data[:100])
    (header_size, _version, pixmap_format, depth, width, height, _xoffset,
     byte_order, _unit, _bit_order, _pad, bits_per_pixel, bytes_per_line,
     _visual, red_mask, green_mask, blue_mask, _bits_per_rgb, _entries,
     ncolors) = fields[:20]
    if pixmap_format != 2 or bits_per_pixel != 32 or depth != 24:
        sys.exit(f"xwd-to-png: only 24-bit true colour in 32-bit pixels is read"
                 f" (format {pixmap_format}, depth {depth}, {bits_per_pixel} bits)")
    pixels = header_size + 12 * ncolors
    pixel_order = "<" if byte_order == 0 else ">"
    return data, pixels, width, height, bytes_per_line, pixel_order, (red_mask, green_mask, blue_mask)


def shift_of(mask):
    return (mask & -mask).bit_length() - 1


def main():
    path, x, y, w, h, out = sys.argv[1], *map(int, sys.argv[2:6]), sys.argv[6]
    data, start, width, height, stride, order, masks = read_xwd(path)
    if x < 0 or y < 0 or x + w > width or y + h > height:
        sys.exit(f"xwd-to-png: {w}x{h}+{x}+{y} is not inside the {width}x{height} screen")
    shifts = [shift_of(m) for m in masks]
    rows = []
    for row in range(y, y + h):
        offset = start + row * stride + 4 * x
        line = bytearray(b"\0")  # filter type: none
        for (value,) in struct.iter_unpack(order + "I", data[offset:offset + 4 * w]):
            line += bytes(((value & m) >> s) for m, s in zip(masks, shifts))
        rows.append(bytes(line))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
           + chunk(b"IEND", b""))
    with open(out, "wb") as f:
        f.write(png)


main()
