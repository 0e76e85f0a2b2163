/*
 * Checks the shortcuts dialog from its text helpers up to its clicks: cutting a chord into key
 * names, filtering categories, painting key caps, and the chips that pick a category. The filter
 * test and the dialog scene share one small table whose third category is empty. The dialog tests
 * run frames through a harness and judge them by the shapes and texts painted and by the filter
 * value kept in the context's state under the dialog's id.
 */
#include "ostrel/dialogs/shortcuts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ostrel/state/keys.h"
#include "support/kit_harness.h"

namespace ostrel {
namespace {

using Keys = std::vector<std::string>;

TEST(SplitChordKeys, SplitsOnPlusKeepingAPlusKey) {
  // A plus sign is both separator and key name. "Ctrl++" therefore ends in the key "+", while in
  // "Alt++Tab" the signs only separate and no plus key comes out. The empty string gives one empty
  // key, not an empty list.
  const std::pair<const char*, Keys> cases[] = {
      {"Ctrl++", {"Ctrl", "+"}},
      {"+", {"+"}},
      {"", {""}},
      {" Ctrl + Shift + S ", {"Ctrl", "Shift", "S"}},
      {"Ctrl ++", {"Ctrl ", "+"}},  // the pieces before "++" are not trimmed
      {"++", {"+"}},
      {"Alt++Tab", {"Alt", "Tab"}},
      {" + + ", {"+ +"}},  // nothing but empty pieces: the whole alternative
  };
  for (const auto& [alt, keys] : cases) EXPECT_EQ(split_chord_keys(alt), keys) << alt;
}

// The rows are picked to tell search paths apart: "Cmd+S" differs from the platform text "Ctrl+S",
// and the accented title needs lower-casing beyond ASCII. Tests refer to the categories by
// position, so their order matters.
std::vector<ShortcutCategory> table() {
  return {{"Transport", {{"Space", "Play / Pause"}, {"Cmd+S", "Save project"}}},
          {"Édition", {{"Ctrl+Shift+Z / Ctrl+Y", "Redo"}, {"Ctrl+Z", "Undo"}}},
          {"Empty", {}}};
}

TEST(FilterShortcuts, MatchesTitlesLabelsRawAndPlatformKeys) {
  const std::vector<ShortcutCategory> t = table();
  struct Case {
    const char* query;
    std::optional<std::size_t> category;
    // Pairs of a category's index in the unfiltered table and the labels of its rows that remain,
    // in order.
    std::vector<std::pair<std::size_t, std::vector<std::string_view>>> shown;
  };
  // "ctrl+s" also finds Redo, because "Ctrl+Shift+Z" begins with it once case is ignored. The
  // category without rows is left out even for an empty query. "save" with category 1 finds
  // nothing, as its match stands in category 0.
  const Case cases[] = {
      {"", std::nullopt, {{0, {"Play / Pause", "Save project"}}, {1, {"Redo", "Undo"}}}},
      {"cmd", std::nullopt, {{0, {"Save project"}}}},                    // raw keys
      {"ctrl+s", std::nullopt, {{0, {"Save project"}}, {1, {"Redo"}}}},  // platform keys
      {"  SAVE ", std::nullopt, {{0, {"Save project"}}}},
      {"ÉDIT", std::nullopt, {{1, {"Redo", "Undo"}}}},  // the title, full lower-casing
      {"", 1, {{1, {"Redo", "Undo"}}}},
      {"save", 1, {}},
      {"zzz", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    const FilteredShortcuts f = filter_shortcuts(t, c.query, c.category);
    // Stops the test on a wrong count, since the loop below indexes `f.categories` by the expected
    // size.
    ASSERT_EQ(f.categories.size(), c.shown.size()) << c.query;
    for (std::size_t i = 0; i < c.shown.size(); ++i) {
      EXPECT_EQ(f.categories[i].index, c.shown[i].first) << c.query;
      std::vector<std::string_view> labels;
      for (const auto& r : f.categories[i].rows) labels.push_back(r.label);
      EXPECT_EQ(labels, c.shown[i].second) << c.query;
    }
  }
  // A row found through its raw "Cmd+S" still comes back with the platform's keys.
  EXPECT_EQ(filter_shortcuts(t, "cmd", std::nullopt).categories[0].rows[0].keys, "Ctrl+S");
}

TEST(KeyChord, DrawsOneCapPerKeyAndOneSlashPerAlternative) {
  testing::KitHarness k;
  k.step([&](ui::Ui& ui) { paint_key_chord(ui, "Ctrl+Shift+Z / Ctrl+Y", k.theme(), 0.0f); });
  std::size_t bases = 0;
  // Caps are told from other rectangles by their size and corners: 24 high with radius 6. Each
  // match adds 1 to the sum.
  for (const auto& r : k.shapes_of<ui::RectShape>())
    bases += r.rect.height() == 24.0f && r.corner_radius == ui::CornerRadius::same(6.0f);
  // Ctrl, Shift, Z, Ctrl and Y make five caps. Plus signs stand only between keys of one
  // alternative: two in the first and one in the second.
  EXPECT_EQ(bases, 5u);
  EXPECT_EQ(k.texts_shown("/"), 1u);
  EXPECT_EQ(k.texts_shown("+"), 3u);
}

struct ShortcutsScene {
  testing::KitHarness k{{800.0f, 700.0f}};
  ShortcutsDialog d;
  // Overwritten by each call of `show`, so it tells about the latest pass only.
  bool closed = false;
  ShortcutsScene() {
    k.settings.reduced_motion = true;
    d.id = ui::Id::from("shortcuts");
    d.categories = table();
  }
  void frame() {
    k.step([&](ui::Ui& ui) { closed = d.show(ui.ctx()); });
  }
  // An absent entry and a stored "no category" both read as nullopt here; a test that must tell
  // them apart has to use `state::read`.
  std::optional<std::size_t> filter() {
    return state::read_or<std::optional<std::size_t>>(
        k.h.ctx(), key_child(d.id, keys::kShortcutsCategory), std::nullopt);
  }
  // The chips' pills, in drawing order.
  std::vector<ui::Rect> chips() {
    // Key caps are 24 high as well, so the corner radius of 12 is what singles out the chips.
    std::vector<ui::Rect> out;
    for (const auto& r : k.shapes_of<ui::RectShape>())
      if (r.rect.height() == 24.0f && r.corner_radius == ui::CornerRadius::same(12.0f))
        out.push_back(r.rect);
    return out;
  }
};

TEST(ShortcutsDialog, AStaleFilterShowsEverythingAndOneCategoryHasNoChips) {
  ShortcutsScene s;
  // Index 5 lies past the three categories. The type is spelled out because entries are found only
  // under the type they were written as; a bare 5 would be stored as an int.
  state::write<std::optional<std::size_t>>(s.k.h.ctx(), key_child(s.d.id, keys::kShortcutsCategory),
                                           5);
  s.frame();
  s.frame();
  // One chip for each category, the empty one included.
  EXPECT_EQ(s.chips().size(), 3u);
  EXPECT_EQ(s.k.texts_shown("Save project"), 1u);
  EXPECT_EQ(s.k.texts_shown("Undo"), 1u);

  // The filter 0 written next is valid for the one category left, so the missing chips come from
  // the category count and not from a stale index.
  s.d.categories.resize(1);
  state::write<std::optional<std::size_t>>(s.k.h.ctx(), key_child(s.d.id, keys::kShortcutsCategory),
                                           0);
  s.frame();
  EXPECT_TRUE(s.chips().empty());
  EXPECT_EQ(s.k.texts_shown("Save project"), 1u);
}

TEST(ShortcutsDialog, ChipsToggleTheFilterAndClosingForgetsIt) {
  ShortcutsScene s;
  s.frame();
  s.frame();
  using Filter = std::optional<std::size_t>;
  // The same chip is clicked three times: set, cleared, set again. Ending on a set filter gives
  // the checks after the loop something to hide and the closing something to forget.
  for (const Filter expected : {Filter(1), Filter(), Filter(1)}) {
    const std::vector<ui::Rect> chips = s.chips();  // the sheet follows its content's height
    ASSERT_EQ(chips.size(), 3u);
    s.k.h.advance(1.0);  // separate clicks, not a double click
    s.k.h.click_at(chips[1].center());
    s.frame();
    s.frame();
    EXPECT_EQ(s.filter(), expected);
  }
  EXPECT_EQ(s.k.texts_shown("Save project"), 0u);
  EXPECT_EQ(s.k.texts_shown("Undo"), 1u);
  s.k.h.key_press(ui::Key::escape);
  s.frame();
  EXPECT_TRUE(s.closed);
  // `read` wraps the stored optional in another one, so an empty outer value means that the entry
  // itself is gone, not merely that it holds no category.
  EXPECT_FALSE((state::read<std::optional<std::size_t>>(s.k.h.ctx(),
                                                        key_child(s.d.id, keys::kShortcutsCategory))
                    .has_value()));
}

}  // namespace
}  // namespace ostrel
