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
