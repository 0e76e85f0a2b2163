/*
 * Tests the output callback together with its buffer: channel spreading, sample conversion,
 * splitting into blocks, block times, single ownership of the state and freedom from allocation. A
 * Rig puts a recording renderer behind a CallbackBuffer, and run() calls the callback on a plain
 * vector in place of a device. Expected values follow from the renderer's constant left and right
 * samples, so no sound hardware is needed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "audio_device/callback_buffer.h"
#include "testing/allocation_counter.h"

namespace audio_device {
namespace {

using namespace std::chrono_literals;

// Writes left = value, right = -value; records each block's size and instant.
struct RecordingRenderer final : BlockRenderer {
  float left_value = 0.25f, right_value = -0.5f;
  // Fixed arrays keep recording free of allocations, which AllocatesNothing depends on. Calls
  // after the eighth are counted but not recorded.
  std::array<std::size_t, 8> sizes{};
  std::array<std::optional<BlockClock::time_point>, 8> instants{};
  std::size_t calls = 0;
  void render_block(std::span<float> l, std::span<float> r,
                    std::optional<BlockClock::time_point> instant) noexcept override {
    if (calls < sizes.size()) {
      sizes[calls] = l.size();
      instants[calls] = instant;
    }
    ++calls;
    for (auto& v : l) v = left_value;
    for (auto& v : r) v = right_value;
  }
};

// A plain global, because the promote hook is a function pointer and can't capture anything. Tests
// that check it must reset it first.
int g_promotions = 0;
void count_promotion(std::uint32_t, std::uint32_t rate) noexcept {
  ++g_promotions;
  EXPECT_GE(rate, 8000u);
}

struct Rig {
  // Not owned: the renderer belongs to the CallbackBuffer, so this pointer is valid only while the
  // slot or a callback keeps that alive.
  RecordingRenderer* renderer = nullptr;
  std::shared_ptr<CallbackStateSlot> slot;
  Rig(std::uint16_t channels, std::uint32_t block, std::uint32_t rate = 48000,
      bool promote = false) {
    auto r = std::make_unique<RecordingRenderer>();
    renderer = r.get();
    auto buffer = std::make_unique<CallbackBuffer>(std::move(r), channels, block, rate, promote);
    // Replaces the promotion function, so tests count requests and leave the real thread priority
    // alone.
    buffer->promote = &count_promotion;
    slot = std::make_shared<CallbackStateSlot>(std::move(buffer));
  }
};

template <class T>
std::vector<T> run(OutputCallback& cb, std::size_t samples, CallbackInfo info = {}) {
  // The size counts samples, not frames: 12 samples on six channels are two frames.
  std::vector<T> out(samples);
  cb(DeviceBuffer{out.data(), samples}, info);
  return out;
}

TEST(OutputCallback, SpreadsStereoOverDeviceChannels) {
  {
    Rig rig(1, 64);
    OutputCallback cb(rig.slot, SampleFormat::F32);
    auto out = run<float>(cb, 4);
    // Mono gets the average of both sides: (0.25 - 0.5) * 0.5 = -0.125.
    for (float v : out) EXPECT_FLOAT_EQ(v, (0.25f - 0.5f) * 0.5f);
  }
  {
    Rig rig(6, 64);
    OutputCallback cb(rig.slot, SampleFormat::F32);
    auto out = run<float>(cb, 12);
    // Left and right go to the first two channels and the others stay silent.
    const float frame[6] = {0.25f, -0.5f, 0, 0, 0, 0};
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], frame[i % 6]) << i;
  }
}

TEST(OutputCallback, NonFiniteSamplesBecomeSilenceInUnsigned8) {
  Rig rig(2, 16);
  rig.renderer->left_value = std::numeric_limits<float>::quiet_NaN();
  rig.renderer->right_value = 1.0f;
  OutputCallback cb(rig.slot, SampleFormat::U8);
  auto out = run<std::uint8_t>(cb, 4);
  // Silence in unsigned 8-bit is the midpoint 128, which NaN turns into; 1.0 lands on the top
  // value 255.
  EXPECT_EQ(out, (std::vector<std::uint8_t>{128, 255, 128, 255}));
}

TEST(OutputCallback, RendersLongBuffersInBlocksWithTheirInstants) {
  Rig rig(2, 512);
  OutputCallback cb(rig.slot, SampleFormat::F32);
  CallbackInfo info{StreamInstant(10s), StreamInstant(10s + 5ms)};
  const auto before = BlockClock::now();
  // 2000 samples on two channels are 1000 frames, so blocks of 512 give 512 and then 488.
  run<float>(cb, 2000, info);
  const auto after = BlockClock::now();
  ASSERT_EQ(rig.renderer->calls, 2u);
  EXPECT_EQ(rig.renderer->sizes[0], 512u);
  EXPECT_EQ(rig.renderer->sizes[1], 488u);
  ASSERT_TRUE(rig.renderer->instants[0] && rig.renderer->instants[1]);
  // The callback reads the clock somewhere between before and after, so its first instant can only
  // be bounded: that reading plus the 5 ms between the two stream instants.
  EXPECT_GE(*rig.renderer->instants[0], before + 5ms);
  EXPECT_LE(*rig.renderer->instants[0], after + 5ms);
  // The second block starts 512 frames later: 512 / 48000 s, cut to 10,666,666 ns.
  const auto step = *rig.renderer->instants[1] - *rig.renderer->instants[0];
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::nanoseconds>(step).count(),
            512'000'000'000LL / 48000);
}

TEST(OutputCallback, TrailingPartialFrameIsSilence) {
  Rig rig(2, 4);
  OutputCallback cb(rig.slot, SampleFormat::I16);
  auto out = run<std::int16_t>(cb, 9);  // one chunk of 4 frames, then half a frame
  // Index 7 is the last right sample, -0.5 * 32768. Index 8 has no partner to make a frame, so it
  // is zeroed and causes no second render call.
  EXPECT_EQ(out[7], -16384);
  EXPECT_EQ(out[8], 0);
  EXPECT_EQ(rig.renderer->calls, 1u);
}

TEST(BlockInstantBase, NeedsBothInstantsAndAGapOfAtMostTwoSeconds) {
  const auto now = BlockClock::time_point(100s);
  struct Case {
    CallbackInfo info;
    std::optional<std::chrono::nanoseconds> offset;
  };
  // Exactly two seconds still counts, while one nanosecond more, a playback time before the
  // callback time, or a missing instant gives no base.
  const Case cases[] = {
      {{StreamInstant(1s), StreamInstant(3s)}, 2s},
      {{StreamInstant(1s), StreamInstant(3s + 1ns)}, std::nullopt},
      {{StreamInstant(3s), StreamInstant(1s)}, std::nullopt},
      {{std::nullopt, StreamInstant(1s)}, std::nullopt},
      {{StreamInstant(1s), std::nullopt}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto base = block_instant_base(c.info, now);
    ASSERT_EQ(base.has_value(), c.offset.has_value());
    if (base) {
      EXPECT_EQ(*base - now, *c.offset);
    }
  }
}

TEST(OutputCallback, OnlyOneCallbackTakesTheStateAndPromotesOnce) {
  g_promotions = 0;
  Rig rig(2, 32, 44100, true);
  OutputCallback first(rig.slot, SampleFormat::F32);
  OutputCallback second(rig.slot, SampleFormat::U16);
  run<float>(first, 8);
  // The second run shows that promotion happens once per state, not once per call.
  run<float>(first, 8);
  EXPECT_EQ(g_promotions, 1);
  auto silent = run<std::uint16_t>(second, 8);
  // A callback that finds the slot already emptied writes silence, which is 32768 in unsigned
  // 16-bit.
  for (auto v : silent) EXPECT_EQ(v, 32768);
  EXPECT_NE(first.state(), nullptr);
  EXPECT_EQ(second.state(), nullptr);
}

TEST(OutputCallback, AllocatesNothing) {
  Rig rig(2, 512, 48000, true);
  OutputCallback cb(rig.slot, SampleFormat::I32);
  std::vector<std::int32_t> out(4096);
  CallbackInfo info{StreamInstant(1s), StreamInstant(1s + 1ms)};
  // Counting starts after all setup, so the first call, which takes the state and promotes, is
  // measured too. Each call renders 2048 frames in four blocks.
  testing_support::AllocationCounter counter;
  for (int i = 0; i < 4; ++i) cb(DeviceBuffer{out.data(), out.size()}, info);
  // Paused before the checks so that allocations by the test framework aren't counted.
  counter.pause();
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_EQ(counter.frees(), 0u);
}

}  // namespace
}  // namespace audio_device
