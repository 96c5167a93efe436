#!/usr/bin/env python3
"""Counts the pixels in which two X window dumps of the same size differ by more
than a few steps in a colour channel, and prints the count: picture-diff.py a.xwd b.xwd
(a part painted again on its own can come out a step or two off at its edges)."""
import importlib.util
import os
import sys

TOLERANCE = 8


def load_rows():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "xwd-to-png.py")
    spec = importlib.util.spec_from_file_location("xwd_to_png", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module.rgb_rows


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    rgb_rows = load_rows()
    width, height, rows_a = rgb_rows(sys.argv[1])
    other_width, other_height, rows_b = rgb_rows(sys.argv[2])
    if (width, height) != (other_width, other_height):
        sys.exit("picture-diff: %dx%d against %dx%d" % (width, height, other_width, other_height))
    count = 0
    for row_a, row_b in zip(rows_a, rows_b):
        if row_a == row_b:
            continue
        for x in range(0, len(row_a), 3):
            if any(abs(row_a[x + c] - row_b[x + c]) > TOLERANCE for c in range(3)):
                count += 1
    print(count)


if __name__ == "__main__":
    main()
