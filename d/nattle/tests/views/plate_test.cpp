// The stage plates: the style table, the limiter's segment bar, the Overview ribbon's
// time, the Dynamics instrument's size limits and the emblem's placement, on headless
// frames with the fixed-advance face.

#include "nattle/views/plate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "ostrel/studio/analysis/panel.h"
#include "support/studio_frame.h"

namespace nattle::views {
namespace {

using ostrel::studio::rgb_hex;
using ostrel::studio::testing::StudioFrame;

// A layout of one stage with the instrument where the test wants it.
ControlRowLayout stage(RowSection section, ui::Rect instrument) {
  ControlRowLayout l;
  l.section = section;
  l.row = {{0, 0}, {900, 160}};
  l.picture = instrument;
  l.side_strip = {{850, 0}, {900, 160}};
  for (int i = 0; i < 3; ++i) {
    const float x = instrument.max.x + 10.0f + 60.0f * static_cast<float>(i);
    l.slots.push_back({0, {{x, 0}, {x + 60.0f, 160}}, 0});
  }
  return l;
}

// The limiter's segments: the 9-point rectangles painted in a segment colour.
struct Segments {
  int lit = 0, orange = 0, off = 0;
};
Segments limiter_segments(float width, float reduction) {
  StudioFrame f{{900, 160}, true, base::Language::English, {"barlow", "digital"}};
  FrameModel model;
  model.meters.limiter_reduction = reduction;
  const SectionStyle& style = section_style(RowSection::Limit);
  const ControlRowLayout l = stage(RowSection::Limit, {{10, 10}, {10 + width, 150}});
  f.step([&](ui::Ui& ui) { paint_section_plate(ui, model, l, style); });
  Segments s;
  for (const auto& r : f.shapes_of<ui::RectShape>()) {
    if (r.rect.height() != 9.0f) continue;
    if (r.fill == style.highlight) ++s.lit;
    if (r.fill == rgb_hex(0xFF8E39)) ++s.orange;
    if (r.fill == rgb_hex(0x30362C)) ++s.off;
  }
  return s;
}

TEST(NattlePlate, LimiterBarSpansTwelveDecibels) {
  // A 112-point instrument: a 92-point well, an 80-point bar, 16 segments.
  struct Case {
    float reduction;
    int lit, orange, off;
  };
  const Case cases[] = {
      {12.0f, 12, 4, 0},                    // segments 12..15 lie past 70 %
      {30.0f, 12, 4, 0}, {8.4f, 12, 0, 4},  // lit up to 70 %, none orange
      {0.0f, 0, 0, 16},  {std::numeric_limits<float>::quiet_NaN(), 0, 0, 16},
  };
  for (const Case& c : cases) {
    const Segments s = limiter_segments(112.0f, c.reduction);
    EXPECT_EQ(s.lit, c.lit) << c.reduction;
    EXPECT_EQ(s.orange, c.orange) << c.reduction;
    EXPECT_EQ(s.off, c.off) << c.reduction;
  }
}

TEST(NattlePlate, LimiterSegmentCountStaysWithin8And29) {
  struct Case {
    float width;
    unsigned count;
  };
  for (const Case c :
       {Case{0.0f, 8}, Case{14.0f, 8}, Case{44.9f, 8}, Case{45.0f, 9}, Case{80.0f, 16},
        Case{145.0f, 29}, Case{4000.0f, 29}, Case{std::numeric_limits<float>::quiet_NaN(), 8}})
    EXPECT_EQ(limiter_segment_count(c.width), c.count) << c.width;
  // A plate under 40 points still paints its 8 segments; a wide one at most 29.
  const Segments narrow = limiter_segments(36.0f, 12.0f);
  EXPECT_EQ(narrow.lit + narrow.orange, 8);
  const Segments wide = limiter_segments(700.0f, 12.0f);
  EXPECT_EQ(wide.lit + wide.orange, 29);
}

TEST(NattlePlate, OverviewRibbonTime) {
  FrameModel live;  // host input, nothing loaded
  live.meters.processed_samples = 96000;
  live.meters.sample_rate = 48000;
  RibbonState r = overview_ribbon(live);
  EXPECT_FALSE(r.running);
  EXPECT_DOUBLE_EQ(r.position, 2.0);
  EXPECT_TRUE(r.levels);
  live.meters.sample_rate = 0;  // counts as 1
  EXPECT_DOUBLE_EQ(overview_ribbon(live).position, 96000.0);

  FrameModel loaded;
  loaded.host_input = false;
  loaded.duration = 200.0f;
  loaded.position = 0.25f;
  r = overview_ribbon(loaded);
  EXPECT_TRUE(r.running);
  EXPECT_DOUBLE_EQ(r.position, 50.0);
  EXPECT_FALSE(r.levels);
  loaded.playing = true;
  EXPECT_TRUE(overview_ribbon(loaded).levels);
}

TEST(NattlePlate, DynamicsInstrumentNeedsRoom) {
  struct Case {
    float width;
    bool readout, title;
  };
  // The instrument is inset by 7 points a side before the limits apply.
  for (const Case c : {Case{48.0f, false, false}, Case{49.0f, true, false},
                       Case{96.0f, true, false}, Case{97.0f, true, true}}) {
    StudioFrame f{{900, 160}, true, base::Language::English, {"serif"}};
    FrameModel model;
    model.meters.compressor_reduction = 3.0f;
    const ControlRowLayout l = stage(RowSection::Dynamics, {{10, 10}, {10 + c.width, 150}});
    f.step([&](ui::Ui& ui) {
      paint_section_plate(ui, model, l, section_style(RowSection::Dynamics));
    });
    const auto s = f.strings();
    EXPECT_EQ(std::find(s.begin(), s.end(), "-3.0 dB") != s.end(), c.readout) << c.width;
    EXPECT_EQ(std::find(s.begin(), s.end(), "Dynamics") != s.end(), c.title) << c.width;
  }
}

TEST(NattlePlate, StylesAndEmblem) {
  EXPECT_EQ(section_style(RowSection::Limit).accent, rgb_hex(0xDAFA48));
  EXPECT_EQ(section_style(RowSection::Colour).title_font, "script");
  EXPECT_EQ(section_style(RowSection::Overview).switch_style, 4);
  EXPECT_EQ(section_style(RowSection::Tone).knob_style, 7);

  StudioFrame f;
  const auto emblem_bounds = [&](ui::Rect rect, unsigned variant, bool bold) {
    f.step([&](ui::Ui& ui) { paint_stage_emblem(ui, rect, variant, bold); });
    ui::Rect bounds = ui::Rect::nothing();
    for (const ui::Mesh* m : f.shape_meshes())
      for (const ui::Vertex& v : m->vertices) bounds = bounds.union_with({v.pos, v.pos});
    return bounds;
  };
  // Bold: centred, within 96 % of the smaller side.
  const ui::Rect bold = emblem_bounds({{100, 100}, {300, 200}}, 3, true);
  EXPECT_NEAR(bold.center().x, 200.0f, 0.5f);
  EXPECT_LE(bold.height(), 96.0f + 0.01f);
  // Not bold: a 1.24 x height square from the left edge (no wider than the rectangle).
  const ui::Rect plain = emblem_bounds({{100, 100}, {400, 200}}, 1, false);
  EXPECT_GE(plain.min.x, 100.0f);
  EXPECT_LE(plain.max.x, 100.0f + 124.0f);
  EXPECT_GT(plain.width(), 0.6f * 124.0f);
  EXPECT_FALSE(emblem_bounds({{100, 100}, {100, 200}}, 2, false).is_positive());
  EXPECT_FALSE(emblem_bounds({{100, 100}, {200, 200}}, 4, false).is_positive());
}

}  // namespace
}  // namespace nattle::views
