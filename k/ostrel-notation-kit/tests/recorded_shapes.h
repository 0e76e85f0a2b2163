#pragma once
// One frame painted with the real music font and a context that keeps its shapes:
// the lines, paths, circles and texts it recorded before tessellation.

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "base/utf8.h"
#include "ostrel/notation/staff/music_glyph.h"
#include "ui/harness.h"
#include "ui/text_engine.h"

namespace ostrel::notation::testing {

struct Glyph {
  std::string text;
  float y = 0;  // the galley's top
  float x = 0;         // the galley's left
  float baseline = 0;  // y of its first row's baseline
  float right = 0;     // the galley's right (its advance)
  float ink_right = 0;
};

struct Recorded {
  std::vector<ui::LineSegmentShape> lines;
  std::vector<ui::PathShape> paths;
  std::vector<ui::CircleShape> circles;
  std::vector<Glyph> glyphs;
  ui::FrameOutput frame;
};

inline Recorded record(const std::function<void(const ui::Painter&)>& draw,
                       ui::Vec2 size = {400, 300}) {
  ui::ContextOptions options;
  options.keep_shapes = true;
  ui::Harness harness(size, options);
  harness.ctx().set_text_layouter(std::make_shared<ui::TextEngine>(ui::FontDefinitions::builtin()));
  score_music_font(harness.ctx());
  Recorded out;
  out.frame = harness.step([&](ui::Ui& ui) { draw(ui.painter()); });
  for (const ui::ClippedShape& clipped : harness.ctx().last_shapes()) {
    if (const auto* line = std::get_if<ui::LineSegmentShape>(&clipped.shape)) {
      out.lines.push_back(*line);
    } else if (const auto* path = std::get_if<ui::PathShape>(&clipped.shape)) {
      out.paths.push_back(*path);
    } else if (const auto* circle = std::get_if<ui::CircleShape>(&clipped.shape)) {
      out.circles.push_back(*circle);
    } else if (const auto* text = std::get_if<ui::TextShape>(&clipped.shape)) {
      const float baseline = text->galley->rows.empty() ? 0 : text->galley->rows.front().baseline;
      out.glyphs.push_back({text->galley->text, text->pos.y, text->pos.x, text->pos.y + baseline,
                            text->pos.x + text->galley->size.x,
                            text->pos.x + text->galley->ink.max.x});
    }
  }
  return out;
}

inline std::string code(char32_t c) {
  std::string out;
  base::append_utf8(out, c);
  return out;
}

}  // namespace ostrel::notation::testing
