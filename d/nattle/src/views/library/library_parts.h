#pragma once
// The pieces the library page is drawn from: its five-colour palette, the header, the
// row kinds with the options menu of a user preset, and the section header painter.
//
// [ui thread]

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nattle/views/memory_keys.h"
#include "ostrel/components/select.h"
#include "ostrel/studio/analysis/library_row.h"
#include "ui/geometry.h"
#include "ui/id.h"
#include "ui/response.h"
#include "views/library/library.h"

namespace ui {
class Ui;
}

namespace nattle::views::library {

// The library's colours in the light or dark theme.
struct LibraryPalette {
  ui::Color32 ember, teal, blue, violet, amber;
};
LibraryPalette library_palette(bool dark);

// ---- header ----
struct HeaderTexts {
  std::string title, search_hint, clear_label;
  std::optional<std::string> favorites;  // absent: no favourites button
  std::optional<std::string> save;       // absent: no save button
};
struct HeaderInputs {
  HeaderTexts texts;
  std::span<const ostrel::SelectOption> tabs;
  std::optional<ui::Color32> accent;  // of the glyph buttons
  ui::Color32 ink;                    // of the title
};
struct HeaderResult {
  std::optional<ui::Response> save;  // when the save button is shown
  bool tab_changed = false;
};

// Side margin of the header's frame: 4 below 203 points of width, else 8.
float header_side_margin(float available_width);
// The title's width beside one glyph button per shown button (29 points each).
float header_title_width(float available_width, const HeaderTexts& texts);

// The header in a child area `id` of the ui, inside its frame margins.
HeaderResult library_header(ui::Ui& ui, std::string_view id, const HeaderInputs& in,
                            LibraryState& state);
// The content inside the frame: title row, then the search field or the tab picker.
HeaderResult library_header_content(ui::Ui& ui, const HeaderInputs& in, LibraryState& state);
// The title row alone; the save button's response when shown.
std::optional<ui::Response> library_title_row(ui::Ui& ui, const HeaderInputs& in,
                                              LibraryState& state);

// ---- rows ----
enum class RowStyle : std::uint8_t { List = 0, Suggested = 1 };

// A row kind of the list model.
struct LibraryRow {
  enum class Kind : std::uint8_t { Section, Factory, User };
  Kind kind = Kind::Section;
  std::uint32_t count = 0;             // Section
  std::string_view title;              // Section
  std::uint8_t index = 0;              // Factory
  const LibraryEntry* user = nullptr;  // User
};

// The list model of one frame: "My presets" (tabs 0 and 1), then each genre with a
// passing sound (tab 0 or its own tab); `query` as prepare_query gives it.
std::vector<LibraryRow> build_rows(const LibraryView& view, const LibraryState& state,
                                   std::string_view query);

// Context every row reads.
struct RowContext {
  const LibraryView& view;
  LibraryState& state;
  std::vector<EditorAction>& actions;
  LibraryPalette palette;
};

// What a factory row hands to the kit's row widget, without its curve.
ostrel::studio::LibraryRowSpec factory_row_spec(const LibraryView& view, const LibraryState& state,
                                                const LibraryPalette& palette, std::uint8_t index,
                                                RowStyle style);
void factory_preset_row(ui::Ui& ui, const RowContext& rc, std::uint8_t index, RowStyle style);
void user_preset_row(ui::Ui& ui, const RowContext& rc, const LibraryEntry& preset);
// The options menu of a user preset: Favorites, Rename, Overwrite, Delete.
void preset_options_menu(ui::Ui& ui, const RowContext& rc, const LibraryEntry& preset);

// The section header's tone: 0 "Suggested", g + 1 for genre g's title, else 4.
std::uint32_t section_tone(const ostrel::Catalog& catalog, std::string_view title);
void library_section_header(ui::Ui& ui, const LibraryView& view, std::string_view title,
                            std::uint32_t count);
// A 30-point header row: title and count text in the colour and glyph of tone mod 8.
void paint_section_header(ui::Ui& ui, std::string_view title, std::string_view count_text,
                          std::uint32_t tone);

// A row's thumbnail: the tone response under base id, cached per sample rate.
std::array<float, kResponsePoints> preset_response_thumbnail(ui::Ui& ui, std::uint32_t sample_rate,
                                                             ui::Id base_id,
                                                             const fx::mixbus::Patch& patch);

// What the list area shows without rows; `first_use` when only the user's store is
// empty (tab "My presets", no query, no favourites filter).
void library_empty_state(ui::Ui& ui, ostrel::Language language, bool first_use);

// ---- catalog ----
// The page's keys in the plug-in catalog; the clear button uses the kit's "search.clear".
namespace text {
inline constexpr std::string_view kPresets = "library.presets";
inline constexpr std::string_view kSearch = "library.search";
inline constexpr std::string_view kFavorites = "library.favorites";
inline constexpr std::string_view kSavePreset = "library.save_preset";
inline constexpr std::string_view kAllSounds = "library.all_sounds";
inline constexpr std::string_view kMyPresets = "library.my_presets";
inline constexpr std::string_view kSuggested = "library.suggested";
inline constexpr std::string_view kPresetOptions = "library.preset_options";
inline constexpr std::string_view kRename = "library.rename";
inline constexpr std::string_view kOverwrite = "library.overwrite";
inline constexpr std::string_view kDelete = "library.delete";
inline constexpr std::string_view kFirstUse = "library.first_use";
inline constexpr std::string_view kNoMatch = "library.no_match";
inline constexpr std::string_view kClearSearch = "search.clear";
}  // namespace text

}  // namespace nattle::views::library
