#pragma once
// The look and the metrics of the toolkit's widgets. A Context holds its style behind
// a shared pointer, so that a caller can recognise "the very same style object".

#include <cstdint>
#include <memory>

#include "ui/geometry.h"

namespace ui {

// Per-corner radii in points: north-west, north-east, south-west, south-east.
struct CornerRadius {
  float nw = 0.0f;
  float ne = 0.0f;
  float sw = 0.0f;
  float se = 0.0f;

  static constexpr CornerRadius same(float r) { return {r, r, r, r}; }
  constexpr bool operator==(const CornerRadius&) const = default;
};

struct Stroke {
  float width = 0.0f;  // points
  Color32 color;

  constexpr bool is_empty() const { return !(width > 0.0f) || color.is_transparent(); }
  constexpr bool operator==(const Stroke&) const = default;
};

// Box shadow: offset, blur (the width of the soft edge), spread (grows the box).
struct Shadow {
  Vec2 offset;
  float blur = 0.0f;
  float spread = 0.0f;
  Color32 color;

  constexpr bool operator==(const Shadow&) const = default;
};

// The look of a widget in one interaction state.
struct WidgetVisuals {
  Color32 bg_fill;       // background of widgets that always have one (buttons)
  Color32 weak_bg_fill;  // background of widgets that may have none
  Stroke bg_stroke;
  CornerRadius corner_radius;
  Stroke fg_stroke;        // text and icons
  float expansion = 0.0f;  // how much the background grows beyond the widget rect
};

struct Widgets {
  WidgetVisuals noninteractive;
  WidgetVisuals inactive;
  WidgetVisuals hovered;
  WidgetVisuals active;
  WidgetVisuals open;
};

struct Selection {
  Color32 bg_fill;
  Stroke stroke;
};

struct TextCursorStyle {
  Stroke stroke;
  bool blink = true;
  float on_duration = 0.5f;
  float off_duration = 0.5f;
};

struct Visuals {
  bool dark_mode = true;
  Widgets widgets;
  Selection selection;
  Color32 hyperlink_color;
  Color32 weak_text_color;  // secondary text (hints, captions)
  Color32 faint_bg_color;
  Color32 extreme_bg_color;
  Color32 code_bg_color;
  Color32 warn_fg_color;
  Color32 error_fg_color;
  Color32 window_fill;
  Stroke window_stroke;
  CornerRadius window_corner_radius;
  Shadow window_shadow;
  Color32 panel_fill;
  Shadow popup_shadow;
  CornerRadius menu_corner_radius;
  TextCursorStyle text_cursor;
  // Everything a disabled region paints is faded to this opacity.
  float disabled_alpha = 0.5f;

  static Visuals dark();
  static Visuals light();
};

struct Margin {
  float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
  static constexpr Margin same(float m) { return {m, m, m, m}; }
};

struct ScrollStyle {
  float bar_width = 6.0f;
  float handle_min_length = 12.0f;
  float bar_inner_margin = 4.0f;
  float bar_outer_margin = 0.0f;
  bool floating = true;
};

struct Spacing {
  Vec2 item_spacing{8.0f, 3.0f};
  Margin window_margin = Margin::same(6.0f);
  Vec2 button_padding{4.0f, 1.0f};
  Margin menu_margin = Margin::same(6.0f);
  float indent = 18.0f;
  Vec2 interact_size{40.0f, 18.0f};  // minimum size of an interactive widget
  float menu_width = 150.0f;
  float tooltip_width = 500.0f;
  ScrollStyle scroll;
};

struct Interaction {
  float tooltip_delay = 0.5f;      // seconds the pointer must rest before a tooltip shows
  float drag_threshold = 6.0f;     // points of movement before a press becomes a drag
  float double_click_time = 0.3f;  // seconds
  float long_touch_time = 0.5f;    // seconds a press must rest before it is a long touch
};

struct Style {
  Spacing spacing;
  Interaction interaction;
  Visuals visuals = Visuals::dark();
  float animation_time = 1.0f / 12.0f;  // seconds
  float default_font_size = 14.0f;      // points
};

// What the system reports of its light or dark preference. Linux answers unknown
// unless a desktop portal says otherwise.
enum class SystemTheme : std::uint8_t { unknown, light, dark };

using StylePtr = std::shared_ptr<const Style>;

}  // namespace ui
