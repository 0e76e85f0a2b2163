// The callout: the icon each tone falls back to, texts wrapping inside the panel across
// the available width, and the action button's press.

#include "ostrel/components/callout.h"

#include <gtest/gtest.h>

#include "support/kit_harness.h"

namespace ostrel {
namespace {

using testing::KitHarness;

TEST(Callout, ToneIconsAreCheckWarningAlertOrInfo) {
  // The last row casts 9, a value none of the other rows name, and still expects Info, so the
  // lookup must answer for a tone outside the enum as well as for the neutral and accent ones.
  const std::pair<BadgeTone, Icon> cases[] = {
      {BadgeTone::Neutral, Icon::Info},       {BadgeTone::Accent, Icon::Info},
      {BadgeTone::Success, Icon::Check},      {BadgeTone::Warning, Icon::Warning},
      {BadgeTone::Danger, Icon::AlertCircle}, {static_cast<BadgeTone>(9), Icon::Info},
  };
  for (const auto& [tone, icon] : cases) EXPECT_EQ(callout_tone_icon(tone), icon);
}

TEST(Callout, TextsWrapInsideAPanelAcrossTheWidth) {
  KitHarness k({240.0f, 300.0f});
  CalloutResponse r;
  // A run of 120 letters without a space leaves no word boundary to wrap at, so the text fits the
  // panel only if a row can break inside a word.
  const std::string body(120, 'x');
  k.step([&](ui::Ui& ui) { r = Callout("c", BadgeTone::Danger, "Failed").body(body).show(ui); });
  EXPECT_FLOAT_EQ(r.response.rect.width(), 240.0f);
  float widest = 0.0f, rows = 0.0f;
  for (const ui::TextShape& t : k.shapes_of<ui::TextShape>()) {
    widest = std::max(widest, t.pos.x + t.galley->size.x);
    // The galley's full text tells the body apart from the title. If the body is never painted,
    // rows stays 0 and the check for more than one row fails too.
    if (t.galley->text == body) rows = static_cast<float>(t.galley->rows.size());
  }
  EXPECT_LE(widest, 240.0f - 12.0f);
  EXPECT_GT(rows, 1.0f);
  EXPECT_FALSE(r.action_pressed);
}

TEST(Callout, TheActionReportsItsPress) {
  KitHarness k;
  k.h.ctx().enable_accessibility(true);
  CalloutResponse r;
  const auto build = [&](ui::Ui& ui) {
    r = Callout("c", BadgeTone::Warning, "Disk almost full").action("Dismiss").show(ui);
  };
  // The first frame lays the button out, which gives its node the bounds the click aims at. The
  // press is then reported by the next frame's response.
  k.step(build);
  const ui::AccessNode* button = k.h.access_node_by_label("Dismiss");
  ASSERT_NE(button, nullptr);
  k.h.click_at(button->bounds.center());
  k.step(build);
  EXPECT_TRUE(r.action_pressed);
}

}  // namespace
}  // namespace ostrel
