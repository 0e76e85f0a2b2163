/*
 * Pins a musical clock's phase arithmetic to exact numbers, then checks ladder filter nodes, in
 * binary32 and binary64, against filters driven directly. The clock tests feed a transport
 * position through musical_clock_phase or the node's process_frame and compare the wrapped phase,
 * pulse and quadrature outputs. The ladder tests send a square wave through a node and rebuild its
 * expected outputs from raw filter taps, slope blend and decibel gain. Filter state carries from
 * frame to frame, so a node and its twin must receive the same samples in the same order for the
 * comparison to hold.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "synth/ladder_node.h"
#include "synth/musical_clock.h"

namespace synth {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

MusicalClockTransport at(double quarters, bool playing = true) {
  MusicalClockTransport t;
  t.position_quarters = quarters;
  t.playing = playing;
  return t;
}

TEST(MusicalClock, CyclesAreSanitized) {
  struct Case {
    float cycles;
    double expected;  // phase at 1.5 quarters
  };
  // NaN falls back to one cycle per quarter, so 1.5 quarters wrap to 0.5. Zero is raised to 1/64
  // of a cycle, giving 1.5 * 0.015625 without a wrap. An ordinary 0.75 gives 1.125 and so 0.125.
  const Case cases[] = {{kNaN, 0.5}, {0.0f, 1.5 * 0.015625}, {100.0f, 0.0}, {0.75f, 0.125}};
  for (const Case& c : cases) {
    MusicalClockState state;
    EXPECT_EQ(musical_clock_phase(state, at(1.5), c.cycles, 0.0f), c.expected) << c.cycles;
  }
  MusicalClockState state;
  // Tells the upper limit of 64 from the raw 100, which the case at 1.5 quarters cannot: there
  // both 96 and 150 cycles wrap to 0. Here 64 / 128 is 0.5, while 100 / 128 would be 0.78125.
  EXPECT_EQ(musical_clock_phase(state, at(1.0 / 128.0), 100.0f, 0.0f), 0.5);
}

TEST(MusicalClock, PositionOffsetAndAdvance) {
  MusicalClockState state;
  EXPECT_EQ(musical_clock_phase(state, at(3.75), 1.0f, 0.0f), 0.75);
  EXPECT_EQ(musical_clock_phase(state, at(3.75), 1.0f, 0.5f), 0.25);
  EXPECT_EQ(musical_clock_phase(state, at(0.5), 1.0f, 0.5f), 0.0);  // a sum of exactly 1
  // A position before zero wraps upward, -0.25 to 0.75, and a NaN offset counts as zero.
  EXPECT_EQ(musical_clock_phase(state, at(-0.25), 1.0f, kNaN), 0.75);
  // 120 bpm at 48000 Hz: 6000 samples are a quarter of a quarter note.
  MusicalClockTransport t = at(0.0);
  t.sample_offset = 6000;
  EXPECT_EQ(musical_clock_phase(state, t, 1.0f, 0.0f), 0.25);
  EXPECT_EQ(musical_clock_phase(state, t, 2.0f, 2.0f), 0.5);
}

TEST(MusicalClock, PulsePlayingAndQuadrature) {
  MusicalClockState state;
  std::array<float, 6> out{};
  // Marks the two quadrature outputs so that the first comparison shows the node leaves them
  // unwritten until quadrature_used is set.
  out[2] = out[3] = 7.0f;
  const std::array<float, 3> params = {1.0f, 0.0f, 0.5f};
  MusicalClockNode::process_frame(state, at(0.25), params, out);
  EXPECT_EQ(out, (std::array<float, 6>{0.25f, 1.0f, 7.0f, 7.0f, 2.0f, 1.0f}));
  MusicalClockNode::process_frame(state, at(0.5), params, out);
  EXPECT_EQ(out[1], 0.0f);  // duty 0.5 is not above phase 0.5
  // A stopped transport still reports its phase, but the pulse stays low even though duty 0.5 is
  // above 0.25.
  MusicalClockNode::process_frame(state, at(0.25, false), params, out);
  EXPECT_EQ(out[0], 0.25f);
  EXPECT_EQ(out[1], 0.0f);
  EXPECT_EQ(out[5], 0.0f);
  // One eighth of a cycle is the angle where sine and cosine are both sqrt(0.5), so both outputs
  // share one expected value.
  state.quadrature_used = true;
  MusicalClockNode::process_frame(state, at(0.125), params, out);
  EXPECT_FLOAT_EQ(out[2], static_cast<float>(std::sqrt(0.5)));
  EXPECT_FLOAT_EQ(out[3], static_cast<float>(std::sqrt(0.5)));
  EXPECT_EQ(state.last_phase, 0.125);
  // The pulse is high while the duty exceeds the phase: 1 is above 0.999, but 0 is not above 0, so
  // an empty duty gives no pulse even at the cycle's start.
  const std::array<float, 3> full_duty = {1.0f, 0.0f, 1.0f}, no_duty = {1.0f, 0.0f, 0.0f};
  MusicalClockNode::process_frame(state, at(0.999), full_duty, out);
  EXPECT_EQ(out[1], 1.0f);
  MusicalClockNode::process_frame(state, at(0.0), no_duty, out);
  EXPECT_EQ(out[1], 0.0f);
  EXPECT_DEATH(MusicalClockNode::process_frame(state, at(0.0), std::span(params).first(2), out),
               "musical clock");
}

struct LadderRun {
  // In order: cutoff, resonance, key tracking, drive, saturation, compensation, slope in dB and
  // output gain in dB. With tracking 0 and no offset the cutoff reaches the filter unscaled.
  std::array<float, 8> params = {1200.0f, 0.2f, 0.0f, 0.0f, 1.0f, 0.0f, 24.0f, 0.0f};
  // Audio, then offsets for cutoff in semitones, resonance and drive; run() replaces the audio
  // entry in each frame.
  std::array<float, 4> inputs = {0.0f, 0.0f, 0.0f, 0.0f};
  float note = 60.0f;
};

// Runs a short burst through a node and returns the last frame's outputs.
std::array<float, 8> run(LadderNodeState& state, const LadderRun& r, int frames = 64) {
  std::array<float, 8> out{};
  for (int i = 0; i < frames; ++i) {
    std::array<float, 4> in = r.inputs;
    in[0] = i % 16 < 8 ? 0.5f : -0.5f;
    LadderFilterNode::process_frame(state, r.params, in, r.note, out);
  }
  return out;
}

TEST(LadderNode, KeyTrackingAndCutoffOffsetScaleTheCutoff) {
  struct Case {
    float note, tracking, offset;
    float factor;
  };
  // The factor is 2^(semitones / 12), where semitones are (note - 60) * tracking + offset. Note 48
  // with tracking -2 gives +24 and a factor of 4; an offset of 300 is held to 192, hence 2^16 =
  // 65536.
  const Case cases[] = {{72, 1, 0, 2}, {48, -2, 0, 4}, {60, 0, 300, 65536}, {60, 0, -12, 0.5f}};
  for (const Case& c : cases) {
    LadderNodeState state(48000.0f);
    LadderRun r;
    r.params[0] = 100.0f;
    r.params[2] = c.tracking;
    r.inputs[1] = c.offset;
    r.note = c.note;
    run(state, r, 1);
    EXPECT_EQ(state.cached_factor, c.factor);
    // The filter sees the product (then clamps it to its own range).
    LadderNodeState reference(48000.0f);
    reference.filter.apply_parameters_precise({100.0 * c.factor, 0.2, 0.0, 1.0, 0.0});
    EXPECT_EQ(state.filter.g, reference.filter.g);
  }
}

TEST(LadderNode, SlopeBlendsTheLowpassTaps) {
  struct Case {
    float slope;
    int low;  // tap index of 6, 12, 18, 24 dB
    int high;
    float share;
  };
  // 15 dB lies halfway between the 12 and 18 dB taps, so taps 1 and 2 share equally. NaN falls
  // back to 24 dB and 40 is limited to it; both then take tap 3 alone.
  const Case cases[] = {
      {6, 0, 0, 0}, {15, 1, 2, 0.5f}, {24, 3, 3, 0}, {kNaN, 3, 3, 0}, {40, 3, 3, 0}};
  for (const Case& c : cases) {
    LadderNodeState state(48000.0f);
    LadderRun r;
    r.params[6] = c.slope;
    const std::array<float, 8> out = run(state, r);
    const float low = out[1 + c.low], high = out[1 + c.high];
    EXPECT_FLOAT_EQ(out[0], low + (high - low) * c.share) << c.slope;
  }
}

TEST(LadderNode, OutputGainScalesEveryOutput) {
  LadderNodeState unity(48000.0f), half(48000.0f);
  LadderRun r;
  r.params[6] = 15.0f;
  const std::array<float, 8> a = run(unity, r);
  r.params[7] = -6.0206f;
  const std::array<float, 8> b = run(half, r);
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(b[i], a[i] * 0.5f, 1e-6f * std::fabs(a[i]) + 1e-9f) << i;
  // Guards against the comparison above passing on silent outputs.
  EXPECT_NE(a[5], 0.0f);
  // The gain takes its default when not finite and stays within -36..12 dB.
  struct Case {
    float db, gain;
  };
  const Case cases[] = {{kNaN, 1.0f},
                        {std::numeric_limits<float>::infinity(), 1.0f},
                        {40.0f, std::pow(10.0f, 12.0f / 20.0f)},
                        {-100.0f, std::pow(10.0f, -36.0f / 20.0f)},
                        {6.0f, std::pow(10.0f, 6.0f / 20.0f)}};
  for (const Case& c : cases) {
    r.params[7] = c.db;
    // The same node is reused, so each new decibel value must also replace the gain cached for the
    // previous one.
    run(half, r, 2);
    EXPECT_EQ(half.cached_gain, c.gain) << c.db;
  }
  std::array<float, 7> short_out{};
  EXPECT_DEATH(LadderFilterNode::process_frame(half, r.params, r.inputs, 60.0f, short_out),
               "ladder filter node");
}

// The binary64 node publishes its filter's taps scaled by the gain: the main output, low-pass
// 1..4 poles, high-pass 4 poles and band-pass 2 and 4 poles, each bit for bit the product of
// a twin filter's tap, alone and with four nodes stepped in lockstep.
TEST(PreciseLadderNode, OutputsAreItsFiltersTapsTimesTheGain) {
  constexpr std::size_t kTap[7] = {0, 1, 2, 3, 7, 8, 9};
  // One node goes through process_frame and four through process_frames, so both entry points meet
  // the same expectations.
  for (const std::size_t nodes : {std::size_t{1}, std::size_t{4}}) {
    std::vector<PreciseLadderAdapter> adapters;
    std::vector<filter::LadderFilter> twins;
    for (std::size_t v = 0; v < nodes; ++v) {
      adapters.emplace_back(48000.0);
      twins.emplace_back(48000.0f);
    }
    const double gain = std::pow(10.0, 6.0 / 20.0);
    for (int n = 0; n < 64; ++n) {
      std::vector<std::array<double, 8>> controls(nodes), inputs(nodes), outputs(nodes);
      std::vector<PreciseLadderAdapter*> lanes;
      std::vector<std::span<const double>> control_spans, input_spans;
      std::vector<std::span<double>> output_spans;
      std::vector<double> notes(nodes, 60.0);
      for (std::size_t v = 0; v < nodes; ++v) {
        // Cutoff and input level differ per node, so results written to the wrong lane would not
        // match.
        const double cutoff = 800.0 + 700.0 * static_cast<double>(v);
        controls[v] = {cutoff, 0.9, 0.0, 12.0, 0.8, 0.5, 15.0, 6.0};
        inputs[v] = {(n % 16 < 8 ? 0.5 : -0.5) * static_cast<double>(v + 1), 0.0, 0.0, 0.0};
        lanes.push_back(&adapters[v]);
        control_spans.emplace_back(controls[v]);
        input_spans.emplace_back(inputs[v].data(), kLadderNodeInputs);
        output_spans.emplace_back(outputs[v]);
      }
      if (nodes == 1) {
        adapters[0].process_frame(control_spans[0], input_spans[0], 60.0, output_spans[0]);
      } else {
        PreciseLadderAdapter::process_frames(lanes.data(), control_spans.data(), input_spans.data(),
                                             notes.data(), output_spans.data(), nodes);
      }
      for (std::size_t v = 0; v < nodes; ++v) {
        const std::array<double, 8>& c = controls[v];
        twins[v].apply_parameters_precise({c[0], c[1], c[3], c[4], c[5]});
        const filter::LadderOutputsPrecise taps = twins[v].process_precise(inputs[v][0]);
        EXPECT_EQ(outputs[v][0],
                  filter::ladder_slope_response(taps, filter::LadderMode::Lowpass, c[6]) * gain)
            << nodes << " nodes, frame " << n;
        for (std::size_t i = 0; i < 7; ++i)
          ASSERT_EQ(outputs[v][1 + i], taps[kTap[i]] * gain)
              << nodes << " nodes, node " << v << ", output " << 1 + i << ", frame " << n;
      }
    }
  }
}

// A held node answers from what it kept (pitch factor, gain, slope blend, the filter's held
// settings); each step changes one thing the outputs follow, and every output and the
// filter's settings must keep the bits of a twin filter given the whole path afresh each
// frame.
TEST(PreciseLadderNode, HeldSettingsFollowEachChangeAsAFreshPathDoes) {
  constexpr double kNaN64 = std::numeric_limits<double>::quiet_NaN();
  // Steps accumulate: a value set by one stays for those after it. The first repeats the starting
  // cutoff, so its frames change nothing.
  struct Step {
    const char* what;
    int index;  // 0..7 a control, 8..10 inputs 1..3, 11 the note, 12 the tap set
    double value;
  } steps[] = {
      {"held", 0, 600.0},
      {"the cutoff", 0, 900.0},
      {"the resonance", 1, 1.1},
      {"the key tracking", 2, 0.5},
      {"the drive", 3, 9.0},
      {"the saturation", 4, 0.3},
      {"the compensation", 5, 1.0},
      {"the slope", 6, 13.5},
      {"a NaN slope", 6, kNaN64},
      {"the gain", 7, -4.0},
      {"the cutoff offset", 8, 7.25},
      {"the resonance offset", 9, -0.2},
      {"the drive offset", 10, 3.0},
      {"the note", 11, 67.0},
      {"the high-pass taps", 12, 1.0},
      {"the slope again", 6, 20.0},
      {"the low-pass taps", 12, 0.0},
  };
  PreciseLadderAdapter node(96000.0);
  filter::LadderFilter twin(96000.0f);
  std::array<double, 8> c = {600.0, 0.7, 0.0, 6.0, 1.0, 0.5, 24.0, -9.0};
  std::array<double, 4> in = {0.0, 0.0, 0.0, 0.0};
  double note = 60.0;
  int frame = 0;
  // Compares bit patterns, so that the sign of a zero or a differing last bit counts as a
  // mismatch.
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.index < 8) {
      c[s.index] = s.value;
    } else if (s.index < 11) {
      in[s.index - 7] = s.value;
    } else if (s.index == 11) {
      note = s.value;
    } else {
      node.tap_set = s.value == 0.0 ? filter::LadderMode::Lowpass : filter::LadderMode::Highpass;
    }
    // The first frame meets the change; the next two must reproduce it from held settings.
    for (int n = 0; n < 3; ++n, ++frame) {
      in[0] = frame % 8 < 4 ? 0.6 : -0.4;
      std::array<double, 8> out{};
      node.process_frame(c, in, note, out);
      // The whole path afresh: a filter taken for the other form computes every coefficient.
      const double pitch = std::clamp((note - 60.0) * c[2] + in[1], -192.0, 192.0);
      twin.precision = 0;
      // By the note step the pitch is (67 - 60) * 0.5 + 7.25 = 10.75 semitones; resonance and
      // drive offsets are plain sums.
      twin.apply_parameters_precise(
          {c[0] * std::exp2(pitch / 12.0), c[1] + in[2], c[3] + in[3], c[4], c[5]});
      const filter::LadderOutputsPrecise taps = twin.process_precise(in[0]);
      const double gain = std::pow(10.0, std::clamp(c[7], -36.0, 12.0) / 20.0);
      EXPECT_EQ(bits(out[0]), bits(filter::ladder_slope_response(taps, node.tap_set, c[6]) * gain))
          << "frame " << n;
      constexpr std::size_t kTap[7] = {0, 1, 2, 3, 7, 8, 9};
      for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(bits(out[1 + i]), bits(taps[kTap[i]] * gain)) << "output " << 1 + i;
      EXPECT_EQ(bits(node.filter.g), bits(twin.g));
      EXPECT_EQ(bits(node.filter.k), bits(twin.k));
      EXPECT_EQ(bits(node.filter.input_gain), bits(twin.input_gain));
      for (int i = 0; i < 5; ++i)
        EXPECT_EQ(bits(node.filter.parameters.precise[i]), bits(twin.parameters.precise[i])) << i;
    }
  }
}

}  // namespace
}  // namespace synth
