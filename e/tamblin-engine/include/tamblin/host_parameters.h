#pragma once
// The plug-in build's 26 automatable host parameters. None is stored on its
// own: each is a view onto one field of the live session. Ids 0..7 are the
// master and transport controls, ids 8..25 are 8 + 3 x stem + k for the stems
// in kind order (vocals, drums, bass, guitar, keyboard, other) with k = 0
// volume, 1 mute, 2 solo. Normalized values are 0..1; plain values are what a
// host shows (percent, speed factor, semitones, 0 or 1). Pure functions: any
// thread, no lock; the session ones need the engine lock's holder.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tamblin/practice_session.h"

namespace tamblin {

enum class HostParameter : std::uint16_t {
  MasterVolume = 0,    // masterVolume 0..2, shown 0..200 %
  PlaybackSpeed = 1,   // speedFactor 0.25..2
  PitchTranspose = 2,  // pitchShift -12..12 whole semitones
  TransportPlay = 3,
  AbLoop = 4,
  DawHostSync = 5,
  InputMonitor = 6,  // inputThru 0..1, shown 0..100 %
  Bypass = 7,
  FirstStem = 8,
};
inline constexpr std::uint16_t kHostParameterCount = 26;

// The id of one control of a stem.
enum class StemControl : std::uint8_t { Volume = 0, Mute = 1, Solo = 2 };
std::uint16_t stem_parameter_id(StemKind stem, StemControl control) noexcept;

// The table columns; unknown ids give empty texts and zeros.
std::string parameter_title(std::uint16_t id);                 // "Master Volume", "Other Solo"
std::string parameter_short_title(std::uint16_t id);           // "Master", "VOX Vol"
std::string_view parameter_units(std::uint16_t id) noexcept;   // "%", "x", "st" or empty
std::int32_t parameter_step_count(std::uint16_t id) noexcept;  // 1 for switches, else 0
std::int32_t parameter_unit_id(std::uint16_t id) noexcept;     // 1 master & transport, 2 + stem
bool parameter_is_bypass(std::uint16_t id) noexcept;
// The normalized value of a freshly created session.
double parameter_default_normalized(std::uint16_t id);

// The normalized value the session holds now (0 for unknown ids).
float normalized_from_session(std::uint16_t id, const PracticeSession& session);
// Writes one parameter into the session: a non-finite value counts as 0, others
// are clamped to 0..1; switches are on from 0.5. Unknown ids change nothing.
void apply_host_parameter(std::uint16_t id, PracticeSession& session, float normalized);

// normalizedParamToPlain / plainParamToNormalized of the host. A non-finite
// normalized value counts as 0; a non-finite plain value gives 0.
double normalized_to_plain(std::uint16_t id, double normalized) noexcept;
float plain_to_normalized(std::uint16_t id, double plain) noexcept;

// The text of the session's current value ("100%", "1.00x", "+3 st", "Host Sync").
std::string parameter_value_text(std::uint16_t id, const PracticeSession& session);
// A host's text read back as a normalized value; nothing when it is refused
// (empty, or not a number where one is needed). Words that are not "on" words
// are accepted as 0.
std::optional<float> parse_parameter_text(std::uint16_t id, std::string_view text);

}  // namespace tamblin
