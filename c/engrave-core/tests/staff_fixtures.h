#pragma once
// Small score measures for the layout tests, built with the score model's own
// constructors.

#include <cstdint>
#include <string>
#include <vector>

#include "engrave/staff/placement_model.h"
#include "score/grand_staff.h"
#include "score/timeline.h"

namespace engrave::testing {

using score::Step;

inline score::ScoreNote note(std::uint64_t id, std::uint32_t onset, std::uint32_t duration,
                             Step step, std::int8_t octave, std::int8_t alter = 0,
                             std::uint8_t staff = 1, std::uint16_t voice = 1) {
  score::ScoreNote n;
  n.event_id = id;
  n.onset = onset;
  n.duration = duration;
  n.pitch = {step, alter, octave};
  n.staff = staff;
  n.voice = voice;
  return n;
}

inline score::ScoreRest rest(std::uint64_t id, std::uint32_t onset, std::uint32_t duration,
                             std::uint8_t staff = 1, std::uint16_t voice = 1) {
  score::ScoreRest r;
  r.event_id = id;
  r.onset = onset;
  r.duration = duration;
  r.staff = staff;
  r.voice = voice;
  return r;
}

// A grand-staff measure (treble over bass) of the given divisions and signature.
inline score::Measure measure(std::uint16_t divisions = 2, std::uint8_t beats = 4,
                              std::uint8_t beat_type = 4, std::int8_t fifths = 0) {
  score::MeasureAttributes attributes = score::grand_staff_attributes();
  attributes.divisions = divisions;
  attributes.beats = beats;
  attributes.beat_type = beat_type;
  attributes.fifths = fifths;
  return score::Measure::new_measure("1", attributes);
}

constexpr float kSpace = 8.5f;

// Two staves, the upper top line at y 100, 40 points apart.
inline std::vector<StaffFrame> frames(std::uint8_t count = 2) {
  std::vector<StaffFrame> out;
  for (std::uint8_t i = 0; i < count; ++i) out.push_back({100.0f + i * (4 * kSpace + 40), kSpace});
  return out;
}

// Onsets mapped linearly from x 100 at the downbeat to x 300 at the barline.
inline MeasureTimeMap linear_map(float length) {
  return MeasureTimeMap{{{0.0f, 100.0f}, {1.0f, 300.0f}}, length};
}

// Spans laid end to end, `quarters` long each at `ppq`; measure k under span k.
inline std::vector<MeasureSpan> spans(std::size_t count, std::uint64_t quarters = 4,
                                      std::uint64_t ppq = 960) {
  std::vector<MeasureSpan> out;
  for (std::size_t k = 0; k < count; ++k) {
    MeasureSpan span;
    span.number = std::to_string(k + 1);
    span.index = span.measure_index = k;
    span.start = k * quarters * ppq;
    span.end = (k + 1) * quarters * ppq;
    span.quarters_num = quarters;
    span.quarters_den = 1;
    out.push_back(span);
  }
  return out;
}

inline score::ScorePart part(std::vector<score::Measure> measures) {
  score::ScorePart p;
  p.id = "P1";
  p.measures = std::move(measures);
  return p;
}

}  // namespace engrave::testing
