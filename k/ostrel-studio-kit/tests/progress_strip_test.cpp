// The progress strip: percentage and elapsed-time rules, what narrow strips leave out,
// the cancel button's two forms and the bar's value.

#include <gtest/gtest.h>

#include <algorithm>

#include "ostrel/studio/progressstrip/widget.h"
#include "support/studio_frame.h"

namespace ostrel::studio {
namespace {

using testing::StudioFrame;
// Each test paints one strip into a test frame and reads back what came out: strings, placed
// texts, shapes, the accessibility node and the requested repaint delay. The width of the region
// handed to the strip decides which parts it has room for, so most tests vary only that width or
// the strip's values. A click takes effect in the frame after it is made, so the cancel test draws
// the same strip twice.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
// Passed to the strip and used again to look up the bar's accessibility node, so both uses must
// stay the same id.
const ui::Id kId = ui::Id::from("job");

// Returns the strip's cancel result for this one frame. The region starts at x = 0, which lets
// callers compare text positions with the width directly.
bool show_at(StudioFrame& f, const ProgressStrip& strip, float width) {
  bool cancelled = false;
  f.step([&](ui::Ui& ui) {
    ui::Ui region = ui.child({{0, 0}, {width, 100}}, ui::Layout::top_down());
    cancelled = strip.show(region);
  });
  return cancelled;
}

bool has(const std::vector<std::string>& v, std::string_view s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

TEST(ProgressStrip, PercentShowsHundredOnlyAtCompletionInTheLanguagesForm) {
  // The percentage is cut off, not rounded: 0.996 is 99.6 % and shows 99, so 100 cannot appear
  // before the work is complete. Values above 1 stop at 100 and NaN counts as 0.
  struct Case {
    float fraction;
    base::Language language;
    const char* text;
    double bar;  // the bar's percentage as read out
  } cases[] = {
      {0.996f, base::Language::English, "99%", 99.0},
      {0.996f, base::Language::German, "99\u00A0%", 99.0},
      {1.0f, base::Language::English, "100%", 100.0},
      {1.7f, base::Language::English, "100%", 100.0},  // and a full bar
      {0.424f, base::Language::English, "42%", 42.0},
      {kNan, base::Language::English, "0%", 0.0},  // an empty bar
  };
  for (const Case& c : cases) {
    StudioFrame f({800.0f, 100.0f}, true, c.language);
    show_at(f, ProgressStrip(kId, "Transcribing").fraction(c.fraction), 400.0f);
    EXPECT_TRUE(has(f.strings(), c.text)) << c.fraction;
    const ui::AccessNode* bar = f.h.access_node(kId);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->role, ui::Role::progress_indicator);
    EXPECT_EQ(bar->label, "Transcribing");
    // The node carries the same whole number as the text, 99 and not 99.6.
    EXPECT_EQ(bar->numeric_value, c.bar) << c.fraction;
  }
  StudioFrame f;
  // Indeterminate wins over a fraction that is also set: no percentage is painted and the node has
  // no numeric value.
  show_at(f, ProgressStrip(kId, "Transcribing").fraction(0.5f).indeterminate(true), 400.0f);
  EXPECT_EQ(f.strings(), std::vector<std::string>{"Transcribing"});
  EXPECT_FALSE(f.h.access_node(kId)->numeric_value);
}

TEST(ProgressStrip, ElapsedClockAndTheRepaintAtTheNextWholeSecond) {
  // The repaint is the time left in the current second: 59.5 leaves 0.5, and a whole 125.0 leaves
  // a full second. At 3.999 only 0.001 is left, but the request does not go below 0.016. Minutes
  // run on past 59 without an hours field, so 6000 s gives 100:00.
  struct Case {
    float seconds;
    std::optional<std::string> text;
    double repaint;
  } cases[] = {
      {59.5f, "00:59", 0.5},     {3.999f, "00:03", 0.016},
      {125.0f, "02:05", 1.0},    {6000.0f, "100:00", 1.0},
      {0.0f, "00:00", 1.0},      {-1.0f, std::nullopt, 0.0},
      {kNan, std::nullopt, 0.0}, {std::numeric_limits<float>::infinity(), std::nullopt, 0.0},
  };
  for (const Case& c : cases) {
    StudioFrame f;
    // Determinate: the busy sweep would ask for frames of its own.
    const ProgressStrip strip = ProgressStrip(kId, "Job").elapsed(c.seconds).fraction(0.5f);
    EXPECT_EQ(strip.show_elapsed(), c.text.has_value()) << c.seconds;
    show_at(f, strip, 400.0f);
    const auto strings = f.strings();
    if (!c.text) {
      // The readouts are painted before the title, which fixes the order of the expected strings.
      // The loop then skips the repaint check, so the 0.0 in the rows without text is not
      // compared.
      EXPECT_EQ(strings, (std::vector<std::string>{"50%", "Job"})) << c.seconds;
      continue;
    }
    EXPECT_TRUE(has(strings, *c.text)) << c.seconds;
    EXPECT_NEAR(f.h.output().platform.repaint_after, c.repaint, 1e-4) << c.seconds;
  }
}

TEST(ProgressStrip, NarrowStripsDropElapsedThenPercentThenTitle) {
  struct Case {
    float width;
    std::vector<std::string> texts;
  } cases[] = {
      {400.0f, {"00:05", "50%", "Job"}},
      {119.0f, {"50%", "Job"}},
      {35.0f, {"Job"}},
      {10.0f, {}},
  };
  for (const Case& c : cases) {
    StudioFrame f;
    show_at(f, ProgressStrip(kId, "Job").fraction(0.5f).elapsed(5.0f), c.width);
    EXPECT_EQ(f.strings(), c.texts) << c.width;
  }
  StudioFrame f;
  // At half a point wide the strip paints nothing at all, not even the cancel button, and reports
  // no cancel.
  EXPECT_FALSE(show_at(f, ProgressStrip(kId, "Job").cancel_label("Cancel"), 0.5f));
  EXPECT_TRUE(f.shapes().empty());
}

TEST(ProgressStrip, TitleElidesToTheRoomLeftOfTheReadouts) {
  StudioFrame f;
  show_at(f, ProgressStrip(kId, std::string(80, 'x')).fraction(0.5f), 200.0f);
  const auto texts = f.texts();
  ASSERT_EQ(texts.size(), 2u);
  const auto& percent = texts[0];
  const auto& title = texts[1];
  EXPECT_TRUE(title.text.ends_with("…"));
  // The title starts at x = 0, so its width is also its right edge. It must end 9 points before
  // the percentage, with half a point of tolerance.
  EXPECT_LE(title.size.x, percent.pos.x - 9.0f + 0.5f);
  EXPECT_FLOAT_EQ(percent.pos.x + percent.size.x, 200.0f);
}

TEST(ProgressStrip, CancelButtonWithTextWhenRoomyElseTheIconAndItsClick) {
  // The icon form paints no text, yet its node is still labelled Cancel, so the lookup below works
  // at both widths.
  for (auto [width, text_shown] : {std::pair{600.0f, true}, {200.0f, false}}) {
    StudioFrame f;
    const ProgressStrip strip =
        ProgressStrip(kId, "Job").cancel_label("Cancel").indeterminate(true);
    show_at(f, strip, width);
    EXPECT_EQ(has(f.strings(), "Cancel"), text_shown) << width;
    const ui::AccessNode* button = f.h.access_node_by_label("Cancel");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role, ui::Role::button);
    // The node belongs to the frame just drawn; keep what is needed before the next one.
    const ui::Rect bounds = button->bounds;
    f.h.click_at(bounds.center());
    // The click is handled in this second frame. It must use the same strip and width, or the
    // button may no longer lie under the clicked point.
    EXPECT_TRUE(show_at(f, strip, width)) << width;
    EXPECT_LE(bounds.max.x, width);
  }
}

}  // namespace
}  // namespace ostrel::studio
