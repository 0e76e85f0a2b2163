#pragma once
// What the kit's button-like controls share: their hover transition, the colour of
// their focus ring, the activation keys they keep from other widgets, and whether a
// rectangle is worth painting in a ui.

#include <cstdint>

#include "ostrel/animation/transition.h"
#include "ostrel/components/size_class.h"
#include "ostrel/primitives/color.h"
#include "ostrel/primitives/icon.h"
#include "ostrel/state/keys.h"
#include "ostrel/state/kit_memory.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/response.h"
#include "ui/ui.h"

namespace ostrel::detail {

inline constexpr float kHoverSeconds = 0.1f;
inline constexpr float kToggleSeconds = 0.16f;  // toggles and selections

inline bool has_icon(Icon icon) {
  return static_cast<std::uint8_t>(icon) < static_cast<std::uint8_t>(Icon::None);
}

// Something of the rectangle can be seen in this ui.
inline bool visible_in(const ui::Ui& ui, ui::Rect rect) {
  return ui.is_visible() && rect.is_finite() && rect.is_positive() &&
         ui.clip_rect().intersects(rect);
}

using ostrel::size_class_metrics;
using ostrel::SizeClassMetrics;

// A rectangle of `size` centred on `centre` (icon squares, round buttons).
inline ui::Rect rect_around(ui::Vec2 centre, ui::Vec2 size) {
  return {{centre.x - size.x * 0.5f, centre.y - size.y * 0.5f},
          {centre.x + size.x * 0.5f, centre.y + size.y * 0.5f}};
}

// The hover amount 0..1 under the control id with "hover": towards 1 while `on`.
inline float hover_amount(const Theme& theme, ui::Context& ctx, ui::Id id, bool on) {
  return animate_bool_themed(theme, ctx, key_child(id, keys::kHover), on, kHoverSeconds,
                             Easing::EaseOutCubic);
}

// The ring of a focused control: accent on the quiet variants, the text colour on the
// filled ones, where an accent ring would vanish into the fill.
inline ui::Color32 focus_ring_color(const Theme& theme, ControlVariant variant) {
  return variant == ControlVariant::Primary || variant == ControlVariant::Danger ? theme.text
                                                                                 : theme.accent;
}

// A focused control that acted on a click or key takes every Space and Enter of the
// frame, so no other control reacts to the same key.
inline void consume_activation_keys(ui::Context& ctx) {
  ctx.input_mut().consume_key_presses(ui::Key::space);
  ctx.input_mut().consume_key_presses(ui::Key::enter);
}

}  // namespace ostrel::detail
