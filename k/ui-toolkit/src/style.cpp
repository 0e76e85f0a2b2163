/*
 * Builds the dark and light colour themes as plain values. Each builder starts from a default
 * Visuals, overwrites fields and returns it, so a field not assigned keeps its default. The two
 * are independent: a change of size, radius or stroke width meant for both themes has to be made
 * twice.
 */
#include "ui/style.h"

namespace ui {
namespace {
Color32 gray(std::uint8_t v) {
  return Color32::from_rgb(v, v, v);
}
}  // namespace

Visuals Visuals::dark() {
  Visuals v;
  v.dark_mode = true;
  const CornerRadius r = CornerRadius::same(2.0f);
  // The braced values are positional. Gray 27 and the gray 60 outline repeat window_fill,
  // panel_fill and window_stroke below, so change them together to keep these widgets level with
  // their background.
  v.widgets.noninteractive = {gray(27), gray(27), {1.0f, gray(60)}, r, {1.0f, gray(140)}, 0.0f};
  v.widgets.inactive = {gray(60), gray(60), {0.0f, {}}, r, {1.0f, gray(180)}, 0.0f};
  v.widgets.hovered = {gray(70),          gray(70), {1.0f, gray(150)}, CornerRadius::same(3.0f),
                       {1.5f, gray(240)}, 1.0f};
  v.widgets.active = {gray(55), gray(55), {1.0f, gray(255)}, r, {2.0f, gray(255)}, 1.0f};
  // The only dark state whose first two grays differ; the second equals the window fill.
  v.widgets.open = {gray(45), gray(27), {1.0f, gray(60)}, r, {1.0f, gray(210)}, 0.0f};
  v.selection = {Color32::from_rgb(0, 92, 128), {1.0f, Color32::from_rgb(192, 222, 255)}};
  v.hyperlink_color = Color32::from_rgb(90, 170, 255);
  v.weak_text_color = gray(110);
  v.faint_bg_color = Color32::from_rgba_unmultiplied(5, 5, 5, 0);
  // Lies beyond the panel gray, away from the text: 10 against 27 here, 255 against 248 in the
  // light theme.
  v.extreme_bg_color = gray(10);
  v.code_bg_color = gray(64);
  v.warn_fg_color = Color32::from_rgb(255, 143, 0);
  v.error_fg_color = Color32::from_rgb(255, 0, 0);
  v.window_fill = gray(27);
  v.window_stroke = {1.0f, gray(60)};
  v.window_corner_radius = CornerRadius::same(6.0f);
  // Black has zero colour channels at any alpha, so the premultiplied form needs no scaling; 96 of
  // 255 is about 38% opacity.
  v.window_shadow = {{10.0f, 20.0f}, 15.0f, 0.0f, Color32::from_rgba_premultiplied(0, 0, 0, 96)};
  v.panel_fill = gray(27);
  v.popup_shadow = {{6.0f, 10.0f}, 8.0f, 0.0f, Color32::from_rgba_premultiplied(0, 0, 0, 96)};
  v.menu_corner_radius = CornerRadius::same(6.0f);
  v.text_cursor.stroke = {2.0f, Color32::from_rgb(192, 222, 255)};
  return v;
}

Visuals Visuals::light() {
  Visuals v;
  v.dark_mode = false;
  const CornerRadius r = CornerRadius::same(2.0f);
  v.widgets.noninteractive = {gray(248), gray(248), {1.0f, gray(190)}, r, {1.0f, gray(80)}, 0.0f};
  v.widgets.inactive = {gray(230), gray(230), {0.0f, {}}, r, {1.0f, gray(60)}, 0.0f};
  // Interaction darkens the fill step by step here, 230 to 220 to 165, whereas the dark theme
  // brightens on hover (60 to 70) and drops to 55 when active.
  v.widgets.hovered = {gray(220),       gray(220), {1.0f, gray(105)}, CornerRadius::same(3.0f),
                       {1.5f, gray(0)}, 1.0f};
  v.widgets.active = {gray(165), gray(165), {1.0f, gray(0)}, r, {2.0f, gray(0)}, 1.0f};
  v.widgets.open = {gray(220), gray(220), {1.0f, gray(160)}, r, {1.0f, gray(0)}, 0.0f};
  v.selection = {Color32::from_rgb(144, 209, 255), {1.0f, Color32::from_rgb(0, 83, 125)}};
  v.hyperlink_color = Color32::from_rgb(0, 155, 255);
  v.weak_text_color = gray(130);
  v.faint_bg_color = gray(248);
  v.extreme_bg_color = gray(255);
  v.code_bg_color = gray(230);
  v.warn_fg_color = Color32::from_rgb(255, 100, 0);
  v.error_fg_color = Color32::from_rgb(255, 0, 0);
  v.window_fill = gray(248);
  v.window_stroke = {1.0f, gray(190)};
  v.window_corner_radius = CornerRadius::same(6.0f);
  // About 10% opacity (25 of 255), much fainter than the dark theme's 96.
  v.window_shadow = {{10.0f, 20.0f}, 15.0f, 0.0f, Color32::from_rgba_premultiplied(0, 0, 0, 25)};
  v.panel_fill = gray(248);
  v.popup_shadow = {{6.0f, 10.0f}, 8.0f, 0.0f, Color32::from_rgba_premultiplied(0, 0, 0, 25)};
  v.menu_corner_radius = CornerRadius::same(6.0f);
  // Same colour as the selection stroke, as in the dark theme.
  v.text_cursor.stroke = {2.0f, Color32::from_rgb(0, 83, 125)};
  return v;
}

}  // namespace ui
