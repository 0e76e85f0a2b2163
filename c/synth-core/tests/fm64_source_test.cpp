#include "synth/fm64_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base/cpu_features.h"
#include "testing/allocation_counter.h"

namespace synth {
namespace {

constexpr double kPi = 3.141592653589793;

// frequency, transpose, linear FM, phase modulation.
std::vector<double> inputs(double hz, double transpose = 0.0, double fm = 0.0, double pm = 0.0) {
  return {hz, transpose, fm, pm};
}
// ratio, transpose, fine, level, PM index, start phase, restart.
std::vector<double> parameters(double transpose = 0.0, double level = 1.0, double index = 0.0) {
  return {1.0, transpose, 0.0, level, index, 0.0, 0.0};
}

TEST(Tuning64, OctavesAreCachedOnTheirBits) {
  Tuning64 t;
  EXPECT_EQ(t.frequency(inputs(220.0), parameters(12.0)), 440.0);
  t.factor = 3.0;  // a second call with the same transposition must not compute again
  EXPECT_EQ(t.frequency(inputs(220.0), parameters(12.0)), 660.0);
  EXPECT_EQ(t.frequency(inputs(220.0, 200.0), parameters()), 220.0 * 65536.0);  // 192 clamp
  const std::vector<float> narrow_in = {110.0f, 0.0f, 1.0f};
  const std::vector<float> narrow_p = {2.0f, -12.0f, 0.0f};
  EXPECT_EQ(t.frequency_binary32(narrow_in, narrow_p), 111.0);
  EXPECT_EQ(t.frequency_wide(inputs(110.1, 0.0, 0.5), narrow_p), std::fma(2.0 * 110.1, 0.5, 0.5));
}

TEST(Fm64Source, PlainLawSamplesThePhaseBeforeItAdvances) {
  Fm64Source s(48000.0f, 0.0, 0, nullptr);
  const double pm = 0.3;
  const double expected[] = {std::sin(pm), std::sin(pm + kPi / 2), std::sin(pm + kPi),
                             std::sin(pm + 3 * kPi / 2)};
  for (double e : expected) {
    EXPECT_NEAR(s.process_frame(inputs(12000.0, 0, 0, pm), parameters(0, 2.0, 1.0)), 2.0 * e,
                1e-15);
  }
  EXPECT_EQ(s.phase(), 0.0);
}

TEST(Fm64Source, FrequencyIsBoundedAndMayRunBackwards) {
  Fm64Source up(48000.0f, 0.0, 0, nullptr);
  up.process_frame(inputs(30000.0), parameters());
  EXPECT_EQ(up.phase(), 21600.0 / 48000.0);
  Fm64Source down(48000.0f, 0.0, 0, nullptr);
  down.process_frame(inputs(0.0, 0.0, -30000.0), parameters());
  EXPECT_EQ(down.phase(), 1.0 - 21600.0 / 48000.0);
  Fm64Source nan(48000.0f, 0.0, 0, nullptr);
  nan.process_frame(inputs(std::numeric_limits<double>::quiet_NaN()), parameters());
  EXPECT_EQ(nan.phase(), 440.0 / 48000.0);
}

TEST(Fm64Source, StartPhasesAndRates) {
  struct Case {
    double start, phase;
  };
  const Case cases[] = {{-0.25, 0.75}, {1.25, 0.25}, {1.0, 0.0}, {NAN, 0.0}, {INFINITY, 0.0}};
  for (const Case& k : cases) EXPECT_EQ(Fm64Source(48000.0f, k.start, 0, nullptr).phase(), k.phase);
  EXPECT_EQ(Fm64Source(NAN, 0.0, 0, nullptr).sample_rate(), 48000.0f);
  EXPECT_EQ(Fm64Source(2e6f, 0.0, 0, nullptr).sample_rate(), 1536000.0f);
}

TEST(Fm64Source, NativeLawRendersThroughTheRuntimeAndCopiesItsState) {
  const dsp::SharedBacking<SourcePlan> plan(std::nullopt,
                                            SourcePlan::assemble(base::cpu_features()));
  Fm64Source live(48000.0f, 0.25, 1, &plan);
  EXPECT_EQ(plan.strong_count(), 2u);
  Fm64Source twin(48000.0f, 0.25, 1, &plan);
  std::vector<double> a, b;
  for (int i = 0; i < 64; ++i) a.push_back(twin.process_frame(inputs(440.0), parameters()));
  live.copy_from_checkpoint(twin);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(live.process_frame(inputs(440.0), parameters()),
              twin.process_frame(inputs(440.0), parameters()));
  }
  EXPECT_EQ(plan.strong_count(), 3u);
  double peak = 0.0;
  for (double v : a) peak = std::max(peak, std::fabs(v));
  EXPECT_GT(peak, 0.5);

  std::vector<double> in = inputs(440.0);
  const std::vector<double> p = parameters();
  testing_support::AllocationCounter counter;
  for (int i = 0; i < 256; ++i) {
    in[0] = 440.0 + i;
    live.process_frame(in, p);
  }
  EXPECT_EQ(counter.allocations(), 0u);
}

TEST(Fm64SourceDeath, BrokenConstructionsAbort) {
  EXPECT_DEATH(Fm64Source(48000.0f, 0.0, 1, nullptr), "prepared native FM reconstruction plan");
  EXPECT_DEATH(Fm64Source(48000.0f, 0.0, 2, nullptr), "native FM does not grant Moment20");
  const dsp::SharedBacking<SourcePlan> plan(std::nullopt,
                                            SourcePlan::assemble(base::cpu_features()));
  EXPECT_DEATH(
      {
        Fm64Source a(48000.0f, 0.0, 0, nullptr);
        a.copy_from_checkpoint(Fm64Source(48000.0f, 0.0, 1, &plan));
      },
      "checkpoint program binds native FM source law");
  EXPECT_DEATH(
      {
        Fm64Source a(48000.0f, 0.0, 0, nullptr);
        a.process_frame(std::vector<double>(3, 0.0), parameters());
      },
      "index out of range");
}

}  // namespace
}  // namespace synth
