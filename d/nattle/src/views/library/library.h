#pragma once
// The preset library page: a header with search, favourites filter, "Save preset" and
// the tab picker, the Dod Ederez card, three factory sounds suggested from the analysis
// and the list of the user's presets and the 72 factory sounds by genre. It draws one
// frame and answers the editor actions the clicks produced; it never changes the sound.
//
// [ui thread]

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/uuid.h"
#include "nattle/infra/preset_library.h"
#include "nattle/service/spectrum/spectrum_analysis.h"
#include "ostrel/i18n/catalog.h"
#include "views/editor_records.h"

namespace ui {
class Context;
class Ui;
}  // namespace ui

namespace nattle::views::library {

// The tab values: "All sounds", "My presets", then genre g at kFirstGenreTab + g.
inline constexpr std::uint32_t kAllSoundsTab = 0;
inline constexpr std::uint32_t kMyPresetsTab = 1;
inline constexpr std::uint32_t kFirstGenreTab = 2;
inline constexpr unsigned kGenreCount = 12;

// The library's own UI state, kept by the editor from frame to frame.
struct LibraryState {
  std::string query;  // as typed
  std::uint32_t tab = kAllSoundsTab;
  bool favorites_only = false;
  bool search_open = false;  // the header shows the search field instead of the tabs
  std::vector<std::uint8_t> favorite_factory;  // starred factory sounds, in starring order
  std::vector<std::string> favorite_user;      // user_preset_key of starred user presets

  // The Suggested block may show: no favourites filter, tab 0 and a blank query.
  bool shows_suggestions() const;
};

// What the page reads of the editor for one frame.
struct LibraryView {
  ostrel::Language language = ostrel::Language::English;
  std::uint32_t sample_rate = 48000;
  // The factory sound the selected A/B version was loaded from.
  std::optional<std::uint8_t> factory_origin;
  // A factory sound the editor marks besides the current one.
  std::optional<std::uint8_t> marked_factory;
  // The user preset the selected version came from (its id, the identity's first half).
  std::optional<base::Uuid> current_user;
  std::span<const LibraryEntry> presets;  // the user's store, in store order
  bool preset_lock = false;               // Rename, Overwrite and Delete are disabled
  // The two streaming flags: live input on, audio arriving from the host.
  bool live_input = false;
  bool host_streaming = false;
  const SpectrumAnalysis* track_analysis = nullptr;  // the loaded track's, if any
  const SpectrumAnalysis* live_analysis = nullptr;   // the live analyser's, if any
  // The Dod Ederez card drawn under the header; empty draws nothing.
  std::function<void(ui::Ui&, std::vector<EditorAction>&)> assist_card;
};

// Draws the page into the ui's area and updates `state`; the actions in click order:
// a factory row EditProgram(LoadFactorySound n), a user row ApplyPreset(key),
// "Save preset" and the options menu OpenPresetDialog (SaveNew, Rename, Replace,
// Remove), and a change to the "My presets" tab RefreshPresets.
std::vector<EditorAction> show_library(ui::Ui& ui, const LibraryView& view, LibraryState& state);

// `text` lower-cased contains `query` (already trimmed and lower-cased); true for an
// empty query. No word splitting, accent folding or fuzzy matching. [any thread]
bool text_matches_query(std::string_view query, std::string_view text);
// The search form of a query: Unicode White_Space trimmed, full Unicode lower case.
std::string prepare_query(std::string_view query);
// The preset's name matches and, with the favourites filter, its key is starred.
bool user_preset_matches(std::string_view query, bool favorites_only,
                         std::span<const std::string> favorite_user, const LibraryEntry& preset);
// A user preset's favourite key: the identity's first 16 bytes (the id) as one
// big-endian unsigned 128-bit number in decimal.
std::string user_preset_key(const base::Uuid& id);

// The favourite lists as last stored in the toolkit memory ("ntl.stars" and
// "ntl.voicestars", the lists the editor state reads), factory sounds above 71 dropped;
// lists never stored are left as they are.
void load_favourites(ui::Context& ctx, LibraryState& state);

}  // namespace nattle::views::library
