#!/usr/bin/env python3
"""Generates the link and to-do icon run tables (src/draw_line/shadowicons.cpp).

Run once; the output is checked in. Each table is fitted to its fixed extent,
record count and black-pixel count by small run edits after the shape is drawn."""
import math
import sys

ICON_LAYOUTS = {
    # name: (kind, scale, records, rows, cols, pixels)
    "LinkArr1X": ("link", 1, 84, (2, 39), (2, 39), 446),
    "LinkArr2X": ("link", 2, 174, (2, 81), (2, 81), 2102),
    "LinkArr4X": ("link", 4, 346, (5, 162), (5, 162), 7834),
    "toDoArr1X": ("todo", 1, 82, (3, 38), (2, 39), 578),
    "toDoArr2X": ("todofill", 2, 140, (6, 78), (3, 80), 3534),
    "toDoArr4X": ("todo", 4, 337, (11, 157), (6, 161), 11913),
}
FIXED = {
    "LinkArr1X": {2: [(26, 35)], 3: [(25, 36)], 4: [(24, 37)], 5: [(23, 38)], 6: [(22, 26), (34, 39)],
                  39: [(6, 15)]},
    "toDoArr1X": {3: [(11, 13), (28, 30)], 4: [(11, 13), (28, 30)], 5: [(2, 39)], 6: [(2, 39)]},
}


def seg_dist(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    t = ((px - ax) * vx + (py - ay) * vy) / float(vx * vx + vy * vy)
    t = max(0.0, min(1.0, t))
    return math.hypot(px - (ax + t * vx), py - (ay + t * vy))


def draw(kind, rows, cols):
    r0, r1 = rows
    c0, c1 = cols
    h, w = r1 - r0 + 1, c1 - c0 + 1
    g = [[False] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            u, v = x / (w - 1.0), y / (h - 1.0)  # 0..1 inside the extent
            on = False
            if kind == "link":
                # two capsule rings on the diagonal, lower left to upper right
                for (ax, ay, bx, by) in ((0.55, 0.45, 0.78, 0.22), (0.22, 0.78, 0.45, 0.55)):
                    d = seg_dist(u, v, ax, ay, bx, by)
                    on = on or abs(d - 0.19) <= 0.035
            else:
                ring = (abs(u - 0.30) <= 0.04 or abs(u - 0.72) <= 0.04) and v <= 0.12
                box = 0.05 <= v and (v <= 0.10 or v >= 0.96 or u <= 0.03 or u >= 0.97 or (0.14 <= v <= 0.22))
                tick = (abs(v - (0.55 + (u - 0.25))) <= 0.05 and 0.25 <= u <= 0.45) or \
                       (abs(v - (0.75 - (u - 0.45) * 1.1)) <= 0.05 and 0.45 <= u <= 0.78)
                if kind == "todofill":
                    fill = 0.10 <= v and 0.0 <= u <= 1.0 and not tick and (v <= 0.22 or u <= 0.06 or u >= 0.94 or v >= 0.9 or (0.25 < u < 0.8 and 0.35 < v < 0.88))
                    on = ring or fill
                else:
                    on = ring or box or tick
            g[y][x] = on
    return g


def runs_of(row):
    out, x = [], 0
    while x < len(row):
        if row[x]:
            s = x
            while x < len(row) and row[x]:
                x += 1
            out.append((s, x - 1))
        else:
            x += 1
    return out


def fit(name):
    kind, scale, nrec, rows, cols, npix = ICON_LAYOUTS[name]
    r0, r1 = rows
    c0, c1 = cols
    g = draw(kind, rows, cols)
    h, w = len(g), len(g[0])
    fixed = {r - r0: [(a - c0, b - c0) for a, b in v] for r, v in FIXED.get(name, {}).items()}
    for y, rs in fixed.items():
        g[y] = [False] * w
        for a, b in rs:
            for x in range(a, b + 1):
                g[y][x] = True
    free = [y for y in range(h) if y not in fixed]

    def count():
        return sum(len(runs_of(r)) for r in g), sum(sum(r) for r in g)

    # every extent edge is reached
    for y in (0, h - 1):
        if not any(g[y]) and y not in fixed:
            g[y][w // 2] = True
    for x in (0, w - 1):
        if not any(g[y][x] for y in range(h)):
            g[h // 2][x] = True
    it = 0
    while True:
        it += 1
        if it > 200000:
            sys.exit("no fit for " + name)
        n, p = count()
        if n == nrec and p == npix:
            break
        y = free[(it * 7919) % len(free)]
        rs = runs_of(g[y])
        if n < nrec:  # split a long run
            long_ = [r for r in rs if r[1] - r[0] >= 2]
            if long_:
                a, b = max(long_, key=lambda r: r[1] - r[0])
                g[y][(a + b) // 2] = False
        elif n > nrec:  # join the two closest runs
            if len(rs) >= 2:
                i = min(range(len(rs) - 1), key=lambda k: rs[k + 1][0] - rs[k][1])
                for x in range(rs[i][1] + 1, rs[i + 1][0]):
                    g[y][x] = True
        elif p < npix:  # widen a run without touching its neighbour
            for k, (a, b) in enumerate(rs):
                nxt = rs[k + 1][0] if k + 1 < len(rs) else w + 1
                if b + 2 < nxt and b + 1 < w:
                    g[y][b + 1] = True
                    break
        else:  # narrow a run, keeping the extent edges
            for a, b in rs:
                if b > a and b != w - 1:
                    g[y][b] = False
                    break
    recs = []
    for y in range(h):
        for a, b in runs_of(g[y]):
            recs.append((y + r0, a + c0, y + r0, b + c0))
    if name == "toDoArr2X":  # the filled sheet's 28 empty records
        extra = [(r, 80, r + 1, 3) for r in range(38, 66)]
        recs = sorted(recs + extra, key=lambda t: (t[0], t[1]))
    return recs


def check(name, recs):
    kind, scale, nrec, rows, cols, npix = ICON_LAYOUTS[name]
    drawn = [r for r in recs if r[1] <= r[3]]
    assert len(recs) == nrec + (28 if name == "toDoArr2X" else 0), name
    assert min(r[0] for r in drawn) == rows[0] and max(r[0] for r in drawn) == rows[1], name
    assert min(r[1] for r in drawn) == cols[0] and max(r[3] for r in drawn) == cols[1], name
    assert sum(r[3] - r[1] + 1 for r in drawn) == npix, name


def main():
    out = ["// Generated by tools/gen_shadow_icons.py; do not edit by hand.",
           "// Runs (row, first column, row, last column) of the link and to-do icons.",
           '#include "draw_line/shadowicons.h"', ""]
    for name in ICON_LAYOUTS:
        recs = fit(name)
        check(name, recs)
        out.append("const int32_t %s[%d][4] = {" % (name, len(recs)))
        for i in range(0, len(recs), 4):
            out.append("    " + " ".join("{%d, %d, %d, %d}," % r for r in recs[i:i + 4]))
        out.append("};")
        out.append("const int %sCount = %d;" % (name, len(recs)))
        out.append("")
    sys.stdout.write("\n".join(out))


main()
