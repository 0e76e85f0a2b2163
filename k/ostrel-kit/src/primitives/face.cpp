/*
 * Paints the body of a control as a flat face, a tinted cap or a bevelled default face. In
 * paint_control_face the flat setting wins over a tint, and a tint over the default. Layers go on
 * from back to front. The gradients are meshes with a colour at each vertex, filled row by row,
 * each row closed by end_row before the mesh is painted. The flat setting is read from the context
 * on every call.
 */
#include "ostrel/primitives/face.h"

#include <algorithm>
#include <array>

#include "ostrel/state/keys.h"
#include "ostrel/state/kit_memory.h"
#include "primitives/mesh_rows.h"
#include "ui/context.h"

namespace ostrel {
namespace {

using ui::Color32;

// Turns away empty, infinite and NaN rectangles before any geometry is derived from them.
bool paintable(ui::Rect r) {
  return r.is_finite() && r.is_positive();
}

void paint_flat_face(const ui::Painter& painter, ui::Rect rect, std::uint8_t radius, Color32 fill,
                     std::optional<Color32> border) {
  // 255 is kept as it is, while other radii grow by one, so 4 becomes 5.
  const float r = radius == 255 ? 255.0f : static_cast<float>(radius) + 1.0f;
  const ui::CornerRadius corners = ui::CornerRadius::same(r);
  if (fill.a > 0) painter.rect_filled(rect, corners, fill);
  if (border) painter.rect_stroke(rect, corners, {1.0f, scale_color(*border, 0.62f)});
}

// A highlight along the top and a shade along the bottom, each two physical pixels
// deep, fading towards the sides; pressing takes the highlight away.
void paint_bevel(const ui::Painter& painter, ui::Rect rect, std::uint8_t radius, bool pressed) {
  // One physical pixel in points: 0.5 at a scale of 2. The lower bound rules out a division by
  // zero and limits the result to 2 points.
  const float px = 1.0f / std::max(painter.ctx().pixels_per_point(), 0.5f);
  // Moves the square-cornered mesh in by up to 1.38 points, away from the rounded corners of the
  // fill.
  const ui::Rect in = rect.shrink(static_cast<float>(std::min<std::uint8_t>(radius, 3)) * 0.46f);
  auto pm = Color32::from_rgba_premultiplied;
  const Color32 clear = Color32::transparent();
  struct Row {
    float y;
    Color32 colour;
  };
  // pm(18, 18, 18, 18) is white at 18/255, about 7 percent, and pm(0, 0, 0, 37) black at about 15
  // percent. Pressing also weakens the shade, to 8/255 at the edge.
  const std::array<Row, 5> rows = {{
      {in.min.y + px, pressed ? clear : pm(18, 18, 18, 18)},
      {in.min.y + 2.0f * px, pressed ? clear : pm(9, 9, 9, 9)},
      {(in.min.y + in.max.y) * 0.5f, clear},
      {in.max.y - 2.0f * px, pressed ? pm(0, 0, 0, 4) : pm(0, 0, 0, 14)},
      {in.max.y - px, pressed ? pm(0, 0, 0, 8) : pm(0, 0, 0, 37)},
  }};
  constexpr std::array<float, 4> kColumns = {0.0f, 0.22f, 0.78f, 1.0f};
  // Four vertices a row and five rows; these sizes must follow kColumns and rows.
  detail::RowMesh mesh(4, 5);
  for (const Row& row : rows) {
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
      const bool side = c == 0 || c == kColumns.size() - 1;
      // Full strength holds between 22 and 78 percent of the width and falls to 18 percent of it
      // at the sides.
      mesh.vertex({in.min.x + in.width() * kColumns[c], row.y},
                  side ? scale_color(row.colour, 0.18f) : row.colour);
    }
    mesh.end_row();
  }
  mesh.paint(painter);
}

void paint_default_face(const ui::Painter& painter, ui::Rect rect, std::uint8_t radius,
                        Color32 fill, std::optional<Color32> border, ControlVariant variant,
                        bool pressed) {
  const ui::CornerRadius corners =
      ui::CornerRadius::same(static_cast<float>(std::min<std::uint8_t>(radius, 3)));
  if (fill.a > 0) painter.rect_filled(rect, corners, fill);
  if (border) painter.rect_stroke(rect, corners, {1.0f, *border});
  const bool bevelled = variant != ControlVariant::Ghost && variant != ControlVariant::DangerSubtle;
  // A transparent fill gets no bevel, since the highlight would float with nothing beneath it.
  if (rect.width() >= 10.0f && rect.height() >= 10.0f && fill.a > 0 && bevelled)
    paint_bevel(painter, rect, radius, pressed);
}

}  // namespace

bool flat_controls(ui::Context& ctx) {
  const auto style =
      state::read_or<ControlStyle>(ctx, key_fixed(keys::kControlStyle), ControlStyle::Standard);
  // Only the lowest bit decides, so any odd stored value means flat. With nothing stored, Standard
  // is used.
  return (static_cast<std::uint8_t>(style) & 1u) != 0;
}

void paint_control_face(const ui::Painter& painter, ui::Rect rect, std::uint8_t radius,
                        Color32 fill, std::optional<Color32> border, const FaceState& state,
                        bool pressed) {
  if (!paintable(rect)) return;
  if (flat_controls(painter.ctx())) {
    paint_flat_face(painter, rect, radius, fill, border);
  } else if (state.tint) {
    // Radius and border are not passed on: the tinted cap has its own corners and dark rim.
    paint_tinted_face(painter, rect, fill, *state.tint, state.selected, pressed);
  } else {
    paint_default_face(painter, rect, radius, fill, border, state.variant, pressed);
  }
}

void paint_tinted_face(const ui::Painter& outer, ui::Rect rect, Color32 fill, Color32 tint,
                       bool selected, bool pressed) {
  // The rows below use fixed offsets and need this height. At 10 they lie at 1, 2, 3.2, 3.7, 4.8,
  // 5.7 and 8.5; below 9.5 the third and fourth would cross and fold the mesh.
  if (!paintable(rect) || rect.width() < 10.0f || rect.height() < 10.0f) return;
  const ui::Painter painter = outer.with_clip_rect(rect);
  // This dark base stays visible as a rim, because the mesh starts one point in on the left and
  // ends one point short on the right.
  painter.rect_filled(rect, ui::CornerRadius::same(2.0f), Color32::from_rgb(6, 9, 12));

  const float w = rect.width() - 2.0f;
  const float h = rect.height();
  // Pressing lowers the top rows by 1.6 points and the foot by 1.55, while the last row stays put,
  // so the cap seems to sink.
  const float p = pressed ? 1.0f : 0.0f;
  const float d = 1.0f + 1.6f * p;
  const float e = h - 4.3f + 1.55f * p;
  const Color32 white = Color32::white();
  const Color32 black = Color32::black();
  struct GlossRow {
    float y;
    Color32 colour;
  };
  const std::array<GlossRow, 7> rows = {{
      {d, fill.lerp_to(white, 0.55f)},
      {1.0f + d, fill.lerp_to(white, 0.17f)},
      {2.2f + d, fill.lerp_to(white, 0.05f)},
      {e - 2.0f, fill.lerp_to(black, 0.045f)},
      {e - 0.9f, fill.lerp_to(white, 0.09f)},
      {e, fill.lerp_to(black, 0.30f)},
      {h - 1.5f, fill.lerp_to(black, 0.50f)},
  }};
  const std::array<float, 4> columns = {0.0f, 1.5f, w - 1.5f, w};
  // Darkens only the outer 1.5 points of each side, the right more than the left. Pressing adds 12
  // percent across the whole cap.
  const std::array<float, 4> darken = {0.17f, 0.0f, 0.0f, 0.29f};
  const float press_darken = 0.12f * p;
  detail::RowMesh mesh(4, 7);
  for (const GlossRow& row : rows) {
    for (std::size_t c = 0; c < columns.size(); ++c)
      mesh.vertex({rect.min.x + 1.0f + columns[c], rect.min.y + row.y},
                  row.colour.lerp_to(black, darken[c] + press_darken));
    mesh.end_row();
  }
  mesh.paint(painter);

  // The lamp: a groove across the foot of the cap, lit in the tint when selected.
  const float cx = (rect.min.x + rect.max.x) * 0.5f;
  // A face 30 points wide has w = 28 and a half length of 4.76; the clamp keeps it between 1 and
  // 6.
  const float half = std::clamp(w * 0.17f, 1.0f, 6.0f);
  const float y = rect.min.y + e - 1.35f;
  auto lamp = [&](float at, float width, Color32 colour) {
    painter.line_segment({cx - half, at}, {cx + half, at}, {width, colour});
  };
  lamp(y, 1.9f, fill.lerp_to(black, 0.70f));
  if (selected) {
    // The wide, faint line is the glow and must come before the narrow line in full tint, which is
    // drawn over it.
    lamp(y, 4.0f, scale_color(tint, 0.22f));
    lamp(y, 1.35f, tint);
  } else {
    lamp(y + 0.3f, 0.75f, scale_color(tint, 0.36f));
  }
}

}  // namespace ostrel
