#!/usr/bin/env bash
# Makes the Basic Pitch note model, resources/models/basic-pitch-onnx/model.onnx:
# fetches the npm package @spotify/basic-pitch at a pinned version, checks the
# tarball's SHA-256 and converts its TensorFlow.js graph with our own converter
# (scripts/basic_pitch_to_onnx.py). The converted file must be the one the
# build trusts (basic_pitch_model in c/onnx-core/default_identities.txt), byte
# for byte. Idempotent and quiet.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
version="1.0.1"
tarball_sha256="8efee25e266e4a06bb2a8f3a86ad934179a2db2845c1544a9b2e43b37a74a874"
target_dir="$root/resources/models/basic-pitch-onnx"
target="$target_dir/model.onnx"
identities="$root/c/onnx-core/default_identities.txt"
model_sha256="$(sed -n 's/^[[:space:]]*basic_pitch_model\.sha256[[:space:]]*=[[:space:]]*\([0-9a-f]\{64\}\).*/\1/p' "$identities")"
if [ -z "$model_sha256" ]; then
  echo "$identities names no basic_pitch_model; the Basic Pitch model is not made" >&2
  exit 1
fi

if [ -f "$target" ] && echo "$model_sha256  $target" | sha256sum --check --status; then
  exit 0
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
if ! log="$(cd "$work" && npm pack --silent "@spotify/basic-pitch@$version" 2>&1)"; then
  echo "$log" >&2
  echo "could not fetch @spotify/basic-pitch@$version with npm pack" >&2
  exit 1
fi
tarball="$(ls "$work"/spotify-basic-pitch-*.tgz)"
if ! echo "$tarball_sha256  $tarball" | sha256sum --check --status; then
  echo "@spotify/basic-pitch@$version: the package has an unexpected SHA-256; no model made" >&2
  exit 1
fi
tar -xzf "$tarball" -C "$work" package/model/model.json package/model/group1-shard1of1.bin
/usr/bin/python3 "$root/scripts/basic_pitch_to_onnx.py" "$work/package/model" "$work/model.onnx"
if ! echo "$model_sha256  $work/model.onnx" | sha256sum --check --status; then
  echo "the converted Basic Pitch model is not the one $identities names" \
    "($(sha256sum "$work/model.onnx" | cut -d' ' -f1), $(stat -c %s "$work/model.onnx") bytes); not installed" >&2
  exit 1
fi
# Rename into place so a reader never sees a half-written model.
mkdir -p "$target_dir"
install -m 0644 "$work/model.onnx" "$target.tmp"
mv -f "$target.tmp" "$target"
