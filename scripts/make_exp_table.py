#!/usr/bin/python3
"""Writes c/filter-core/src/ladder/exp_table.h: the table of 2^(k/128), k = 0 .. 127, that
the ladder kernel's four-lane exponential reads (each value as the nearest binary64 and the
nearest binary64 to its relative rounding error).
Usage: make_exp_table.py OUTPUT

Run with Debian's /usr/bin/python3 (python3-mpmath). The values are computed with 300 bits
and rounded once, so repeated runs write identical bytes.
"""
import sys

import mpmath

ENTRIES = 128


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    mpmath.mp.prec = 300
    scales, tails = [], []
    for k in range(ENTRIES):
        exact = mpmath.power(2, mpmath.mpf(k) / ENTRIES)
        scale = float(exact)  # the nearest binary64
        scales.append(scale.hex())
        tails.append(float(exact / mpmath.mpf(scale) - 1).hex())
    lines = [
        "#pragma once",
        "// Written by scripts/make_exp_table.py; do not edit. 2^(k/128) ~= kExpScale[k] (1 +",
        "// kExpTail[k]): the nearest binary64 to 2^(k/128) and the nearest to its relative error.",
        "// The exponential's table of glibc (and of the routines it took it from) holds exactly",
        "// these values, which is what lets the kernel's four-lane exponential give its bits.",
        "",
        "namespace filter {",
        "",
        f"constexpr int kExpTableEntries = {ENTRIES};",
        "",
        "// clang-format off",
        f"constexpr double kExpScale[kExpTableEntries] = {{",
    ]
    lines += [f"    {', '.join(scales[i:i + 4])}," for i in range(0, ENTRIES, 4)]
    lines += ["};", f"constexpr double kExpTail[kExpTableEntries] = {{"]
    lines += [f"    {', '.join(tails[i:i + 4])}," for i in range(0, ENTRIES, 4)]
    lines += ["};", "// clang-format on", "", "}  // namespace filter", ""]
    with open(sys.argv[1], "w") as out:
        out.write("\n".join(lines))


if __name__ == "__main__":
    main()
