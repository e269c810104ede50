#!/usr/bin/env python3
"""Writes a height-field triangle soup of 2,605,686 vertices (868,562
triangles, each with its own three corners) as binary STL and as binary
little-endian PLY, for timing the stand-in on files of the size of a large
scan.

    height_field_soup.py FOLDER     writes FOLDER/soup.stl and FOLDER/soup.ply
"""
import math
import struct
import sys
from array import array

SIDE = 660  # grid points per side: 2 * 659^2 triangles


def height(x, y):
    return math.sin(x * 0.05) * math.cos(y * 0.07) * 20


def main():
    folder = sys.argv[1]
    corners = array('f')
    for y in range(SIDE - 1):
        for x in range(SIDE - 1):
            a = (x, y, height(x, y))
            b = (x + 1, y, height(x + 1, y))
            c = (x + 1, y + 1, height(x + 1, y + 1))
            d = (x, y + 1, height(x, y + 1))
            corners.extend(a + b + c + a + c + d)
    triangles = len(corners) // 9
    with open(folder + '/soup.stl', 'wb') as f:
        f.write(b'height field soup'.ljust(80, b' '))
        f.write(struct.pack('<I', triangles))
        body = bytearray()
        no_normal = struct.pack('<3f', 0, 0, 0)
        for t in range(triangles):
            body += no_normal + corners[9 * t:9 * t + 9].tobytes() + b'\0\0'
        f.write(body)
    with open(folder + '/soup.ply', 'wb') as f:
        f.write(b'ply\nformat binary_little_endian 1.0\nelement vertex %d\nproperty float x\n'
                b'property float y\nproperty float z\nelement face %d\n'
                b'property list uchar int vertex_indices\nend_header\n' % (3 * triangles, triangles))
        f.write(corners.tobytes())
        body = bytearray()
        for t in range(triangles):
            body += struct.pack('<B3i', 3, 3 * t, 3 * t + 1, 3 * t + 2)
        f.write(body)


if __name__ == '__main__':
    main()
