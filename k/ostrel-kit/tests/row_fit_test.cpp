// A row whose layout an estimate picks, corrected by the rows as drawn: a stand-in
// estimate with fixed room thresholds and fixed real widths per layout, one of them
// narrower than the estimate thinks and one wider.

#include "ostrel/state/row_fit.h"

#include <gtest/gtest.h>

#include <array>

#include "ui/context.h"

namespace ostrel {
namespace {

// Layout 0 is the fullest, 3 the densest. The estimate picks layout k for a room of at
// least kNeeds[k]; the rows as drawn are kReal[k] wide.
constexpr std::array<float, 4> kNeeds = {1000.0f, 800.0f, 600.0f, 0.0f};
constexpr std::array<float, 4> kReal = {950.0f, 820.0f, 590.0f, 400.0f};

int estimate(float room) {
  for (int k = 0; k < 4; ++k)
    if (room >= kNeeds[k]) return k;
  return 3;
}

struct Row {
  ui::Context ctx;
  ui::Id id = ui::Id::from("row");
  base::Language language = base::Language::English;

  // One frame at `available`: the layout drawn.
  int frame(float available) {
    const int layout = estimate(row_fit_room(ctx, id, language, available));
    RowFitEstimate e;
    if (layout < 3) e.denser_at = [&](float room) { return estimate(room) > layout; };
    if (layout > 0) e.fuller_at = [&](float room) { return estimate(room) < layout; };
    row_fit_measured(ctx, id, available, kReal[layout] - available, e);
    return layout;
  }
};

TEST(RowFit, SettlesOnTheFullestLayoutThatFitsAndNeverFlips) {
  struct Case {
    const char* what;
    float available;
    std::array<int, 6> layouts;  // frame by frame
  } cases[] = {
      {"room given back: the fullest layout fits after all", 980.0f, {1, 0, 0, 0, 0, 0}},
      {"overflow: the next denser layout at once", 810.0f, {1, 2, 2, 2, 2, 2}},
      {"a fuller layout tried, undone at once, not tried again", 700.0f, {2, 1, 2, 2, 2, 2}},
      {"too little room to spare for a fuller one", 650.0f, {2, 2, 2, 2, 2, 2}},
      {"the densest overflows and stays", 300.0f, {3, 3, 3, 3, 3, 3}},
  };
  for (const Case& c : cases) {
    Row row;
    for (std::size_t i = 0; i < c.layouts.size(); ++i)
      EXPECT_EQ(row.frame(c.available), c.layouts[i]) << c.what << ", frame " << i;
  }
}

TEST(RowFit, ALanguageChangeStartsFromTheEstimate) {
  Row row;
  row.frame(810.0f);
  EXPECT_EQ(row.frame(810.0f), 2);
  row.language = base::Language::German;
  EXPECT_EQ(row.frame(810.0f), 1);
}

}  // namespace
}  // namespace ostrel
