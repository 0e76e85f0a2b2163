/*
 * Checks the numbers a comb resonator is planned with: the history capacity for a sample rate and
 * lowest frequency, then the delay, interpolation weight, damping and feedback designed for given
 * controls. A layout comes first, and CombLoop::design takes its rate and limits from it. The
 * designs are tested against the loop's own equation, by evaluating the complex gain around the
 * loop, as well as against fixed values. No audio is processed here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

#include "synth/comb_resonator.h"

namespace synth {
namespace {

// A failed plan is reported but does not stop the caller, which then goes on with a default
// layout; a fatal assertion is not possible in a function that returns a value.
CombLayout layout_at(double rate, std::int32_t minimum = 20) {
  const auto layout = plan_comb_layout(rate, minimum);
  EXPECT_TRUE(layout.has_value());
  return layout.value_or(CombLayout{});
}

// The loop response at the modal pole z = exp(-k) exp(i w): delay, tap interpolation,
// damping filter and feedback. A well-designed decaying loop has gain exactly 1 there.
std::complex<double> loop_gain(const CombDesign& d) {
  const double omega = 2.0 * std::numbers::pi * d.tuning_frequency / d.rate;
  const double k = -std::log(d.decay_factor);
  // This is 1/z at the pole, the factor for one sample of delay. With a decay_factor of 1, k is 0
  // and the point lies on the unit circle, so the same function also serves the direct feedback
  // mode.
  const std::complex<double> back = std::exp(k) * std::exp(std::complex<double>(0.0, -omega));
  const std::complex<double> delay = std::pow(back, static_cast<double>(d.delay_samples));
  const std::complex<double> tap = (1.0 - d.interpolation_weight) + d.interpolation_weight * back;
  const std::complex<double> damper = (1.0 - d.damping) / (1.0 - d.damping * back);
  return d.actual_feedback * delay * tap * damper;
}

TEST(CombLayout, PlansTheHistoryAtTheRenderRate) {
  // The accepted rows fit the period of the lowest frequency, rounded up, plus 4: 48000 / 20 =
  // 2400 gives 2404, and 44100 / 1000 = 44.1 becomes 45 and gives 49. The rejected rows sit one
  // step outside the inclusive limits, except for NaN, which compares false with any limit.
  const struct {
    double rate;
    std::int32_t minimum;
    std::uint64_t capacity;
    std::expected<void, CombConstructionError> result;
  } cases[] = {
      {48000.0, 20, 2404, {}},
      {44100.0, 1000, 49, {}},
      {1536000.0, 20, 76804, {}},
      {48000.0, 19, 0, std::unexpected(CombConstructionError::InvalidMinimumFrequency)},
      {48000.0, 1001, 0, std::unexpected(CombConstructionError::InvalidMinimumFrequency)},
      {1536001.0, 20, 0, std::unexpected(CombConstructionError::InvalidSampleRate)},
      {7999.0, 20, 0, std::unexpected(CombConstructionError::InvalidSampleRate)},
      {std::nan(""), 20, 0, std::unexpected(CombConstructionError::InvalidSampleRate)},
  };
  for (const auto& c : cases) {
    const auto layout = plan_comb_layout(c.rate, c.minimum);
    ASSERT_EQ(layout.has_value(), c.result.has_value()) << c.rate << " " << c.minimum;
    // Rejected rows stop here, so their capacity of 0 is a filler that is not compared.
    if (!layout) {
      EXPECT_EQ(layout.error(), c.result.error());
      continue;
    }
    EXPECT_EQ(layout->capacity, c.capacity);
    // Each history frame takes 8 bytes, so 2404 frames need 19232.
    EXPECT_EQ(layout->bytes, c.capacity * 8);
    EXPECT_EQ(layout->sample_rate, c.rate);
  }
  EXPECT_EQ(layout_at(48000.0).bytes, 19232u);
}

TEST(CombLayout, ErrorTextsAndNames) {
  const struct {
    CombConstructionError e;
    const char* name;
    const char* text;
  } cases[] = {
      {CombConstructionError::InvalidSampleRate, "InvalidSampleRate",
       "comb sample rate must be finite and in 8000..=1536000 Hz"},
      {CombConstructionError::InvalidMinimumFrequency, "InvalidMinimumFrequency",
       "comb construction minimum must be in 20..=1000 Hz"},
      {CombConstructionError::HistoryCapacityOverflow, "HistoryCapacityOverflow",
       "comb history capacity or byte count exceeds addressable memory"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(variant_name(c.e), c.name);
    EXPECT_EQ(message(c.e), c.text);
  }
}

TEST(CombLoop, DecayModesGiveTheLoopUnitGainAtThePole) {
  const struct {
    CombMode mode;
    double frequency, damping, decay_ms;
  } cases[] = {
      {CombMode::DecayPositive, 440.0, 0.25, 1000.0},
      {CombMode::DecayNegative, 440.0, 0.25, 1000.0},
      {CombMode::DecayPositive, 100.0, 0.95, 50.0},
      {CombMode::DecayNegative, 500.0, 0.5, 300.0},
      {CombMode::DecayPositive, 20.0, 0.0, 60000.0},
      {CombMode::DecayNegative, 200.0, 0.1, 80.0},
  };
  const CombLayout layout = layout_at(48000.0);
  for (const auto& c : cases) {
    CombControls controls;
    controls.frequency = c.frequency;
    controls.damping = c.damping;
    controls.decay_ms = c.decay_ms;
    const CombDesign d = CombLoop::design(layout, c.mode, controls);
    // Must hold before the gain is checked: a limited design uses a feedback other than its
    // target, and the gain at the pole is then no longer 1.
    ASSERT_FALSE(d.decay_limited) << c.frequency;
    const std::complex<double> g = loop_gain(d);
    // The gain is +1 in the negative mode too: there the delay path contributes half a turn, which
    // cancels the sign of the feedback.
    EXPECT_NEAR(g.real(), 1.0, 1e-9) << c.frequency;
    EXPECT_NEAR(g.imag(), 0.0, 1e-9) << c.frequency;
    EXPECT_EQ(d.target_feedback < 0.0, c.mode == CombMode::DecayNegative);
    // The decay time is the time to fall to 0.001, or -60 dB. For 1000 ms that is 48000 samples,
    // so the factor per sample is 0.001^(1/48000), about 0.999856.
    EXPECT_NEAR(std::pow(d.decay_factor, 0.001 * c.decay_ms * 48000.0), 0.001, 1e-12);
  }
}

TEST(CombLoop, HeavyDampingNearTheTopIsDecayLimited) {
  const CombLayout layout = layout_at(48000.0);
  CombControls controls;
  controls.damping = 0.95;
  controls.decay_ms = 50.0;
  controls.frequency = 5990.0;
  const CombDesign top = CombLoop::design(layout, CombMode::DecayPositive, controls);
  EXPECT_TRUE(top.decay_limited);
  // At 5990 Hz a damping of 0.95 passes only about 0.05 / 0.75 = 0.067 of the signal, so holding
  // the decay would take a feedback far above 1. The target keeps that request, while the feedback
  // in use stops at the limit.
  EXPECT_GT(top.target_feedback, 10.0);
  EXPECT_EQ(top.actual_feedback, kCombFeedbackLimit);
  controls.frequency = 100.0;
  const CombDesign low = CombLoop::design(layout, CombMode::DecayPositive, controls);
  EXPECT_FALSE(low.decay_limited);
  // The period is 480 samples, of which the damping filter's lag takes about 20. Over the
  // remaining 460 the 50 ms decay leaves 0.99713^460, about 0.27, and dividing by the filter's
  // gain of about 1.02 at the pole gives 0.26.
  EXPECT_NEAR(low.actual_feedback, 0.26, 0.01);
}

TEST(CombLoop, DirectFeedbackAndSanitizing) {
  const CombLayout layout = layout_at(48000.0);
  CombControls controls;
  controls.feedback = -0.5;
  controls.frequency = 6000.0;
  const CombDesign neg = CombLoop::design(layout, CombMode::Feedback, controls);
  EXPECT_EQ(neg.actual_feedback, -0.5);
  EXPECT_EQ(neg.decay_factor, 1.0);
  EXPECT_FALSE(neg.decay_limited);
  // Half a turn at w = pi/4 is 4 samples; the damping phase shortens it.
  EXPECT_EQ(neg.delay_samples, 3u);
  // Dividing by the feedback leaves the phase of the delay path alone, which must be half a turn.
  // The absolute value is needed because rounding can put the argument at either +pi or -pi.
  EXPECT_NEAR(std::abs(std::arg(loop_gain(neg) / -0.5)), std::numbers::pi, 1e-12);

  // No damping, no decay: the delay is fs / f samples exactly.
  controls = CombControls{};
  controls.damping = 0.0;
  controls.frequency = 441.0;
  const CombDesign plain = CombLoop::design(layout, CombMode::Feedback, controls);
  EXPECT_EQ(plain.delay_samples, 108u);
  // 48000 / 441 is about 108.8435, so 108 whole samples leave a fraction of 0.8435.
  const double fraction = 48000.0 / 441.0 - 108.0;
  const double omega = 2.0 * std::numbers::pi * 441.0 / 48000.0;
  const double theta = fraction * omega;
  // This weight gives the two taps exactly the phase of the fractional delay at the tuned
  // frequency. It is about 0.84349 where the plain fraction is 0.84354, a gap the tolerance of
  // 1e-12 tells apart.
  EXPECT_NEAR(plain.interpolation_weight,
              std::sin(theta) / (std::sin(theta) + std::sin(omega - theta)), 1e-12);

  controls = CombControls{};
  // Two rules show in the results: the non-finite frequency and decay are replaced by 440 Hz and
  // 1000 ms, while the finite feedback and damping are clamped to the nearest end of their range.
  controls.frequency = std::numeric_limits<double>::quiet_NaN();
  controls.feedback = 3.0;
  controls.damping = -1.0;
  controls.decay_ms = std::numeric_limits<double>::infinity();
  const CombDesign nan = CombLoop::design(layout, CombMode::Feedback, controls);
  EXPECT_EQ(nan.frequency_target, 440.0);
  EXPECT_EQ(nan.tuning_frequency, 440.0);
  EXPECT_EQ(nan.actual_feedback, kCombFeedbackLimit);
  EXPECT_EQ(nan.damping, 0.0);
  EXPECT_EQ(nan.decay_ms, 1000.0);
  // frequency_target keeps the finite request as given; only tuning_frequency is clamped, here to
  // 48000 / 8 = 6000 Hz.
  controls.frequency = 1e6;
  EXPECT_EQ(CombLoop::design(layout, CombMode::Feedback, controls).tuning_frequency, 6000.0);
  EXPECT_EQ(CombLoop::design(layout, CombMode::Feedback, controls).frequency_target, 1e6);
  // The lower clamp matches the layout's construction minimum of 20 Hz, for which the history was
  // sized.
  controls.frequency = 5.0;
  EXPECT_EQ(CombLoop::design(layout, CombMode::Feedback, controls).tuning_frequency, 20.0);
}

TEST(CombResonatorState, StartsWithDefaultsAndAnEmptyHistory) {
  const CombLayout layout = layout_at(96000.0, 40);
  const CombResonatorState state = CombResonatorState::make(layout, CombMode::DecayNegative);
  EXPECT_EQ(state.controls, CombControls{});
  // The design is already computed from the default controls when the state is made, so it is
  // usable before any control arrives.
  EXPECT_EQ(state.design, CombLoop::design(layout, CombMode::DecayNegative, CombControls{}));
  // 96000 / 40 = 2400, plus 4. The history has its full size from the start, while fill counts
  // none of it as written.
  EXPECT_EQ(state.history.size(), 2404u);
  EXPECT_EQ(state.write_position, 0u);
  EXPECT_EQ(state.fill, 0u);
  EXPECT_EQ(state.mode, CombMode::DecayNegative);
}

}  // namespace
}  // namespace synth
