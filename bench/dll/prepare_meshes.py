#!/usr/bin/env python3
"""The bunny's soup for the benchmark of the module in the stand-in modeller.

    prepare_meshes.py CACHE

Reads CACHE/bunny/package/index.js (the npm package bunny, fetched by
scripts/fetch-meshes.sh) and writes CACHE/dll-bench/bunny-soup.stl: the bunny
scaled so that its largest extent is 1000 units, every face with its own three
vertices, as in an STL import. Beside it, bunny-soup.json records the counts a
weld at distance 0.1 must give back: the mesh's own vertices that its faces
use, and its face count. The other workloads come from write_workload_stl, the
generator the native benchmark uses. A soup newer than its source is kept.
"""
import json
import os
import re
import struct
import sys

EXTENT = 1000.0


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def scaled(positions):
    lo = [min(p[c] for p in positions) for c in range(3)]
    hi = [max(p[c] for p in positions) for c in range(3)]
    scale = EXTENT / max(h - l for h, l in zip(hi, lo))
    return [tuple((p[c] - lo[c]) * scale for c in range(3)) for p in positions]


def write_soup(path, positions, faces):
    """Binary STL of the faces; each corner as float32, the same value for every copy."""
    packed = [struct.pack("<3f", *p) for p in positions]
    tmp = path + ".part"
    with open(tmp, "wb") as f:
        f.write(b"triangle soup for the stand-in benchmark".ljust(80, b" "))
        f.write(struct.pack("<I", len(faces)))
        zero_normal = struct.pack("<3f", 0.0, 0.0, 0.0)
        chunk = []
        for a, b, c in faces:
            chunk.append(zero_normal + packed[a] + packed[b] + packed[c] + b"\0\0")
            if len(chunk) == 65536:
                f.write(b"".join(chunk))
                chunk = []
        f.write(b"".join(chunk))
    os.replace(tmp, path)


def expected_counts(positions, faces):
    used = sorted({i for face in faces for i in face})
    # Distinct float32 positions among the used vertices: the weld keeps one
    # vertex per position (unless two distinct ones lie within 0.1).
    distinct = {struct.pack("<3f", *positions[i]) for i in used}
    return {"vertices_used": len(used), "distinct_positions": len(distinct), "faces": len(faces),
            "soup_vertices": 3 * len(faces)}


def load_bunny(index_js):
    text = open(index_js, encoding="utf-8").read()
    positions = json.loads(re.search(r"positions\s*=\s*(\[.*?\]\])", text, re.S).group(1))
    cells = json.loads(re.search(r"cells\s*=\s*(\[.*?\]\])", text, re.S).group(1))
    return [tuple(p) for p in positions], [tuple(c) for c in cells]


def prepare(name, source, load, out_dir):
    stl = os.path.join(out_dir, name + "-soup.stl")
    meta = os.path.join(out_dir, name + "-soup.json")
    if source is not None and not os.path.exists(source):
        print("prepare_meshes: %s is missing; %s skipped" % (source, name), file=sys.stderr)
        return
    fresh = os.path.exists(stl) and os.path.exists(meta)
    if fresh and source is not None:
        fresh = os.path.getmtime(stl) >= os.path.getmtime(source)
    if fresh:
        return
    print("prepare_meshes: writing " + stl, file=sys.stderr)
    positions, faces = load()
    positions = [tuple(f32(c) for c in p) for p in scaled(positions)]
    counts = expected_counts(positions, faces)
    write_soup(stl, positions, faces)
    with open(meta, "w") as f:
        json.dump(counts, f)


def main():
    cache = sys.argv[1]
    out_dir = os.path.join(cache, "dll-bench")
    os.makedirs(out_dir, exist_ok=True)
    bunny = os.path.join(cache, "bunny", "package", "index.js")
    prepare("bunny", bunny, lambda: load_bunny(bunny), out_dir)


if __name__ == "__main__":
    main()
