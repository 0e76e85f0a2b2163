// Every readout of every stage's controls, drawn with the kit's real fonts at the
// editor's default size (1080 x 680) and its smallest (900 x 600), over a factory sound
// whose values are wide ("-1.0 dB", "96.0 ms", "2900 Hz"): each text whole inside its
// clip, clear of every other text, of every line (the value fields' dividers, the scales)
// and of anything painted over it afterwards, and no value shown twice in one column.
// The frames are written as pictures to look at.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "editor_fixture.h"
#include "nattle/components/copy.h"
#include "nattle/views/palette.h"
#include "ostrel/studio/analysis/display_fonts.h"
#include "support/frame_pixels.h"
#include "support/rendered_frames.h"
#include "ui/context.h"
#include "views/frame/editor_app.h"
#include "views/frame/editor_frame.h"

namespace nattle::views {
namespace {

// Points two shapes may share before they count as touching (anti-aliasing, rounding).
constexpr float kSlack = 1.0f;
// Points from a stage tab's text to the controls pane's edge, at the most.
constexpr float kTabInset = 40.0f;
// Readouts of one column are within this many points of each other's centre.
constexpr float kColumn = 12.0f;
// Marks (a field's dividers, a scale's ticks) are at most this long, in points; longer
// lines are a panel's rules and stripes, which texts may lie on.
constexpr float kMarkLongest = 60.0f;
// Pictures (tiles, caps, faces) are at most this large a side, in points; larger meshes
// are a panel's painted layers.
constexpr float kPictureLargest = 200.0f;
// Points a text keeps clear of a mark: nearer, a value reads as part of a field's −
// and + or of a scale.
constexpr float kMarkClearance = 2.5f;
// An alpha from which a fill hides what lies under it.
constexpr std::uint8_t kOpaque = 128;
// Silk Radio: Ceiling -1 dB, Limiter release 96 ms, Presence frequency 2900 Hz.
constexpr std::uint64_t kWideSound = 0;

struct Text {
  std::string text;
  ui::Rect rect, clip;
  std::size_t order;  // in painting order
};

ui::Rect inner(ui::Rect r) {
  return r.shrink(kSlack);
}

bool overlap(ui::Rect a, ui::Rect b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

bool contains(ui::Rect outer, ui::Rect r) {
  return outer.contains(r.min) && outer.contains(r.max);
}

ui::Rect around(ui::Vec2 a, ui::Vec2 b) {
  return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

// Where a shape paints something a text under it would be lost in: an opaque fill, or
// a picture. `edged`: a rectangle or a picture, whose edge a text must not straddle
// (a disc's bounding box is no edge).
std::optional<ui::Rect> painted_area(const ui::Shape& shape, bool& edged) {
  edged = true;
  if (const auto* r = std::get_if<ui::RectShape>(&shape))
    if (r->fill.a >= kOpaque) return r->rect;
  if (const auto* c = std::get_if<ui::CircleShape>(&shape)) {
    edged = false;
    if (c->fill.a >= kOpaque) return ui::Rect{c->center, c->center}.expand(c->radius);
  }
  if (const auto* m = std::get_if<ui::MeshShape>(&shape)) {
    if (!m->mesh) return std::nullopt;
    ui::Rect box = ui::Rect::nothing();
    bool opaque = false;
    for (const auto& v : m->mesh->vertices) {
      box = box.union_with({v.pos, v.pos});
      opaque = opaque || v.color.a >= kOpaque;
    }
    if (opaque && box.width() <= kPictureLargest && box.height() <= kPictureLargest) return box;
  }
  return std::nullopt;
}

// Where a mark is drawn.
std::optional<ui::Rect> mark_area(const ui::Shape& shape) {
  const auto* l = std::get_if<ui::LineSegmentShape>(&shape);
  if (!l || l->stroke.width <= 0.0f || l->stroke.color.a == 0) return std::nullopt;
  if (std::hypot(l->b.x - l->a.x, l->b.y - l->a.y) > kMarkLongest) return std::nullopt;
  return around(l->a, l->b).expand(0.5f * l->stroke.width);
}

// A scale's label ("-12", "20"): a number without a unit, which a needle may cross.
bool scale_label(const std::string& text) {
  return std::ranges::all_of(text, [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.';
  });
}

// The digits of a readout ("+1.7 dB" and "1.7 dB" give "1.7"), none for a text
// without any.
std::optional<std::string> number_of(const std::string& text) {
  std::string digits;
  for (const char c : text)
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == ',') digits += c;
  if (digits.find_first_of("0123456789") == std::string::npos) return std::nullopt;
  return digits;
}

// What is wrong with the texts of the pane, one line each.
std::vector<std::string> faults(const std::vector<ui::ClippedShape>& shapes, ui::Rect pane) {
  std::vector<Text> texts;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const auto* t = std::get_if<ui::TextShape>(&shapes[i].shape);
    if (!t || !t->galley || t->galley->text.empty()) continue;
    // The glyphs' visible outlines, where the layouter tells them.
    const ui::Rect rect = t->galley->ink.is_positive()
                              ? t->galley->ink.translate(t->pos)
                              : ui::Rect::from_min_size(t->pos, t->galley->size);
    if (!pane.contains(rect.center()) || !rect.intersects(shapes[i].clip_rect)) continue;
    texts.push_back({t->galley->text, rect, shapes[i].clip_rect, i});
  }
  std::vector<std::string> out;
  const auto name = [](const Text& t) { return "\"" + t.text + "\""; };
  for (const Text& t : texts) {
    if (!contains(t.clip.expand(kSlack), t.rect)) out.push_back(name(t) + " is cut by its clip");
    for (const Text& u : texts)
      if (t.order < u.order && overlap(inner(t.rect), inner(u.rect)))
        out.push_back(name(t) + " overlaps " + name(u));
    for (std::size_t j = 0; j < shapes.size() && !scale_label(t.text); ++j) {
      if (!pane.intersects(shapes[j].clip_rect)) continue;
      const ui::Rect visible_text = inner(t.rect).intersect(shapes[j].clip_rect);
      if (const auto mark = mark_area(shapes[j].shape);
          mark && overlap(t.rect.expand(kMarkClearance).intersect(shapes[j].clip_rect), *mark))
        out.push_back(name(t) + " touches a line");
      bool edged = false;
      const auto area = painted_area(shapes[j].shape, edged);
      if (!area || !overlap(visible_text, area->intersect(shapes[j].clip_rect))) continue;
      if (j > t.order)
        out.push_back(name(t) + " is painted over");
      else if (edged && !contains(area->expand(kSlack), visible_text))
        out.push_back(name(t) + " sits on an edge");
    }
    const auto number = number_of(t.text);
    for (const Text& u : texts)
      if (number && t.order < u.order && number_of(u.text) == number &&
          std::abs(t.rect.center().x - u.rect.center().x) < kColumn)
        out.push_back(name(t) + " is shown again as " + name(u));
  }
  return out;
}

TEST(ReadoutFit, EveryReadoutIsWholeClearOfItsNeighboursAndShownOnce) {
  const ui::Vec2 sizes[] = {{1080.0f, 680.0f}, {900.0f, 600.0f}};
  const ViewTable views = editor_view_table();
  for (const ui::Vec2 size : sizes) {
    ui::ContextOptions keep;
    keep.keep_shapes = true;
    ostrel::testing::RenderedFrames r(size, 1.0f, keep);
    ostrel::studio::register_display_fonts(r.h().ctx());
    testing::EditorFixture state;
    ASSERT_TRUE(state.state.program_state.apply(ProgramCommand::load_factory_sound(kWideSound)));
    for (std::uint8_t stage = 0; stage <= UiFlags::kOverview; ++stage) {
      const std::string what = std::to_string(int(size.x)) + "x" + std::to_string(int(size.y)) +
                               " stage " + std::to_string(int(stage));
      SCOPED_TRACE(what);
      state.state.flags.open_stage = stage;
      const ViewModel model = build_view_model(state.state, ostrel::Language::English);
      const auto build = [&](ui::Ui& ui) {
        build_theme_palette(ui.ctx(), true).install(ui.ctx(), false);
        show_editor_frame(ui, views, model, state.state);
      };
      for (int i = 0; i < 2; ++i) r.step(build);
      const ui::FrameOutput& out = r.step(build);
      const std::vector<ui::ClippedShape>& shapes = r.h().ctx().last_shapes();
      // The controls pane: under the stage tabs, from the first tab's left to the last
      // tab's right, down to the status bar.
      std::optional<ui::Rect> tab, status;
      for (const ui::ClippedShape& c : shapes)
        if (const auto* t = std::get_if<ui::TextShape>(&c.shape); t && t->galley) {
          const ui::Rect rect = ui::Rect::from_min_size(t->pos, t->galley->size);
          if (t->galley->text == components::nattle_text(model.language, "stage.overview"))
            tab = rect;
          if (t->galley->text == components::nattle_text(model.language, "status.host_input"))
            status = rect;
        }
      ASSERT_TRUE(tab && status);
      ui::Rect pane{{tab->min.x - kTabInset, tab->max.y}, {tab->max.x, status->min.y}};
      for (const ui::ClippedShape& c : shapes)
        if (const auto* t = std::get_if<ui::TextShape>(&c.shape);
            t && t->galley && std::abs(t->pos.y - tab->min.y) < 2.0f)
          pane.max.x = std::max(pane.max.x, t->pos.x + t->galley->size.x + kTabInset);
      const std::vector<std::string> found = faults(shapes, pane);
      std::string listed;
      for (const std::string& f : found) listed += "\n  " + f;
      EXPECT_TRUE(found.empty()) << found.size() << " faults:" << listed;
      ostrel::testing::write_frame_png(r.render(out, size, ui::Color32::black()),
                                       "nattle_readouts_" + std::to_string(int(size.x)) + "_" +
                                           std::to_string(int(stage)) + ".png");
    }
  }
}

}  // namespace
}  // namespace nattle::views
