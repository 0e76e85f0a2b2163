// A filtered list's scroll reset, the number field's texts and the live trail's
// snapshot ages.

#include "views/page/lists.h"

#include <gtest/gtest.h>

#include "ostrel/hosting/editor_plumbing.h"
#include "ui/context.h"
#include "ui/harness.h"
#include "ui/ui.h"

namespace nattle::views {
namespace {

constexpr float kRowHeight = 30.0f;
constexpr int kRows = 100;

TEST(FilteredListScroll, OnlyAChangedKeyAsksForTheTop) {
  ui::Harness h{{300.0f, 200.0f}};
  const ui::Id list = ui::Id::from("test.list");
  struct Step {
    ListKey key;
    bool top;
  };
  const Step steps[] = {
      {{0, 0, "warm"}, false},    // the first frame: nothing stored, left alone
      {{0, 0, "warm"}, false},    // the same key
      {{0, 0, "bright"}, true},   // a new filter text: the top, once
      {{0, 0, "bright"}, false},  // then the user's again
      {{7, 0, "bright"}, true},   // every part of the key counts
      {{7, 1, "bright"}, true},
  };
  for (const Step& s : steps)
    EXPECT_EQ(list_key_changed(h.ctx(), list, s.key), s.top) << s.key.text << s.key.value;
  // Another list keeps its own hash.
  EXPECT_FALSE(list_key_changed(h.ctx(), ui::Id::from("other.list"), {0, 0, "warm"}));

  // The area itself: the user's scrolling stays until the key changes, then the top.
  float offset = -1.0f;
  const auto show = [&](const ListKey& key) {
    h.step([&](ui::Ui& ui) {
      offset = filtered_list_scroll(ui, "test.list", key, [](ui::Ui& rows) {
        for (int i = 0; i < kRows; ++i) rows.allocate_space({100.0f, kRowHeight});
      });
    });
  };
  show({9, 9, "new"});
  h.move_to({150.0f, 100.0f});
  h.wheel({0.0f, -5.0f});
  show({9, 9, "new"});
  ASSERT_GT(offset, 0.0f);
  show({9, 9, "new"});
  EXPECT_GT(offset, 0.0f);
  show({9, 9, "newer"});
  EXPECT_EQ(offset, 0.0f);
}

TEST(NumberFieldText, FocusShowsThePlainNumberWithTheLanguagesSeparator) {
  ui::Harness h{{300.0f, 200.0f}};
  const ui::Id field = ui::Id::from("test.field");
  NumberFieldText text{
      .field = field,
      .value = 2.5,
      .language = ostrel::Language::German,
      .fixed = std::nullopt,
      .format = [](double v) { return std::to_string(static_cast<int>(v)) + ".0"; }};
  EXPECT_EQ(number_field_text(h.ctx(), text), "2,0");
  h.ctx().request_focus(field);
  h.step([&](ui::Ui& ui) { ui.interact(ui.max_rect(), field, ui::Sense::click_only()); });
  EXPECT_EQ(number_field_text(h.ctx(), text), "2,5");
  text.language = ostrel::Language::English;
  EXPECT_EQ(number_field_text(h.ctx(), text), "2.5");
  h.ctx().surrender_focus(field);
  h.step([](ui::Ui&) {});
  text.fixed = "Off";
  EXPECT_EQ(number_field_text(h.ctx(), text), "Off");
}

TEST(LiveTrailSnapshots, AgesBelowTheWindowNewestFirstSkippingOldOnes) {
  constexpr std::uint32_t kWindow = 8;
  std::deque<SpectrumSnapshot> history;
  // Oldest first; 92 is exactly one window old, 93 one block younger, 101 stamped
  // after now (a counter that restarted) and 90 too old but behind a young one.
  for (std::uint64_t counter : {95u, 92u, 93u, 90u, 101u, 100u}) history.push_back({counter, {}});
  const auto yielded = live_trail_snapshots(history, 100, kWindow);
  ASSERT_EQ(yielded.size(), 3u);
  EXPECT_EQ(yielded[0].snapshot->counter, 100u);
  EXPECT_EQ(yielded[0].age, 0.0f);
  EXPECT_EQ(yielded[1].snapshot->counter, 93u);
  EXPECT_FLOAT_EQ(yielded[1].age, (kWindow - 1) / static_cast<float>(kWindow));
  EXPECT_EQ(yielded[2].snapshot->counter, 95u);
  EXPECT_TRUE(live_trail_snapshots(history, 100, 0).empty());
}

}  // namespace
}  // namespace nattle::views
