/*
 * Drives WideValueAdapter frame by frame through its sample-and-hold, hold bank and sequential
 * switch kinds. Signals pass as binary64 while parameters may be binary32, so exact comparisons
 * show whether a value was narrowed on the way. State carries over between frames, which makes the
 * order of calls matter: an edge needs a low frame before a high one.
 */
#include "synth/wide_value_adapter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "testing/allocation_counter.h"

namespace synth {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const std::array<bool, 128> kAllConnected = [] {
  std::array<bool, 128> a{};
  a.fill(true);
  return a;
}();

TEST(WideValueAdapter, HoldCapturesOnTheFirstHighFrameOnly) {
  WideValueAdapter a(NodeKind{NodeKindCode::SampleHold}, {}, {});
  std::vector<double> out(1);
  struct Step {
    double value, gate, held;
  };
  // A gate of 0.5 already counts as high, and a NaN gate counts as low. So 0.2 is captured at the
  // first rise and kept through 0.3; the NaN value is captured like any other and stays while the
  // gate is high; the NaN gate then ends that phase, and 0.9 captures 0.7.
  const Step steps[] = {{0.1, 0.0, 0.0},   {0.2, 0.5, 0.2},  {0.3, 1.0, 0.2},   {0.4, 0.2, 0.2},
                        {kNaN, 0.7, kNaN}, {0.5, 0.7, kNaN}, {0.6, kNaN, kNaN}, {0.7, 0.9, 0.7}};
  for (const Step& s : steps) {
    a.process_frame(std::vector<double>{s.value, s.gate}, {}, out);
    if (std::isnan(s.held)) {
      EXPECT_TRUE(std::isnan(out[0])) << s.value;
    } else {
      EXPECT_EQ(out[0], s.held) << s.value;
    }
  }
  a.reset({});
  EXPECT_EQ(a.hold()->held, 0.0);
}

// One lane: clock, reset, enable, signal, lane clock, lane reset.
std::vector<double> bank_outputs(float capture) {
  WideValueAdapter a(NodeKind{NodeKindCode::SampleHoldBank, 1}, {}, kAllConnected);
  const std::vector<double> p = {1, capture, 0.5, 0, 1, 0, 0};
  std::vector<double> seen;
  for (int f = 0; f < 16; ++f) {
    // Three frames low, then three high, so the first rise is at frame 3, when the signal is 0.1 *
    // 3. The shared clock stays at 0; the lane's own clock drives the capture.
    const double clock = (f / 3) % 2 == 0 ? 0.0 : 1.0;
    std::vector<double> in = {0, 0, 1, 0.1 * f, clock, 0};
    std::vector<double> out(6, 0.0);
    a.process_frame(in, p, out);
    seen.push_back(out[2]);
  }
  return seen;
}

TEST(WideValueAdapter, BankKeepsBinary64ValuesAndTreatsUnknownCaptureModesAsRising) {
  const std::vector<double> rising = bank_outputs(0);
  EXPECT_EQ(bank_outputs(7), rising);
  EXPECT_NE(bank_outputs(1), rising);
  EXPECT_EQ(rising[3], 0.1 * 3);  // the first rising clock, wide bits kept
}

// Clock and reset cabled, the address not.
constexpr std::array<bool, 8> kClockedSwitch = {true, true, true, false, true, true, true, true};

struct Switch {
  WideValueAdapter a;
  explicit Switch(const std::vector<float>& p)
      : a(NodeKind{NodeKindCode::SequentialSwitch, 4}, p, kClockedSwitch) {}
  std::uint32_t index() const { return a.switch_state()->kernel().index; }
};

// stages, reset stage, direction, threshold, hysteresis, reset on note, gain, offset,
// four channel gains.
std::vector<float> switch_params(float stages, float reset_stage, float threshold = 0.5f,
                                 float hysteresis = 0.0f, float reset_on_note = 1.0f) {
  return {stages, reset_stage, 0, threshold, hysteresis, reset_on_note, 1, 0, 1, 1, 1, 1};
}

TEST(WideValueAdapter, SwitchSanitisesItsControls) {
  // Stages count from 0, so a reset stage of 20 among 4 becomes 3. Zero stages become one, which
  // leaves 0 as the single possible index.
  EXPECT_EQ(Switch(switch_params(4, 20)).index(), 3u);
  EXPECT_EQ(Switch(switch_params(0, 2)).a.switch_state()->stage_count(), 1u);
  EXPECT_EQ(Switch(switch_params(0, 2)).index(), 0u);
  // A NaN threshold falls back to 0.5, and a hysteresis of 50 is cut to 32.
  const Switch odd(switch_params(4, 0, NAN, 50.0f));
  EXPECT_EQ(odd.a.switch_state()->threshold(), 0.5f);
  EXPECT_EQ(odd.a.switch_state()->hysteresis(), 32.0f);
}

TEST(WideValueAdapter, SwitchRoutesItsInputInBinary64AndResetsOnNoteWhenAsked) {
  for (float reset_on_note : {0.0f, 1.0f}) {
    const std::vector<float> p = switch_params(4, 1, 0.5f, 0.0f, reset_on_note);
    Switch s(p);
    std::vector<double> out(8, 0.0);
    // clock, reset, enable, address, four channels.
    std::vector<double> in = {0, 0, 1, 0, 0.1, 0.2, 0.3, 0.4};
    // The low frame first makes the next one a rising clock, which moves the switch from reset
    // stage 1 to 2. Channel 2 is in[6], so the output is 0.3, equal only if it never passed
    // through a float.
    s.a.process_frame_binary32_params(in, p, out);
    in[0] = 1.0;
    s.a.process_frame_binary32_params(in, p, out);
    EXPECT_EQ(s.index(), 2u);
    EXPECT_EQ(out[0], 0.3);
    EXPECT_EQ(out[6], 1.0);
    s.a.note_start(std::span<const float>(p));
    EXPECT_EQ(s.index(), reset_on_note == 0.0f ? 2u : 1u);
  }
}

TEST(WideValueAdapter, FramesAllocateNothing) {
  WideValueAdapter bank(NodeKind{NodeKindCode::SampleHoldBank, 32}, {}, kAllConnected);
  const std::vector<float> sp = switch_params(4, 0);
  Switch sw(sp);
  std::vector<double> bank_p(1 + 6 * 32, 0.5), in(99, 0.0), out(130, 0.0);
  const std::vector<double> wide_sp(sp.begin(), sp.end());
  // Counting starts after the adapters, buffers and converted parameters exist, so only the frames
  // and the four note starts in the loop are measured.
  testing_support::AllocationCounter counter;
  for (int f = 0; f < 1024; ++f) {
    in[0] = (f & 4) ? 1.0 : 0.0;
    in[3] = 0.001 * f;
    bank.process_frame(in, bank_p, out);
    sw.a.process_frame(in, wide_sp, out);
    if (f % 300 == 0) bank.note_start(std::span<const double>(bank_p));
  }
  EXPECT_EQ(counter.allocations(), 0u);
}

TEST(WideValueAdapter, CheckpointsCopyTheirFamily) {
  WideValueAdapter twin(NodeKind{NodeKindCode::SampleHold}, {}, {});
  std::vector<double> out(1);
  twin.process_frame(std::vector<double>{0.25, 1.0}, {}, out);
  WideValueAdapter live(NodeKind{NodeKindCode::SampleHold}, {}, {});
  live.copy_from_checkpoint(twin);
  EXPECT_EQ(live.hold()->held, 0.25);
  // The gate state has to come along with the value: without it, a gate that is still high would
  // look like a new rise and capture again.
  EXPECT_TRUE(live.hold()->gate_high);
}

// The statements run in a child process, and its error output must contain the given text. Mixer
// is refused by the constructor, a foreign checkpoint by the copy.
TEST(WideValueAdapterDeath, BrokenLayoutsAbort) {
  EXPECT_DEATH(WideValueAdapter(NodeKind{NodeKindCode::Mixer}, {}, {}),
               "compiled wide value family");
  EXPECT_DEATH(
      {
        WideValueAdapter a(NodeKind{NodeKindCode::UnitDelay}, {}, {});
        a.copy_from_checkpoint(WideValueAdapter(NodeKind{NodeKindCode::SampleHold}, {}, {}));
      },
      "checkpoint wide value family");
}

}  // namespace
}  // namespace synth
