#!/usr/bin/env bash
# The two miked AVL acoustic drum kits of the drum transcription's corpus (its tuning
# kits, scripts/drum_corpus.py), into resources/sound-fonts/ (never committed). Their Debian
# package, avldrums.lv2-soundfont, also lays the kits out as an LV2 bundle folder
# without a manifest, which makes Ardour's plug-in scan fail and its export abort, so
# the package is downloaded and unpacked here, never installed. Idempotent and quiet.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
target="$root/resources/sound-fonts"
kits=(Black_Pearl_4_LV2.sf2 Red_Zeppelin_4_LV2.sf2)

present() {
  for kit in "${kits[@]}"; do [ -s "$target/$kit" ] || return 1; done
}
present && exit 0

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
download() { (cd "$work" && apt-get download -qq avldrums.lv2-soundfont) >/dev/null 2>&1; }
if ! download; then
  apt-get update -qq >/dev/null
  download || { echo "could not download avldrums.lv2-soundfont" >&2; exit 1; }
fi
dpkg-deb -x "$work"/avldrums.lv2-soundfont_*.deb "$work/unpacked"
mkdir -p "$target"
for kit in "${kits[@]}"; do
  found="$(find "$work/unpacked" -name "$kit" -type f | head -1)"
  [ -n "$found" ] || { echo "avldrums.lv2-soundfont holds no $kit" >&2; exit 1; }
  cp "$found" "$target/$kit.part" && mv "$target/$kit.part" "$target/$kit"
done
