#include "ostrel/studio/instrument/fader_track.h"

#include <cmath>

namespace ostrel::studio {

// Tests whether the pointer is on a vertical fader's cap and returns its signed distance from the
// cap's centre, positive below it.
std::optional<float> FaderTrack::cap_hit(ui::Vec2 pointer, double t) const {
  if (orientation != kVertical || !(cap_length > 0.0f) || !std::isfinite(t)) return std::nullopt;
  const double length = static_cast<double>(track.max.y) - track.min.y;
  // At t = 0 the cap is centred on the track's bottom edge.
  const double centre_y = track.max.y - t * length;
  const double centre_x = (static_cast<double>(track.min.x) + track.max.x) * 0.5;
  const double offset = pointer.y - centre_y;
  if (std::abs(offset) > cap_length * 0.5 || std::abs(pointer.x - centre_x) > cap_width * 0.5)
    return std::nullopt;
  return static_cast<float>(offset);
}

}  // namespace ostrel::studio
