#pragma once
// The musical vocabulary the canvas and the editor share: pitch-class names and the
// label of a MIDI pitch, scales and snapping to them, and the five per-note properties
// with their ranges, rounding, display texts and colours.
//
// [any thread] Pure functions.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "ui/geometry.h"

namespace ostrel::pitch {

// "C", "C♯", "D", "E♭", … "B" for pitch classes 0..11.
std::string_view pitch_class_name(int pitch_class);
// Pitch classes 1, 3, 6, 8 and 10.
bool is_black_key(int pitch_class);

// The pitch class name followed by the octave floor(pitch / 12) - 1: "C4" for 60.
std::string pitch_name_octave(std::int32_t pitch);

struct PitchLabel {
  std::string name;        // of the nearest semitone
  std::int32_t cents = 0;  // the deviation from it, -50..50
};
// The nearest semitone of pitch limited to 0..127 and the deviation in cents; a
// non-finite pitch reads as C4 and 0.
PitchLabel format_pitch_label(float pitch);

// Twelve in-scale flags (C to B) and the tonic pitch class.
struct ScaleMask {
  std::array<bool, 12> in_scale{};
  std::uint8_t tonic = 0;

  // Every pitch class, tonic C: snapping goes to the nearest semitone.
  static ScaleMask chromatic();
  bool contains(int pitch_class) const;
  bool operator==(const ScaleMask&) const = default;
};

// The nearest in-scale MIDI pitch to pitch (limited to 0..127), the lower on a tie; the
// nearest semitone when no flag is set; 60 for a non-finite pitch.
float snap_to_scale(const ScaleMask& scale, float pitch);

// The per-note properties the editor edits, one byte. 5 stands for "no kind" where a
// kind is optional.
enum class PropertyKind : std::uint8_t { Gain = 0, Formant = 1, Vibrato = 2, Drift = 3, Fine = 4 };
inline constexpr std::uint8_t kNoPropertyKind = 5;
inline constexpr std::array<PropertyKind, 5> kPropertyKinds = {
    PropertyKind::Gain, PropertyKind::Formant, PropertyKind::Vibrato, PropertyKind::Drift,
    PropertyKind::Fine};

// A byte read as a kind; none for 5 and above.
bool property_kind_from_byte(std::uint8_t byte, PropertyKind& kind);

struct PropertyRange {
  float low;
  float high;
};
// Gain -24..12 dB, formant -12..12 st, vibrato 0..2, drift 0..1, fine -100..100 cents.
PropertyRange property_range(PropertyKind kind);
// What a non-finite value stands for: 1 for vibrato, 0 otherwise.
float property_default(PropertyKind kind);
// The catalog key of the kind's lane name ("lane.gain", …).
std::string_view property_lane_key(PropertyKind kind);
// The kind's English lane name ("Gain", …).
std::string_view property_lane_name(PropertyKind kind);
// The kind's colour in the dark or the light palette.
ui::Color32 property_colour(PropertyKind kind, bool dark);

// The value limited to the kind's range (a non-finite one: the default) and rounded to
// the kind's step (0.1 for gain and formant, 0.01 for vibrato and drift, 1 for fine),
// halves away from zero.
float quantize(PropertyKind kind, float value);
// The display text: "+3.5 dB", "-1.0 st", "85%", "26%", "+12¢".
std::string format(PropertyKind kind, float value);

}  // namespace ostrel::pitch
