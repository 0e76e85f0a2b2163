// The library page of one frame: header, Dod Ederez card, suggestions, then the list
// of sections or the empty state.

#include <algorithm>
#include <array>

#include "base/utf8.h"
#include "fx/mixbus/patch.h"
#include "nattle/components/copy.h"
#include "nattle/service/spectrum/tonal_rules.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/primitives/text.h"
#include "ostrel/state/kit_memory.h"
#include "ostrel/theme/theme.h"
#include "ui/containers.h"
#include "ui/context.h"
#include "ui/ui.h"
#include "ui/unicode.h"
#include "views/library/library_parts.h"
#include "views/page/lists.h"

namespace nattle::views::library {
namespace {

// Narrower than this the list starts right below the card.
constexpr float kSuggestionsMinWidth = 235.0f;
// Sizes the cached array, the result of suggest_presets and the count in the section header alike.
constexpr std::uint32_t kSuggestionCount = 3;
// Live suggestions are kept at least this long (seconds of the input clock).
constexpr double kSuggestionHoldSeconds = 6.0;
// Room for the user's presets, the 72 factory sounds and their headers.
constexpr std::size_t kRowCapacity = 84;
constexpr float kEmptyStateGap = 16.0f;
constexpr float kEmptyTextSize = 12.0f;
constexpr float kEmptyWrapInset = 24.0f;

// Indexed by genre number, so the order must follow that of localized_genre_name.
constexpr std::array<ostrel::Icon, kGenreCount> kGenreIcons = {
    ostrel::Icon::Music,      ostrel::Icon::Zap, ostrel::Icon::Broadcast, ostrel::Icon::Metronome,
    ostrel::Icon::Heart,      ostrel::Icon::Mic, ostrel::Icon::Piano,     ostrel::Icon::Flame,
    ostrel::Icon::Headphones, ostrel::Icon::Cpu, ostrel::Icon::Activity,  ostrel::Icon::Wand,
};

// The live suggestions and the input time they were computed at.
struct SuggestionCache {
  std::array<unsigned, kSuggestionCount> indices{};
  double time = 0.0;
};

// The position in this list is the tab value: entry 0 is kAllSoundsTab, entry 1 kMyPresetsTab, and
// genre g follows at 2 + g. Moving an entry would make the picker select a different filter than
// its label says.
std::vector<ostrel::SelectOption> tab_options(const ostrel::Catalog& catalog) {
  std::vector<ostrel::SelectOption> tabs;
  tabs.reserve(kFirstGenreTab + kGenreCount);
  tabs.push_back(
      {.label = std::string(catalog.text(text::kAllSounds)), .icon = ostrel::Icon::Layers});
  tabs.push_back(
      {.label = std::string(catalog.text(text::kMyPresets)), .icon = ostrel::Icon::Folder});
  for (unsigned g = 0; g < kGenreCount; ++g)
    tabs.push_back({.label = std::string(components::localized_genre_name(catalog, g)),
                    .icon = kGenreIcons[g]});
  return tabs;
}

HeaderTexts header_texts(const ostrel::Catalog& catalog, ostrel::Language language) {
  const auto t = [&](std::string_view key) { return std::string(catalog.text(key)); };
  // Filled by position, so the order must match the members of HeaderTexts. The label for clearing
  // the search comes from the toolkit's own catalog.
  return {t(text::kPresets), t(text::kSearch),
          std::string(ostrel::kit_catalog(language).text(text::kClearSearch)), t(text::kFavorites),
          t(text::kSavePreset)};
}

// Streaming audio: the suggestions held under the panel's id unless they are old, the
// pointer is away and the live levels carry signal.
std::optional<std::array<unsigned, kSuggestionCount>> streaming_suggestions(ui::Ui& ui,
                                                                            const LibraryView& view,
                                                                            ui::Rect panel) {
  ui::Context& ctx = ui.ctx();
  // Derived from the current ui id, so the cache is found again only if show_library opens the
  // same id scope around this call.
  const ui::Id key = ui.id().with(keys::kLiveSuggestions);
  const std::optional<SuggestionCache> cached = ostrel::state::read<SuggestionCache>(ctx, key);
  const double now = ctx.input().time;
  const bool live_signal = view.live_analysis && levels_above_floor(*view.live_analysis);
  if (cached) {
    const std::optional<ui::Vec2> pointer = ctx.input().pointer.pos;
    // Suggestions do not change while the pointer is over the panel, so a row is not swapped just
    // as the user goes to click it. With no pointer position nothing is held for this reason.
    const bool resting = pointer && panel.contains(*pointer);
    // Any one of the three conditions keeps the old set. A set computed at time 10 is still shown
    // at 15.9; from 16 on it is replaced, provided that the pointer is away and there is signal.
    // When the audio falls silent, the last set stays.
    if (now - cached->time < kSuggestionHoldSeconds || resting || !live_signal)
      return cached->indices;
  }
  // Live input asks for the live analysis. If just the host is streaming, a loaded track's
  // analysis takes precedence over it.
  const bool use_live = view.live_input || !view.track_analysis;
  const SpectrumAnalysis* source = use_live ? view.live_analysis : view.track_analysis;
  // With nothing to analyse, an old set is better than none; without one the block is not drawn.
  if (!source) return cached ? std::optional(cached->indices) : std::nullopt;
  const std::array<unsigned, kSuggestionCount> fresh = suggest_presets(*source);
  // A set computed without signal is shown but not stored, so it is worked out again in the next
  // frame and gives way once signal arrives, without the six-second hold.
  if (live_signal) ostrel::state::write(ctx, key, SuggestionCache{fresh, now});
  return fresh;
}

std::optional<std::array<unsigned, kSuggestionCount>> suggestions(ui::Ui& ui,
                                                                  const LibraryView& view,
                                                                  ui::Rect panel) {
  if (view.live_input || view.host_streaming) return streaming_suggestions(ui, view, panel);
  // Without streaming the track comes first, and nothing is cached.
  const SpectrumAnalysis* source = view.track_analysis ? view.track_analysis : view.live_analysis;
  if (!source) return std::nullopt;
  return suggest_presets(*source);
}

void show_suggestions(ui::Ui& ui, const RowContext& rc, ui::Rect panel) {
  const auto picked = suggestions(ui, rc.view, panel);
  // Returns before the header is drawn, so no empty Suggested section appears.
  if (!picked) return;
  const ostrel::Catalog catalog = components::nattle_catalog(rc.view.language);
  library_section_header(ui, rc.view, catalog.text(text::kSuggested), kSuggestionCount);
  for (const unsigned index : *picked)
    if (index < fx::mixbus::kFactoryCount)
      factory_preset_row(ui, rc, static_cast<std::uint8_t>(index), RowStyle::Suggested);
}

void append_user_rows(std::vector<LibraryRow>& rows, const LibraryView& view,
                      const LibraryState& state, std::string_view query) {
  // The header row goes in first and gets its count afterwards, or is removed if no preset
  // follows. It is remembered by index because push_back may move the rows in memory.
  const std::size_t header = rows.size();
  rows.push_back({.kind = LibraryRow::Kind::Section});
  // The rows point into the storage behind view.presets, which must therefore stay unchanged while
  // they are in use.
  for (const LibraryEntry& preset : view.presets)
    if (user_preset_matches(query, state.favorites_only, state.favorite_user, preset))
      rows.push_back({.kind = LibraryRow::Kind::User, .user = &preset});
  const auto count = static_cast<std::uint32_t>(rows.size() - header - 1);
  if (count == 0) {
    rows.pop_back();
    return;
  }
  rows[header].count = count;
  rows[header].title = components::nattle_catalog(view.language).text(text::kMyPresets);
}

void append_factory_rows(std::vector<LibraryRow>& rows, const ostrel::Catalog& catalog,
                         const LibraryState& state, unsigned genre, std::string_view query) {
  const std::string_view title = components::localized_genre_name(catalog, genre);
  // A query that matches the genre's name lists the whole genre, even sounds whose own names do
  // not match. The favourites filter below still applies to them.
  const bool genre_hit = text_matches_query(query, title);
  const std::size_t header = rows.size();
  rows.push_back({.kind = LibraryRow::Kind::Section, .title = title});
  const auto recipes = fx::mixbus::factory_recipes();
  // The 8-bit counter matches the type of the favourite entries and needs kFactoryCount to stay
  // below 256.
  for (std::uint8_t i = 0; i < fx::mixbus::kFactoryCount; ++i) {
    if (recipes[i].profile != genre) continue;
    if (state.favorites_only &&
        std::ranges::find(state.favorite_factory, i) == state.favorite_factory.end())
      continue;
    if (genre_hit || text_matches_query(query, recipes[i].name))
      rows.push_back({.kind = LibraryRow::Kind::Factory, .index = i});
  }
  const auto count = static_cast<std::uint32_t>(rows.size() - header - 1);
  // A genre without a matching sound leaves no header behind.
  if (count == 0)
    rows.pop_back();
  else
    rows[header].count = count;
}

void library_list(ui::Ui& ui, const RowContext& rc, std::span<const LibraryRow> rows) {
  // What the list shows; a change scrolls it back to the top.
  const ListKey filter{.value = rc.state.tab,
                       .kind = static_cast<std::uint8_t>(rc.state.favorites_only),
                       .text = rc.state.query};
  filtered_list_scroll(ui, "library.list", filter, [&](ui::Ui& list) {
    // The kind tells which member of a row is valid: `user` may be dereferenced for User rows, and
    // `index` has a meaning for Factory rows.
    for (const LibraryRow& row : rows) {
      switch (row.kind) {
        case LibraryRow::Kind::Section:
          library_section_header(list, rc.view, row.title, row.count);
          break;
        case LibraryRow::Kind::Factory:
          factory_preset_row(list, rc, row.index, RowStyle::List);
          break;
        case LibraryRow::Kind::User:
          user_preset_row(list, rc, *row.user);
          break;
      }
    }
  });
}

}  // namespace

// Expects a query that has been through prepare_query. User presets come first, then the genres in
// number order. The tab selects the parts: 0 gives both, 1 the user presets alone, and 5 just
// genre 3. An empty result tells the caller to draw the empty state.
std::vector<LibraryRow> build_rows(const LibraryView& view, const LibraryState& state,
                                   std::string_view query) {
  std::vector<LibraryRow> rows;
  // A hint that saves reallocations; more rows than this still work.
  rows.reserve(kRowCapacity);
  if (state.tab == kAllSoundsTab || state.tab == kMyPresetsTab)
    append_user_rows(rows, view, state, query);
  const ostrel::Catalog catalog = components::nattle_catalog(view.language);
  for (unsigned g = 0; g < kGenreCount; ++g)
    if (state.tab == kAllSoundsTab || state.tab == kFirstGenreTab + g)
      append_factory_rows(rows, catalog, state, g, query);
  return rows;
}

bool LibraryState::shows_suggestions() const {
  // A query of nothing but spaces counts as blank here, in line with prepare_query, which trims it
  // to an empty string.
  return !favorites_only && tab == kAllSoundsTab && base::trim_white_space(query).empty();
}

std::string prepare_query(std::string_view query) {
  // Done once per frame rather than per row, as the same query is compared with many names.
  return ui::to_lower(base::trim_white_space(query));
}

bool text_matches_query(std::string_view query, std::string_view text) {
  if (query.empty()) return true;
  // Only the text is lower-cased here, so a query that still held capital letters would find
  // nothing.
  return ui::to_lower(text).find(query) != std::string::npos;
}

bool user_preset_matches(std::string_view query, bool favorites_only,
                         std::span<const std::string> favorite_user, const LibraryEntry& preset) {
  if (!text_matches_query(query, preset.name)) return false;
  // The key string is built just when the favourites filter is on, since the left side settles the
  // result otherwise.
  return !favorites_only ||
         std::ranges::find(favorite_user, user_preset_key(preset.id)) != favorite_user.end();
}

void library_empty_state(ui::Ui& ui, ostrel::Language language, bool first_use) {
  const ostrel::Catalog catalog = components::nattle_catalog(language);
  const std::string_view message = catalog.text(first_use ? text::kFirstUse : text::kNoMatch);
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  ui.add_space(kEmptyStateGap);
  const ui::Response label =
      ostrel::text_block(ui, message, ui::FontId{kEmptyTextSize}, theme.text_muted,
                         std::max(0.0f, ui.available_size().x - kEmptyWrapInset));
  // Gives the painted message a label role and its text, so that it can be read out by assistive
  // tools.
  label.widget_info([&] {
    ui::WidgetInfo info;
    info.kind = ui::Role::label;
    info.label = std::string(message);
    return info;
  });
}

std::vector<EditorAction> show_library(ui::Ui& ui, const LibraryView& view, LibraryState& state) {
  std::vector<EditorAction> actions;
  // Taken before anything is drawn, so it covers the whole page and not just what is left under
  // the header.
  const ui::Rect panel = ui.max_rect();
  const ostrel::Catalog catalog = components::nattle_catalog(view.language);
  const LibraryPalette palette = library_palette(ostrel::Theme::for_ui(ui).dark);
  const std::vector<ostrel::SelectOption> tabs = tab_options(catalog);
  const HeaderInputs in{header_texts(catalog, view.language), tabs, palette.teal,
                        ostrel::Theme::for_ui(ui).text};
  // The header runs first because it may change the tab, the query and the favourites filter;
  // everything below then works with the new state in the same frame.
  const HeaderResult header = library_header(ui, "sounds", in, state);
  if (header.save && header.save->clicked())
    actions.push_back(EditorAction::open_preset_dialog({PresetDialogKind::SaveNew, {}}));
  // Asked for on the switch to this tab, not in each frame it is shown.
  if (header.tab_changed && state.tab == kMyPresetsTab)
    actions.push_back(EditorAction::of(EditorActionKind::RefreshPresets));
  if (view.assist_card) view.assist_card(ui, actions);

  const RowContext rc{view, state, actions, palette};
  // The width is what remains at this point, after the header and the card.
  if (state.shows_suggestions() && ui.available_size().x >= kSuggestionsMinWidth)
    ui.push_id("sounds", [&](ui::Ui& block) { show_suggestions(block, rc, panel); });

  // Derived after the header has taken this frame's typing, so the list does not lag behind the
  // field.
  const std::string query = prepare_query(state.query);
  const std::vector<LibraryRow> rows = build_rows(view, state, query);
  // The first-use message needs the "My presets" tab, no typed text and no favourites filter. The
  // raw query is tested, so a lone space already leads to the no-match message.
  if (!rows.empty())
    library_list(ui, rc, rows);
  else
    library_empty_state(ui, view.language,
                        state.tab == kMyPresetsTab && state.query.empty() && !state.favorites_only);
  return actions;
}

}  // namespace nattle::views::library
