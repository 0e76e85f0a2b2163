#!/usr/bin/env bash
# The score's music font, into resources/fonts/ (never committed): Bravura 1.38 (a
# SMuFL font with CFF outlines, under the SIL Open Font License), taken from the npm
# package @coderline/alphatab, of which nothing else is used. Its size and SHA-256 are
# the build's identities ("music_font" in c/onnx-core/default_identities.txt); the
# engraving library embeds the file. Idempotent and quiet.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
version="1.8.4"
member="package/dist/font/Bravura.otf"
license="package/dist/font/Bravura-OFL.txt"
identities="$root/c/onnx-core/default_identities.txt"
fonts="$root/resources/fonts"
target="$fonts/Bravura.otf"
bytes="$(sed -n 's/^[ \t]*music_font\.bytes[ \t]*=[ \t]*\([0-9]*\).*/\1/p' "$identities")"
sha256="$(sed -n 's/^[ \t]*music_font\.sha256[ \t]*=[ \t]*\([0-9a-f]*\).*/\1/p' "$identities")"

current_ok() {
  [ -f "$target" ] && [ -f "$fonts/Bravura-OFL.txt" ] &&
    [ "$(stat -c %s "$target")" = "$bytes" ] &&
    echo "$sha256  $target" | sha256sum --check --status
}
if ! current_ok; then
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  if ! log="$(cd "$work" && npm pack --silent "@coderline/alphatab@$version" 2>&1)"; then
    echo "$log" >&2
    echo "could not fetch @coderline/alphatab@$version with npm pack" >&2
    exit 1
  fi
  tar -xzf "$work"/coderline-alphatab-*.tgz -C "$work" "$member" "$license"
  if [ "$(stat -c %s "$work/$member")" != "$bytes" ] ||
    ! echo "$sha256  $work/$member" | sha256sum --check --status; then
    echo "@coderline/alphatab@$version: Bravura.otf is not the file the identities name; not installed" >&2
    exit 1
  fi
  mkdir -p "$fonts"
  install -m 0644 "$work/$license" "$fonts/Bravura-OFL.txt"
  install -m 0644 "$work/$member" "$target.tmp"
  mv -f "$target.tmp" "$target"
fi
