#pragma once
// Small passive labels: the badge, a pill with a short text in one of five tones (a
// status or a count beside a settings row or a menu item), and the tag chip, its larger
// sibling with an optional icon and a pulsing status dot (a version chip, a live state).
// Both sense hover only and keep no state.
//
// [ui thread]

#include <cstdint>
#include <string>
#include <string_view>

#include "ostrel/primitives/icon.h"
#include "ui/geometry.h"
#include "ui/response.h"

namespace ui {
class Ui;
}

namespace ostrel {

struct Theme;

// One byte; any value above Danger reads as Neutral.
enum class BadgeTone : std::uint8_t {
  Neutral = 0,
  Accent = 1,
  Success = 2,
  Warning = 3,
  Danger = 4
};

// text_muted, accent_text, success, warning or danger.
ui::Color32 badge_tone_color(const Theme& theme, BadgeTone tone);

class Badge {
 public:
  explicit Badge(std::string text, BadgeTone tone = BadgeTone::Neutral);

  const std::string& text() const { return text_; }
  BadgeTone tone() const { return tone_; }

  // 11-point text, 14 points wider than the text and at least 20 high (whole points);
  // described as a label with the text.
  ui::Response show(ui::Ui& ui) const;

 private:
  std::string text_;
  BadgeTone tone_;
};

// A 22-point chip, at least 28 wide: an optional pulsing dot (phase 0..1 of its pulse;
// not finite reads as 0), an optional icon (Icon::None: none) and the text.
ui::Response tag_chip(ui::Ui& ui, const Theme& theme, Icon icon, std::string_view text,
                      BadgeTone tone, bool pulse, float phase);

}  // namespace ostrel
