#pragma once
// The pitch of one short mono block by normalized autocorrelation: the first
// clear peak after the correlation dips (else the strongest lag), refined by a
// parabola and named as a note with octave and cents. Stateless; polls no
// cancel token. [any thread]

#include <cstdint>
#include <optional>
#include <span>

namespace pitch {

struct SimplePitchSettings {
  float lowest_hz = 80.0f;
  float highest_hz = 1000.0f;
  float min_mean_power = 0.00000001f;
  float clarity_threshold = 0.96f;
};

struct PitchEstimate {
  float frequency = 0.0f;        // Hz
  float clarity = 0.0f;          // 0..1
  std::uint8_t pitch_class = 0;  // 0 = C .. 11 = B
  std::int32_t octave = 0;
  float cents = 0.0f;  // from the named note, about -50..+50
};

// The stored form of "no estimate": a pitch class byte of 13.
inline constexpr std::uint8_t kNoPitchClass = 13;

// Nothing for an empty block, a rate of 0, too little power, no clear enough
// peak, or a frequency outside the settings' range.
std::optional<PitchEstimate> estimate_pitch(std::span<const float> samples, std::uint32_t rate,
                                            const SimplePitchSettings& settings);

}  // namespace pitch
