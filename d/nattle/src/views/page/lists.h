#pragma once
// Small routines of the editor's lists and fields: a filtered list's scroll area that
// goes back to the top when its filter changes, the text a number field shows, and
// the recent spectra the live trail draws. [ui thread] unless marked.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nattle/views/trails.h"
#include "ostrel/i18n/catalog.h"
#include "ui/id.h"

namespace ui {
class Context;
class Ui;
}  // namespace ui

namespace nattle::views {

// What a list is filtered by; only its hash is kept.
struct ListKey {
  std::uint64_t value = 0;
  std::uint8_t kind = 0;
  std::string text;
};
std::uint64_t list_key_hash(const ListKey& key) noexcept;  // [any thread]

// Once per frame for `list`: true when `key` hashes differently from the hash stored
// under list / "filter" (none stored: false); the new hash is stored.
bool list_key_changed(ui::Context& ctx, ui::Id list, const ListKey& key);

// The rows in a vertical scroll area whose id, the list's, is `ui`'s id with
// `list_salt`; a key whose hash differs from the one stored under list / "filter"
// scrolls to the top in this frame (a first frame, with none stored, leaves the
// position alone). Answers the vertical offset shown.
float filtered_list_scroll(ui::Ui& ui, std::string_view list_salt, const ListKey& key,
                           const std::function<void(ui::Ui&)>& rows);

struct NumberFieldText {
  ui::Id field;
  double value = 0.0;
  ostrel::Language language = ostrel::Language::English;
  std::optional<std::string> fixed;  // shown unchanged while the field is not typed into
  std::function<std::string(double)> format;
};

// While the field holds the keyboard focus the plain shortest number; else the fixed
// text, else the formatter's text; both numbers with the language's decimal separator.
std::string number_field_text(const ui::Context& ctx, const NumberFieldText& field);

// One spectrum of the live trail and the engine's block counter when it was taken.
struct SpectrumSnapshot {
  std::uint64_t counter = 0;
  SpectrumCurve levels{};
};

struct AgedSnapshot {
  const SpectrumSnapshot* snapshot = nullptr;
  float age = 0.0f;  // (now - counter) / window, in 0..1
};

// The snapshots (oldest first in `history`) younger than `window` blocks, newest
// first with their ages; a too old one is skipped, never ends the walk. A window of
// 0 yields none. [any thread]
std::vector<AgedSnapshot> live_trail_snapshots(const std::deque<SpectrumSnapshot>& history,
                                               std::uint64_t now, std::uint32_t window);

}  // namespace nattle::views
