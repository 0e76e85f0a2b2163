#pragma once
// The benchmarks' sample: a stereo sine sweep of `frames` frames, prepared for playback.

#include <cmath>
#include <cstddef>

#include "synth/sample_playback.h"

namespace synth::bench {

inline PreparedSample stereo_sample(std::size_t frames) {
  SampleAsset a;
  a.id = 1;
  a.channels = 2;
  a.points.resize(frames * 2);
  for (std::size_t i = 0; i < a.points.size(); ++i)
    a.points[i] = static_cast<float>(std::sin(0.0137 * static_cast<double>(i)));
  return *PreparedLevels::build(a);
}

}  // namespace synth::bench
