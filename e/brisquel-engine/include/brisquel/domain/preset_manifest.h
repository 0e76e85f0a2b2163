#pragma once
// The manifest of the built-in preview instruments: one JSON document compiled
// into the product, read once to build the preset catalog. Its reader refuses
// unknown keys and keys given twice (except language tags of "localizedNames",
// where the last one given wins). [any thread]

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace brisquel {

struct ManifestPreset {
  std::string id;                                     // as the preview synthesizer names it
  std::string name;                                   // English display name
  std::map<std::string, std::string> localizedNames;  // language tag -> display name
  std::string category;                               // instrument family word
  std::string kind;                                   // "modular:" and a factory patch name
  friend bool operator==(const ManifestPreset&, const ManifestPreset&) = default;
};

struct Manifest {
  std::uint32_t schemaVersion = 0;
  std::string defaultId;                // "default": the id of the default preset
  std::vector<ManifestPreset> presets;  // in catalog order
  friend bool operator==(const Manifest&, const Manifest&) = default;
};

struct ManifestPresetCodec {
  static std::expected<ManifestPreset, base::json::JsonError> read(const base::json::Value& v);
  static void write(base::json::Writer& w, const ManifestPreset& p);
};

struct ManifestCodec {
  static std::expected<Manifest, base::json::JsonError> read(const base::json::Value& v);
  static void write(base::json::Writer& w, const Manifest& m);
};

// The manifest the product carries, pretty-printed with two-space indents.
extern const std::string_view kBuiltinManifestText;

// A whole manifest text: after the document only white space may follow.
std::expected<Manifest, base::json::JsonError> read_manifest(std::string_view text);

}  // namespace brisquel
