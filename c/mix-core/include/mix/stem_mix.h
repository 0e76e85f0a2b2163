#pragma once
// StemMix: the fader, pan, mute and solo of one stem, as the mixdown applies them
// and as documents store them (a harmony voice's "mix").

#include <expected>

#include "base/json.h"
#include "mix/mixdown_error.h"

namespace mix {

struct StemMix {
  float gain = 1.0f;  // linear fader, 0..=16 (16 is about +24 dB)
  float pan = 0.0f;   // -1 full left, 0 centre, +1 full right
  bool mute = false;  // a muted stem is never mixed
  bool solo = false;  // any soloed, unmuted stem silences the unsoloed ones

  // Gain within [0, 16] and |pan| at most 1, NaN failing; else InvalidStem.
  std::expected<void, MixdownError> validate() const;

  friend bool operator==(const StemMix&, const StemMix&) = default;
};

// {"gain":…,"pan":…,"mute":…,"solo":…}, non-finite floats as null.
base::json::Value stem_mix_to_json(const StemMix& mix);
// An object whose keys may each be missing (taking the defaults) and may not be
// unknown, or an array of up to four values in field order. No range check.
std::expected<StemMix, base::json::JsonError> stem_mix_from_json(const base::json::Value& value);

}  // namespace mix
