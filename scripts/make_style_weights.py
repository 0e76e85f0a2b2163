#!/usr/bin/env python3
"""Writes the mix assistant's hand-set style weights as a C++ table.

No trained weights or training data exist for the style estimator, so its two
tables are set by hand from one rule:

- Hidden units 0..3 are signed contrasts between tonal regions: the standardised
  levels of one region (Bass: groups 1..4, Body: 5..7, Presence: 9..12, Air: 13..14)
  against the mean of all other group inputs. Each side weighs 2048 in total, so
  a region one standard deviation above the rest gives tanh(0.5 + 0.5).
- Hidden unit 4 reads the overall width ratio alone (weight 4096).
- Hidden units 5..23 are unused (all zero).
- Outputs 0..3 (Bass, Body, Presence, Air) oppose their region's contrast and
  output 4 (width change) opposes the overall width, each with weight -8192
  (a score of -2 per unit of hidden activity): a region that stands out is
  turned down, a wide mix is narrowed. All biases are 0.

Run: python3 scripts/make_style_weights.py > e/nattle-engine/src/api/style_weights.inc
"""

INPUTS = 18  # group levels 1..14, then low, middle, high and overall width ratio
HIDDEN = 24
OUTPUTS = 5

# Input indices (group g sits at input g - 1).
REGIONS = [range(0, 4), range(4, 7), range(8, 12), range(12, 14)]
GROUP_INPUTS = range(0, 14)
OVERALL_WIDTH = 17


def hidden_table():
    rows = []
    for k in range(HIDDEN):
        w = [0] * INPUTS
        if k < len(REGIONS):
            inside = list(REGIONS[k])
            outside = [i for i in GROUP_INPUTS if i not in inside]
            for i in inside:
                w[i] = round(2048 / len(inside))
            for i in outside:
                w[i] = -round(2048 / len(outside))
        elif k == len(REGIONS):
            w[OVERALL_WIDTH] = 4096
        rows.append(w + [0])
    return rows


def output_table():
    rows = []
    for j in range(OUTPUTS):
        v = [0] * HIDDEN
        v[j] = -8192
        rows.append(v + [0])
    return rows


def emit(name, rows):
    print(f"inline constexpr std::array<std::int16_t, {len(rows)} * {len(rows[0])}> {name} = {{")
    for row in rows:
        print("    " + ", ".join(str(x) for x in row) + ",")
    print("};")


def main():
    for row in hidden_table() + output_table():
        assert all(-32768 <= x <= 32767 for x in row)
    print("// Written by scripts/make_style_weights.py; edit the script, not this file.")
    emit("kHandSetHidden", hidden_table())
    emit("kHandSetOutput", output_table())


if __name__ == "__main__":
    main()
