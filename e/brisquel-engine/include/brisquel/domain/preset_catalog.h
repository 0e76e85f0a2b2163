#pragma once
// The catalog of the preview synthesizer's instrument presets: the entries in display
// order (by category, then by name), the default preset, each preset's display names per
// interface language and the instrument description the factory builds it from.
// Immutable once built. [any thread]

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "synth/instrument.h"

namespace brisquel {

// In the order of their values; the catalog orders by the display names.
enum class PresetCategory : std::uint8_t {
  Piano = 0,
  Guitar = 1,
  Bass = 2,
  Strings = 3,
  Synth = 4,
  Wind = 5,
  Other = 6,
};

// "Piano", "Guitar", "Bass", "Strings", "Synth", "Wind", "Other".
std::string_view category_display_name(PresetCategory category) noexcept;
// The family word of a manifest, compared after ASCII lower-casing; any other is Other.
PresetCategory category_from_text(std::string_view text);

struct PresetEntry {
  std::string id;
  std::string name;  // English display name, as the manifest writes it
  PresetCategory category = PresetCategory::Other;
  friend bool operator==(const PresetEntry&, const PresetEntry&) = default;
};

// Why entries do not make a catalog.
struct PresetCatalogError {
  enum class Kind : std::uint8_t { Empty, DuplicateId, MissingDefault, MissingName };
  Kind kind = Kind::Empty;
  std::string id;  // DuplicateId, MissingDefault
  // "No instrument presets are available.", "The preset catalog repeats the id `{id}`.",
  // "The default preset `{id}` is not in the catalog.", "A preset in the catalog has no
  // display name."
  std::string message() const;
  friend bool operator==(const PresetCatalogError&, const PresetCatalogError&) = default;
};

// Why a manifest text does not make a catalog.
struct PresetManifestError {
  enum class Kind : std::uint8_t { InvalidManifest, EmptyCatalog };
  Kind kind = Kind::InvalidManifest;
  std::string message;  // InvalidManifest
  friend bool operator==(const PresetManifestError&, const PresetManifestError&) = default;
};
// "InvalidManifest(<message>)" or "EmptyCatalog".
std::string debug_text(const PresetManifestError& error);

struct PresetCatalog {
  std::vector<PresetEntry> entries;  // display order
  std::string default_id;
  // preset id -> language tag -> display name
  std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>>
      localized_names;
  std::map<std::string, synth::InstrumentSpec, std::less<>> specs;

  // The entry of the default id; a catalog without it is a broken invariant.
  const PresetEntry& default_entry() const;
  // The entry's name in `language` when the catalog has one that is not blank, else the
  // English name.
  std::string display_name(const PresetEntry& entry, std::string_view language) const;
  // The entry with `id`, or null.
  const PresetEntry* find(std::string_view id) const noexcept;
};

// A label as the catalog keeps it: trimmed of white space at both ends; nothing when
// that leaves it empty, longer than 64 Unicode scalar values or holding a control
// character (below U+0020, or U+007F..U+009F).
std::optional<std::string> validate_label(std::string_view text);
// True when nothing but white space is left.
bool is_blank(std::string_view text);

// Entries sorted stably by category display name, then by ASCII lower-cased name (both
// byte-wise); the default is `default_id`, or the first sorted entry without one. The
// catalog holds no localized names and no specs.
std::expected<PresetCatalog, PresetCatalogError> catalog_from_entries(
    std::vector<PresetEntry> entries, std::optional<std::string> default_id);

}  // namespace brisquel
