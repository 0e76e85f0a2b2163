#!/usr/bin/python3
"""The score PDF writer's test fonts, written into the folder given:

- quadratic.ttf: TrueType outlines, 1000 units per em; U+0020..U+007E, U+00A0 (sharing
  the space glyph), U+4E00..U+4E0F, and at U+E050 one glyph of advance 1180 whose
  outline is the quadratic curve (0, 0) / control (30, 60) / (60, 0); U+E051 is an
  empty glyph. PostScript name "Quad Test-Regular!" (cleaned to QuadTest-Regular).
- outlines.otf: the same characters with CFF outlines, PostScript name
  "OutlineTest-Regular".
- nameless.ttf: quadratic.ttf without a PostScript name record.
"""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen

UPEM = 1000
CHARS = list(range(0x20, 0x7F)) + list(range(0x4E00, 0x4E10))


def glyph_name(cp):
    return "uni%04X" % cp


def draw_box(pen, cp):
    # A box whose width tells the glyphs apart in a rendering.
    w = 100 + (cp * 37) % 300
    pen.moveTo((50, 0))
    pen.lineTo((50, 600))
    pen.lineTo((50 + w, 600))
    pen.lineTo((50 + w, 0))
    pen.closePath()


def build(path, cff, ps_name):
    names = [".notdef", "space"] + [glyph_name(cp) for cp in CHARS if cp != 0x20]
    names += ["quad", "empty"]
    cmap = {cp: glyph_name(cp) for cp in CHARS if cp != 0x20}
    cmap[0x20] = "space"
    cmap[0xA0] = "space"
    cmap[0xE050] = "quad"
    cmap[0xE051] = "empty"
    advances = {".notdef": 500, "space": 250, "quad": 1180, "empty": 300}
    for cp in CHARS:
        if cp != 0x20:
            advances[glyph_name(cp)] = 1000 if cp >= 0x4E00 else 200 + (cp * 37) % 300 + 100

    fb = FontBuilder(UPEM, isTTF=not cff)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap(cmap)
    outlines = {}
    for name in names:
        pen = T2CharStringPen(advances[name], None) if cff else TTGlyphPen(None)
        if name == ".notdef":
            pen.moveTo((50, 0))
            pen.lineTo((50, 700))
            pen.lineTo((450, 700))
            pen.lineTo((450, 0))
            pen.closePath()
        elif name == "quad":
            pen.moveTo((0, 0))
            pen.qCurveTo((30, 60), (60, 0))
            pen.closePath()
        elif name.startswith("uni"):
            draw_box(pen, int(name[3:], 16))
        outlines[name] = pen.getCharString() if cff else pen.glyph()
    metrics = {name: (advances[name], 0) for name in names}
    if cff:
        fb.setupCFF(ps_name or "Nameless", {"FullName": ps_name or "Nameless"}, outlines, {})
    else:
        fb.setupGlyf(outlines)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=880, descent=-120)
    name_strings = {"familyName": "Score PDF Test", "styleName": "Regular"}
    if ps_name:
        name_strings["psName"] = ps_name
    fb.setupNameTable(name_strings)
    fb.setupOS2(sTypoAscender=880, sTypoDescender=-120, usWinAscent=900, usWinDescent=150,
                sCapHeight=700, version=4)
    fb.setupPost()
    if not ps_name:
        fb.font["name"].names = [n for n in fb.font["name"].names if n.nameID != 6]
    fb.font.save(path + ".tmp")
    os.replace(path + ".tmp", path)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    build(os.path.join(out, "quadratic.ttf"), False, "Quad Test-Regular!")
    build(os.path.join(out, "outlines.otf"), True, "OutlineTest-Regular")
    build(os.path.join(out, "nameless.ttf"), False, None)


if __name__ == "__main__":
    main()
