#!/usr/bin/env bash
# The UI kit's fonts, into resources/fonts/ (never committed):
# - InterVariable.ttf: Inter's variable face with the "wght" and "opsz" axes, from the
#   npm package inter-ui (pinned by the SHA-256 of its WOFF2 file), unpacked to TrueType
#   with Debian's fontTools; the kit build embeds it.
# - NotoSansCJKsc-Regular.otf: the Simplified Chinese face of Debian's Noto Sans CJK
#   collection, the kit's CJK fallback, found at run time beside the program.
# Idempotent and quiet.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
fonts="$root/resources/fonts"
python=/usr/bin/python3
inter_version="4.1.1"
inter_member="package/variable/InterVariable.woff2"
inter_sha256="693b77d4f32ee9b8bfc995589b5fad5e99adf2832738661f5402f9978429a8e3"
inter="$fonts/InterVariable.ttf"
inter_stamp="$fonts/.inter-ui-version"
cjk_source="/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
cjk="$fonts/NotoSansCJKsc-Regular.otf"
mkdir -p "$fonts"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if ! [ -s "$inter" ] || [ "$(cat "$inter_stamp" 2>/dev/null)" != "$inter_version" ]; then
  if ! log="$(cd "$work" && npm pack --silent "inter-ui@$inter_version" 2>&1)"; then
    echo "$log" >&2
    echo "could not fetch inter-ui@$inter_version with npm pack" >&2
    exit 1
  fi
  tar -xzf "$work"/inter-ui-*.tgz -C "$work" "$inter_member" package/LICENSE.txt
  if ! echo "$inter_sha256  $work/$inter_member" | sha256sum --check --status; then
    echo "inter-ui@$inter_version: InterVariable.woff2 has an unexpected SHA-256; not installed" >&2
    exit 1
  fi
  # Unpack WOFF2 to TrueType and refuse a face without both axes the kit sets.
  "$python" - "$work/$inter_member" "$work/InterVariable.ttf" <<'PY'
import sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1], recalcTimestamp=False)
axes = {a.axisTag for a in font["fvar"].axes} if "fvar" in font else set()
if not {"wght", "opsz"} <= axes:
    sys.exit("InterVariable.woff2 lacks the wght or opsz axis")
font.flavor = None
font.save(sys.argv[2])
PY
  install -m 0644 "$work/package/LICENSE.txt" "$fonts/Inter-LICENSE.txt"
  install -m 0644 "$work/InterVariable.ttf" "$inter.tmp"
  mv -f "$inter.tmp" "$inter"
  echo "$inter_version" >"$inter_stamp"
fi

if ! [ -s "$cjk" ] || [ "$cjk_source" -nt "$cjk" ]; then
  "$python" - "$cjk_source" "$work/cjk.otf" <<'PY'
import sys
from fontTools.ttLib import TTCollection, TTFont
count = len(TTCollection(sys.argv[1], lazy=True).fonts)
for index in range(count):
    face = TTFont(sys.argv[1], fontNumber=index, lazy=True, recalcBBoxes=False,
                  recalcTimestamp=False)
    if face["name"].getDebugName(6) == "NotoSansCJKsc-Regular":
        face.save(sys.argv[2])
        break
else:
    sys.exit("no NotoSansCJKsc-Regular face in " + sys.argv[1])
PY
  install -m 0644 "$work/cjk.otf" "$cjk.tmp"
  mv -f "$cjk.tmp" "$cjk"
fi

# The studio kit's eight display typefaces, into resources/fonts/display/ (never
# committed), each one plain sfnt file named after its family, with their licences in
# LICENSES.txt (shown in the notices):
# - barlow, serif, script, digital, brush, stamp: the npm packages below (pinned by
#   the SHA-256 of the packed archive), their WOFF2 unicode-range pieces merged;
#   brush and stamp cut to the characters the kit sets in them.
# - engraved, block: the Simplified Chinese faces of Debian's Noto Serif CJK and
#   Noto Sans CJK (fonts-noto-cjk), cut the same way.
display="$fonts/display"
display_stamp="$display/.packages"
display_packages=(
  "barlow-condensed @fontsource/barlow-condensed@5.3.0 759fcdd25df64b4ef41653808d849cdb9ba0a520999032ceb137ce035a17e2ea"
  "dm-serif-display @fontsource/dm-serif-display@5.3.0 ddfb21109ee8a7c82703527f1f2df378511d0d5161410eb345bb4a893c9fca4c"
  "lobster @fontsource/lobster@5.3.0 4ac6f6ab805b684026cb719f55dd605c892ca5d1db3f32fca88ca554a63b86d7"
  "orbitron @fontsource-variable/orbitron@5.3.0 65d468165b21a5373141b8d34078980c3cb80cdff10d71abee8a9cbe645014dd"
  "ma-shan-zheng @fontsource/ma-shan-zheng@5.3.1 f441a8e137c210da78e8a287616227b11771ff8bbc4a6e506a0f5f84790ca272"
  "zcool-qingke-huangyou @fontsource/zcool-qingke-huangyou@5.3.0 fde964d5d311f415ff8ea42bb583b4a68ca4193202b900d7e5314c941f5d95b8"
)
builder="$root/scripts/fonts/display_fonts.py"
want="$(printf '%s\n' "${display_packages[@]}"; sha256sum "$builder" | cut -d' ' -f1)"
sans_ttc="/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
serif_ttc="/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc"
if [ "$(cat "$display_stamp" 2>/dev/null)" != "$want" ] || ! [ -s "$display/block.otf" ]; then
  for row in "${display_packages[@]}"; do
    read -r folder spec sha <<<"$row"
    mkdir -p "$work/display/$folder"
    if ! log="$(cd "$work/display/$folder" && npm pack --silent "$spec" 2>&1)"; then
      echo "$log" >&2
      echo "could not fetch $spec with npm pack" >&2
      exit 1
    fi
    archive="$(ls "$work/display/$folder"/*.tgz)"
    if ! echo "$sha  $archive" | sha256sum --check --status; then
      echo "$spec: the archive has an unexpected SHA-256; not installed" >&2
      exit 1
    fi
    tar -xzf "$archive" -C "$work/display/$folder" package/LICENSE package/files
  done
  "$python" "$builder" "$work/display" "$sans_ttc" "$serif_ttc" "$work/display-out"
  mkdir -p "$display"
  for f in "$work/display-out"/*; do
    install -m 0644 "$f" "$display/$(basename "$f").tmp"
    mv -f "$display/$(basename "$f").tmp" "$display/$(basename "$f")"
  done
  echo "$want" >"$display_stamp"
fi
