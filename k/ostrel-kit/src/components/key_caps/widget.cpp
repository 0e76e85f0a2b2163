/*
 * Draws keyboard keys as small raised caps, either as a row that takes space in a ui or as a
 * single cap painted at a given spot. The KeyCaps::show overloads turn their input into a span of
 * string views and hand it to show_caps. Both ways share the same font, width rule and cap
 * painting, so caps look alike in rows and inside other widgets.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "components/control_common.h"
#include "ostrel/accessibility/descriptions.h"
#include "ostrel/components/key_caps.h"
#include "ostrel/primitives/text.h"
#include "ui/fonts.h"

namespace ostrel {
namespace {

using ui::Color32;

constexpr float kCapHeight = 21.0f;
constexpr float kSmallCapHeight = 19.0f;
constexpr float kMinCapWidth = 22.0f;
// Total for both sides of the text, so 6 points on the left and right.
constexpr float kCapPadding = 12.0f;
constexpr float kCapGap = 4.0f;
constexpr float kCapRadius = 5.0f;
constexpr float kKeyDepth = 1.5f;  // the face ends this far above the cap's bottom

ui::FontId cap_font() {
  return ui::FontId{10.5f, std::string(ui::kMonospaceFamily)};
}

// Text 30 points wide gives a cap of 42, while a narrow letter of 6 gets the minimum of 22. A
// missing layout counts as width 0.
float cap_width(const LaidOutText& text) {
  return std::max((text ? text->size.x : 0.0f) + kCapPadding, kMinCapWidth);
}

// Shadow, face, outline and the highlight along the top of one cap.
void paint_cap(const ui::Painter& painter, const Theme& theme, ui::Rect cap, float radius) {
  const Color32 shadow = theme.dark ? Color32::from_rgba_unmultiplied(0, 0, 0, 125)
                                    : mix_colors(theme.border, theme.text_muted, 0.32f);
  const Color32 face_colour =
      theme.dark ? mix_colors(theme.raised, theme.hover, 0.42f) : theme.raised;
  const Color32 outline = theme.dark ? mix_colors(theme.border, Color32::white(), 0.14f)
                                     : mix_colors(theme.border, theme.text_muted, 0.28f);
  const Color32 highlight = theme.dark ? Color32::from_rgba_premultiplied(26, 26, 26, 26)
                                       : Color32::from_rgba_premultiplied(200, 200, 200, 200);
  const ui::CornerRadius corners = ui::CornerRadius::same(radius);
  // The face stops short of the cap's bottom, so the shadow painted under it stays visible as a
  // thin lower edge. The shadow must be painted first for this.
  const ui::Rect face{cap.min, {cap.max.x, cap.max.y - kKeyDepth}};
  painter.rect_filled(cap, corners, shadow);
  painter.rect_filled(face, corners, face_colour);
  painter.rect_stroke(face, corners, {1.0f, outline}, ui::StrokeKind::inside);
  // Ends 4 points before both sides to keep the line away from the rounded corners.
  painter.line_segment({cap.min.x + 4.0f, cap.min.y + 1.0f}, {cap.max.x - 4.0f, cap.min.y + 1.0f},
                       {1.0f, highlight});
}

// The key name centred on the point.
void paint_cap_text(const ui::Painter& painter, ui::Vec2 centre, const LaidOutText& text,
                    Color32 colour) {
  if (text) paint_laid_out_text(painter, centre - text->size * 0.5f, text, colour);
}

// Lays out every key first, because the total width is needed before space can be allocated. The
// layouts are kept and reused for painting.
ui::Response show_caps(ui::Ui& ui, std::span<const std::string_view> keys) {
  const Theme theme = Theme::for_ui(ui);
  // Must come before the gap calculation: keys.size() - 1 is unsigned and would wrap to a huge
  // number for an empty list.
  if (keys.empty()) return ui.allocate_response({0.0f, 0.0f}, ui::Sense::hover());
  const Color32 colour = mix_colors(theme.text, theme.text_muted, 0.22f);
  std::vector<LaidOutText> texts;
  texts.reserve(keys.size());
  // Gaps lie only between caps, so three keys start with 2 * 4 = 8 points.
  float width = kCapGap * static_cast<float>(keys.size() - 1);
  for (std::string_view key : keys) {
    texts.push_back(layout_single_line(ui.ctx(), key, cap_font()));
    width += cap_width(texts.back());
  }
  const ui::Response response = ui.allocate_response({width, kCapHeight}, ui::Sense::hover());
  describe(response, [&] { return key_caps_info(response.enabled, keys); });

  const ui::Rect rect = response.rect;
  if (!detail::visible_in(ui, rect)) return response;
  const ui::Painter painter = ui.painter();
  const float radius = rounded_radius(ui, kCapRadius);
  float x = rect.min.x;
  for (const LaidOutText& text : texts) {
    const float w = cap_width(text);
    paint_cap(painter, theme, {{x, rect.min.y}, {x + w, rect.min.y + kCapHeight}}, radius);
    // Centred on the face rather than the whole cap: (21 - 1.5) / 2 = 9.75 points below the top.
    paint_cap_text(painter, {x + w * 0.5f, rect.min.y + (kCapHeight - kKeyDepth) * 0.5f}, text,
                   colour);
    x += w + kCapGap;
  }
  return response;
}

}  // namespace

ui::Response KeyCaps::show(ui::Ui& ui, std::span<const std::string_view> keys) {
  return show_caps(ui, keys);
}

ui::Response KeyCaps::show(ui::Ui& ui, std::span<const std::string> keys) {
  // The views point into the caller's strings without copying the text; those strings must outlive
  // this call.
  const std::vector<std::string_view> views(keys.begin(), keys.end());
  return show_caps(ui, views);
}

ui::Response KeyCaps::show(ui::Ui& ui, std::string_view key) {
  // Treats the parameter itself as a list of one, which is valid because show_caps finishes before
  // the parameter goes away.
  return show_caps(ui, std::span<const std::string_view>(&key, 1));
}

// Only paints: it allocates no space and gives no response, so the caller must reserve room. The
// cap grows leftwards from its right edge, and the returned width lets a caller place the next
// item. With right at 200 and a 10 point text, it covers 178 to 200 and returns 22.
float paint_key_cap_at(const ui::Painter& painter, const Theme& theme, float right, float centre_y,
                       std::string_view key) {
  const LaidOutText text = layout_single_line(painter.ctx(), key, cap_font());
  const float w = cap_width(text);
  const ui::Rect cap{{right - w, centre_y - kSmallCapHeight * 0.5f},
                     {right, centre_y + kSmallCapHeight * 0.5f}};
  paint_cap(painter, theme, cap, kCapRadius);
  paint_cap_text(painter, {cap.center().x, (cap.min.y + cap.max.y - kKeyDepth) * 0.5f}, text,
                 mix_colors(theme.text, theme.text_muted, 0.28f));
  return w;
}

}  // namespace ostrel
