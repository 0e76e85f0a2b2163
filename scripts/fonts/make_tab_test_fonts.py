#!/usr/bin/python3
"""The tablature PDF's fallback-font test files, cut from DejaVu Sans into the folder
given. Each keeps U+0020..U+007E and some of Ω (U+03A9), Ж (U+0416) and λ (U+03BB):

- omega_zhe.ttf: Ω and Ж;
- zhe_lambda.ttf: Ж and λ (as much coverage as omega_zhe.ttf);
- omega.ttf: Ω only;
- three_faces.ttc: a collection of omega.ttf, a face with all three, and zhe_lambda.ttf,
  so that only face 1 covers everything.
"""
import logging
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTCollection, TTFont

SOURCE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
ASCII = list(range(0x20, 0x7F))
logging.getLogger("fontTools.subset").setLevel(logging.ERROR)


def cut(chars):
    font = TTFont(SOURCE)
    options = subset.Options()
    options.name_IDs = ["*"]
    options.notdef_outline = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=ASCII + chars)
    subsetter.subset(font)
    return font


def main(folder):
    os.makedirs(folder, exist_ok=True)
    omega, zhe, lam = 0x03A9, 0x0416, 0x03BB
    cut([omega, zhe]).save(os.path.join(folder, "omega_zhe.ttf"))
    cut([zhe, lam]).save(os.path.join(folder, "zhe_lambda.ttf"))
    cut([omega]).save(os.path.join(folder, "omega.ttf"))
    collection = TTCollection()
    collection.fonts = [cut([omega]), cut([omega, zhe, lam]), cut([zhe, lam])]
    collection.save(os.path.join(folder, "three_faces.ttc"))


if __name__ == "__main__":
    main(sys.argv[1])
