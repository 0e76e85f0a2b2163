/*
 * Layers the menu look over a ui style in a fixed order: theme first, menu values after it. The
 * popup and bar variants are handed out as closures, which the ui can run on a style later.
 */
#include "ostrel/menu/menu_style.h"

#include "ostrel/menu/behavior_state.h"
#include "ostrel/theme/theme.h"
#include "ui/ui.h"

namespace ostrel {

void menu_style_apply(ui::Style& style, const Theme& theme) {
  // Runs first, so that the values set below win over whatever it writes.
  ui::menu_style(style);
  ui::Spacing& sp = style.spacing;
  sp.interact_size.y = 28.0f;
  sp.button_padding = {8.0f, 4.0f};
  sp.item_spacing.y = 2.0f;
  sp.menu_margin = ui::Margin::same(6.0f);
  sp.menu_width = kMenuMinWidth;
  ui::Visuals& v = style.visuals;
  v.menu_corner_radius = ui::CornerRadius::same(rounded_radius(style, 6.0f));
  v.window_fill = theme.raised;
  v.window_stroke = {1.0f, theme.border};
  v.popup_shadow =
      theme.dark
          ? ui::Shadow{{0.0f, 18.0f},
                       44.0f,
                       0.0f,
                       ui::Color32::from_rgba_premultiplied(0, 0, 0, 168)}
          : ui::Shadow{
                {0.0f, 14.0f}, 36.0f, 0.0f, ui::Color32::from_rgba_premultiplied(0, 0, 0, 36)};
  v.widgets.hovered.weak_bg_fill = theme.accent_soft;
  v.widgets.hovered.corner_radius = ui::CornerRadius::same(rounded_radius(style, 3.0f));
  v.widgets.open.weak_bg_fill = theme.accent_soft;
}

void menu_bar_style_apply(ui::Style& style, const Theme& theme) {
  theme.apply_to_style(style);
  style.spacing.interact_size.y = 26.0f;
  const ui::CornerRadius radius = ui::CornerRadius::same(rounded_radius(style, 4.0f));
  ui::Widgets& w = style.visuals.widgets;
  // One radius for all five states keeps the corners from changing shape on hover or press.
  for (ui::WidgetVisuals* s : {&w.noninteractive, &w.inactive, &w.hovered, &w.active, &w.open})
    s->corner_radius = radius;
}

std::function<void(ui::Style&)> menu_popup_style(const Theme& theme) {
  // The theme is captured by copy, so the closure stays valid after the caller's theme is gone.
  return [theme](ui::Style& style) {
    theme.apply_to_style(style);
    menu_style_apply(style, theme);
  };
}

std::function<void(ui::Style&)> menu_bar_style(const Theme& theme) {
  return [theme](ui::Style& style) { menu_bar_style_apply(style, theme); };
}

ui::MenuConfig menu_popup_config(const ui::Ui& ui) {
  // Starts from the config already in force, so settings other than the style and the bar flag
  // carry over.
  ui::MenuConfig config = ui::menu_config_of(ui);
  config.style = menu_popup_style(Theme::for_ui(ui));
  config.is_bar = false;
  return config;
}

}  // namespace ostrel
