#include "synth/filter_node_adapters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "testing/allocation_counter.h"
#include "vector_math_roads.h"

namespace synth {
namespace {

TEST(FilterAdapters, ResonanceDampingAndClampedCutoff) {
  struct Case {
    float resonance;
    float damping;
  };
  const Case cases[] = {{1.0f, 0.1f}, {0.0f, 2.0f}, {NAN, 2.0f}, {3.0f, 0.1f}};
  for (const Case& k : cases) {
    FilterAdapter f(48000.0f, FilterResponse::Lowpass);
    const float c[3] = {1200.0f, k.resonance, 0.0f};
    const float in[3] = {0.5f, 0.0f, 0.0f};
    f.process_frame(c, in, 60.0f);
    EXPECT_NEAR(f.svf.k, k.damping, 1e-6f) << k.resonance;
  }
  // Key tracking: note 72 with tracking 1 doubles the cutoff; the SVF limits to 0.45 fs.
  SvfAdapter s(48000.0f);
  std::vector<float> c = {1000.0f, 0.707107f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  const float in[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float out[7];
  s.process_frame(c, in, 72.0f, out);
  EXPECT_NEAR(s.svf.cutoff, 2000.0, 1e-3);
  c[0] = 30000.0f;
  c[2] = 0.0f;
  s.process_frame(c, in, 72.0f, out);
  EXPECT_EQ(s.svf.cutoff, 21600.0);
}

// The bilinear transform of 1 / (s^2 + k s + 1) with g = tan(pi fc / fs), run as a
// direct-form difference equation in long double.
std::vector<long double> reference_lowpass(double g, double k, int n) {
  const long double G = g, K = k;
  const long double a0 = 1 + K * G + G * G;
  const long double b[3] = {G * G / a0, 2 * G * G / a0, G * G / a0};
  const long double a[3] = {1, (2 * G * G - 2) / a0, (1 - K * G + G * G) / a0};
  std::vector<long double> y(n), x(n, 0.0L);
  x[0] = 1;
  for (int i = 0; i < n; ++i) {
    long double v = b[0] * x[i];
    if (i >= 1) v += b[1] * x[i - 1] - a[1] * y[i - 1];
    if (i >= 2) v += b[2] * x[i - 2] - a[2] * y[i - 2];
    y[i] = v;
  }
  return y;
}

TEST(FilterAdapters, SvfImpulseResponseAndResponseIdentities) {
  struct Case {
    float cutoff, q;
  };
  const Case cases[] = {{1000.0f, 0.707107f}, {5000.0f, 8.0f}, {80.0f, 0.3f}};
  for (const Case& k : cases) {
    PreciseSvfAdapter s(48000.0);
    const std::vector<double> c = {k.cutoff, k.q, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0};
    double out[7];
    const int n = 256;
    std::vector<double> low(n);
    for (int i = 0; i < n; ++i) {
      const double in[4] = {i == 0 ? 1.0 : 0.0, 0.0, 0.0, 0.0};
      s.process_frame(c, in, 60.0, out);
      low[i] = out[1];
      EXPECT_EQ(out[4], out[1] + out[3]) << i;                     // notch
      EXPECT_EQ(out[5], out[1] + out[3] - s.svf.k * out[2]) << i;  // allpass
      EXPECT_EQ(out[0], out[1]) << i;                              // mixed: lowpass only
    }
    const std::vector<long double> ref = reference_lowpass(s.svf.g, s.svf.k, n);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(low[i], static_cast<double>(ref[i]), 1e-12) << i;
  }
  // The binary32-port twin: notch is lowpass + highpass up to the rounding of each port.
  SvfAdapter f(48000.0f);
  const std::vector<float> c = {3000.0f, 2.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  float out[7];
  for (int i = 0; i < 64; ++i) {
    const float in[4] = {std::sin(0.3f * i), 0.0f, 0.0f, 0.0f};
    f.process_frame(c, in, 60.0f, out);
    EXPECT_NEAR(out[4], out[1] + out[3], 1e-6f) << i;
  }
}

std::vector<float> bank_controls(float dry_wet) {
  std::vector<float> c = {0.0f, 7.0f, 1.0f, 100.0f, 7500.0f, 6.0f, dry_wet, 0.0f};
  for (int i = 0; i < 14; ++i) c.push_back(1.0f);
  for (float hz : {125, 175, 250, 350, 500, 700, 1000, 1400, 2000, 2800, 4000, 5600}) {
    c.push_back(hz);
  }
  return c;
}

TEST(FilterAdapters, FilterBankDryWetAndDesignCache) {
  FilterBankAdapter b(48000.0f);
  const std::vector<float> c = bank_controls(0.0f);
  std::vector<float> in(18, 0.0f);
  float out[15];
  const float gain = std::pow(10.0f, 6.0f / 20.0f);
  bool bands_moved = false;
  for (int i = 0; i < 64; ++i) {
    in[0] = std::sin(0.13f * i);
    b.process_frame(c, in, 60.0f, out);
    EXPECT_FLOAT_EQ(out[0], in[0] * gain) << i;
    bands_moved = bands_moved || out[7] != 0.0f;
  }
  EXPECT_TRUE(bands_moved);
  EXPECT_EQ(b.bank.designs, 1u);
  in[0] = NAN;                         // treated as 0
  b.process_frame(c, in, 61.0f, out);  // no key tracking: no new design
  EXPECT_EQ(b.bank.designs, 1u);
  for (float v : out) EXPECT_TRUE(std::isfinite(v));
  in[1] = 1.0f;  // the tuning offset moves every section
  b.process_frame(c, in, 60.0f, out);
  EXPECT_EQ(b.bank.designs, 2u);
  EXPECT_NEAR(b.bank.sections[7].cutoff, 1000.0 * std::exp2(1.0 / 12.0), 1e-9);
}

// The bank in its pinned scalar form: a fresh design every frame, each section stepped by
// PreciseSvf::step on its own, every value limited one at a time and the wet sum taken in
// section order.
struct ScalarBank {
  std::array<double, 14> s1{}, s2{};

  void frame(std::span<const float> c, std::span<const float> in, float note, float* o) {
    FilterBankSettings s;
    s.shift = static_cast<double>((note - 60.0f) * c[7] + c[0] + in[1]);
    s.q = static_cast<double>(c[1] + in[2]);
    s.spacing = c[2];
    s.lowpass = c[3];
    s.highpass = c[4];
    for (std::size_t i = 0; i < 12; ++i) s.centers[i] = c[22 + i];
    FilterBankKernel design;
    design.configure(s);
    const auto limit = [](double v, double bound) {
      return std::isfinite(v) ? std::clamp(v, -bound, bound) : 0.0;
    };
    const double x = limit(in[0], 1e6);
    std::array<double, 14> y;
    for (std::size_t i = 0; i < 14; ++i) {
      PreciseSvf f = design.sections[i];
      f.s1 = s1[i];
      f.s2 = s2[i];
      const PreciseSvf::Responses r = f.step(x);
      s1[i] = f.s1;
      s2[i] = f.s2;
      y[i] = i == 0 ? r.low : i == 13 ? r.high : f.k * r.band;
    }
    const float gain = std::pow(10.0f, c[5] / 20.0f);
    double wet = 0.0;
    for (std::size_t i = 0; i < 14; ++i) {
      const double section = limit(y[i], 1e6);
      const double sum = static_cast<double>(c[8 + i] + in[4 + i]);
      wet += section * (std::isfinite(sum) ? std::clamp(sum, -4.0, 4.0) : 0.0);
      o[1 + i] = static_cast<float>(section * gain);
    }
    const double m = std::clamp(static_cast<double>(c[6] + in[3]), 0.0, 1.0);
    o[0] = static_cast<float>(((wet - x) * m + x) * gain);
  }
};

// Both builds of the frame, the wide one where the processor has it.
class FilterBankRoads : public testing_roads::VectorMathRoads {};
INSTANTIATE_TEST_SUITE_P(Roads, FilterBankRoads, testing::Values(true, false),
                         testing_roads::road_name);

TEST_P(FilterBankRoads, FilterBankKeepsTheBitsOfItsScalarForm) {
  // Each step holds for a few frames; a step changes what its fields name. Together they
  // change every setting (by note, offset, spacing, NaN), repeat settings, push inputs and
  // levels past their limits and to non-finite values, and silence the sections.
  struct Step {
    float note = 60.0f;
    float input_scale = 1.0f;
    float input = NAN;        // NaN: a sine
    std::size_t control = 0;  // 0: none
    float value = 0.0f;
    std::size_t offset = 0;  // 0: none
    float offset_value = 0.0f;
    bool clear = false;
  };
  const Step steps[] = {
      {},
      {.note = 64.0f},                        // key tracking moves every section
      {.control = 1, .value = 30.0f},         // Q
      {.offset = 2, .offset_value = -40.0f},  // Q below its range
      {.control = 2, .value = 2.5f},          // spacing
      {.control = 25, .value = NAN},          // one centre not finite
      {.control = 25, .value = NAN},          // the same NaN again
      {.control = 29, .value = 1500.0f},      // a middle centre
      {.control = 33, .value = 3000.0f},      // the last centre
      {.control = 0, .value = -0.0f},         // a shift of -0
      {.input_scale = 1e7f},                  // past the signal limit
      {.input = INFINITY},                    // not finite
      {.input = -0.0f},
      {.control = 12, .value = 4.0f},             // a level at its bound
      {.offset = 9, .offset_value = 7.0f},        // a level past it
      {.offset = 10, .offset_value = -INFINITY},  // a level not finite
      {.offset = 16, .offset_value = 0.25f},      // the last two sections' levels,
      {.offset = 17, .offset_value = -0.75f},     // which end the lanes
      {.control = 5, .value = -12.0f},            // output gain
      {.control = 3, .value = 5.0f},              // low-pass cutoff below 20 Hz
      {.control = 4, .value = 30000.0f},          // high-pass past 0.45 x rate
      {.clear = true},
      {.note = 47.5f, .input_scale = 3.0f},
      {.offset = 1, .offset_value = 300.0f},  // shift past +-192
      {.offset = 1, .offset_value = 0.0f},
      {.offset = 3, .offset_value = NAN},  // last: the mix stays not finite
  };
  std::vector<float> c = bank_controls(0.6f);
  c[7] = 0.5f;  // key tracking
  for (int i = 0; i < 14; ++i) c[8 + i] = 0.1f * static_cast<float>(i) - 0.5f;
  std::vector<float> in(18, 0.0f);
  FilterBankAdapter bank(48000.0f);
  ScalarBank scalar;
  int n = 0;
  for (std::size_t k = 0; k < std::size(steps); ++k) {
    const Step& step = steps[k];
    if (step.control != 0) c[step.control] = step.value;
    if (step.offset != 0) in[step.offset] = step.offset_value;
    if (step.clear) {
      bank.bank.clear_states();
      scalar.s1.fill(0.0);
      scalar.s2.fill(0.0);
    }
    for (int j = 0; j < 6; ++j, ++n) {
      SCOPED_TRACE(testing::Message() << "step " << k << " frame " << j);
      in[0] = std::isnan(step.input) ? step.input_scale * std::sin(0.21f * static_cast<float>(n))
                                     : step.input;
      float got[15], expected[15];
      bank.process_frame(c, in, step.note, got);
      scalar.frame(c, in, step.note, expected);
      for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(expected[i]))
            << "output " << i;
      }
      // The binary32 outputs round away most differences of the binary64 steps: the
      // section states show them.
      for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(bank.bank.lanes.s1[i]),
                  std::bit_cast<std::uint64_t>(scalar.s1[i]))
            << "section " << i;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(bank.bank.lanes.s2[i]),
                  std::bit_cast<std::uint64_t>(scalar.s2[i]))
            << "section " << i;
      }
    }
  }
}

std::vector<float> noise_controls(float seed, float restart) {
  return {1.0f, -3.0103f, 20.0f, 20000.0f, 1000.0f, seed, restart, 0.0f};
}

TEST(FilterAdapters, ColoredNoiseRepeatsItsSequenceAfterRestart) {
  EXPECT_EQ(ColoredNoiseAdapter::seed_of(-5.0f, 3), 3ull << 32);
  EXPECT_EQ(ColoredNoiseAdapter::seed_of(NAN, 0), 0u);
  EXPECT_EQ(ColoredNoiseAdapter::seed_of(7e9f, 1), 4294967295ull + (1ull << 32));
  for (std::uint8_t sections : {std::uint8_t{0}, std::uint8_t{8}}) {
    const std::vector<float> c = noise_controls(1234.0f, 1.0f);
    ColoredNoiseAdapter n(48000.0f, sections, 77, c);
    std::vector<float> in(6, 0.0f);
    in[5] = 1.0f;
    float out[3];
    std::vector<float> first, raw;
    for (int i = 0; i < 32; ++i) {
      n.process_frame(in, c, out);
      first.push_back(out[2]);
      raw.push_back(out[1]);
      EXPECT_GE(out[2], -1.0f);
      EXPECT_LT(out[2], 1.0f);
      EXPECT_EQ(out[0], out[1]);
    }
    for (int restart = 0; restart < 2; ++restart) {
      if (restart == 0) {
        n.restart_on_note(c);
      } else {
        in[0] = 1.0f;  // a reset edge
      }
      for (int i = 0; i < 32; ++i) {
        n.process_frame(in, c, out);
        EXPECT_EQ(out[2], first[i]) << i;
        EXPECT_EQ(out[1], raw[i]) << i;  // the shaping history was cleared too
      }
    }
    // Another salt is another sequence.
    ColoredNoiseAdapter other(48000.0f, sections, 78, c);
    in[0] = 0.0f;
    other.process_frame(in, c, out);
    EXPECT_NE(out[2], first[0]);
  }
}

TEST(FilterAdapters, FramesAllocateNothing) {
  FilterBankAdapter b(48000.0f);
  ColoredNoiseAdapter n(48000.0f, 16, 1, noise_controls(5.0f, 0.0f));
  SvfAdapter s(48000.0f);
  const std::vector<float> bc = bank_controls(0.5f);
  const std::vector<float> nc = noise_controls(5.0f, 0.0f);
  const std::vector<float> sc = {1000.0f, 1.0f, 0.5f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  std::vector<float> in(18, 0.25f);
  float out[15];
  testing_support::AllocationCounter counter;
  for (int i = 0; i < 64; ++i) {
    b.process_frame(bc, in, 60.0f + (i % 3), out);
    n.process_frame(std::span<const float>(in).first(6), nc, out);
    s.process_frame(sc, std::span<const float>(in).first(4), 60.0f + (i % 5), out);
  }
  EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
}  // namespace synth
