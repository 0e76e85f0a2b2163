#pragma once
// WaveformPoint: one point of a song's overview, summarising a stretch of audio.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tamblin {

struct WaveformPoint {
  std::uint64_t offsetMs = 0;  // start of the stretch, milliseconds
  float min = 0.0f;            // lowest sample, within -1..1
  float max = 0.0f;            // highest sample, within -1..1
  std::optional<float> rms;    // absent when the stretch held no finite sample

  friend bool operator==(const WaveformPoint&, const WaveformPoint&) = default;
};

// A shared, immutable list of points: the session, the view and the levels refer
// to one list and never copy it. Never null where the engine hands one out.
using WaveformPoints = std::shared_ptr<const std::vector<WaveformPoint>>;

}  // namespace tamblin
