// The notice banner: its builder's defaults and refusals, its two buttons, and its
// message as the tree reads it.

#include "ostrel/components/notice_banner.h"

#include <gtest/gtest.h>

#include "support/kit_harness.h"
#include "ui/context.h"

namespace ostrel {
namespace {

// Builds the banner through its chained setters and checks it at three levels: the values the
// builder resolves, the response after a simulated click, and the nodes it leaves in the
// accessibility tree. The first test needs no harness, as it draws nothing. The other two must
// enable accessibility before the first step, because they find the message and buttons by label
// in that tree.
TEST(NoticeBanner, ToneIconAndSecondaryButton) {
  struct Case {
    BadgeTone tone;
    std::uint8_t icon;
    Icon shown;
  };
  const Case cases[] = {
      {BadgeTone::Danger, kNoticeToneIcon, Icon::AlertCircle},
      {BadgeTone::Warning, kNoticeToneIcon, Icon::Warning},
      {static_cast<BadgeTone>(9), kNoticeToneIcon, Icon::Info},  // read as neutral
      {BadgeTone::Danger, static_cast<std::uint8_t>(Icon::Music), Icon::Music},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NoticeBanner("n", "m", "OK").tone(c.tone).icon(c.icon).shown_icon(), c.shown);
  EXPECT_FALSE(NoticeBanner("n", "m", "OK").secondary("").secondary());
  EXPECT_EQ(NoticeBanner("n", "m", "OK").secondary("More").secondary(), "More");
}

TEST(NoticeBanner, ReportsWhichButtonWasClicked) {
  for (const char* label : {"Close", "Details"}) {
    testing::KitHarness k({600.0f, 200.0f});
    k.h.ctx().enable_accessibility(true);
    NoticeBannerResponse r;
    // Each call rebuilds the banner and overwrites r, so r holds only the latest frame's answer.
    const auto frame = [&] {
      k.step([&](ui::Ui& ui) {
        r = NoticeBanner("err", "Something failed.", "Close").secondary("Details").show(ui);
      });
    };
    // The first frame puts the button in the tree, giving click_at real bounds; the click is then
    // reported by the second frame.
    frame();
    const ui::AccessNode* button = k.h.access_node_by_label(label);
    ASSERT_NE(button, nullptr) << label;
    k.h.click_at(button->bounds.center());
    frame();
    // Both flags are compared on each pass, so a click on Details must also leave primary_clicked
    // false.
    EXPECT_EQ(r.primary_clicked, std::string_view(label) == "Close") << label;
    EXPECT_EQ(r.secondary_clicked, std::string_view(label) == "Details") << label;
  }
}

TEST(NoticeBanner, MessageIsALabelInTheTree) {
  testing::KitHarness k({600.0f, 200.0f});
  k.h.ctx().enable_accessibility(true);
  k.step([](ui::Ui& ui) { NoticeBanner("err", "The file could not be read.", "Close").show(ui); });
  const ui::AccessNode* message = k.h.access_node_by_label("The file could not be read.");
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->role, ui::Role::label);
  const ui::AccessNode* close = k.h.access_node_by_label("Close");
  ASSERT_NE(close, nullptr);
  EXPECT_LT(message->bounds.max.x, close->bounds.min.x);  // the message wraps before the button
}

}  // namespace
}  // namespace ostrel
