// What a user sees of the meters panel and the stages at the editor's 1080 x 680
// points: drawn with the kit's real fonts and the display typefaces, rasterized on the
// CPU and read back as pixels. Each named text must light its own box in its colour.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "nattle/components/copy.h"
#include "nattle/views/control_row.h"
#include "ostrel/studio/analysis/display_fonts.h"
#include "support/frame_pixels.h"
#include "support/rendered_frames.h"
#include "ui/context.h"
#include "views/controls/stage_view.h"
#include "views/meters/meters.h"

namespace nattle::views {
namespace {

// Both tests render at a scale of 1, so a point of the layout is a pixel of the picture and label
// boxes can index pixels directly.
constexpr ui::Vec2 kEditor{1080.0f, 680.0f};
// The meters start at x = 1080 - 260 = 820, which is also where the stage pane ends.
constexpr float kMetersWidth = 260.0f;

// The labels are read back from the context after a frame, which needs a context that keeps its
// shapes.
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

// Collects the text shapes of the last frame as string, box and colour. The result describes
// whichever frame was stepped last, so it must be read before another step.
std::vector<PaintedLabel> painted_labels(ui::Context& ctx) {
  std::vector<PaintedLabel> out;
  for (const auto& c : ctx.last_shapes()) {
    const auto* t = std::get_if<ui::TextShape>(&c.shape);
    // An empty galley has no glyph to take a colour from, and the next statement reads glyph 0.
    if (!t || !t->galley || t->galley->glyphs.empty()) continue;
    // A transparent override means the text keeps its own colours. The first glyph then stands for
    // the whole text, so a text in several colours is judged by its first one.
    const ui::Color32 colour =
        t->override_color.is_transparent() ? t->galley->glyphs[0].color : t->override_color;
    out.push_back({t->galley->text, ui::Rect::from_min_size(t->pos, t->galley->size), colour});
  }
  return out;
}

// Sum of the three channel differences, from 0 for equal colours to 765 between black and white.
// Alpha is left out. The bytes are promoted to int before subtracting, so a negative difference
// reaches abs intact.
int distance(std::array<std::uint8_t, 4> p, ui::Color32 c) {
  return std::abs(p[0] - c.r) + std::abs(p[1] - c.g) + std::abs(p[2] - c.b);
}

// Pixels of the box that stand out from the box's background (its top-left pixel) and
// lie nearer the text's colour than the background does; thin strokes blend into the
// background, so nearness rather than equality counts.
int lit_pixels(const ostrel::testing::FramePixels& px, const PaintedLabel& label) {
  // The size is cast to int so that a negative coordinate compares as negative instead of wrapping
  // to a large unsigned number.
  const auto inside = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < static_cast<int>(px.width) && y < static_cast<int>(px.height);
  };
  const int x0 = static_cast<int>(label.box.min.x), y0 = static_cast<int>(label.box.min.y);
  // A label whose corner lies outside the picture has no background sample and counts as unlit,
  // which makes expect_lit fail for it.
  if (!inside(x0, y0)) return 0;
  const auto bg = px.at(static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0));
  const ui::Color32 background = ui::Color32::from_rgb(bg[0], bg[1], bg[2]);
  // The contrast between text and background sets the scale for both limits below. Text in the
  // background's own colour gives 0, and then no pixel can count.
  const int reach = distance(bg, label.colour);
  int lit = 0;
  for (int y = y0; y < static_cast<int>(label.box.max.y); ++y)
    for (int x = x0; x < static_cast<int>(label.box.max.x); ++x) {
      if (!inside(x, y)) continue;
      const auto p = px.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
      // White on black has a reach of 765, so a pixel must differ from black by more than 255.
      // Grey 100 counts, with 300 from black and 465 from white, while grey 85 gives exactly 255
      // and does not.
      lit += distance(p, background) > reach / 3 && distance(p, label.colour) < reach;
    }
  return lit;
}

// Checks two things: every label with this exact text is lit, and at least `count` of them were
// painted. One dark copy fails the test even when enough others are visible.
void expect_lit(const ostrel::testing::FramePixels& px, const std::vector<PaintedLabel>& labels,
                std::string_view text, std::size_t count, int min_lit = 6) {
  std::size_t seen = 0;
  for (const PaintedLabel& l : labels) {
    if (l.text != text) continue;
    // Counted before the pixel check, so a failure tells a missing text from a painted but
    // invisible one.
    ++seen;
    EXPECT_GE(lit_pixels(px, l), min_lit)
        << text << " at " << l.box.min.x << "," << l.box.min.y << " colour " << int(l.colour.r)
        << "," << int(l.colour.g) << "," << int(l.colour.b) << "," << int(l.colour.a);
  }
  EXPECT_GE(seen, count) << text;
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
  // The first frame's output is dropped. Labels and pixels are both taken from the second, so the
  // boxes match the picture.
  r.step(build);
  const ui::FrameOutput& out = r.step(build);
  const auto labels = painted_labels(r.h().ctx());
  const auto px = r.render(out, kEditor, ui::Color32::black());
  EXPECT_TRUE(ostrel::testing::write_frame_png(px, "nattle_meters_panel.png"));
  expect_lit(px, labels, "Integrated", 1);
  // A dash is a short thin stroke, so two lit pixels are enough here instead of the default six.
  expect_lit(px, labels, "\u2014", 3, 2);
  expect_lit(px, labels, "Input", 1);
  expect_lit(px, labels, "Output", 1);
  expect_lit(px, labels, "Correlation", 1);
}

// The whole editor body: the stage view on the left (below the plot's space) and the
// meters on the right, for every open stage.
TEST(NattleEditorPictures, EveryStageWithTheMeters) {
  const ostrel::Catalog catalog = components::nattle_catalog(ostrel::Language::English);
  const ui::Rect stage_pane{{0.0f, 300.0f}, {kEditor.x - kMetersWidth, kEditor.y}};
  // The bound is inclusive because the overview is opened through the same field as the stages.
  for (std::uint8_t stage = 0; stage <= UiFlags::kOverview; ++stage) {
    // Printed as an int, since a uint8_t would come out as a character.
    SCOPED_TRACE(static_cast<int>(stage));
    ostrel::testing::RenderedFrames r(kEditor, 1.0f, keeping_shapes());
    ostrel::studio::register_display_fonts(r.h().ctx());
    FrameModel model;
    UiFlags flags;
    flags.open_stage = stage;
    const auto build = [&](ui::Ui& ui) {
      ui::Ui left = ui.child(stage_pane, ui::Layout::top_down(), "stage");
      show_stage_view(left, model, flags);
      ui::Ui right = ui.child({{kEditor.x - kMetersWidth, 0.0f}, kEditor}, ui::Layout::top_down());
      show_meters(right, model, flags);
    };
    r.step(build);
    const ui::FrameOutput& out = r.step(build);
    const auto labels = painted_labels(r.h().ctx());
    const auto px = r.render(out, kEditor, ui::Color32::black());
    EXPECT_TRUE(
        ostrel::testing::write_frame_png(px, "nattle_stage_" + std::to_string(stage) + ".png"));
    expect_lit(px, labels, "Overview", 1);
    // The six section names must be visible whichever stage is open.
    for (unsigned s = 0; s < 6; ++s)
      expect_lit(px, labels, components::localized_section_name(catalog, s), 1);
    expect_lit(px, labels, "Integrated", 1);
    // Recomputes the control slots from the pane less its top 38 points, here y from 338 to 680.
    // The offset must match the one the stage view uses, or the slots would not line up with the
    // painted knobs.
    const ControlRowLayout layout = control_row_layout(
        {stage_pane.min + ui::Vec2{0.0f, 38.0f}, stage_pane.max}, static_cast<RowSection>(stage));
    // Without a slot the loop below would check nothing and still pass.
    ASSERT_FALSE(layout.slots.empty());
    for (const ControlSlot& slot : layout.slots) {
      // The model is default-constructed, so the text expected for each control is its default
      // value.
      const auto info = fx::mixbus::param_info(slot.param);
      const std::string value =
          components::format_param_value(catalog, slot.param, info.default_value);
      // The name is tied to its slot: the label's centre must fall within the slot's width, below
      // the top strip, and its text must be what knob_label gives for that width and style.
      bool named = false;
      for (const PaintedLabel& l : labels)
        named |= l.box.center().x >= slot.rect.min.x && l.box.center().x <= slot.rect.max.x &&
                 l.box.min.y > stage_pane.min.y + 38.0f && lit_pixels(px, l) >= 6 &&
                 l.text == components::knob_label(r.h().ctx(), catalog, slot.param,
                                                  slot.rect.width(), slot.style);
      EXPECT_TRUE(named) << info.name;
      // The value is looked for anywhere in the frame, so controls with the same default can be
      // satisfied by the same label.
      std::size_t values = 0;
      for (const PaintedLabel& l : labels) values += l.text == value && lit_pixels(px, l) >= 6;
      EXPECT_GE(values, 1u) << info.name << " " << value;
    }
  }
}

}  // namespace
}  // namespace nattle::views
