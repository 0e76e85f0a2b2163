#!/usr/bin/env bash
# Fetches the pinned ONNX Runtime shared library (from the npm package
# onnxruntime-node) into resources/linux-x64/. Idempotent and quiet. The test
# models are not fetched: the build generates them (scripts/make_test_models.py).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
version="1.30.0"
# The library is native code that every product loads: refuse a fetched file
# whose bytes are not the ones this version was checked with.
sha256="ffb75a925ba05e47b235bb66e3e3911714a80b328a9c9425539feb204aa32a23"
member="package/bin/napi-v6/linux/x64/libonnxruntime.so.1"
target_dir="$root/resources/linux-x64"
target="$target_dir/libonnxruntime.so.1"
stamp="$target_dir/.onnxruntime-node-version"

current_ok() {
  [ -f "$target" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$version" ] &&
    echo "$sha256  $target" | sha256sum --check --status
}
if ! current_ok; then
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  if ! log="$(cd "$work" && npm pack --silent "onnxruntime-node@$version" 2>&1)"; then
    echo "$log" >&2
    echo "could not fetch onnxruntime-node@$version with npm pack" >&2
    exit 1
  fi
  tarball="$(ls "$work"/onnxruntime-node-*.tgz)"
  tar -xzf "$tarball" -C "$work" "$member"
  if ! echo "$sha256  $work/$member" | sha256sum --check --status; then
    echo "onnxruntime-node@$version: libonnxruntime.so.1 has an unexpected SHA-256; not installed" >&2
    exit 1
  fi
  mkdir -p "$target_dir"
  # Rename into place so a reader never sees a half-written library.
  install -m 0644 "$work/$member" "$target.tmp"
  mv -f "$target.tmp" "$target"
  echo "$version" >"$stamp"
fi
