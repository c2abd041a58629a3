#!/usr/bin/env python3
"""Puts every print font asset as a TrueType file into the build tree.

Sources: the Debian font packages and the npm font packages that
scripts/install-deps.sh installs. CFF-flavoured OpenType and WOFF files are
converted to TrueType outlines, so every face embeds as a TrueType subset.
A missing source fails the build with a German message.
"""
import argparse
import os
import shutil
import sys

from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable

DEB = "/usr/share/fonts"
# asset file name -> (where, relative source path)
FONTS = {
    "Nunito-Regular.ttf": ("npm", "@expo-google-fonts/nunito/400Regular/Nunito_400Regular.ttf"),
    "Nunito-Bold.ttf": ("npm", "@expo-google-fonts/nunito/700Bold/Nunito_700Bold.ttf"),
    "Nunito-ExtraBold.ttf": ("npm", "@expo-google-fonts/nunito/800ExtraBold/Nunito_800ExtraBold.ttf"),
    "ComicNeue-Regular.ttf": ("deb", "opentype/comic-neue/ComicNeue-Regular.otf"),
    "ComicNeue-Bold.ttf": ("deb", "opentype/comic-neue/ComicNeue-Bold.otf"),
    "PatrickHand-Regular.ttf": ("npm", "@expo-google-fonts/patrick-hand/400Regular/PatrickHand_400Regular.ttf"),
    "Andika-Regular.ttf": ("deb", "truetype/andika/Andika-Regular.ttf"),
    "ShortStack-Regular.ttf": ("npm", "@fontsource/short-stack/files/short-stack-latin-400-normal.woff"),
    "IndieFlower-Regular.ttf": ("npm", "@expo-google-fonts/indie-flower/400Regular/IndieFlower_400Regular.ttf"),
    "GochiHand-Regular.ttf": ("npm", "@expo-google-fonts/gochi-hand/400Regular/GochiHand_400Regular.ttf"),
    "ArchitectsDaughter-Regular.ttf": (
        "npm", "@fontsource/architects-daughter/files/architects-daughter-latin-400-normal.woff"),
    "PTSerif-Regular.ttf": ("deb", "truetype/paratype/PTF55F.ttf"),
    "PTSerif-Bold.ttf": ("deb", "truetype/paratype/PTF75F.ttf"),
    "SpecialElite-Regular.ttf": ("npm", "@expo-google-fonts/special-elite/400Regular/SpecialElite_400Regular.ttf"),
    "CourierPrime-Regular.ttf": ("deb", "opentype/courier-prime/Courier Prime.otf"),
    "CourierPrime-Bold.ttf": ("deb", "opentype/courier-prime/Courier Prime Bold.otf"),
    # The italic cuts the packages ship; the other book fonts print italic as
    # a slanted (oblique) regular face.
    "Nunito-Italic.ttf": ("npm", "@expo-google-fonts/nunito/400Regular_Italic/Nunito_400Regular_Italic.ttf"),
    "Nunito-BoldItalic.ttf": ("npm", "@expo-google-fonts/nunito/700Bold_Italic/Nunito_700Bold_Italic.ttf"),
    "ComicNeue-Italic.ttf": ("deb", "opentype/comic-neue/ComicNeue-Italic.otf"),
    "ComicNeue-BoldItalic.ttf": ("deb", "opentype/comic-neue/ComicNeue-BoldItalic.otf"),
    "Andika-Italic.ttf": ("deb", "truetype/andika/Andika-Italic.ttf"),
    "PTSerif-Italic.ttf": ("deb", "truetype/paratype/PTF56F.ttf"),
    "PTSerif-BoldItalic.ttf": ("deb", "truetype/paratype/PTF76F.ttf"),
    "CourierPrime-Italic.ttf": ("deb", "opentype/courier-prime/Courier Prime Italic.otf"),
    "CourierPrime-BoldItalic.ttf": ("deb", "opentype/courier-prime/Courier Prime Bold Italic.otf"),
    # No package ships Cutive Mono: Courier Prime is the nearest typewriter face.
    "CutiveMono-Regular.ttf": ("deb", "opentype/courier-prime/Courier Prime.otf"),
}


def quadratic_glyphs(glyph_set):
    out = {}
    for name in glyph_set.keys():
        tt_pen = TTGlyphPen(glyph_set)
        glyph_set[name].draw(Cu2QuPen(tt_pen, 1.0, reverse_direction=True))
        out[name] = tt_pen.glyph()
    return out


def cff_to_truetype(font):
    order = font.getGlyphOrder()
    font["loca"] = newTable("loca")
    glyf = font["glyf"] = newTable("glyf")
    glyf.glyphOrder = order
    glyf.glyphs = quadratic_glyphs(font.getGlyphSet())
    del font["CFF "]
    if "VORG" in font:
        del font["VORG"]
    glyf.compile(font)
    hmtx = font["hmtx"]
    for name, glyph in glyf.glyphs.items():
        if hasattr(glyph, "xMin"):
            hmtx[name] = (hmtx[name][0], glyph.xMin)
    maxp = font["maxp"] = newTable("maxp")
    maxp.tableVersion = 0x00010000
    for field in ("maxZones",):
        setattr(maxp, field, 1)
    for field in ("maxTwilightPoints", "maxStorage", "maxFunctionDefs", "maxInstructionDefs",
                  "maxStackElements", "maxSizeOfInstructions", "maxComponentElements"):
        setattr(maxp, field, 0)
    maxp.compile(font)
    post = font["post"]
    post.formatType = 2.0
    post.extraNames = []
    post.mapping = {}
    post.glyphOrder = order
    font["head"].glyphDataFormat = 0
    font.sfntVersion = "\000\001\000\000"


def build_one(source, target):
    # Keep the source's time stamp, so the same face always gives the same bytes.
    font = TTFont(source, recalcTimestamp=False)
    converted = False
    if font.flavor is not None:
        font.flavor = None
        converted = True
    if "CFF " in font:
        cff_to_truetype(font)
        converted = True
    if not converted:
        shutil.copyfile(source, target)
        return
    tmp = target + ".tmp"
    font.save(tmp)
    os.replace(tmp, target)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--npm", required=True, help="node_modules folder of the npm font packages")
    ap.add_argument("--stamp", required=True)
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    missing = []
    for asset, (where, rel) in FONTS.items():
        source = os.path.join(DEB if where == "deb" else args.npm, rel)
        if not os.path.isfile(source):
            missing.append((asset, source))
    if missing:
        for asset, source in missing:
            print(f"FEHLER: Schriftdatei fehlt: {source} (für {asset})", file=sys.stderr)
        print("Die Druckschriften fehlen. Bitte scripts/install-deps.sh ausführen "
              "und den Build wiederholen.", file=sys.stderr)
        return 1
    built = {}
    for asset, (where, rel) in FONTS.items():
        source = os.path.join(DEB if where == "deb" else args.npm, rel)
        target = os.path.join(args.out, asset)
        try:
            if source in built:
                # A face standing in for another is the very same file.
                shutil.copyfile(built[source], target)
                continue
            build_one(source, target)
            built[source] = target
        except Exception as err:  # noqa: BLE001 - any fontTools failure stops the build
            print(f"FEHLER: Schrift {source} lässt sich nicht umwandeln: {err}", file=sys.stderr)
            return 1
    with open(args.stamp, "w", encoding="utf-8") as f:
        f.write("\n".join(sorted(FONTS)) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
