// What a user sees of the meters panel and the stages at the editor's 1080 x 680
// points: drawn with the kit's real fonts and the display typefaces, rasterized on the
// CPU and read back as pixels. Each named text must light its own box in its colour.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ostrel/studio/analysis/display_fonts.h"
#include "support/frame_pixels.h"
#include "support/rendered_frames.h"
#include "ui/context.h"
#include "views/meters/meters.h"

namespace nattle::views {
namespace {

constexpr ui::Vec2 kEditor{1080.0f, 680.0f};
constexpr float kMetersWidth = 260.0f;

ui::ContextOptions keeping_shapes() {
  ui::ContextOptions o;
  o.keep_shapes = true;
  return o;
}

struct PaintedLabel {
  std::string text;
  ui::Rect box;
  ui::Color32 colour;
};

std::vector<PaintedLabel> painted_labels(ui::Context& ctx) {
  std::vector<PaintedLabel> out;
  for (const auto& c : ctx.last_shapes()) {
    const auto* t = std::get_if<ui::TextShape>(&c.shape);
    if (!t || !t->galley || t->galley->glyphs.empty()) continue;
    out.push_back({t->galley->text, ui::Rect::from_min_size(t->pos, t->galley->size),
                   t->galley->glyphs[0].color});
  }
  return out;
}

int distance(std::array<std::uint8_t, 4> p, ui::Color32 c) {
  return std::abs(p[0] - c.r) + std::abs(p[1] - c.g) + std::abs(p[2] - c.b);
}

// Pixels of the box that stand out from the box's background (its top-left pixel) and
// lie nearer the text's colour than the background does; thin strokes blend into the
// background, so nearness rather than equality counts.
int lit_pixels(const ostrel::testing::FramePixels& px, const PaintedLabel& label) {
  const auto inside = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < static_cast<int>(px.width) && y < static_cast<int>(px.height);
  };
  const int x0 = static_cast<int>(label.box.min.x), y0 = static_cast<int>(label.box.min.y);
  if (!inside(x0, y0)) return 0;
  const auto bg = px.at(static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0));
  const ui::Color32 background = ui::Color32::from_rgb(bg[0], bg[1], bg[2]);
  const int reach = distance(bg, label.colour);
  int lit = 0;
  for (int y = y0; y < static_cast<int>(label.box.max.y); ++y)
    for (int x = x0; x < static_cast<int>(label.box.max.x); ++x) {
      if (!inside(x, y)) continue;
      const auto p = px.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
      lit += distance(p, background) > reach / 3 && distance(p, label.colour) < reach;
    }
  return lit;
}

void expect_lit(const ostrel::testing::FramePixels& px, const std::vector<PaintedLabel>& labels,
                std::string_view text, std::size_t count, int min_lit = 6) {
  std::size_t seen = 0;
  for (const PaintedLabel& l : labels) {
    if (l.text != text) continue;
    ++seen;
    EXPECT_GE(lit_pixels(px, l), min_lit)
        << text << " at " << l.box.min.x << "," << l.box.min.y << " colour " << int(l.colour.r)
        << "," << int(l.colour.g) << "," << int(l.colour.b) << "," << int(l.colour.a);
  }
  EXPECT_EQ(seen, count) << text;
}

TEST(NattleEditorPictures, MetersPanelWithNothingLoaded) {
  ostrel::testing::RenderedFrames r(kEditor, 1.0f, keeping_shapes());
  ostrel::studio::register_display_fonts(r.h().ctx());
  FrameModel model;
  UiFlags flags;
  const auto build = [&](ui::Ui& ui) {
    ui::Ui pane = ui.child({{kEditor.x - kMetersWidth, 0.0f}, kEditor}, ui::Layout::top_down());
    show_meters(pane, model, flags);
  };
  r.step(build);
  const ui::FrameOutput& out = r.step(build);
  const auto labels = painted_labels(r.h().ctx());
  const auto px = r.render(out, kEditor, ui::Color32::black());
  EXPECT_TRUE(ostrel::testing::write_frame_png(px, "nattle_meters_panel.png"));
  expect_lit(px, labels, "Integrated", 1);
  expect_lit(px, labels, "\u2014", 3, 2);
  expect_lit(px, labels, "Input", 1);
  expect_lit(px, labels, "Output", 1);
  expect_lit(px, labels, "Correlation", 1);
}

}  // namespace
}  // namespace nattle::views
