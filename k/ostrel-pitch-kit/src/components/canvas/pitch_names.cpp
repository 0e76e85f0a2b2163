/*
 * Turns pitches and note properties into names, ranges, colours and display text, and snaps
 * pitches to a scale. Pitch classes are folded into 0 to 11 before a table is read, so negative
 * pitches work too. For properties, quantize limits a value with property_range and falls back on
 * property_default, while format only writes the value out. The functions keep no state.
 */
#include "ostrel/pitch/canvas/pitch_names.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>

#include "base/saturate.h"
#include "ostrel/pitch/canvas/numeric.h"

namespace ostrel::pitch {
namespace {

constexpr std::string_view kClassNames[12] = {"C", "C\u266F", "D", "E\u266D", "E", "F", "F\u266F",
                                              "G", "A\u266D", "A", "B\u266D", "B"};

// The second modulo is needed because % keeps the sign in C++: -3 % 12 is -3, then 9, which is A.
int pitch_class_of(std::int32_t pitch) {
  return ((pitch % 12) + 12) % 12;
}

}  // namespace

std::string_view pitch_class_name(int pitch_class) {
  return kClassNames[((pitch_class % 12) + 12) % 12];
}

bool is_black_key(int pitch_class) {
  switch (((pitch_class % 12) + 12) % 12) {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10:
      return true;
    default:
      return false;
  }
}

std::string pitch_name_octave(std::int32_t pitch) {
  // Floor division: -3 lies in octave -1 like 0 does.
  const std::int64_t p = pitch;
  // Pitch 60 gives 60 / 12 - 1 = 4, so "C4". For negatives, adding 11 before dividing rounds
  // downwards: -3 gives -(14 / 12) - 1 = -2. The 64-bit copy lets the lowest 32-bit value be
  // negated without overflow.
  const std::int64_t octave = (p >= 0 ? p / 12 : -((-p + 11) / 12)) - 1;
  return fmt::format("{}{}", pitch_class_name(pitch_class_of(pitch)), octave);
}

// Splits a pitch into the nearest note and the cents left over: 60.4 is C4 with 40. Halves round
// up, so 60.5 is the note above with -50. A non-finite pitch reads as C4 with 0.
PitchLabel format_pitch_label(float pitch) {
  if (!std::isfinite(pitch)) return {pitch_name_octave(60), 0};
  const float x = clamp_value(pitch, 0.0f, 127.0f);
  const float n = std::round(x);
  return {pitch_name_octave(base::saturating_cast<std::int32_t>(n)),
          base::saturating_round<std::int32_t>((x - n) * 100.0f)};
}

ScaleMask ScaleMask::chromatic() {
  ScaleMask m;
  m.in_scale.fill(true);
  m.tonic = 0;
  return m;
}

// The index is the absolute class, with 0 for C, and the tonic plays no part. Whole pitches may be
// passed in, as snap_to_scale does.
bool ScaleMask::contains(int pitch_class) const {
  return in_scale[static_cast<std::size_t>(((pitch_class % 12) + 12) % 12)];
}

float snap_to_scale(const ScaleMask& scale, float pitch) {
  if (!std::isfinite(pitch)) return 60.0f;
  const float x = clamp_value(pitch, 0.0f, 127.0f);
  bool any = false;
  for (bool f : scale.in_scale) any = any || f;
  if (!any) return std::round(x);
  const std::int32_t n = base::saturating_round<std::int32_t>(x);
  std::int32_t best = -1;
  float best_distance = 0.0f;
  // Even when cut off at 0 or 127, this window holds each pitch class at least once, so a mask
  // with any note set finds a match.
  for (std::int32_t c = n - 12; c <= n + 12; ++c) {
    if (c < 0 || c > 127 || !scale.contains(c)) continue;
    const float d = std::fabs(static_cast<float>(c) - x);
    // The strict comparison leaves ties with the lower note: 60.5 in a chromatic mask gives 60.
    if (best < 0 || d < best_distance) {
      best = c;
      best_distance = d;
    }
  }
  return best < 0 ? std::round(x) : static_cast<float>(best);
}

// On false, kind is left untouched, so the caller must check the result before using it.
bool property_kind_from_byte(std::uint8_t byte, PropertyKind& kind) {
  if (byte >= kNoPropertyKind) return false;
  kind = static_cast<PropertyKind>(byte);
  return true;
}

PropertyRange property_range(PropertyKind kind) {
  switch (kind) {
    case PropertyKind::Gain:
      return {-24.0f, 12.0f};
    case PropertyKind::Formant:
      return {-12.0f, 12.0f};
    case PropertyKind::Vibrato:
      return {0.0f, 2.0f};
    case PropertyKind::Drift:
      return {0.0f, 1.0f};
    case PropertyKind::Fine:
      return {-100.0f, 100.0f};
  }
  return {0.0f, 1.0f};
}

float property_default(PropertyKind kind) {
  return kind == PropertyKind::Vibrato ? 1.0f : 0.0f;
}

std::string_view property_lane_key(PropertyKind kind) {
  switch (kind) {
    case PropertyKind::Gain:
      return "lane.gain";
    case PropertyKind::Formant:
      return "lane.formant";
    case PropertyKind::Vibrato:
      return "lane.vibrato";
    case PropertyKind::Drift:
      return "lane.drift";
    case PropertyKind::Fine:
      return "lane.fine";
  }
  return "lane.gain";
}

std::string_view property_lane_name(PropertyKind kind) {
  switch (kind) {
    case PropertyKind::Gain:
      return "Gain";
    case PropertyKind::Formant:
      return "Formant";
    case PropertyKind::Vibrato:
      return "Vibrato";
    case PropertyKind::Drift:
      return "Drift";
    case PropertyKind::Fine:
      return "Fine";
  }
  return "Gain";
}

ui::Color32 property_colour(PropertyKind kind, bool dark) {
  switch (kind) {
    case PropertyKind::Gain:
      return dark ? rgb(242, 126, 58) : rgb(204, 78, 18);
    case PropertyKind::Formant:
      return dark ? rgb(138, 174, 226) : rgb(66, 108, 168);
    case PropertyKind::Vibrato:
      return dark ? rgb(232, 178, 96) : rgb(186, 120, 32);
    case PropertyKind::Drift:
      return dark ? rgb(228, 114, 102) : rgb(192, 68, 56);
    case PropertyKind::Fine:
      return dark ? rgb(168, 192, 218) : rgb(84, 112, 146);
  }
  return rgb(128, 128, 128);
}

// Rounds to the step that format displays: 3.14 for Gain becomes 3.1, and 0.237 for Drift becomes
// 0.24, shown as 24%.
float quantize(PropertyKind kind, float value) {
  const PropertyRange r = property_range(kind);
  const float v = std::isfinite(value) ? clamp_value(value, r.low, r.high) : property_default(kind);
  switch (kind) {
    case PropertyKind::Gain:
    case PropertyKind::Formant:
      return std::round(v * 10.0f) / 10.0f;
    case PropertyKind::Vibrato:
    case PropertyKind::Drift:
      return std::round(v * 100.0f) / 100.0f;
    case PropertyKind::Fine:
      return std::round(v);
  }
  return v;
}

// Does not limit the value to its range; a caller that wants that runs quantize first.
std::string format(PropertyKind kind, float value) {
  const float v = std::isfinite(value) ? value : property_default(kind);
  switch (kind) {
    case PropertyKind::Gain:
      return fmt::format("{:+.1f} dB", v);
    case PropertyKind::Formant:
      return fmt::format("{:+.1f} st", v);
    case PropertyKind::Vibrato:
    case PropertyKind::Drift:
      return fmt::format("{:.0f}%", v * 100.0f);
    case PropertyKind::Fine:
      return fmt::format("{:+.0f}\u00A2", v);
  }
  return {};
}

}  // namespace ostrel::pitch
