#pragma once
// A block's returned frames added into the host's buffers, shared by the block roads of
// the voice's render. Internal to the runtime.

#include <cstddef>
#include <cstring>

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
}  // namespace synth
