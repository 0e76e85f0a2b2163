#pragma once
// Two seconds of a 440 Hz sine through the real processor into a scope service, the
// right channel quieter and a little late, drained after every block as the editor
// would: a live analysis with levels, reductions, bands and scope points to draw.

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>

#include "nattle/realtime/mix_processor.h"
#include "nattle/realtime/shared_mix_state.h"
#include "nattle/service/scope/scope_service.h"

namespace nattle::views::testing {

inline constexpr double kLiveSineRate = 48000.0;
// A compressor well under the sine's level, fully mixed in, and some saturation.
inline constexpr std::array<std::pair<unsigned, float>, 4> kLiveSineSettings = {
    std::pair{13u, -36.0f}, std::pair{14u, 4.0f}, std::pair{18u, 100.0f}, std::pair{22u, 60.0f}};

// Feeds `scope` from the sine.
inline void feed_live_sine(ScopeService& scope) {
  constexpr int kBlocks = 375, kBlockFrames = 256;
  SharedMixState shared;
  MeterChannel channel{16384, 64, 256};
  MixProcessor processor{shared, channel, kLiveSineRate};
  auto link = shared.attach_editor();
  std::uint64_t n = 0;
  for (int block = 0; block < kBlocks; ++block) {
    processor.prepare_block(false);
    for (const auto& [id, value] : kLiveSineSettings) processor.set_plain_value(id, value);
    for (int i = 0; i < kBlockFrames; ++i, ++n) {
      const double t = 2.0 * std::numbers::pi * 440.0 * static_cast<double>(n) / kLiveSineRate;
      processor.process_frame(
          {0.5f * static_cast<float>(std::sin(t)), 0.3f * static_cast<float>(std::sin(t - 0.6))});
    }
    processor.publish();
    scope.update(channel);
  }
}

}  // namespace nattle::views::testing
