/*
 * Checks the limits that patches must meet: node sizes, comb memory, glide and voice controls,
 * master controls, and the decimal text used in error messages. Most tests are tables that pair an
 * input with the exact message expected, with "ok" standing for success through message_of. Rows
 * sit on a limit and just beyond it, so changing a bound, or whether it is inclusive, makes a row
 * fail. Message wording is part of what is tested.
 */
#include "synth/shape_limits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "synth/mono_voice_state.h"

namespace synth {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Turns success into "ok" and failure into its message, so one string comparison covers both
// outcomes.
std::string message_of(const std::expected<void, PatchError>& result) {
  return result ? std::string("ok") : result.error().message;
}

// The minimum is stored as the 16 bits of a signed number, so -20 is held as 65516. The helper
// does not check the range; that is left to the code under test.
NodeKind comb(int minimum_hz) {
  return NodeKind{NodeKindCode::CombResonator, 0,
                  static_cast<std::uint16_t>(static_cast<std::int16_t>(minimum_hz)), 0};
}

TEST(ShapeLimits, CombLayoutAtTheRangeEnds) {
  auto low = comb_layout(20);
  ASSERT_TRUE(low);
  // The capacities here equal 1,536,000 divided by the minimum frequency, rounded up: 20 gives
  // 76,800, 1000 gives 1,536, and 23 gives 66,782.6, hence 66,783.
  EXPECT_EQ(low->capacity, 76'800u);
  EXPECT_EQ(low->bytes * kCombVoiceCapacity, 39'323'648u);
  auto high = comb_layout(1000);
  ASSERT_TRUE(high);
  EXPECT_EQ(high->capacity, 1'536u);
  // Not a divisor of the rate: the capacity rounds up.
  EXPECT_EQ(comb_layout(23)->capacity, 66'783u);
}

TEST(ShapeLimits, NodeShapes) {
  const std::string comb_range =
      "comb construction: comb construction minimum must be in 20..=1000 Hz";
  const std::string unison = "unison source requires 1..=16 oscillators";
  const std::string additive = "additive source requires 1..=64 partials";
  struct Case {
    NodeKind kind;
    std::string expected;
  };
  // The second value of a kind is its size. Some kinds share a limit and its message: a spectral
  // morph is checked as an additive source and physical noise as colored noise. Both ends of a
  // range are allowed, so unison passes at 1 and 16 and fails at 0 and 17.
  const Case cases[] = {
      {comb(20), "ok"},
      {comb(1000), "ok"},
      {comb(19), comb_range},
      {comb(1001), comb_range},
      {comb(-20), comb_range},
      {{NodeKindCode::Unison, 0}, unison},
      {{NodeKindCode::Unison, 1}, "ok"},
      {{NodeKindCode::Unison, 16}, "ok"},
      {{NodeKindCode::Unison, 17}, unison},
      {{NodeKindCode::Additive, 64}, "ok"},
      {{NodeKindCode::SpectralMorph, 65}, additive},
      {{NodeKindCode::ColoredNoise, 33}, "colored noise requires 1..=32 spectrum sections"},
      {{NodeKindCode::PhysicalNoise, 0}, "colored noise requires 1..=32 spectrum sections"},
      {{NodeKindCode::SampleHoldBank, 33}, "sample/hold bank requires 1..=32 channels"},
      {{NodeKindCode::TriggerDelay, 0}, "trigger delay requires 1..=32 channels"},
      {{NodeKindCode::SequentialSwitch, 17}, "sequential switch requires 1..=16 channels"},
      {{NodeKindCode::ControlSequencer, 33}, "control sequencer requires 1..=32 steps"},
      {{NodeKindCode::FunctionGenerator, 65}, "function generator requires 1..=64 segments"},
      {{NodeKindCode::Granular, 0}, "granular source requires 1..=64 grains"},
      {{NodeKindCode::Granular, 64}, "ok"},
      // Its right input falls back to input 0, an earlier input.
      {{NodeKindCode::Output, 0}, "ok"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(message_of(validate_shape(c.kind)), c.expected) << to_string(c.kind);
}

TEST(ShapeLimits, EveryCatalogIsAddressable) {
  // The cast relies on the kind codes running without gaps from 0 to kNodeKindCount - 1, so a new
  // kind is covered as soon as the count includes it.
  for (std::size_t code = 0; code < kNodeKindCount; ++code) {
    // 16 is the largest size that the tightest kinds, unison and the sequential switch, accept, so
    // both sizes are valid for every sized kind.
    for (int size : {1, 16}) {
      NodeKind kind{static_cast<NodeKindCode>(code), static_cast<std::uint8_t>(size), 0, 0};
      // A comb is limited by its minimum frequency, and the 0 set above would be out of range.
      if (kind.code == NodeKindCode::CombResonator) kind.extra = 80;
      EXPECT_TRUE(validate_shape(kind)) << to_string(kind);
    }
  }
}

// The oscillator is there so that the budget check meets a node that is not a comb. Combs are
// numbered from 10, which is the id expected in the message about a bad minimum.
ModularPatch patch_with_combs(int count, int minimum_hz) {
  ModularPatch patch;
  patch.nodes.push_back({NodeId{1}, NodeKind{NodeKindCode::Oscillator}, {}});
  for (int i = 0; i < count; ++i)
    patch.nodes.push_back({NodeId{static_cast<std::uint32_t>(10 + i)}, comb(minimum_hz), {}});
  return patch;
}

TEST(ShapeLimits, CombHistoryBudget) {
  struct Case {
    int combs;
    int minimum_hz;
    std::string expected;
  };
  // One comb at 20 Hz needs 39,323,648 bytes over all voices. Three need 117,970,944 and fit under
  // 134,217,728, while a fourth brings the total to 157,294,592. Nine combs report that same
  // figure because the check stops at the first total above the limit.
  const Case cases[] = {
      {0, 20, "ok"},
      {3, 20, "ok"},
      {4, 20,
       "comb histories require 157294592 bytes at maximum internal rate and voice capacity; "
       "limit is 134217728 bytes"},
      // The first total above the limit is the one reported.
      {9, 20,
       "comb histories require 157294592 bytes at maximum internal rate and voice capacity; "
       "limit is 134217728 bytes"},
      {40, 1000, "ok"},
      {1, 19, "comb node 10: comb construction minimum must be in 20..=1000 Hz"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(message_of(check_comb_history_budget(patch_with_combs(c.combs, c.minimum_hz))),
              c.expected)
        << c.combs << " combs at " << c.minimum_hz << " Hz";
}

TEST(ShapeLimits, GlideControls) {
  struct Case {
    GlideLaw law;
    float rise;
    float fall;
    bool valid;
  };
  // With the law off, the times are not looked at, so even NaN passes. Linear times may run from 0
  // to 1e9, and -0 passes because it compares equal to 0. Exponential times must be at least 0.01,
  // so 0 would not do there.
  const Case cases[] = {
      {GlideLaw::Off, kNaN, -5.0f, true},
      {GlideLaw::Linear, 1e9f, 0.0f, true},
      {GlideLaw::Linear, 1.0000001e9f, 0.0f, false},
      {GlideLaw::Linear, -0.0f, 0.0f, true},
      {GlideLaw::Linear, kNaN, 0.0f, false},
      {GlideLaw::Linear, 0.0f, kInf, false},
      {GlideLaw::Exponential, 1.0f, 0.01f, true},
      {GlideLaw::Exponential, 1.0f, 0.0099f, false},
      {GlideLaw::Exponential, 60000.0f, 60000.0f, true},
      {GlideLaw::Exponential, kInf, 1.0f, false},
  };
  for (const Case& c : cases) {
    const MonoControls controls{c.law, c.rise, c.fall};
    EXPECT_EQ(mono_controls_usable(controls), c.valid)
        << std::to_underlying(c.law) << " " << c.rise << " " << c.fall;
  }
}

TEST(ControlChecks, VoiceSettings) {
  struct Case {
    PatchVoiceSettings settings;
    std::string expected;
  };
  const std::string gain = "invalid voice velocity amount or gain";
  // The values are attack, decay, sustain, release, velocity amount and gain. An envelope error
  // names the field and quotes its value, while velocity amount and gain share one message without
  // a value. Sustain -0 is accepted, but the smallest step shown below it is not.
  const Case cases[] = {
      {{0.5f, 150.0f, 0.7f, 30000.0f, 1.0f, 4.0f}, "ok"},
      {{0.4999f, 150.0f, 0.7f, 250.0f, 1.0f, 0.5f}, "invalid voice envelope Attack: 0.4999"},
      {{5.0f, kNaN, 0.7f, 250.0f, 1.0f, 0.5f}, "invalid voice envelope Decay: NaN"},
      {{5.0f, 150.0f, -0.0f, 250.0f, 1.0f, 0.5f}, "ok"},
      {{5.0f, 150.0f, -0.000001f, 250.0f, 1.0f, 0.5f}, "invalid voice envelope Sustain: -0.000001"},
      {{5.0f, 150.0f, 0.7f, kInf, 1.0f, 0.5f}, "invalid voice envelope Release: inf"},
      {{5.0f, 150.0f, 0.7f, 30001.0f, 1.0f, 0.5f}, "invalid voice envelope Release: 30001"},
      // The first failing field is named.
      {{25000.0f, -kInf, 2.0f, 0.0f, 9.0f, 9.0f}, "invalid voice envelope Attack: 25000"},
      {{5.0f, 150.0f, 0.7f, 250.0f, 1.0f, 4.0001f}, gain},
      {{5.0f, 150.0f, 0.7f, 250.0f, 1.0001f, 0.5f}, gain},
      {{5.0f, 150.0f, 0.7f, 250.0f, kNaN, 0.5f}, gain},
  };
  for (const Case& c : cases)
    EXPECT_EQ(message_of(validate_voice_settings(c.settings)), c.expected);
}

TEST(ControlChecks, DecimalTextHasNoExponent) {
  EXPECT_EQ(plain_shortest_decimal(1e-7f), "0.0000001");
  EXPECT_EQ(plain_shortest_decimal(1e20f), "100000000000000000000");
  EXPECT_EQ(plain_shortest_decimal(-kInf), "-inf");
  // The sign of NaN is dropped, while infinity and zero keep theirs.
  EXPECT_EQ(plain_shortest_decimal(-kNaN), "NaN");
  EXPECT_EQ(plain_shortest_decimal(0.1f), "0.1");
  EXPECT_EQ(plain_shortest_decimal(-0.0f), "-0");
  EXPECT_EQ(plain_shortest_decimal(123.25f), "123.25");
  // The float nearest to 1.0000001e9 is 1000000128. The text keeps only the digits needed to read
  // the same float back and fills the rest with zeros.
  EXPECT_EQ(plain_shortest_decimal(1.0000001e9f), "1000000100");
  EXPECT_EQ(plain_shortest_decimal(3.0f), "3");
}

TEST(ControlChecks, MasterControls) {
  const std::string fails =
      "master controls require finite transpose +/-96, fine +/-1200 cents and valid reference Hz";
  struct Case {
    MasterControls controls;
    std::string expected;
  };
  // Reference Hz, transpose and fine tuning, in that order. An absent reference is valid, but one
  // that is given must lie within 1e-6 to 1e6, so 0 does not mean absent. The ends of each range
  // pass, and every failure gives the same message whichever value caused it.
  const Case cases[] = {
      {{std::nullopt, -96.0f, 1200.0f}, "ok"},
      {{440.0, 0.0f, 0.0f}, "ok"},
      {{1e-6, 0.0f, 0.0f}, "ok"},
      {{1e6, 0.0f, 0.0f}, "ok"},
      {{0.0, 0.0f, 0.0f}, fails},
      {{1.0000001e6, 0.0f, 0.0f}, fails},
      {{std::numeric_limits<double>::quiet_NaN(), 0.0f, 0.0f}, fails},
      {{std::nullopt, 96.001f, 0.0f}, fails},
      {{std::nullopt, 0.0f, -1200.1f}, fails},
      {{std::nullopt, kNaN, 0.0f}, fails},
  };
  for (const Case& c : cases)
    EXPECT_EQ(message_of(validate_master_controls(c.controls)), c.expected);
}

}  // namespace
}  // namespace synth
