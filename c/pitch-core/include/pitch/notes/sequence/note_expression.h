#pragma once
// How a sung note moves around its centre: the straight-line drift through its
// cents curve, the modulation left around that line, and either a periodic
// vibrato or a clean glide.

#include <cstdint>
#include <optional>

#include "pitch/contour/pitch_hz.h"

namespace pitch {

struct Vibrato {
  std::uint64_t onset = 0;   // source sample of the first frame reaching 0.6 of the RMS
  float rate_hz = 0.0f;      // Hz
  float depth_cents = 0.0f;  // amplitude of a sine with the modulation's RMS

  friend bool operator==(const Vibrato&, const Vibrato&) = default;
};

struct Glide {
  PitchHz from;  // pitch of the note's first voiced frame
  PitchHz to;    // pitch of its last voiced frame

  friend bool operator==(const Glide&, const Glide&) = default;
};

struct NoteExpression {
  float drift_cents = 0.0f;           // change along the fitted line, first to last voiced frame
  float modulation_rms_cents = 0.0f;  // RMS around that line
  std::optional<Vibrato> vibrato;
  std::optional<Glide> glide;  // only without a vibrato

  friend bool operator==(const NoteExpression&, const NoteExpression&) = default;
};

}  // namespace pitch
