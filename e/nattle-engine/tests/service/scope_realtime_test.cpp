// The scope service against the real processor: the audio side on its own thread,
// the editor side draining the channel on this one.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>

#include "nattle/realtime/mix_processor.h"
#include "nattle/realtime/shared_mix_state.h"
#include "nattle/service/scope/scope_service.h"

namespace nattle {
namespace {

TEST(ScopeServiceWithProcessor, NeutralSineReadsTheSameRmsInAndOut) {
  SharedMixState shared;  // the start-up program: a neutral patch with the limiter off
  MeterChannel channel{16384, 64, 256};
  MixProcessor processor{shared, channel, 48000};
  auto link = shared.attach_editor();
  ASSERT_TRUE(link);

  std::atomic<bool> done{false};
  std::thread audio([&] {
    std::uint64_t n = 0;
    for (int block = 0; block < 250; ++block) {
      processor.prepare_block(false);
      for (int i = 0; i < 256; ++i, ++n) {
        const auto x = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 *
                                                          static_cast<double>(n) / 48000.0));
        processor.process_frame({x, x});
      }
      processor.publish();
      std::this_thread::yield();
    }
    done.store(true, std::memory_order_release);
  });

  ScopeService scope;
  while (!done.load(std::memory_order_acquire) || channel.samples().size() > 0) {
    scope.update(channel);
    std::this_thread::yield();
  }
  audio.join();
  scope.update(channel);

  ASSERT_EQ(scope.sample_rate(), 48000u);
  ASSERT_EQ(scope.valid_frames(), 8192u);
  const float expected = 20.0f * std::log10(0.5f / std::numbers::sqrt2_v<float>);  // -9.03 dB
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(scope.rms_levels()[i], expected, 0.05f) << i;
  EXPECT_TRUE(meters_have_signal(scope));
}

}  // namespace
}  // namespace nattle
