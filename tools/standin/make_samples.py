#!/usr/bin/env python3
"""Writes the project's sample meshes into samples/ (run from anywhere).

cube-soup.stl         binary STL, a 10-unit cube as a triangle soup: 12 faces, 36 vertices (8 when welded)
cube-soup-ascii.stl   the same soup as ASCII STL
cube-colours.obj      the cube with 4 vertices of its own per side, each side coloured: 24 vertices, 12 faces
icosphere-soup.stl    binary STL, a twice-subdivided icosphere of radius 50: 320 faces, 960 vertices (162 welded)
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.normpath(os.path.join(HERE, "..", "..", "samples"))

# The cube's six sides, each as four corners in counter-clockwise order seen
# from outside, and a colour per side.
CUBE_SIDES = [
    ((0, 0, 0), (0, 10, 0), (10, 10, 0), (10, 0, 0)),        # z = 0
    ((0, 0, 10), (10, 0, 10), (10, 10, 10), (0, 10, 10)),    # z = 10
    ((0, 0, 0), (10, 0, 0), (10, 0, 10), (0, 0, 10)),        # y = 0
    ((0, 10, 0), (0, 10, 10), (10, 10, 10), (10, 10, 0)),    # y = 10
    ((0, 0, 0), (0, 0, 10), (0, 10, 10), (0, 10, 0)),        # x = 0
    ((10, 0, 0), (10, 10, 0), (10, 10, 10), (10, 0, 10)),    # x = 10
]
SIDE_COLOURS = [(1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 1, 0), (0, 1, 1), (1, 0, 1)]


def cube_triangles():
    for a, b, c, d in CUBE_SIDES:
        yield (a, b, c)
        yield (a, c, d)


def normal(tri):
    (ax, ay, az), (bx, by, bz), (cx, cy, cz) = tri
    u = (bx - ax, by - ay, bz - az)
    v = (cx - ax, cy - ay, cz - az)
    n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
    length = math.sqrt(sum(x * x for x in n)) or 1.0
    return tuple(x / length for x in n)


def write_binary_stl(path, triangles, name):
    triangles = list(triangles)
    with open(path, "wb") as f:
        f.write(name.encode("ascii").ljust(80, b" "))
        f.write(struct.pack("<I", len(triangles)))
        for tri in triangles:
            f.write(struct.pack("<3f", *normal(tri)))
            for corner in tri:
                f.write(struct.pack("<3f", *corner))
            f.write(b"\0\0")


def write_ascii_stl(path, triangles, name):
    with open(path, "w", newline="\n") as f:
        f.write("solid %s\n" % name)
        for tri in triangles:
            f.write("  facet normal %g %g %g\n    outer loop\n" % normal(tri))
            for corner in tri:
                f.write("      vertex %g %g %g\n" % corner)
            f.write("    endloop\n  endfacet\n")
        f.write("endsolid %s\n" % name)


def write_coloured_cube(path):
    with open(path, "w", newline="\n") as f:
        f.write("# A 10-unit cube whose sides have vertices of their own, one colour per side.\n")
        f.write("# Welding at distance 1 leaves 8 vertices; each corner keeps the colour of the\n")
        f.write("# first side that uses it.\n")
        for side, colour in zip(CUBE_SIDES, SIDE_COLOURS):
            for corner in side:
                f.write("v %g %g %g %g %g %g\n" % (corner + colour))
        for s in range(6):
            base = 4 * s + 1
            f.write("f %d %d %d\n" % (base, base + 1, base + 2))
            f.write("f %d %d %d\n" % (base, base + 2, base + 3))


def icosphere(subdivisions, radius):
    t = (1 + math.sqrt(5)) / 2
    verts = [(-1, t, 0), (1, t, 0), (-1, -t, 0), (1, -t, 0), (0, -1, t), (0, 1, t), (0, -1, -t), (0, 1, -t),
             (t, 0, -1), (t, 0, 1), (-t, 0, -1), (-t, 0, 1)]
    faces = [(0, 11, 5), (0, 5, 1), (0, 1, 7), (0, 7, 10), (0, 10, 11), (1, 5, 9), (5, 11, 4), (11, 10, 2),
             (10, 7, 6), (7, 1, 8), (3, 9, 4), (3, 4, 2), (3, 2, 6), (3, 6, 8), (3, 8, 9), (4, 9, 5), (2, 4, 11),
             (6, 2, 10), (8, 6, 7), (9, 8, 1)]

    def unit(p):
        length = math.sqrt(sum(x * x for x in p))
        return tuple(x / length for x in p)

    verts = [unit(v) for v in verts]
    for _ in range(subdivisions):
        cache = {}

        def middle(a, b):
            key = (min(a, b), max(a, b))
            if key not in cache:
                verts.append(unit(tuple((x + y) / 2 for x, y in zip(verts[a], verts[b]))))
                cache[key] = len(verts) - 1
            return cache[key]

        new_faces = []
        for a, b, c in faces:
            ab, bc, ca = middle(a, b), middle(b, c), middle(c, a)
            new_faces += [(a, ab, ca), (b, bc, ab), (c, ca, bc), (ab, bc, ca)]
        faces = new_faces
    # Rounded to float32 once, so that every copy of a corner is the same value.
    pts = [tuple(struct.unpack("<3f", struct.pack("<3f", *(radius * x for x in v)))) for v in verts]
    return [tuple(pts[i] for i in face) for face in faces]


def main():
    os.makedirs(OUT, exist_ok=True)
    cube = list(cube_triangles())
    write_binary_stl(os.path.join(OUT, "cube-soup.stl"), cube, "cube soup")
    write_ascii_stl(os.path.join(OUT, "cube-soup-ascii.stl"), cube, "cube_soup")
    write_coloured_cube(os.path.join(OUT, "cube-colours.obj"))
    write_binary_stl(os.path.join(OUT, "icosphere-soup.stl"), icosphere(2, 50.0), "icosphere soup")


if __name__ == "__main__":
    main()
