// The preset library page in headless frames: the header's search and tabs, the rows
// and their favourites, the options menu, search, the empty states, the suggestions
// over injected time, and a rasterized frame read back as pixels.

#include "views/library/library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fx/mixbus/patch.h"
#include "nattle/components/copy.h"
#include "nattle/service/spectrum/tonal_rules.h"
#include "ostrel/state/kit_memory.h"
#include "support/frame_pixels.h"
#include "support/studio_frame.h"
#include "ui/accessibility.h"
#include "ui/unicode.h"
#include "views/library/library_parts.h"

namespace nattle::views::library {
namespace {

using ostrel::studio::testing::StudioFrame;

// Exercises the library page at two levels. List building, row colours, keys and header measures
// are called as plain functions, while everything that needs clicks or drawing goes through Page,
// which steps the real page in a headless frame. A click is found by label in the accessibility
// tree, lands in the page on the following frame, and shows up either as a change in LibraryState
// or as an editor action that Page collects. A test therefore runs one frame before it looks
// anything up, and looks nodes up again after each further frame.
constexpr unsigned kBeatsGenre = 3;
// Index of the factory sound whose row is labelled 808 Pocket. Tests click the label and expect
// this number, so the two have to stay in step if the factory list is reordered.
constexpr std::uint8_t k808Pocket = 20;

// The second half of both the identity and the revision is fixed, so two presets are the same one
// exactly when id_high agrees, whatever their names and revisions.
LibraryEntry user_preset(std::string name, std::uint64_t id_high, std::uint64_t revision = 1) {
  return {std::move(name), fx::mixbus::Patch::default_patch(), {id_high, 7}, {revision, 9}};
}

// Track-analysis summaries whose suggestions differ.
SpectrumAnalysis quiet_analysis() {
  // Four equal values at -120, with the correlation left at its default.
  SpectrumAnalysis a;
  a.tonal = {-120.0f, -120.0f, -120.0f, -120.0f};
  return a;
}
SpectrumAnalysis loud_analysis() {
  SpectrumAnalysis a;
  // The first value stands 20 above the next, unlike the level set above, so the two summaries
  // lead to different suggestions.
  a.tonal = {-10.0f, -30.0f, -40.0f, -45.0f};
  a.correlation = 0.8f;
  return a;
}

// Holds one page with its state across frames. Tests fill view and state before the first frame()
// and read state and actions afterwards.
struct Page {
  explicit Page(ui::Vec2 screen = {360.0f, 2600.0f}) : f(screen) {}

  void frame() {
    f.step([&](ui::Ui& ui) {
      const auto got = show_library(ui, view, state);
      // Actions pile up over all frames and are not cleared here, so a test that checks the size
      // counts everything since its first frame.
      actions.insert(actions.end(), got.begin(), got.end());
    });
  }
  // Needs a frame to have run, since the tree comes from the last output. Pointers into it do not
  // outlive the next frame.
  const ui::AccessTree& tree() const { return *f.h.output().accessibility; }
  // The first node with this label (and role, when given).
  const ui::AccessNode* node(std::string_view label,
                             std::optional<ui::Role> role = std::nullopt) const {
    // Without a role any node with the label matches. The role matters where a label occurs twice:
    // Search names both a text field and a button.
    for (const ui::AccessNode& n : tree().nodes)
      if (n.label == label && (!role || n.role == *role)) return &n;
    return nullptr;
  }
  // Tells one match from several, which node() cannot, so a heading drawn twice is noticed.
  std::size_t count(std::string_view label, ui::Role role) const {
    return static_cast<std::size_t>(std::ranges::count_if(
        tree().nodes, [&](const ui::AccessNode& n) { return n.label == label && n.role == role; }));
  }
  void click(ui::Vec2 at, ui::PointerButton button = ui::PointerButton::primary) {
    // The harness only receives the click here; the page reacts to it in the frames that follow.
    f.h.click_at(at, button);
    frame();
    frame();  // popups and context menus open at the end of a pass
  }
  void click(std::string_view label, std::optional<ui::Role> role = std::nullopt) {
    const ui::AccessNode* n = node(label, role);
    // A missing node ends this helper but not the calling test, which goes on to its own checks.
    ASSERT_NE(n, nullptr) << label;
    // The centre is taken out of the tree before the other overload steps the frames that rebuild
    // it.
    click(n->bounds.center());
  }
  // The star or options button at the right end of a row.
  void click_row_action(std::string_view row_label) {
    const ui::AccessNode* row = node(row_label, ui::Role::selectable_item);
    ASSERT_NE(row, nullptr) << row_label;
    // The button lies outside the row's own bounds, so the click goes 14 points past its right
    // edge: a row ending at x 300 is clicked at 314. On a factory row this hits the star, on a
    // user preset the options button.
    click(ui::Vec2{row->bounds.max.x + 14.0f, row->bounds.center().y});
  }

  StudioFrame f;
  LibraryView view;
  LibraryState state;
  std::vector<EditorAction> actions;
  // The view's preset list is only a span over this vector. Fill it first and then assign it to
  // the view, because growing it later would leave the span pointing at freed memory.
  std::vector<LibraryEntry> store;
};

TEST(NattleLibraryHeader, MarginsAndTitleWidth) {
  // The side margin doubles between 202 and 203 points, so both sides of the step are checked.
  EXPECT_EQ(header_side_margin(202.0f), 4.0f);
  EXPECT_EQ(header_side_margin(203.0f), 8.0f);
  const HeaderTexts all{"Presets", "Search", "Clear search", "Favorites", "Save preset"};
  // With all buttons the title loses 87 points, with the search alone 300 - 271 = 29, so
  // favourites and save take 58 together. A header narrower than its buttons gives zero, never a
  // negative width.
  EXPECT_EQ(header_title_width(300.0f, all), 300.0f - 87.0f);
  const HeaderTexts search_only{"Presets", "Search", "Clear search", std::nullopt, std::nullopt};
  EXPECT_EQ(header_title_width(300.0f, search_only), 271.0f);
  EXPECT_EQ(header_title_width(50.0f, all), 0.0f);
}

TEST(NattleLibraryHeader, SearchClosesByItsRules) {
  struct Case {
    const char* name;
    std::string query;
    bool focus_field_first;
    enum { SearchButton, ClickAway, FieldClear } gesture;
    bool open_after;
    std::string query_after;
  };
  // Leaving the field closes the search only when the query is empty, while the search button
  // closes it either way and drops the query. Clearing from within the field empties the query but
  // keeps the field open.
  const Case cases[] = {
      {"button clears a query", "rock", false, Case::SearchButton, false, ""},
      {"focus loss closes an empty search", "", true, Case::ClickAway, false, ""},
      {"focus loss keeps a query", "rock", true, Case::ClickAway, true, "rock"},
      {"the field's clear keeps it open", "rock", true, Case::FieldClear, true, ""},
  };
  for (const Case& c : cases) {
    Page p;
    p.state.search_open = true;
    p.state.query = c.query;
    p.frame();
    // The field must hold the focus first, or clicking elsewhere would take no focus away and the
    // rule would go untested.
    if (c.focus_field_first) p.click("Search", ui::Role::text_field);
    switch (c.gesture) {
      case Case::SearchButton:
        p.click("Search", ui::Role::button);
        break;
      case Case::ClickAway:
        // A point low in the 2600 tall frame, well away from the field in the header.
        p.click(ui::Vec2{180.0f, 2500.0f});
        break;
      case Case::FieldClear:
        p.click("Clear search", ui::Role::button);
        break;
    }
    EXPECT_EQ(p.state.search_open, c.open_after) << c.name;
    EXPECT_EQ(p.state.query, c.query_after) << c.name;
  }
}

TEST(NattleLibraryHeader, TitleShrinksToTwelvePointsThenIsCutWithATooltip) {
  struct Case {
    float width;
    std::string title;
    float size;
    bool cut;
  };
  const std::string long_title = "Presets of the whole studio library";
  // The same short title loses one point of size at a width of 180, and the long one stops
  // shrinking at 12 and is cut instead.
  const Case cases[] = {{360.0f, "Presets", 14.0f, false},
                        {180.0f, "Presets", 13.0f, false},
                        {200.0f, long_title, 12.0f, true}};
  for (const Case& c : cases) {
    StudioFrame f({c.width, 200.0f});
    LibraryState state;
    const HeaderInputs in{{c.title, "Search", "Clear search", "Favorites", "Save preset"},
                          {},
                          std::nullopt,
                          ui::Color32::white()};
    const auto build = [&](ui::Ui& ui) { library_header(ui, "sounds", in, state); };
    f.step(build);
    // Kept in a variable because the iterator found below must belong to the same container as the
    // end() it is compared with.
    const auto texts = f.texts();
    // A cut title no longer equals the original, so it is found by its first seven characters, the
    // word Presets in both titles.
    const auto title = std::ranges::find_if(
        texts, [&](const auto& t) { return t.text.starts_with(c.title.substr(0, 7)); });
    ASSERT_NE(title, texts.end()) << c.title;
    EXPECT_EQ(title->text.ends_with("…"), c.cut) << c.title;
    // Boundaries include the start and the end of the text, so there is one more of them than
    // characters: Presets has 8 boundaries and 7 characters.
    const std::size_t chars = ui::grapheme_boundaries(title->text).size() - 1;
    // In a monospaced font, width divided by characters is the advance of one glyph, which reveals
    // the font size that was chosen.
    EXPECT_NEAR(title->size.x / static_cast<float>(chars),
                ostrel::studio::testing::mono_advance(c.size), 0.01f)
        << c.title;
    // The pointer rests just inside the title and time moves on by two seconds, so that a tooltip
    // has the chance to open.
    f.h.move_to(title->pos + ui::Vec2{2.0f, 2.0f});
    f.step(build);
    f.h.advance(2.0);
    f.step(build);
    // Whole once: as the title itself, or as the tooltip of a cut one.
    EXPECT_EQ(std::ranges::count(f.strings(), c.title), 1) << c.title;
  }
}

TEST(NattleLibraryHeader, StoredTabBeyondTheListShowsTheFirst) {
  Page p;
  // The stored number lies past the last tab. The page must write the correction back to the
  // state, not merely draw the first tab.
  p.state.tab = 40;
  p.frame();
  EXPECT_EQ(p.state.tab, kAllSoundsTab);
  EXPECT_NE(p.node("Rock", ui::Role::label), nullptr);  // every genre is listed again
}

// A star goes into the one stored list, which the editor state reads ascending when it
// is made and the library reads back in starring order.
TEST(NattleLibraryRows, FactoryStarClickedTwiceRestoresTheList) {
  Page p;
  p.state.tab = kFirstGenreTab + kBeatsGenre;
  // One sound is starred beforehand, so the second click must remove only the sound it added and
  // leave this one alone.
  p.state.favorite_factory = {5};
  p.frame();
  p.click_row_action("808 Pocket");
  // A new star goes to the end of the list, giving 5 and then 20.
  EXPECT_EQ(p.state.favorite_factory, (std::vector<std::uint8_t>{5, k808Pocket}));
  EXPECT_EQ(starred_factory_sounds(p.f.h.ctx()), (std::vector<std::uint64_t>{5, k808Pocket}));
  p.click_row_action("808 Pocket");
  EXPECT_EQ(p.state.favorite_factory, std::vector<std::uint8_t>{5});
  EXPECT_EQ(starred_factory_sounds(p.f.h.ctx()), std::vector<std::uint64_t>{5});
  EXPECT_EQ(
      ostrel::state::read<std::vector<std::uint64_t>>(p.f.h.ctx(), ui::Id::from(keys::kStars)),
      std::vector<std::uint64_t>{5});
  EXPECT_TRUE(p.actions.empty());  // a star changes no sound
  LibraryState reopened;
  ostrel::state::write(p.f.h.ctx(), ui::Id::from(keys::kStars),
                       std::vector<std::uint64_t>{9, 200, 3});
  // Loading drops 200, although it would fit a byte, and keeps 9 before 3 as they were starred.
  // The reader below returns the same two sorted as 3, 9.
  load_favourites(p.f.h.ctx(), reopened);
  EXPECT_EQ(reopened.favorite_factory, (std::vector<std::uint8_t>{9, 3}));
  EXPECT_EQ(starred_factory_sounds(p.f.h.ctx()), (std::vector<std::uint64_t>{3, 9}));
}

TEST(NattleLibraryRows, FactoryRowColoursByStyleAndOrigin) {
  const LibraryPalette dark = library_palette(true);
  struct Case {
    std::uint8_t index;
    RowStyle style;
    std::optional<std::uint8_t> origin, marked;
    ui::Color32 accent, first, second;
    bool selected;
  };
  // The first two rows differ only in style: the accent stays violet, but the second graph colour
  // turns from teal to violet in the list. Without an origin the same suggested row falls back to
  // teal and is not selected. A marked sound counts as selected just like the origin, and an
  // origin of 3 must not select row 66.
  const Case cases[] = {
      {k808Pocket, RowStyle::Suggested, k808Pocket, {}, dark.violet, dark.blue, dark.teal, true},
      {k808Pocket, RowStyle::List, k808Pocket, {}, dark.violet, dark.blue, dark.violet, true},
      {k808Pocket, RowStyle::Suggested, {}, {}, dark.teal, dark.blue, dark.teal, false},
      {6, RowStyle::List, {}, 6, dark.ember, dark.ember, dark.amber, true},     // Rock, marked
      {66, RowStyle::List, 3, {}, dark.ember, dark.teal, dark.blue, false},     // Repair
      {0, RowStyle::List, {}, {}, dark.ember, dark.violet, dark.ember, false},  // Pop
  };
  for (const Case& c : cases) {
    LibraryView view;
    view.factory_origin = c.origin;
    view.marked_factory = c.marked;
    const auto spec = factory_row_spec(view, LibraryState{}, dark, c.index, c.style);
    EXPECT_EQ(spec.colour, c.accent) << int(c.index);
    EXPECT_EQ(spec.graph_a, c.first) << int(c.index);
    EXPECT_EQ(spec.graph_b, c.second) << int(c.index);
    // Only zero or not zero is compared, so the test does not fix how strong the selection is.
    EXPECT_EQ(spec.selected != 0, c.selected) << int(c.index);
  }
}

TEST(NattleLibraryRows, SectionTones) {
  const ostrel::Catalog en = components::nattle_catalog(ostrel::Language::English);
  const ostrel::Catalog de = components::nattle_catalog(ostrel::Language::German);
  struct Case {
    // The table only refers to the catalogs, so both have to be created before it and outlive it.
    const ostrel::Catalog& catalog;
    std::string_view title;
    std::uint32_t tone;
  };
  // Suggested has tone 0 and a genre has its index plus one: Beats is genre 3 and gets 4, the last
  // one listed is 11 and gets 12. User presets share tone 4. The title is matched in the catalog's
  // language, so the German names lead to the same numbers.
  const Case cases[] = {
      {en, "Suggested", 0},
      {en, "Pop", 1},
      {en, "Beats", 4},
      {en, "My presets", 4},
      {en, "Repair", 12},
      {de, components::localized_genre_name(de, 11), 12},
      {de, components::localized_genre_name(de, 3), 4},
  };
  for (const Case& c : cases) EXPECT_EQ(section_tone(c.catalog, c.title), c.tone) << c.title;
}

TEST(NattleLibraryRows, IdentitiesEqualInTheirFirstHalfShareAKey) {
  // The key is the identity written as one 128-bit decimal number with the first half on top. {1,
  // 0} is therefore 2^64, and two full halves give 2^128 - 1, the longest key.
  EXPECT_EQ(user_preset_key({0, 5}), "5");
  EXPECT_EQ(user_preset_key({1, 0}), "18446744073709551616");
  EXPECT_EQ(user_preset_key({~0ull, ~0ull}), "340282366920938463463374607431768211455");
  // Same identity, but another name and revision: a star has to survive renaming and overwriting a
  // preset.
  const LibraryEntry a = user_preset("Warm bus", 42, 1);
  const LibraryEntry b = user_preset("Warm bus copy", 42, 2);
  EXPECT_EQ(user_preset_key(a.id), user_preset_key(b.id));
  const std::vector<std::string> starred = {user_preset_key(a.id)};
  // The query is empty and only favourites are wanted, so the star alone decides. Identity 43 has
  // none and is turned away.
  EXPECT_TRUE(user_preset_matches("", true, starred, b));
  EXPECT_FALSE(user_preset_matches("", true, starred, user_preset("Other", 43)));
}

TEST(NattleLibraryRows, OptionsMenuUnderThePresetLock) {
  Page p;
  p.store = {user_preset("Warm bus", 42)};
  p.view.presets = p.store;
  // The lock disables the entries that change stored presets. Starring one is still allowed, as
  // the end of the test shows.
  p.view.preset_lock = true;
  p.state.tab = kMyPresetsTab;
  p.frame();
  const ui::AccessNode* row = p.node("Warm bus", ui::Role::selectable_item);
  ASSERT_NE(row, nullptr);
  const ui::Vec2 at = row->bounds.center();  // the tree is rebuilt every frame
  p.click(at, ui::PointerButton::secondary);
  for (std::string_view item : {"Rename", "Overwrite", "Delete"}) {
    const ui::AccessNode* n = p.node(item, ui::Role::menu_item);
    ASSERT_NE(n, nullptr) << item;
    EXPECT_FALSE(n->enabled) << item;
  }
  // Clicking a disabled entry must give no action, not just look grey.
  p.click("Rename", ui::Role::menu_item);
  EXPECT_TRUE(p.actions.empty());
  p.click(at, ui::PointerButton::secondary);  // the click closed the menu
  // The role separates this menu entry from the header's button, which has the same label.
  p.click("Favorites", ui::Role::menu_item);
  EXPECT_EQ(p.state.favorite_user, std::vector<std::string>{user_preset_key(p.store[0].id)});
  EXPECT_EQ(
      ostrel::state::read<std::vector<std::string>>(p.f.h.ctx(), ui::Id::from(keys::kVoiceStars)),
      p.state.favorite_user);
}

// The names of the factory rows of a list model.
std::vector<std::string> factory_names(std::span<const LibraryRow> rows) {
  std::vector<std::string> names;
  for (const LibraryRow& r : rows)
    if (r.kind == LibraryRow::Kind::Factory)
      names.emplace_back(fx::mixbus::factory_recipes()[r.index].name);
  return names;
}

TEST(NattleLibrarySearch, QueriesMatchGenresAndNamesWithoutCase) {
  const std::vector<std::string> rock = {"Live Wire", "Open Road",  "Garage Heat",
                                         "Stadium",   "Clean Grit", "Faded Denim"};
  const LibraryView view;
  struct Case {
    std::string query;
    std::vector<std::string> names;
  };
  // None of the six Rock sounds has roc in its name, so the first query can only match through the
  // genre. The second adds capitals and outer spaces and must give the same list in the same
  // order.
  const Case cases[] = {
      {"roc", rock},
      {"  ROCK  ", rock},
      {"808", {"808 Pocket"}},
      {"zzz", {}},
  };
  for (const Case& c : cases) {
    LibraryState state;
    state.query = c.query;
    EXPECT_EQ(factory_names(build_rows(view, state, prepare_query(state.query))), c.names)
        << c.query;
  }
  // Outer spaces are trimmed and capitals with accents are folded to small letters, but the accent
  // itself still counts.
  EXPECT_TRUE(text_matches_query(prepare_query(" ÉCLAT DE CRÈME "), "Un éclat de crème"));
  EXPECT_FALSE(text_matches_query(prepare_query("creme"), "crème"));  // no accent folding
  // The ideographic space is trimmed like an ordinary one, which leaves an empty query, and that
  // matches everything.
  EXPECT_TRUE(text_matches_query(prepare_query("\u3000"), "anything"));
}

TEST(NattleLibrarySearch, AllSpaceQueryShowsSuggestedAndEverySection) {
  Page p;
  const SpectrumAnalysis track = loud_analysis();
  p.view.track_analysis = &track;
  // Three spaces must behave like no query at all; taken literally they would hide the suggestions
  // and most sections.
  p.state.query = "   ";
  p.frame();
  EXPECT_NE(p.node("Suggested", ui::Role::label), nullptr);
  for (unsigned g = 0; g < kGenreCount; ++g) {
    const std::string_view genre =
        components::localized_genre_name(components::nattle_catalog(ostrel::Language::English), g);
    // Counting instead of finding makes sure that no genre heading is drawn twice.
    EXPECT_EQ(p.count(genre, ui::Role::label), 1u) << genre;
  }
}

TEST(NattleLibraryStates, EmptyStateAndItsFirstUseFlag) {
  const LibraryEntry mine = user_preset("Warm bus", 42);
  struct Case {
    const char* name;
    std::uint32_t tab;
    bool favorites_only;
    std::string query;
    bool with_store;
    // Three outcomes in one field: true expects the first-use text, false the text for no matches,
    // and an empty value neither of them.
    std::optional<bool> first_use;  // none: rows are shown
  };
  const Case cases[] = {
      {"favourites with nothing starred", kAllSoundsTab, true, "", true, false},
      {"my presets, empty store", kMyPresetsTab, false, "", false, true},
      {"my presets, empty store, a query", kMyPresetsTab, false, "warm", false, false},
      {"my presets with a preset", kMyPresetsTab, false, "", true, std::nullopt},
  };
  for (const Case& c : cases) {
    Page p;
    if (c.with_store) p.view.presets = std::span(&mine, 1);
    p.state.tab = c.tab;
    p.state.favorites_only = c.favorites_only;
    p.state.query = c.query;
    p.frame();
    const ui::AccessNode* first = p.node("Your saved sounds appear here");
    const ui::AccessNode* none = p.node("No presets match");
    // An empty optional equals neither true nor false, so when rows are expected both comparisons
    // are false and both texts must be absent.
    EXPECT_EQ(first != nullptr, c.first_use == true) << c.name;
    EXPECT_EQ(none != nullptr, c.first_use == false) << c.name;
  }
}

TEST(NattleLibraryStates, GenreTabNeverShowsMyPresets) {
  const LibraryEntry mine = user_preset("Beats of mine", 42);
  LibraryView view;
  view.presets = std::span(&mine, 1);
  LibraryState state;
  // The word matches the Beats genre and the name of the user preset, so only the tab can keep the
  // preset out.
  state.query = "beats";
  for (std::uint32_t tab : {kAllSoundsTab, kFirstGenreTab + kBeatsGenre}) {
    state.tab = tab;
    const auto rows = build_rows(view, state, prepare_query(state.query));
    const bool has_user = std::ranges::any_of(
        rows, [](const LibraryRow& r) { return r.kind == LibraryRow::Kind::User; });
    EXPECT_EQ(has_user, tab == kAllSoundsTab) << tab;
    // The six Beats sounds appear under both tabs, which shows that an absent preset is not due to
    // an empty list.
    EXPECT_EQ(factory_names(rows).size(), 6u) << tab;
  }
}

TEST(NattleLibraryStates, SuggestedBlockNeedsTwoHundredThirtyFivePoints) {
  const SpectrumAnalysis track = loud_analysis();
  // Neighbouring widths on both sides of the limit; the frame is exactly as wide as the page.
  for (float width : {234.0f, 235.0f}) {
    Page p({width, 2600.0f});
    p.view.track_analysis = &track;
    p.frame();
    EXPECT_EQ(p.node("Suggested", ui::Role::label) != nullptr, width >= 235.0f) << width;
  }
}

// The labels of the three suggested rows (the first three factory rows on the page).
std::vector<std::string> suggested_names(const Page& p) {
  std::vector<std::string> names;
  for (const ui::AccessNode& n : p.tree().nodes)
    if (n.role == ui::Role::selectable_item && names.size() < 3) names.push_back(*n.label);
  return names;
}

TEST(NattleLibraryStates, LiveSuggestionsStayWhileThePointerRests) {
  std::vector<std::string> expected_later;
  for (bool resting : {true, false}) {
    Page p;
    SpectrumAnalysis live = loud_analysis();
    p.view.live_input = true;
    p.view.live_analysis = &live;
    // The first point lies over the 360 wide page, the second far to its right, where the pointer
    // does not hold the list.
    p.f.h.move_to(resting ? ui::Vec2{100.0f, 400.0f} : ui::Vec2{1000.0f, 400.0f});
    p.frame();
    const std::vector<std::string> first = suggested_names(p);
    // The view points at this summary, so changing it in place is what the page sees in its next
    // frame.
    live.tonal = {-10.0f, -30.0f, -25.0f, -20.0f};
    live.correlation = 0.01f;
    // Guards the test itself: if both summaries gave the same suggestions, an unchanged list would
    // prove nothing.
    ASSERT_NE(suggest_presets(live), suggest_presets(loud_analysis()));
    // Ten seconds are enough for the list to change when the pointer is elsewhere, so in the other
    // run only the resting pointer can explain why it stays.
    p.f.h.advance(10.0);
    p.frame();
    if (resting)
      EXPECT_EQ(suggested_names(p), first);
    else
      EXPECT_NE(suggested_names(p), first);
  }
}

TEST(NattleLibraryActions, ClicksGiveEditorActions) {
  Page p;
  p.store = {user_preset("Warm bus", 42)};
  p.view.presets = p.store;
  p.frame();
  p.click("808 Pocket", ui::Role::selectable_item);
  p.click("Warm bus", ui::Role::selectable_item);
  p.click("Save preset", ui::Role::button);
  // On a user preset this opens the options menu. That gives no action by itself, so the five
  // clicks add up to four.
  p.click_row_action("Warm bus");
  p.click("Rename", ui::Role::menu_item);
  // Stops the test before the lines below could index past the end.
  ASSERT_EQ(p.actions.size(), 4u);
  EXPECT_EQ(p.actions[0].kind, EditorActionKind::EditProgram);
  EXPECT_EQ(p.actions[0].edit.kind, ProgramCommand::Kind::LoadFactorySound);
  EXPECT_EQ(p.actions[0].edit.index, k808Pocket);
  EXPECT_EQ(p.actions[1].kind, EditorActionKind::ApplyPreset);
  EXPECT_EQ(p.actions[1].identity, p.store[0].key());
  EXPECT_EQ(p.actions[2].kind, EditorActionKind::OpenPresetDialog);
  EXPECT_EQ(p.actions[2].preset.kind, PresetDialogKind::SaveNew);
  EXPECT_EQ(p.actions[3].kind, EditorActionKind::OpenPresetDialog);
  EXPECT_EQ(p.actions[3].preset, (PresetDialog{PresetDialogKind::Rename, p.store[0].key()}));
}

TEST(NattleLibraryActions, ChoosingMyPresetsRefreshesTheListing) {
  Page p;
  p.frame();
  // Opens the list of tabs. The entry clicked next exists only because click() runs a second
  // frame.
  p.click("All sounds", ui::Role::combo_box);
  p.click("My presets");
  EXPECT_EQ(p.state.tab, kMyPresetsTab);
  // Neither the first frame nor opening the list may add an action; only the choice itself asks
  // for a refresh.
  ASSERT_EQ(p.actions.size(), 1u);
  EXPECT_EQ(p.actions[0].kind, EditorActionKind::RefreshPresets);
}

TEST(NattleLibraryFrame, GermanPageReadsItsTextsFromTheCatalog) {
  Page p;
  const SpectrumAnalysis track = loud_analysis();
  p.view.track_analysis = &track;
  p.view.language = ostrel::Language::German;
  p.frame();
  EXPECT_NE(p.node("Vorschläge", ui::Role::label), nullptr);
  EXPECT_NE(p.node("Alle Sounds", ui::Role::combo_box), nullptr);
  EXPECT_NE(p.node("Preset speichern", ui::Role::button), nullptr);
  // Section tones are looked up by translated title, so the German heading has to lead back to
  // tone 0 as well.
  EXPECT_EQ(section_tone(components::nattle_catalog(ostrel::Language::German), "Vorschläge"), 0u);
}

TEST(NattleLibraryFrame, RasterizedPageShowsHeaderSectionsAndRows) {
  Page p({360.0f, 1200.0f});
  const SpectrumAnalysis track = quiet_analysis();
  p.view.track_analysis = &track;
  p.frame();
  const ostrel::testing::FramePixels pixels = p.f.probe();
  ASSERT_TRUE(ostrel::testing::write_frame_png(pixels, "nattle_library.png"));
  // A pixel close to the lower right corner stands for the page background. If something were
  // drawn there, every count below would be wrong.
  const auto background = pixels.at(pixels.width - 2, pixels.height - 2);
  for (const std::string_view text : {"Presets", "All sounds", "Suggested", "Pop", "808 Pocket"}) {
    const auto texts = p.f.texts();
    const auto it = std::ranges::find_if(texts, [&](const auto& t) { return t.text == text; });
    ASSERT_NE(it, texts.end()) << text;
    int lit = 0;
    for (float y = it->pos.y; y < it->pos.y + it->size.y; y += 1.0f)
      for (float x = it->pos.x; x < it->pos.x + it->size.x; x += 1.0f) {
        // A text box can reach past the frame. Converting a negative position to an unsigned
        // number is undefined, so such pixels are skipped first.
        if (x < 0 || y < 0 || x >= pixels.width || y >= pixels.height) continue;
        lit +=
            pixels.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) != background;
      }
    // Requires some pixels in the text's box to differ from the background, which shows that the
    // text reached the picture and not only the shape list.
    EXPECT_GT(lit, 10) << text;
  }
}

}  // namespace
}  // namespace nattle::views::library
