// What a user sees: every glyph kind and a response curve painted into a 700 x 200
// frame and rasterized on the CPU, then read back as pixels.

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "fx/mixbus/param_table.h"
#include "nattle/views/glyphs.h"
#include "nattle/views/scale.h"
#include "recorded_glyph.h"
#include "support/frame_pixels.h"

namespace nattle::views {
namespace {

bool lit(const std::array<std::uint8_t, 4>& px) {
  return px[0] + px[1] + px[2] > 40;
}

std::vector<ParameterGlyph> glyphs() {
  std::vector<ParameterGlyph> out(8);
  for (int k = 0; k < 8; ++k) out[k].kind = static_cast<GlyphKind>(k);
  std::array<float, 49> envelope{}, levels{};
  for (int i = 0; i < 49; ++i) {
    const float bump = std::exp(-std::pow((i / 48.0f - 0.5f) / 0.15f, 2.0f));
    out[0].a.push_back(0.6f - 0.3f * bump);
    out[0].b.push_back(0.6f - 0.5f * bump);
    out[0].c.push_back(0.6f + 0.3f * bump);
    envelope[i] = 0.95f * std::exp(-3.0f * i / 48.0f);
    levels[i] = i / 48.0f;
  }
  out[0].marker = 0.5f;
  // The whole compressor at 4:1, so that the compression glyphs bend.
  fx::mixbus::Patch patch = fx::mixbus::Patch::default_patch();
  patch.set_param(fx::mixbus::kCompressionMix, 100.0f);
  patch.set_param(fx::mixbus::kRatio, 4.0f);
  out[1].a.assign(envelope.begin(), envelope.end());
  const auto squeezed = compressed_envelope(envelope, patch);
  out[1].b.assign(squeezed.begin(), squeezed.end());
  out[2].a.assign(levels.begin(), levels.end());
  const auto curve = static_compression_curve(levels, -18.0f, patch);
  out[2].b.assign(curve.begin(), curve.end());
  out[2].marker = 0.38f;
  for (int i = 0; i < 64; ++i) {
    const float x = 0.8f * std::sin(2.0f * 3.14159265f * i / 64.0f);
    out[3].a.push_back(x);
    out[3].b.push_back(std::tanh(1.5f * x));
  }
  out[4].time = 40;
  out[4].reference_time = 100;
  out[4].flag = 1;
  return out;
}

TEST(NattleGlyphFrame, GlyphsAndCurveStayInsideTheirBoxes) {
  // Eight controls across the top 110 points, the response plot below them.
  std::vector<ui::Rect> boxes;
  for (int k = 0; k < 8; ++k) {
    boxes.push_back(glyph_box(ui::Rect::from_min_size({10.0f + 85.0f * k, 10}, {80, 90})));
  }
  const ui::Rect plot{{20, 120}, {680, 190}};
  const std::vector<ParameterGlyph> all = glyphs();
  fx::mixbus::Patch patch = fx::mixbus::Patch::default_patch();
  patch.set_param(fx::mixbus::kBass, 6.0f);
  patch.set_param(fx::mixbus::kAir, -5.0f);
  const auto response = tone_response_points(
      {plot.min.x, plot.min.y, plot.max.x, plot.max.y, false}, patch, 48000.0f);

  const testing::Recorded r = testing::record([&](const ui::Painter& painter) {
    for (std::size_t k = 0; k < all.size(); ++k) {
      paint_glyph(GlyphCanvas{&painter, boxes[k], ui::Color32::white()}, all[k], 0.6f);
    }
    painter.polyline(std::vector<ui::Vec2>(response.begin(), response.end()),
                     ui::Stroke{1.5f, ui::Color32::from_rgb(80, 200, 255)});
  });
  const ostrel::testing::FramePixels px =
      ostrel::testing::render_frame_pixels(r.frame, 700, 200, ui::Color32::black());
  ASSERT_EQ(px.width, 700u);
  ostrel::testing::write_frame_png(px, "nattle_glyph_frame.png");

  // Every lit pixel lies inside a glyph box (with the dot's and soft stroke's reach)
  // or inside the plot box.
  const float reach = 5.5f;
  std::array<int, 8> inside{};
  int in_plot = 0;
  for (std::uint32_t y = 0; y < px.height; ++y) {
    for (std::uint32_t x = 0; x < px.width; ++x) {
      if (!lit(px.at(x, y))) continue;
      const ui::Vec2 p{x + 0.5f, y + 0.5f};
      bool placed = false;
      for (std::size_t k = 0; k < boxes.size(); ++k) {
        if (boxes[k].expand(reach).contains(p)) {
          ++inside[k];
          placed = true;
        }
      }
      if (plot.expand(1.0f).contains(p)) {
        ++in_plot;
        placed = true;
      }
      EXPECT_TRUE(placed) << x << "," << y;
    }
  }
  for (std::size_t k = 0; k < boxes.size(); ++k) EXPECT_GT(inside[k], 60) << "glyph kind " << k;
  // The curve crosses the whole plot: a lit pixel in every column, within its rows.
  for (auto x = static_cast<std::uint32_t>(plot.min.x + 1); x < plot.max.x - 1; ++x) {
    bool found = false;
    for (auto y = static_cast<std::uint32_t>(plot.min.y); y < plot.max.y && !found; ++y) {
      found = lit(px.at(x, y));
    }
    EXPECT_TRUE(found) << "column " << x;
  }
  EXPECT_GT(in_plot, 600);
}

}  // namespace
}  // namespace nattle::views
