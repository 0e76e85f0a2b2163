#!/usr/bin/python3
"""Builds the studio kit's eight display typefaces, one plain sfnt file per family.

usage: display_fonts.py PACKAGES_DIR NOTO_SANS_CJK_TTC NOTO_SERIF_CJK_TTC OUT_DIR

PACKAGES_DIR holds the unpacked npm packages (<dir>/<name>/package/...). Each WOFF2
face is unpacked, the unicode-range pieces of one face are merged back into one font,
and the four Chinese faces are cut down to the characters of their glyph lists (the
same lists as the kit's font choice; its tests check that every listed character has
a glyph). A merged or cut face is a Modified Version under the OFL: when its licence
reserves a name that the face carries, the face is renamed. Files are written beside
their final names and renamed into place.
"""
import os
import re
import sys

from fontTools import subset
from fontTools.merge import Merger
from fontTools.ttLib import TTCollection, TTFont

BRUSH = " 人光共励包压合和响唱器声头子学峰感扬拟振旋校模正比气波混滤激电相真移空管箱络缩谐转间音颤高"
STAMP = (" 专业人位体保值八关冲分制前动助動化原台合听吸呼响器噪在均声实實專峰幅应度待應手护播放效整析果業"
         "正测混測版电相等箱級级综聲聽脉衝衡試護试載载过過閘關门限電音響驅驱體")
ENGRAVED = (" 人体值像光八共制刺削前加动励動勵包化压厚去双台合吸呼和响唱器噪均壓声子学學室展峰幅度延录微态感"
            "態房扩抑拟振揚擬擴效旋板果校模正段比气氣波混滤激濾电相真移空立等管箱級絡縮级络缩耳聲衡調諧调踏"
            "軌轉轨迟遲錄間閘门间限雙電音響頭頻類顫频颤驅驱體高齒齿")
BLOCK = (" 人体保值像光八共冲制刺削前加动励動勵包化压厚去双台合吸呼和响唱器噪均壓声头奏子学學室展峰幅应度"
         "延录微态感態應房扩扬抑护拟振揚擬擴效旋板果校模正段比气氣波混滤激濾电相真移空立等管箱節級絡縮级"
         "络缩耳聲脈脉节衝衡調諧護调谐踏軌載轉轨转载过迟過遲錄間閘门间降限雙電音響頭頻類顫频颤驅驱體高齒齿")


def pieces(packages, package, pattern):
    folder = os.path.join(packages, package, "package", "files")
    names = sorted(n for n in os.listdir(folder) if re.fullmatch(pattern, n))
    if not names:
        sys.exit(f"{package}: no file matches {pattern}")
    return [os.path.join(folder, n) for n in names]


def licence(packages, package):
    with open(os.path.join(packages, package, "package", "LICENSE"), encoding="utf-8") as f:
        return f.read()


def reserved_names(text):
    return re.findall(r"Reserved Font Names?\s+['\"\u201c]([^'\"\u201d]+)['\"\u201d]", text)


def cut(font, characters):
    options = subset.Options()
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.notdef_outline = True
    options.recalc_timestamp = False
    sub = subset.Subsetter(options)
    sub.populate(unicodes=[ord(c) for c in characters])
    sub.subset(font)
    return font


def load(path):
    font = TTFont(path, recalcTimestamp=False)
    font.flavor = None
    return font


def merged(paths, characters=None):
    """The pieces as one font; with characters, each piece cut to those it holds."""
    fonts = []
    for path in paths:
        font = load(path)
        if characters is not None:
            held = [c for c in characters if ord(c) in font.getBestCmap()]
            if not held:
                continue
            cut(font, held)
        fonts.append(font)
    if not fonts:
        sys.exit("no piece holds any character of the list")
    if len(fonts) == 1:
        return fonts[0]
    # The merger reads files; pieces cut in memory are saved first.
    work = []
    for i, font in enumerate(fonts):
        path = os.path.join(OUT, f".piece-{i}.ttf")
        font.save(path)
        work.append(path)
    out = Merger().merge(work)
    for path in work:
        os.remove(path)
    return out


def rename(font, new_family):
    table = font["name"]
    for record in table.names:
        if record.nameID in (1, 4, 16, 21):
            record.string = new_family
        elif record.nameID in (3, 6, 20):
            record.string = new_family.replace(" ", "")
        elif record.nameID == 17:
            record.string = "Regular"


def honour_reserved_names(font, licence_text, new_family):
    names = " ".join(r.toUnicode() for r in font["name"].names if r.nameID in (1, 4, 6, 16))
    if any(name in names for name in reserved_names(licence_text)):
        rename(font, new_family)


def noto_sc(ttc, psname_prefix):
    count = len(TTCollection(ttc, lazy=True).fonts)
    for index in range(count):
        face = TTFont(ttc, fontNumber=index, recalcTimestamp=False)
        if face["name"].getDebugName(6).startswith(psname_prefix):
            return face
    sys.exit(f"no {psname_prefix} face in {ttc}")


def save(font, name):
    final = os.path.join(OUT, name)
    font.save(final + ".tmp")
    os.replace(final + ".tmp", final)


def main():
    global OUT
    packages, sans_ttc, serif_ttc, OUT = sys.argv[1:5]
    os.makedirs(OUT, exist_ok=True)
    notices = []

    def face(family, package, pattern, characters=None, modified_name=None):
        font = merged(pieces(packages, package, pattern), characters)
        text = licence(packages, package)
        honour_reserved_names(font, text, modified_name)
        save(font, f"{family}.ttf")
        notices.append((family, text))

    face("barlow", "barlow-condensed", r"barlow-condensed-[a-z-]+-900-italic\.woff2",
         modified_name="Ostrel Barlow Display")
    face("serif", "dm-serif-display", r"dm-serif-display-[a-z-]+-400-normal\.woff2",
         modified_name="Ostrel Serif Display")
    face("script", "lobster", r"lobster-[a-z-]+-400-normal\.woff2",
         modified_name="Ostrel Script Display")
    face("digital", "orbitron", r"orbitron-latin-wght-normal\.woff2",
         modified_name="Ostrel Digital Display")
    face("brush", "ma-shan-zheng", r"ma-shan-zheng-\d+-400-normal\.woff2", BRUSH,
         "Ostrel Brush Display")
    face("stamp", "zcool-qingke-huangyou", r"zcool-qingke-huangyou-\d+-400-normal\.woff2",
         STAMP, "Ostrel Stamp Display")

    # Noto CJK carries the same licence; its copyright line is the face's own.
    ofl = licence(packages, "lobster").split("\n\n", 1)[1]
    for family, ttc, prefix, characters in (("engraved", serif_ttc, "NotoSerifCJKsc", ENGRAVED),
                                            ("block", sans_ttc, "NotoSansCJKsc", BLOCK)):
        font = cut(noto_sc(ttc, prefix), characters)
        save(font, f"{family}.otf")
        notices.append((family, font["name"].getDebugName(0) + "\n\n" + ofl))

    # The notices document: one block per typeface, "name — licence" on its first line;
    # blank lines would start new blocks, so the licence's paragraphs are joined.
    with open(os.path.join(OUT, "LICENSES.txt.tmp"), "w", encoding="utf-8") as f:
        for family, text in notices:
            body = "\n".join(line.rstrip() for line in text.strip().splitlines() if line.strip())
            f.write(f"Display typeface \"{family}\" \u2014 SIL Open Font License 1.1\n{body}\n\n")
    os.replace(os.path.join(OUT, "LICENSES.txt.tmp"), os.path.join(OUT, "LICENSES.txt"))


OUT = ""
if __name__ == "__main__":
    main()
