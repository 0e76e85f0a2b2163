// Shortcut key caps: the row's size from the key names, each cap's layers and colours,
// the row out of view (space and label kept, nothing painted), and the single cap
// painted inside another control.

#include "ostrel/components/key_caps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel/primitives/color.h"
#include "support/kit_harness.h"
#include "ui/containers.h"

namespace ostrel {
namespace {

using testing::KitHarness;
using ui::Color32;

// The test font gives every character 5.25 points at 10.5 points.
TEST(KeyCaps, RowSizeFromTheKeyNames) {
  // Widths follow from 5.25 a character: "Ctrl" is 4 * 5.25 + 12 = 33, while "K" would be 17.25
  // and is raised to 22. Caps sit 4 apart, so n caps add n - 1 gaps, and a row of no keys has no
  // height either.
  struct Case {
    std::vector<std::string_view> keys;
    float width, height;
  } cases[] = {
      {{}, 0, 0},
      {{"K"}, 22, 21},               // the minimum cap
      {{"Shift"}, 26.25f + 12, 21},  // text + 12
      {{"K", "Escape"}, 22 + 4 + 31.5f + 12, 21},
      {{"Ctrl", "Shift", "K"}, 33 + 4 + 38.25f + 4 + 22, 21},
  };
  for (const Case& c : cases) {
    // A fresh harness for each case, so the shapes looked at below belong to this row alone.
    KitHarness k;
    ui::Response r;
    k.step([&](ui::Ui& ui) { r = KeyCaps::show(ui, c.keys); });
    EXPECT_FLOAT_EQ(r.rect.width(), c.width) << c.keys.size();
    EXPECT_FLOAT_EQ(r.rect.height(), c.height) << c.keys.size();
    EXPECT_FALSE(r.sense.interactive());
    if (c.keys.empty()) {
      EXPECT_TRUE(k.shapes().empty());
    }
  }
  // The other argument types: a single name gives one cap, and a vector of owned strings is laid
  // out like one of views.
  KitHarness k;
  ui::Response one, owned;
  const std::vector<std::string> keys{"Ctrl", "K"};
  k.step([&](ui::Ui& ui) {
    one = KeyCaps::show(ui, "K");
    owned = KeyCaps::show(ui, keys);
  });
  EXPECT_FLOAT_EQ(one.rect.width(), 22);
  EXPECT_FLOAT_EQ(owned.rect.width(), 33 + 4 + 22);
}

struct CapColours {
  Color32 shadow, face, outline, highlight;
};

// Works the colours out from the theme apart from the component. Equal premultiplied channels are
// white at that alpha, so the highlight is white at 26 in the dark theme and at 200 in the light
// one.
CapColours expected_colours(const Theme& t) {
  if (t.dark)
    return {Color32::from_rgba_unmultiplied(0, 0, 0, 125), mix_colors(t.raised, t.hover, 0.42f),
            mix_colors(t.border, Color32::white(), 0.14f),
            Color32::from_rgba_premultiplied(26, 26, 26, 26)};
  return {mix_colors(t.border, t.text_muted, 0.32f), t.raised,
          mix_colors(t.border, t.text_muted, 0.28f),
          Color32::from_rgba_premultiplied(200, 200, 200, 200)};
}

// Shadow, face, outline, highlight and text of cap `i` among the frame's shapes.
void expect_cap(KitHarness& k, std::size_t i, ui::Rect cap, Color32 text_colour) {
  // Reads the theme and the shapes of the last frame, so it has to run after the step that painted
  // the cap.
  const CapColours want = expected_colours(k.theme());
  const auto rects = k.shapes_of<ui::RectShape>();
  const auto lines = k.shapes_of<ui::LineSegmentShape>();
  const auto texts = k.shapes_of<ui::TextShape>();
  ASSERT_GE(rects.size(), 3 * i + 3);
  ASSERT_GT(lines.size(), i);
  ASSERT_GT(texts.size(), i);
  // The face ends 1.5 above the cap's bottom edge, which leaves a strip of the shadow showing: a
  // cap 21 high has a face from 0 to 19.5.
  const ui::Rect face{cap.min, {cap.max.x, cap.max.y - 1.5f}};
  EXPECT_EQ(rects[3 * i].rect, cap);
  EXPECT_EQ(rects[3 * i].fill, want.shadow);
  EXPECT_EQ(rects[3 * i].corner_radius, ui::CornerRadius::same(5));
  EXPECT_EQ(rects[3 * i + 1].rect, face);
  EXPECT_EQ(rects[3 * i + 1].fill, want.face);
  EXPECT_EQ(rects[3 * i + 2].rect, face);
  EXPECT_EQ(rects[3 * i + 2].stroke, (ui::Stroke{1.0f, want.outline}));
  EXPECT_EQ(rects[3 * i + 2].stroke_kind, ui::StrokeKind::inside);
  // The highlight stops 4 short of both sides. For the cap from 37 to 59 it runs from 41 to 55, at
  // y = 1.
  EXPECT_EQ(lines[i].a, (ui::Vec2{cap.min.x + 4, cap.min.y + 1}));
  EXPECT_EQ(lines[i].b, (ui::Vec2{cap.max.x - 4, cap.min.y + 1}));
  EXPECT_EQ(lines[i].stroke, (ui::Stroke{1.0f, want.highlight}));
  // Centred on the face.
  const ui::Vec2 size = texts[i].galley->size;
  // A text's position is its top left corner, so half its size is added to reach the middle. For a
  // cap 21 high that is y = 9.75, not 10.5.
  EXPECT_FLOAT_EQ(texts[i].pos.x + size.x * 0.5f, face.center().x);
  EXPECT_FLOAT_EQ(texts[i].pos.y + size.y * 0.5f, face.center().y);
  EXPECT_EQ(texts[i].override_color, text_colour);
}

TEST(KeyCaps, EachCapIsShadowFaceOutlineHighlightAndName) {
  for (bool dark : {false, true}) {
    KitHarness k;
    k.settings.mode = dark ? ThemeMode::Dark : ThemeMode::Light;
    const std::string_view keys[] = {"Ctrl", "K"};
    k.step([&](ui::Ui& ui) { KeyCaps::show(ui, keys); });
    const Theme t = k.theme();
    const Color32 text = mix_colors(t.text, t.text_muted, 0.22f);
    expect_cap(k, 0, {{0, 0}, {33, 21}}, text);
    // The second cap starts after the first one and the gap, 33 + 4 = 37, and ends at 37 + 22 =
    // 59.
    expect_cap(k, 1, {{37, 0}, {59, 21}}, text);
  }
}

TEST(KeyCaps, OutOfViewKeepsTheSpaceAndTheLabelButPaintsNothing) {
  KitHarness k;
  k.h.ctx().enable_accessibility(true);
  ui::Response r;
  k.step([&](ui::Ui& ui) {
    ui::ScrollArea::vertical().max_height(40).show(ui, [&](ui::Ui& inner) {
      // Pushes the row to 200 in a viewport only 40 high, so it lies wholly below what is visible.
      inner.add_space(200);
      const std::string_view keys[] = {"Ctrl", "Shift", "K"};
      r = KeyCaps::show(inner, keys);
    });
  });
  EXPECT_FLOAT_EQ(r.rect.width(), 33 + 4 + 38.25f + 4 + 22);
  EXPECT_FLOAT_EQ(r.rect.height(), 21);
  // The scroll area may paint shapes of its own, so rectangles are refused only where they touch
  // the row. Text is refused anywhere, as nothing else in this frame writes any.
  for (const auto& s : k.shapes()) {
    if (const auto* rect = std::get_if<ui::RectShape>(&s.shape)) {
      EXPECT_FALSE(rect->rect.intersects(r.rect));
    }
    EXPECT_FALSE(std::holds_alternative<ui::TextShape>(s.shape));
  }
  const ui::AccessNode* node = k.h.access_node(r.id);
  ASSERT_TRUE(node);
  EXPECT_EQ(node->role, ui::Role::label);
  EXPECT_EQ(node->label, std::optional<std::string>("Ctrl + Shift + K"));
}

TEST(KeyCaps, SingleCapInsideAnotherControlIs19High) {
  struct Case {
    const char* key;
    float width;
  } cases[] = {{"K", 22}, {"Esc", 27.75f}};
  for (const Case& c : cases) {
    KitHarness k;
    float width = 0;
    k.step([&](ui::Ui& ui) {
      // 200 is the cap's right edge and 50 its vertical middle; the cap grows to the left and its
      // width is returned, so a caller can place what comes before it. "Esc" is 15.75 + 12 = 27.75
      // wide and starts at 172.25.
      width = paint_key_cap_at(ui.painter(), Theme::for_ui(ui), 200, 50, c.key);
    });
    EXPECT_FLOAT_EQ(width, c.width) << c.key;
    const Theme t = k.theme();
    // 50 - 9.5 and 50 + 9.5 give the height of 19. The name is mixed further towards the muted
    // colour than in a row, 0.28 against 0.22.
    expect_cap(k, 0, {{200 - c.width, 40.5f}, {200, 59.5f}},
               mix_colors(t.text, t.text_muted, 0.28f));
  }
}

}  // namespace
}  // namespace ostrel
