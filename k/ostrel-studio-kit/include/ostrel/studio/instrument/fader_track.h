#pragma once
// A fader's straight track and cap, as the pointer sees it: the rectangle the cap
// travels in and the cap's size. Horizontal values grow to the right, vertical ones
// upwards (screen y grows downwards).
//
// [any thread] (pure)

#include <cstdint>
#include <optional>

#include "ui/geometry.h"

namespace ostrel::studio {

struct FaderTrack {
  static constexpr std::uint32_t kHorizontal = 0;
  static constexpr std::uint32_t kVertical = 1;

  std::uint32_t orientation = kVertical;
  float cap_width = 0.0f;   // across the track, points
  float cap_length = 0.0f;  // along the track, points; 0 or less: not grabbable
  ui::Rect track;

  // For a vertical track with the cap at position t (0..1), the pointer's y minus
  // the cap's centre y when the pointer lies on the cap; none otherwise, and always
  // none for a horizontal track or a cap that cannot be grabbed.
  std::optional<float> cap_hit(ui::Vec2 pointer, double t) const;
};

}  // namespace ostrel::studio
