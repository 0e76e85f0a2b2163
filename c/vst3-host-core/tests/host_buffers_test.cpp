/*
 * Drives HostAudioBuffers through the cycle a host runs for each block. A layout of bus slots is
 * built into storage, bind loads a stereo pair and an optional sidechain and hands out the raw bus
 * arrays, and copy_back takes output bus 0 to the caller's two channels. Build comes first, and
 * the tests that call copy_back call bind before it. Some of them change output samples in
 * between, as a processor would. The sidechain tests also cover length checks and slicing, and the
 * last two tests cover resizing and heap use.
 */
#include "vst3host/host_buffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "testing/allocation_counter.h"

namespace vst3host {
namespace {

constexpr std::size_t kFrames = 8;

// Gives each frame its own value, so a shifted or swapped channel shows up: ramp(1) is 1 to 8 and
// ramp(101) is 101 to 108. Such small whole numbers are exact in float, which lets the tests
// compare with plain equality.
std::vector<float> ramp(float start) {
  std::vector<float> v(kFrames);
  for (std::size_t i = 0; i < kFrames; ++i) v[i] = start + static_cast<float>(i);
  return v;
}

// Storage is sized for the largest block, 64 frames by default here, so a channel has to be cut to
// the block before it can equal an 8-frame vector. The count must not exceed the channel's length.
std::vector<float> first(const std::vector<float>& channel, std::size_t n = kFrames) {
  return {channel.begin(), channel.begin() + static_cast<std::ptrdiff_t>(n)};
}

// Buffers for the slots, every output channel pre-filled with a marker so that what
// bind leaves in place shows.
HostAudioBuffers built(const AudioBusSlots& slots, std::size_t max_block = 64) {
  HostAudioBuffers b;
  b.build(slots, max_block);
  for (BusBuffers& bus : b.outputs())
    for (auto& ch : bus.channels) std::fill(ch.begin(), ch.end(), 9.0f);
  return b;
}

TEST(HostBuffers, StereoPairIsLoadedIntoEveryMainBusShape) {
  const auto left = ramp(1), right = ramp(101);
  std::vector<float> mixed(kFrames);
  // A mono bus gets the average of both sides, not the sum: frame 0 is (1 + 101) * 0.5 = 51.
  for (std::size_t i = 0; i < kFrames; ++i) mixed[i] = (left[i] + right[i]) * 0.5f;
  for (const std::uint64_t channels : {1u, 2u, 6u}) {
    SCOPED_TRACE(channels);
    HostAudioBuffers b = built({{{channels, true}}, {{channels, true}}});
    const BoundBuses bound = b.bind(left, right, kFrames);
    ASSERT_EQ(bound.num_inputs, 1);
    ASSERT_EQ(bound.num_outputs, 1);
    // The output bus must hold the same audio as the input bus right after bind, before anything
    // has been processed.
    for (const auto* array : {bound.inputs, bound.outputs}) {
      EXPECT_EQ(array->numChannels, static_cast<std::int32_t>(channels));
      EXPECT_EQ(array->silenceFlags, 0u);  // active, even for the silent channels 2..5
      const float* const* ch = array->channelBuffers32;
      if (channels == 1) {
        EXPECT_EQ(std::vector<float>(ch[0], ch[0] + kFrames), mixed);
        // A mono bus has no second channel pointer to read.
        continue;
      }
      EXPECT_EQ(std::vector<float>(ch[0], ch[0] + kFrames), left);
      EXPECT_EQ(std::vector<float>(ch[1], ch[1] + kFrames), right);
      // Runs only for the six-channel shape. On the output bus the zeros must have replaced the
      // 9.0 marker.
      for (std::size_t c = 2; c < channels; ++c)
        EXPECT_EQ(std::vector<float>(ch[c], ch[c] + kFrames), std::vector<float>(kFrames, 0.0f));
    }
  }
}

TEST(HostBuffers, CopyBackTakesOutputBusZeroAndCleansNonFiniteSamples) {
  const auto left = ramp(1), right = ramp(101);
  // A mono output feeds both sides.
  HostAudioBuffers mono = built({{{2, true}}, {{1, true}}});
  mono.bind(left, right, kFrames);
  // Written after bind, because bind loads the output bus and would overwrite them.
  mono.outputs()[0].channels[0][3] = std::nanf("");
  mono.outputs()[0].channels[0][4] = std::numeric_limits<float>::infinity();
  // The -1 fill differs from each expected sample, so a frame that copy_back skips is noticed.
  std::vector<float> l(kFrames, -1), r(kFrames, -1);
  mono.copy_back(l, r, kFrames);
  std::vector<float> expected(kFrames);
  for (std::size_t i = 0; i < kFrames; ++i) expected[i] = (left[i] + right[i]) * 0.5f;
  expected[3] = expected[4] = 0.0f;
  EXPECT_EQ(l, expected);
  EXPECT_EQ(r, expected);

  // Stereo: channel 0 left, channel 1 right, further channels ignored.
  HostAudioBuffers wide = built({{}, {{4, true}}});
  // This layout has no input bus, yet bind still has to load left and right into the output bus.
  wide.bind(left, right, kFrames);
  wide.outputs()[0].channels[1][0] = -std::numeric_limits<float>::infinity();
  // 77 sits in a channel beyond the stereo pair and must reach neither side.
  wide.outputs()[0].channels[2][0] = 77.0f;
  wide.copy_back(l, r, kFrames);
  EXPECT_EQ(l, left);
  EXPECT_EQ(r[0], 0.0f);
  EXPECT_EQ(first(r).back(), right.back());

  // Without an output bus, or with one of no channels, the caller's audio stays.
  for (const AudioBusSlots& slots :
       {AudioBusSlots{{{2, true}}, {}}, AudioBusSlots{{{2, true}}, {{0, true}}}}) {
    HostAudioBuffers none = built(slots);
    const BoundBuses bound = none.bind(left, right, kFrames);
    if (slots.outputs.empty()) {
      EXPECT_EQ(bound.outputs, nullptr);
    }
    // Starts from the caller's own audio, so equality afterwards means copy_back wrote nothing
    // different into it.
    std::vector<float> l2 = left, r2 = right;
    none.copy_back(l2, r2, kFrames);
    EXPECT_EQ(l2, left);
    EXPECT_EQ(r2, right);
  }
}

// An inactive bus carries one silence bit per channel: 4 channels give 0xF and 64 give a full
// mask. The 64-channel bus is the edge case, since shifting a 64-bit value by 64 is undefined in
// C++ and the mask cannot come from a plain shift.
TEST(HostBuffers, InactiveBusesAreSilencedAndFlaggedByChannelCount) {
  const auto left = ramp(1), right = ramp(101);
  HostAudioBuffers b = built({{{2, true}, {0, false}}, {{2, true}, {4, false}, {64, false}}});
  const BoundBuses bound = b.bind(left, right, kFrames);
  EXPECT_EQ(bound.inputs[1].silenceFlags, 0u);  // no channels, no bits
  EXPECT_EQ(bound.inputs[1].numChannels, 0);
  EXPECT_EQ(bound.outputs[1].silenceFlags, 0xFu);
  EXPECT_EQ(bound.outputs[2].silenceFlags, ~std::uint64_t{0});
  for (const auto& ch : b.outputs()[1].channels) {
    EXPECT_EQ(first(ch), std::vector<float>(kFrames, 0.0f));
    EXPECT_EQ(ch[kFrames], 9.0f);  // only the block's frames are touched
  }
  // The only input after bus 0 is inactive, so there is no sidechain bus to report.
  EXPECT_FALSE(b.sidechain_bus());
}

TEST(HostBuffers, SidechainBusGetsTheSidechainOrSilence) {
  const auto left = ramp(1), right = ramp(101), side = ramp(201), side_r = ramp(301);
  // Input bus 1 is inactive and lies between the main bus and the sidechain, so the search has to
  // skip it and give index 2.
  HostAudioBuffers b = built({{{2, true}, {1, false}, {2, true}}, {{2, true}}});
  ASSERT_EQ(b.sidechain_bus(), 2u);  // the first active input after bus 0

  // Without a sidechain argument the active bus 2 is zeroed and both of its channel bits are set,
  // 0x3.
  const BoundBuses silent = b.bind(left, right, kFrames);
  EXPECT_EQ(silent.inputs[2].silenceFlags, 0x3u);
  EXPECT_EQ(first(b.inputs()[2].channels[0]), std::vector<float>(kFrames, 0.0f));

  // Mono audio goes to channel 0 only and is not doubled into channel 1. The flags still drop to 0
  // for the whole bus.
  const SidechainInput mono{SidechainInput::Mono{side}};
  const BoundBuses fed = b.bind(left, right, kFrames, &mono);
  EXPECT_EQ(fed.inputs[2].silenceFlags, 0u);
  EXPECT_EQ(first(b.inputs()[2].channels[0]), side);
  EXPECT_EQ(first(b.inputs()[2].channels[1]), std::vector<float>(kFrames, 0.0f));

  const SidechainInput stereo{SidechainInput::Stereo{side, side_r}};
  b.bind(left, right, kFrames, &stereo);
  EXPECT_EQ(first(b.inputs()[2].channels[1]), side_r);
  // An inactive bus that is not the sidechain stays silent.
  EXPECT_EQ(fed.inputs[1].silenceFlags, 0x1u);

  // The range is half open: frames 2, 3 and 4 give a size of 3, and the first right sample is
  // side_r[2], which is 303.
  const SidechainInput part = sidechain_slice(stereo, 2, 5);
  const auto& s = std::get<SidechainInput::Stereo>(part.audio);
  EXPECT_EQ(s.left.size(), 3u);
  EXPECT_EQ(s.right[0], side_r[2]);
}

TEST(HostBuffers, SidechainThatDoesNotCoverTheBlockIsRefused) {
  const std::vector<float> four(4), eight(8);
  struct Case {
    SidechainInput input;
    const char* error;  // null: accepted for 8 frames
  };
  // Channel 0 must match the block exactly, so 9 frames are refused for 8. The right channel of a
  // stereo pair may be longer, as the accepted 10 shows, but not shorter.
  const Case cases[] = {
      {{SidechainInput::Mono{eight}}, nullptr},
      {{SidechainInput::Mono{four}}, "sidechain channel 0 has 4 frames, expected 8"},
      {{SidechainInput::Mono{std::vector<float>(9)}},
       "sidechain channel 0 has 9 frames, expected 8"},
      {{SidechainInput::Stereo{eight, std::vector<float>(10)}}, nullptr},
      {{SidechainInput::Stereo{four, eight}}, "sidechain channel 0 has 4 frames, expected 8"},
      {{SidechainInput::Stereo{eight, four}}, "sidechain channel 1 has 4 frames, expected 8"},
  };
  for (const Case& c : cases) {
    const auto checked = check_sidechain(c.input, 8);
    if (c.error == nullptr) {
      EXPECT_TRUE(checked);
    } else {
      // The error may be read only when the check has failed, so the test stops here otherwise.
      ASSERT_FALSE(checked);
      EXPECT_EQ(to_string(checked.error()), c.error);
    }
  }
}

// Growing from 64 to 8192 frames can move the sample storage, so the channel pointers have to be
// set again after a resize or they would point at freed memory.
TEST(HostBuffers, ResizeKeepsSamplesAndPointersAgree) {
  HostAudioBuffers b;
  const AudioBusSlots slots{{{2, true}}, {{2, true}, {1, false}}};
  b.build(slots, 64);
  EXPECT_EQ(b.slots(), slots);
  b.outputs()[0].channels[1][10] = 5.0f;
  b.resize(8192);
  EXPECT_EQ(b.max_block(), 8192u);
  // The cast selects the const overload of outputs(), which gives both list entries the same
  // pointer type.
  for (const auto* buses : {&b.inputs(), &static_cast<const HostAudioBuffers&>(b).outputs()}) {
    for (const BusBuffers& bus : *buses) {
      ASSERT_EQ(bus.pointers.size(), bus.channels.size());
      for (std::size_t c = 0; c < bus.channels.size(); ++c) {
        EXPECT_EQ(bus.channels[c].size(), 8192u);
        EXPECT_EQ(bus.pointers[c], bus.channels[c].data());
      }
    }
  }
  EXPECT_EQ(b.outputs()[0].channels[1][10], 5.0f);
  // Frames gained by growing read as zero.
  EXPECT_EQ(b.outputs()[0].channels[1][8000], 0.0f);
  EXPECT_EQ(b.output_arrays()[1].channelBuffers32, b.outputs()[1].pointers.data());
  b.resize(64);
  EXPECT_EQ(b.inputs()[0].channels[0].size(), 64u);
}

TEST(HostBuffers, BindAndCopyBackAllocateNothing) {
  HostAudioBuffers b;
  b.build({{{2, true}, {2, true}}, {{6, true}, {2, false}}}, 512);
  const std::vector<float> left(512, 0.25f), right(512, -0.25f), side(512, 0.5f);
  std::vector<float> l(512), r(512);
  const SidechainInput sidechain{SidechainInput::Mono{side}};
  // Starts counting once the vectors and buses have their full size, so only bind and copy_back
  // are measured. Heap calls can block, which an audio callback cannot afford.
  testing_support::AllocationCounter counter;
  b.bind(left, right, 512, &sidechain);
  b.copy_back(l, r, 512);
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_EQ(l, left);
}

}  // namespace
}  // namespace vst3host
