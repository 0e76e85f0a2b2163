// The block body over a real engine: in-place buffers, mono and missing input,
// the audition's warm-up and crossfade, offline blocks, silence flags and the
// absence of allocation.

#include "plugin/abi/audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "fx/mixbus/mix_chain.h"
#include "fx/mixbus/patch.h"
#include "nattle/realtime/mix_processor.h"
#include "testing/allocation_counter.h"
#include "testing/plugin_fakes.h"

namespace nattle::plugin {
namespace {

constexpr double kRate = 48000.0;
constexpr unsigned kLatency = fx::mixbus::kChainLatency;

// The phase depends on the frame number alone, so blocks join without a jump as long as the caller
// passes a running number, as blk * kFrames + n does.
float sine(std::size_t n, double hz, float amp = 0.4f) {
  return amp * float(std::sin(2.0 * std::numbers::pi * hz * double(n) / kRate));
}

// One engine with its scratch, fed block by block.
struct Rig {
  // The engine is built from shared and channel, so both are declared before it and outlive it.
  SharedMixState shared;
  MeterChannel channel{4096, 64, 256};
  std::unique_ptr<MixProcessor> engine = std::make_unique<MixProcessor>(shared, channel, kRate);
  std::vector<float> scratch_left = std::vector<float>(4096);
  std::vector<float> scratch_right = std::vector<float>(4096);
  // Kept in the rig, not in block(), so that a test can set the silence flags beforehand and read
  // them afterwards.
  vst3::abi::AudioBusBuffers output_bus{};

  vst3::abi::tresult block(AudioBlockBuffers buffers, vst3::abi::IParameterChanges* changes,
                           bool offline = false) {
    // The order matters: the block is prepared first, then the lanes are collected against the
    // program the engine holds at that moment, since a ramp starts from the value found there.
    // Publishing comes last and also happens after a refused block, whose result is still handed
    // back.
    engine->prepare_block(offline);
    AutomationLanes lanes =
        collect_automation_lanes(changes, engine->program(), std::int32_t(buffers.frames));
    buffers.output_bus = &output_bus;
    const vst3::abi::tresult r = process_audio_block(
        buffers, scratch_left, scratch_right, {std::int32_t(buffers.frames), lanes, *engine});
    engine->publish();
    return r;
  }
};

AudioBlockBuffers buses(const float* in_left, const float* in_right, float* out_left,
                        float* out_right, std::size_t frames) {
  AudioBlockBuffers b;
  // The left pointer alone decides whether there is input; a right pointer without a left one
  // counts as none.
  b.has_input = in_left != nullptr;
  b.input_left = in_left;
  b.input_right = in_right;
  b.output_left = out_left;
  b.output_right = out_right;
  b.frames = std::uint32_t(frames);
  return b;
}

// Stricter than ==, which takes 0.0 and -0.0 for equal: the output must be the chain's sample
// itself, not one that was computed again.
bool same_bits(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

TEST(AudioBlock, InPlaceMonoAndMissingInputMatchTheirSeparateEquivalents) {
  constexpr std::size_t kFrames = 256;
  constexpr int kBlocks = 6;
  auto* changes = new plugin_fakes::ParameterChanges;
  // Every block ramps the input parameter from 0.5 to 0.8 over its first 200 frames and then holds
  // it, so the pairs that receive these changes are compared while a value is moving.
  changes->add(fx::mixbus::kInput, {{0, 0.5}, {200, 0.8}});

  // Each rig has an engine of its own. They are compared in pairs over six blocks, so a difference
  // in what an engine carries from one block to the next would show as well.
  Rig separate, in_place, mono, stereo_copy, none, zeros;
  for (int blk = 0; blk < kBlocks; ++blk) {
    std::vector<float> left(kFrames), right(kFrames), silent(kFrames, 0.0f);
    for (std::size_t n = 0; n < kFrames; ++n) {
      left[n] = sine(blk * kFrames + n, 440.0);
      right[n] = sine(blk * kFrames + n, 660.0);
    }
    std::vector<float> out_left(kFrames), out_right(kFrames);
    ASSERT_EQ(
        separate.block(buses(left.data(), right.data(), out_left.data(), out_right.data(), kFrames),
                       changes->changes()),
        vst3::abi::kResultOk);
    // Processing in place overwrites its input, so it works on copies; left and right are still
    // needed for the rigs below.
    std::vector<float> io_left = left, io_right = right;
    ASSERT_EQ(in_place.block(
                  buses(io_left.data(), io_right.data(), io_left.data(), io_right.data(), kFrames),
                  changes->changes()),
              vst3::abi::kResultOk);
    EXPECT_EQ(io_left, out_left) << "block " << blk;
    EXPECT_EQ(io_right, out_right) << "block " << blk;

    std::vector<float> mono_left(kFrames), mono_right(kFrames), copy_left(kFrames),
        copy_right(kFrames);
    mono.block(buses(left.data(), left.data(), mono_left.data(), mono_right.data(), kFrames),
               nullptr);
    // The twin holds the same samples at another address. The mono rig gets one pointer for both
    // channels, so the pair differs in nothing but that sharing.
    std::vector<float> twin = left;
    stereo_copy.block(buses(left.data(), twin.data(), copy_left.data(), copy_right.data(), kFrames),
                      nullptr);
    EXPECT_EQ(mono_left, copy_left);
    EXPECT_EQ(mono_right, copy_right);

    // The 9.0 shows up if a block without input leaves its outputs untouched instead of processing
    // silence.
    std::vector<float> none_left(kFrames, 9.0f), none_right(kFrames, 9.0f), zero_left(kFrames),
        zero_right(kFrames);
    none.block(buses(nullptr, nullptr, none_left.data(), none_right.data(), kFrames),
               changes->changes());
    zeros.block(buses(silent.data(), silent.data(), zero_left.data(), zero_right.data(), kFrames),
                changes->changes());
    EXPECT_EQ(none_left, zero_left);
    EXPECT_EQ(none_right, zero_right);
  }
  // Without this the comparisons above could all hold between silent outputs.
  EXPECT_NE(separate.engine->main_chain().last_output().left, 0.0f);
  changes->release();
}

TEST(AudioBlock, TooLongForTheScratchIsRefusedBeforeAnythingIsWrittenOrApplied) {
  Rig rig;
  // Only the left scratch is shortened. 65 frames still fit the right one, so the shorter of the
  // two has to decide.
  rig.scratch_left.resize(64);
  std::vector<float> in(65, 0.5f), out_left(65, 7.0f), out_right(65, 7.0f);
  auto* changes = new plugin_fakes::ParameterChanges;
  changes->add(fx::mixbus::kBlend, 1.0);
  const float before = rig.engine->program().morph;
  // Marking two channels gives values from 0 to 3, so a 5 that is still there afterwards proves
  // the flags were not written.
  rig.output_bus.silenceFlags = 5;
  EXPECT_EQ(rig.block(buses(in.data(), in.data(), out_left.data(), out_right.data(), 65),
                      changes->changes()),
            vst3::abi::kInvalidArgument);
  EXPECT_EQ(out_left, std::vector<float>(65, 7.0f));
  EXPECT_EQ(out_right, std::vector<float>(65, 7.0f));
  EXPECT_EQ(rig.output_bus.silenceFlags, 5u);
  EXPECT_EQ(rig.engine->program().morph, before);
  changes->release();
}

// Frame by frame (one-frame blocks), so each output can be held against the
// chains the engine ran for it.
TEST(AudioBlock, AuditionWarmsUpFadesInAndFadesBackOnEndOrBypass) {
  Rig rig;
  auto link = rig.shared.attach_editor();
  link->set_preview(fx::mixbus::factory_patches()[12]);
  // 8 ms at 48 kHz are 384 frames.
  const unsigned fade = unsigned(std::lround(0.008 * kRate));
  std::size_t n = 0;
  struct Seen {
    unsigned at_zero = 0, between = 0, at_one = 0;
  };
  // Runs frames until `done`, checking every output against the chains.
  auto frames_until = [&](auto done, vst3::abi::IParameterChanges* changes = nullptr) {
    Seen seen;
    // The guard ends a run whose condition never comes true; the counts checked afterwards then
    // fail. The frame number n lives outside the lambda, so the sines run on from one call to the
    // next.
    for (int guard = 0; guard < 5000 && !done(); ++guard, ++n) {
      const float in_left = sine(n, 220.0), in_right = sine(n, 330.0);
      float out_left = 0, out_right = 0;
      EXPECT_EQ(rig.block(buses(&in_left, &in_right, &out_left, &out_right, 1), changes),
                vst3::abi::kResultOk);
      // The changes go in with the first frame only; later frames run without any.
      changes = nullptr;
      const float p = rig.engine->crossfade_position();
      const auto main = rig.engine->main_chain().last_output();
      const auto aud = rig.engine->preview_chain().last_output();
      // At either end of the fade the output must be one chain's sample bit for bit. In between it
      // is a mix, which is compared with a tolerance for rounding. The chains' last outputs belong
      // to this very frame because the blocks are one frame long.
      if (p == 0.0f) {
        ++seen.at_zero;
        EXPECT_TRUE(same_bits(out_left, main.left) && same_bits(out_right, main.right)) << n;
      } else if (p == 1.0f) {
        ++seen.at_one;
        EXPECT_TRUE(same_bits(out_left, aud.left) && same_bits(out_right, aud.right)) << n;
      } else {
        ++seen.between;
        EXPECT_FLOAT_EQ(out_left, main.left + (aud.left - main.left) * p) << n;
      }
    }
    return seen;
  };

  Seen in = frames_until([&] { return rig.engine->crossfade_position() == 1.0f; });
  EXPECT_EQ(in.at_zero, kLatency) << "the main chain alone while the audition warms up";
  // The run stops after the first frame at 1, so the 384 frames split into 383 in between and one
  // at the end.
  EXPECT_EQ(in.between + in.at_one, fade);
  EXPECT_EQ(in.at_one, 1u);
  // If both chains gave the same sample, the checks above could not tell which one was heard.
  EXPECT_NE(rig.engine->main_chain().last_output().left,
            rig.engine->preview_chain().last_output().left);
  // The condition is asked before each frame and turns true at the 101st time, so 100 frames run.
  frames_until([&, k = 0]() mutable { return ++k > 100; });  // holds at the audition

  auto* bypass = new plugin_fakes::ParameterChanges;
  bypass->add(fx::mixbus::kBypass, 1.0);
  Seen back =
      frames_until([&] { return rig.engine->crossfade_position() == 0.0f; }, bypass->changes());
  // The mirror image of the fade-in: 383 frames in between and one at 0, where the run stops.
  EXPECT_EQ(back.between + back.at_zero, fade) << "Bypass fades back to the main chain";
  bypass->release();

  auto* on = new plugin_fakes::ParameterChanges;
  on->add(fx::mixbus::kBypass, 0.0);
  Seen again =
      frames_until([&] { return rig.engine->crossfade_position() == 1.0f; }, on->changes());
  // The position has already left 0 in the first frame after Bypass goes off.
  EXPECT_EQ(again.at_zero, 0u) << "no second warm-up while the audition stays active";
  on->release();

  link->set_preview(std::nullopt);
  Seen end = frames_until([&] { return rig.engine->crossfade_position() == 0.0f; });
  EXPECT_EQ(end.between + end.at_zero, fade) << "ending the audition fades back";
}

TEST(AudioBlock, OfflineBlocksGiveTheMainChainAloneEvenDuringAnAudition) {
  Rig rig;
  auto link = rig.shared.attach_editor();
  link->set_preview(fx::mixbus::factory_patches()[12]);
  std::vector<float> in(1024), out_left(1024), out_right(1024);
  for (std::size_t n = 0; n < in.size(); ++n) in[n] = sine(n, 500.0);
  rig.block(buses(in.data(), in.data(), out_left.data(), out_right.data(), 1024), nullptr);
  // The live block must be long enough to get past the warm-up and into the fade; otherwise the
  // zero position expected below would prove nothing.
  ASSERT_GT(rig.engine->crossfade_position(), 0.0f);
  for (std::size_t n = 0; n < 64; ++n) {
    float l = 0, r = 0;
    // One-frame blocks again, so that last_output is the sample just written.
    rig.block(buses(&in[n], &in[n], &l, &r, 1), nullptr, true);
    const auto main = rig.engine->main_chain().last_output();
    EXPECT_TRUE(same_bits(l, main.left) && same_bits(r, main.right)) << n;
    // This holds from the first offline frame on: the position drops to 0 at once, with no fade
    // back.
    EXPECT_EQ(rig.engine->crossfade_position(), 0.0f);
  }
}

TEST(AudioBlock, SilenceFlagsMarkChannelsOfExactZeros) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<float> left, right;
    std::uint64_t flags;
  };
  const Case cases[] = {
      {"left zero", {0, 0, 0}, {0, 0.1f, 0}, 1},
      {"right zero", {0, 0.1f, 0}, {0, 0, 0}, 2},
      {"both", {0, 0, 0}, {0, 0, 0}, 3},
      {"negative zero is silent", {-0.0f, 0, -0.0f}, {0, -0.0f, 0}, 3},
      {"a NaN is not silence", {0, kNaN, 0}, {0, 0, 0}, 2},
  };
  // Taken by value, because buses() wants pointers to samples it may write and the table is const.
  for (Case c : cases) {
    vst3::abi::AudioBusBuffers bus{};
    // Bits set beforehand must be gone afterwards: the flags are replaced, not added to. Bit 0
    // stands for the left channel and bit 1 for the right.
    bus.silenceFlags = 0xF0;
    AudioBlockBuffers b = buses(nullptr, nullptr, c.left.data(), c.right.data(), 3);
    b.output_bus = &bus;
    vst3::abi::mark_silent_channels(b);
    EXPECT_EQ(bus.silenceFlags, c.flags) << c.name;
  }
  // Through the body: the chain's latency keeps the first block silent.
  Rig rig;
  // The outputs start at 1.0 and the input is not silent, so a result of 3 means that zeros were
  // really written to both channels.
  std::vector<float> in(128, 0.5f), out_left(128, 1.0f), out_right(128, 1.0f);
  rig.block(buses(in.data(), in.data(), out_left.data(), out_right.data(), 128), nullptr);
  EXPECT_EQ(rig.output_bus.silenceFlags, 3u);
}

TEST(AudioBlock, ABlockAllocatesNothing) {
  Rig rig;
  auto link = rig.shared.attach_editor();
  link->set_preview(fx::mixbus::factory_patches()[3]);
  auto* changes = new plugin_fakes::ParameterChanges;
  // Both points lie inside the 512 frames, so every parameter has a lane and two points to work
  // through in each block.
  for (unsigned id = 0; id < fx::mixbus::kParamCount; ++id)
    changes->add(id, {{0, 0.2}, {500, 0.7}});
  std::vector<float> left(512), right(512), out_left(512), out_right(512);
  for (std::size_t n = 0; n < 512; ++n) left[n] = right[n] = sine(n, 1000.0);
  // The counter starts once the rig, the changes and the buffers exist, so that only the blocks
  // are counted. The fourth block is offline, which puts that path under the same rule.
  testing_support::AllocationCounter counter;
  for (int blk = 0; blk < 4; ++blk)
    rig.block(buses(left.data(), right.data(), out_left.data(), out_right.data(), 512),
              changes->changes(), blk == 3);
  EXPECT_EQ(counter.allocations(), 0u);
  changes->release();
}

}  // namespace
}  // namespace nattle::plugin
