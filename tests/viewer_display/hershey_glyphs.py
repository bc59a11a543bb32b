#!/usr/bin/python3
"""Prints the glyphs of a Hershey .jhf file as polylines in stroke units, read from the file
itself: glyph i is character 32 + i; x from the glyph's left margin, y up from the baseline
(the foot most capitals share), 100 stroke units to a Hershey unit.

Output: "extents <above> <below>", then per glyph "char <code> <advance> <polylines>"
followed by one line per polyline of "x,y" pairs.
"""
import collections
import sys


def read_glyphs(path):
    with open(path, encoding="ascii") as f:
        lines = f.read().splitlines()
    glyphs = []
    i = 0
    while i < len(lines):
        line = lines[i]
        i += 1
        if not line.strip():
            continue
        count = int(line[5:8])
        data = line[8:]
        # A glyph may go on over further lines.
        while len(data) < 2 * count and i < len(lines):
            data += lines[i]
            i += 1
        if len(data) != 2 * count:
            sys.exit("%s: glyph %s does not hold %d pairs" % (path, line[:5].strip(), count))
        left, right = ord(data[0]) - ord("R"), ord(data[1]) - ord("R")
        strokes = [[]]
        for k in range(2, len(data), 2):
            pair = data[k:k + 2]
            if pair == " R":
                strokes.append([])
            else:
                strokes[-1].append((ord(pair[0]) - ord("R"), ord(pair[1]) - ord("R")))
        glyphs.append((left, right, [s for s in strokes if s]))
    return glyphs


def main():
    glyphs = read_glyphs(sys.argv[1])
    feet = collections.Counter()
    top = None
    lowest = None
    for i, (_, _, strokes) in enumerate(glyphs):
        ys = [y for s in strokes for _, y in s]
        if not ys:
            continue
        c = chr(32 + i)
        if "A" <= c <= "Z":
            feet[max(ys)] += 1
            top = min(ys) if top is None else min(top, min(ys))
        if "a" <= c <= "z":
            lowest = max(ys) if lowest is None else max(lowest, max(ys))
    # The most common foot; of equally common ones the highest.
    baseline = sorted(feet.items(), key=lambda kv: (-kv[1], kv[0]))[0][0]
    print("extents %d %d" % ((baseline - top) * 100, max(0, lowest - baseline) * 100))
    for i, (left, right, strokes) in enumerate(glyphs):
        print("char %d %d %d" % (32 + i, (right - left) * 100, len(strokes)))
        for s in strokes:
            print(" ".join("%d,%d" % ((x - left) * 100, (baseline - y) * 100) for x, y in s))


main()
