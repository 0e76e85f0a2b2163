#pragma once
// The two bundle specs the mix-bus engine uses, as the tests' fixtures.

#include "project/bundle/bundle_spec.h"

namespace project::bundle::test {

// Up to 4 entries: manifest, document and two audio assets.
inline BundleSpec project_spec() {
  BundleSpec s = BundleSpec::make("nattle", "ntlproject", 1);
  s.max_entries = 4;
  s.max_manifest_bytes = 16384;
  s.max_document_bytes = 32768;
  s.max_asset_bytes = 576000000;
  s.max_total_bytes = 1152049152;
  return s;
}

// A preset bundle: manifest and document only.
inline BundleSpec preset_spec() {
  BundleSpec s = BundleSpec::make("nattle", "ntlvoice", 1);
  s.max_entries = 2;
  s.max_manifest_bytes = 8192;
  s.max_document_bytes = 16384;
  s.max_asset_bytes = 1;
  s.max_total_bytes = 24576;
  return s;
}

}  // namespace project::bundle::test
