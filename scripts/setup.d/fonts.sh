#!/usr/bin/env bash
# Fonts the toolkit's built-in families and the text tests use: DejaVu Sans (Latin,
# Greek, Cyrillic), Droid Sans Fallback (Chinese, Japanese, Korean), WenQuanYi Micro Hei
# (a font collection with CJK coverage) and Symbola (monochrome emoji and symbols).
# Idempotent and quiet: installs only what is missing.
set -euo pipefail

packages=(fonts-dejavu-core fonts-droid-fallback fonts-wqy-microhei fonts-symbola)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
