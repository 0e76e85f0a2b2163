/*
 * Turns loose preset entries into a sorted catalog with unique ids and a default that exists, and
 * holds the text rules for labels, names and category words. `catalog_from_entries` establishes
 * what `default_entry` later relies on, so entries or the default id must not be changed
 * carelessly afterwards. Trimming and blank tests decode UTF-8, while id lookups compare exact
 * bytes.
 */
#include "brisquel/domain/preset_catalog.h"

#include <algorithm>
#include <set>

#include "base/ascii.h"
#include "base/invariant.h"
#include "base/utf8.h"

namespace brisquel {
namespace {

// Counted in decoded code points after trimming, so 64 two-byte letters (128 bytes) still pass.
constexpr std::size_t kMaximumLabelScalars = 64;

struct CategoryWord {
  std::string_view word;
  PresetCategory category;
};
// Words here must be lower case, because the input is lowered before the comparison.
constexpr CategoryWord kCategoryWords[] = {
    {"keys", PresetCategory::Piano},      {"piano", PresetCategory::Piano},
    {"guitar", PresetCategory::Guitar},   {"bass", PresetCategory::Bass},
    {"strings", PresetCategory::Strings}, {"orchestral", PresetCategory::Strings},
    {"lead", PresetCategory::Synth},      {"pad", PresetCategory::Synth},
    {"synth", PresetCategory::Synth},     {"wind", PresetCategory::Wind},
    {"brass", PresetCategory::Wind},      {"flute", PresetCategory::Wind},
};

// Unicode White_Space.
bool white_space(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Tab and newline are also white space: at the ends of a label they are trimmed away, inside it
// they make `validate_label` refuse.
bool control(char32_t c) noexcept { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// `text` without the white space at both ends.
std::string_view trimmed(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  std::size_t i = 0;
  bool leading = true;
  while (i < text.size()) {
    const base::Utf8Step step = base::decode_utf8_step(text, i);
    if (white_space(step.code_point)) {
      if (leading) begin = i + step.length;
    } else {
      leading = false;
      // Only a visible character moves `end`, so inner spaces stay and trailing ones drop: for " a
      // b " it goes to 2, then 4, and with `begin` at 1 the result is "a b".
      end = i + step.length;
    }
    i += step.length;
  }
  // Empty or all white space. Otherwise the result is a view into `text` and must not outlive it.
  if (leading) return {};
  return text.substr(begin, end - begin);
}

}  // namespace

bool is_blank(std::string_view text) { return trimmed(text).empty(); }

std::string_view category_display_name(PresetCategory category) noexcept {
  switch (category) {
    case PresetCategory::Piano: return "Piano";
    case PresetCategory::Guitar: return "Guitar";
    case PresetCategory::Bass: return "Bass";
    case PresetCategory::Strings: return "Strings";
    case PresetCategory::Synth: return "Synth";
    case PresetCategory::Wind: return "Wind";
    case PresetCategory::Other: return "Other";
  }
  return "Other";
}

// The whole word must match apart from ASCII case; nothing is trimmed, so "Bass" is found but "
// bass" becomes `Other`.
PresetCategory category_from_text(std::string_view text) {
  const std::string word = base::ascii_lower(text);
  for (const CategoryWord& w : kCategoryWords)
    if (w.word == word) return w.category;
  return PresetCategory::Other;
}

std::string PresetCatalogError::message() const {
  switch (kind) {
    case Kind::Empty: return "No instrument presets are available.";
    case Kind::DuplicateId: return "The preset catalog repeats the id `" + id + "`.";
    case Kind::MissingDefault: return "The default preset `" + id + "` is not in the catalog.";
    case Kind::MissingName: return "A preset in the catalog has no display name.";
  }
  return {};
}

std::string debug_text(const PresetManifestError& error) {
  if (error.kind == PresetManifestError::Kind::EmptyCatalog) return "EmptyCatalog";
  return "InvalidManifest(" + error.message + ")";
}

// The pointer refers into `entries` and goes stale when that list is reallocated or reordered.
const PresetEntry* PresetCatalog::find(std::string_view id) const noexcept {
  for (const PresetEntry& e : entries)
    if (e.id == id) return &e;
  return nullptr;
}

const PresetEntry& PresetCatalog::default_entry() const {
  const PresetEntry* entry = find(default_id);
  if (entry == nullptr) base::fail_invariant("catalog construction guarantees the default exists");
  return *entry;
}

std::string PresetCatalog::display_name(const PresetEntry& entry,
                                        std::string_view language) const {
  if (auto names = localized_names.find(entry.id); names != localized_names.end()) {
    // A blank translation counts as none, so the menu falls back to the entry's own name.
    if (auto name = names->second.find(language); name != names->second.end() && !is_blank(name->second))
      return name->second;
  }
  return entry.name;
}

// Returns the trimmed copy, not the input, so callers should keep the result as the label.
std::optional<std::string> validate_label(std::string_view text) {
  const std::string_view label = trimmed(text);
  if (label.empty()) return std::nullopt;
  std::size_t scalars = 0;
  for (std::size_t i = 0; i < label.size(); ++scalars) {
    const base::Utf8Step step = base::decode_utf8_step(label, i);
    if (control(step.code_point)) return std::nullopt;
    i += step.length;
  }
  if (scalars > kMaximumLabelScalars) return std::nullopt;
  return std::string(label);
}

std::expected<PresetCatalog, PresetCatalogError> catalog_from_entries(
    std::vector<PresetEntry> entries, std::optional<std::string> default_id) {
  using Error = PresetCatalogError;
  // Must come first: without a given default, the code below takes `entries.front()`.
  if (entries.empty()) return std::unexpected(Error{Error::Kind::Empty, {}});
  for (const PresetEntry& e : entries)
    if (is_blank(e.name)) return std::unexpected(Error{Error::Kind::MissingName, {}});
  // std::string compares byte-wise, a prefix first: the order the menu shows.
  std::ranges::stable_sort(entries, [](const PresetEntry& a, const PresetEntry& b) {
    // Groups follow the displayed words, not the enum order, so `Other` lands between Guitar and
    // Piano. Names differing only in ASCII case keep their input order.
    const std::string_view ca = category_display_name(a.category);
    const std::string_view cb = category_display_name(b.category);
    if (ca != cb) return ca < cb;
    return base::ascii_lower(a.name) < base::ascii_lower(b.name);
  });
  // The set holds views into the entries' ids, so it is filled after the sort; moving entries
  // later would leave the views dangling. Ids differing only in case count as distinct.
  std::set<std::string_view> seen;
  for (const PresetEntry& e : entries)
    if (!seen.insert(e.id).second) return std::unexpected(Error{Error::Kind::DuplicateId, e.id});
  PresetCatalog catalog;
  if (default_id) {
    if (!seen.contains(*default_id))
      return std::unexpected(Error{Error::Kind::MissingDefault, *default_id});
    catalog.default_id = std::move(*default_id);
  } else {
    // The first entry after sorting, not the first one supplied.
    catalog.default_id = entries.front().id;
  }
  catalog.entries = std::move(entries);
  return catalog;
}

}  // namespace brisquel
