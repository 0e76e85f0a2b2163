// The section heading: the height of each form with and without trailing content,
// captions in capitals, colours and sizes of its texts, and the separator.

#include "ostrel/shell/heading.h"

#include <gtest/gtest.h>

#include "ostrel/components/button.h"
#include "support/kit_harness.h"

namespace ostrel {
namespace {

using testing::KitHarness;

std::string text_of(const ui::TextShape& t) {
  return t.galley ? t.galley->text : std::string();
}

TEST(SectionHeading, HeightOfEachForm) {
  auto trailing = [](ui::Ui& ui) { Button::secondary("Reset").show(ui); };
  struct Case {
    SectionHeading heading;
    bool with_trailing;
    float height;
  } cases[] = {
      {SectionHeading("Audio"), false, 22},
      {SectionHeading("Audio"), true, 28},
      // caption 10.5, spacing 2, title 22, spacing 2, description 12.5
      {SectionHeading("Audio").caption("Output").description("Where sound goes"), false, 49},
      // ... and 2 + 6 + the 1-point line
      {SectionHeading("Audio").description("Where sound goes").separator(true), false, 45.5f},
      // compact: the title row is as tall as the 15.5-point title
      {SectionHeading("Audio").compact(true), false, 15.5f},
      {SectionHeading("Audio").compact(true).caption("Mix").separator(true), false,
       10.5f + 4 + 15.5f + 4 + 6 + 1},
      // ... or as the trailing button (24), centred on it
      {SectionHeading("Audio").compact(true), true, 24},
  };
  for (const Case& c : cases) {
    KitHarness k;
    ui::Response r;
    k.step([&](ui::Ui& ui) {
      r = c.with_trailing ? c.heading.show_with(ui, trailing) : c.heading.show(ui);
    });
    EXPECT_FLOAT_EQ(r.rect.height(), c.height) << &c - cases;
  }
}

TEST(SectionHeading, CaptionInCapitalsTitleAndDescriptionColours) {
  for (bool compact : {false, true}) {
    KitHarness k;
    const Theme t = k.theme();
    k.step([&](ui::Ui& ui) {
      SectionHeading("Ränder").caption("Straße").description("Mehr").compact(compact).show(ui);
    });
    const auto texts = k.shapes_of<ui::TextShape>();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(text_of(texts[0]), "STRASSE");
    EXPECT_EQ(texts[0].override_color, compact ? t.accent_text : t.text_muted);
    EXPECT_FLOAT_EQ(texts[0].galley->size.y, 10.5f);
    EXPECT_EQ(text_of(texts[1]), "Ränder");
    EXPECT_EQ(texts[1].override_color, t.text);
    EXPECT_FLOAT_EQ(texts[1].galley->size.y, compact ? 15.5f : 22.0f);
    EXPECT_EQ(texts[2].override_color, t.text_muted);
    EXPECT_FLOAT_EQ(texts[2].galley->size.y, 12.5f);
  }
}

TEST(SectionHeading, SeparatorOnlyWhenAsked) {
  for (bool separator : {false, true}) {
    KitHarness k;
    const Theme t = k.theme();
    ui::Response r;
    k.step([&](ui::Ui& ui) {
      r = SectionHeading("Audio").description("Where").separator(separator).show(ui);
    });
    const auto rects = k.shapes_of<ui::RectShape>();
    if (!separator) {
      EXPECT_TRUE(rects.empty());
      EXPECT_FLOAT_EQ(r.rect.max.y, 22 + 2 + 12.5f);  // nothing after the description
      continue;
    }
    ASSERT_EQ(rects.size(), 1u);
    // after the description, 2 + 6
    EXPECT_EQ(rects[0].rect, (ui::Rect{{0, 22 + 2 + 12.5f + 8}, {400, 22 + 2 + 12.5f + 9}}));
    EXPECT_EQ(rects[0].fill, t.border);
  }
}

TEST(SectionHeading, TrailingContentSitsAtTheRightOfTheTitleRow) {
  for (bool compact : {false, true}) {
    KitHarness k;
    ui::Response button;
    k.step([&](ui::Ui& ui) {
      SectionHeading("Audio").compact(compact).icon(Icon::Speaker).show_with(ui, [&](ui::Ui& area) {
        button = Button::secondary("Reset").show(area);
      });
    });
    EXPECT_FLOAT_EQ(button.rect.max.x, 400) << compact;
    const auto texts = k.shapes_of<ui::TextShape>();
    ASSERT_FALSE(texts.empty());
    // The compact title follows the 14-point icon and 2 points; the page title has none.
    EXPECT_FLOAT_EQ(texts[0].pos.x, compact ? 16 : 0) << compact;
  }
}

}  // namespace
}  // namespace ostrel
