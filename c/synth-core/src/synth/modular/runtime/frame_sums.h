#pragma once
// The blocks of a voice's frames into a legacy return, shared by the voice's render roads.
// Internal to the runtime.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>

#include "synth/modular_voice.h"

namespace synth {
namespace {

// to[k] += from[k] for k < count, four frames a vector (the same binary32 sums).
[[maybe_unused]] void add_frames(float* to, const float* from, std::size_t count) noexcept {
  using Four = float __attribute__((vector_size(16)));
  std::size_t k = 0;
  for (; k + 4 <= count; k += 4) {
    Four a;
    Four b;
    std::memcpy(&a, to + k, sizeof a);
    std::memcpy(&b, from + k, sizeof b);
    a = a + b;
    std::memcpy(to + k, &a, sizeof a);
  }
  for (; k < count; ++k) to[k] += from[k];
}

}  // namespace

template <typename Graph>
[[gnu::always_inline]] inline void ModularVoice::legacy_blocks(LegacyReturn& legacy,
                                                               std::span<float> left,
                                                               std::span<float> right,
                                                               Graph&& graph) noexcept {
  const std::size_t n = std::min(left.size(), right.size());
  constexpr std::size_t kBlock = GraphReturnStage::kBlockFrames;
  // Sub-samples past the factor stay 0: the return reads four a frame.
  float sub_left[kBlock][4] = {};
  float sub_right[kBlock][4] = {};
  float gains[kBlock];
  float out_left[kBlock];
  float out_right[kBlock];
  std::size_t i = 0;
  while (i < n && sounding()) {
    const auto [m, faded] = frame_gains(gains, std::min(kBlock, n - i));
    graph(sub_left, sub_right, m);
    rendered_since_note_ = true;
    legacy.render_frames(&sub_left[0][0], &sub_right[0][0], gains, m, out_left, out_right);
    add_frames(left.data() + i, out_left, m);
    add_frames(right.data() + i, out_right, m);
    i += m;
    if (faded) {
      reset();
      return;
    }
  }
}

}  // namespace synth
