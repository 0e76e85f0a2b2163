#pragma once
// The toast column: short notices (info, success, warning, error) floating above the
// editor in one column of cards, each with an optional action button and a close
// button. The caller owns the toasts and their lifetimes; the stack draws them and
// reports what was clicked.
//
// [ui thread]

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ostrel/primitives/icon.h"
#include "ui/area.h"

namespace ostrel {

struct Theme;

struct Toast {
  std::string message;  // may hold several lines ("\n"; a trailing "\r" is dropped)
  std::optional<std::string> action;
  std::string title;
  std::string id_salt;
  std::uint8_t tone = 1;  // 1 info, 2 success, 3 warning, 4 error; any other: muted info
  bool closable = true;
};

// What a click on a card asks: kind 0 its action button, 1 its close button.
struct ToastEvent {
  std::uint8_t kind = 0;
  std::size_t index = 0;
  bool operator==(const ToastEvent&) const = default;
};

struct ToastStackStyle {
  float column_width = 360.0f;
  ui::Color32 card_fill;
  ui::Color32 edge;
  ui::Color32 title;
  ui::Color32 body;
  std::string dismiss_label;  // accessible name of the close buttons
};

struct ToastTone {
  Icon icon;
  ui::Color32 tint;
};
ToastTone toast_tone(const Theme& theme, std::uint8_t tone);

// Draws the column inside the floating area the caller prepared, appending to
// `events`. The first, invisible sizing pass of the area is discarded so the column is
// measured before it is shown.
ui::AreaResponse present_toasts(const ui::Area& area, ui::Context& ctx, const Theme& theme,
                                std::span<const Toast> toasts, const ToastStackStyle& style,
                                std::vector<ToastEvent>& events);

class ToastStack {
 public:
  // 0 bottom-right, 1 top-right at a fixed position, 2 bottom-centre; other bytes read 0.
  explicit ToastStack(std::uint8_t placement = 0) : placement_(placement) {}
  // The distance from the anchored edge; absent: 40 (bottom placements) or 54 (top).
  ToastStack& offset(float points) {
    offset_ = points;
    return *this;
  }

  // Column width = min(requested, max(screen width - 32, 160)). With no toasts nothing is
  // drawn and nothing returned.
  std::vector<ToastEvent> show(ui::Context& ctx, ui::Id id, const Theme& theme,
                               std::span<const Toast> toasts, ToastStackStyle style) const;

 private:
  std::uint8_t placement_;
  std::optional<float> offset_;
};

}  // namespace ostrel
