/*
 * Checks the small rules that nodes share for unusual control and signal values: fallbacks for
 * non-finite input, limits, edge detection, phase wrapping, cached factors and parameter ordering.
 * Most tests run a table whose rows pair an input with its exact result. The gate and Schmitt
 * trigger tests feed a row's values in sequence through one detector, since whether a value rises
 * depends on the level left by the one before.
 */
#include "synth/node_conventions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace synth {
namespace {

TEST(NodeConventions, RatesAreSanitised) {
  const std::pair<float, float> cases[] = {{0.0f, 8000.0f},          {INFINITY, 48000.0f},
                                           {NAN, 48000.0f},          {4000.0f, 8000.0f},
                                           {2000000.0f, 1536000.0f}, {44100.0f, 44100.0f}};
  for (const auto& [in, out] : cases) EXPECT_EQ(sanitize_node_rate(in), out) << in;
}

TEST(NodeConventions, GatesRiseAtHalfAndNonFiniteClearsTheLevel) {
  struct Case {
    std::vector<float> values;
    std::vector<bool> rising;
    bool connected = true;
  };
  // An edge needs a level of at least 0.5 after a low one. NAN or INFINITY counts as low, so the
  // 1.0 that follows rises again, and an unconnected gate reports no edge.
  const Case cases[] = {
      {{0.5f, 0.49999f, 0.5f}, {true, false, true}},
      {{1.0f, NAN, 1.0f}, {true, false, true}},
      {{1.0f, INFINITY, 1.0f}, {true, false, true}},
      {{1.0f, 1.0f, 0.0f, 0.7f}, {true, false, false, true}},
      {{1.0f, 1.0f}, {false, false}, false},
  };
  for (const Case& c : cases) {
    GateEdge g;
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      EXPECT_EQ(g.update(c.values[i], c.connected), c.rising[i]) << i;
    }
  }
}

TEST(NodeConventions, SchmittTriggerRisesAboveAndFallsBelowTheBand) {
  struct Case {
    float threshold, width;
    std::vector<float> values;
    std::vector<bool> rising;
  };
  // The band is the threshold plus and minus half the width. With 0 and 1 it rises at 0.5, -0.4
  // leaves it high so the next 0.5 is no edge, and -0.6 rearms it. NAN gives threshold 0.5 and
  // width 0; a width of 100 is limited to 32.
  const Case cases[] = {
      {0.0f, 1.0f, {0.4f, 0.5f, 0.0f, -0.4f, 0.5f, -0.6f, 0.5f}, {0, 1, 0, 0, 0, 0, 1}},
      {NAN, NAN, {0.49f, 0.5f, 0.49f, 0.5f}, {0, 1, 0, 1}},
      {40.0f, 0.0f, {16.0f, 0.0f, 17.0f}, {1, 0, 1}},  // threshold capped at 16
      {0.0f, 100.0f, {15.9f, 16.0f, -15.9f, -16.1f, 16.0f}, {0, 1, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SchmittTrigger t;
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      EXPECT_EQ(t.update(c.values[i], c.threshold, c.width), c.rising[i])
          << c.threshold << " " << i;
    }
  }
}

TEST(NodeConventions, EnumeratedControlsSaturateAndMap) {
  struct Case {
    float v;
    std::uint8_t byte, default_zero, default_one, capture;
  };
  // Fractions are dropped, so 1.9 becomes 1. Values of 3 and up in this table lead the first two
  // maps to their defaults, 0 and 1, while capture_mode keeps 3 and 4.
  const Case cases[] = {
      {-1.0f, 0, 0, 0, 0}, {NAN, 0, 0, 0, 0},  {1.9f, 1, 1, 1, 1}, {2.0f, 2, 2, 2, 2},
      {3.0f, 3, 0, 1, 3},  {4.5f, 4, 0, 1, 4}, {7.0f, 7, 0, 1, 0}, {1e9f, 255, 0, 1, 0},
  };
  for (const Case& c : cases) {
    const std::uint8_t b = saturating_byte(c.v);
    EXPECT_EQ(b, c.byte) << c.v;
    EXPECT_EQ(map_default_zero(b), c.default_zero) << c.v;
    EXPECT_EQ(map_default_one(b), c.default_one) << c.v;
    EXPECT_EQ(capture_mode(b), c.capture) << c.v;
  }
  EXPECT_EQ(saturating_word(-3.0f), 0u);
  EXPECT_EQ(saturating_word(16777215.0f), 16777215u);
  EXPECT_EQ(saturating_word(5e9f), 0xFFFFFFFFu);
  EXPECT_EQ(cap_count(0, 32), 1);
  EXPECT_EQ(cap_count(40, 32), 32);
  EXPECT_EQ(cap_count(7, 32), 7);
  // An index is limited to count - 1, with an empty count giving 0 instead of wrapping below zero.
  EXPECT_EQ(cap_index(9, 8), 7);
  EXPECT_EQ(cap_index(3, 8), 3);
  EXPECT_EQ(cap_index(3, 0), 0);
  EXPECT_TRUE(control_flag(0.5f));
  EXPECT_FALSE(control_flag(NAN));
}

TEST(NodeConventions, CachedFactorsFollowTheBits) {
  DecibelCache db;
  EXPECT_EQ(db.gain_of(-6.0f), std::pow(10.0f, -6.0f / 20.0f));
  EXPECT_EQ(db.gain_of(20.0f), 10.0f);
  db.gain = 123.0f;  // a stale value shows whether the cache was consulted
  EXPECT_EQ(db.gain_of(20.0f), 123.0f);
  EXPECT_NE(db.gain_of(-0.0f), 123.0f);

  TuningCache t;
  EXPECT_EQ(key_tracking_factor(t, 72.0f, 1.0f, 0.0f), 2.0f);
  EXPECT_EQ(key_tracking_factor(t, 60.0f, 1.0f, -12.0f), 0.5f);
  EXPECT_EQ(key_tracking_factor(t, 127.0f, 100.0f, 0.0f), std::exp2(16.0f));  // 192 semitones
}

TEST(NodeConventions, PhasesWrapIntoTheUnitInterval) {
  // -1e-20 is the awkward row: adding 1 rounds to exactly 1, which lies outside the interval, so
  // the result must be 0.
  const std::pair<double, double> cases[] = {
      {0.25, 0.25}, {1.25, 0.25}, {-0.25, 0.75}, {2.5, 0.5}, {-1.5, 0.5},
      {1.0, 0.0},   {-1.0, 0.0},  {-1e-20, 0.0}, {7.0, 0.0}, {-3.75, 0.25},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(wrap_phase(in), out) << in;
    EXPECT_EQ(wrap_phase(static_cast<float>(in)), static_cast<float>(out)) << in;
  }
}

TEST(NodeConventions, ParameterAddressesOrderItemsOnlyForPerItemKeys) {
  struct Case {
    ParameterSlotAddress a, b;
    std::strong_ordering order;
  };
  // Node decides first, then key; item breaks a tie for keys 171 and 212 but not for 170 or 213.
  const Case cases[] = {
      {{1, 5, 0}, {2, 0, 0}, std::strong_ordering::less},
      {{7, 9, 0}, {7, 8, 3}, std::strong_ordering::greater},
      {{7, 9, 1}, {7, 9, 4}, std::strong_ordering::equal},
      {{7, 170, 1}, {7, 170, 4}, std::strong_ordering::equal},
      {{7, 171, 1}, {7, 171, 4}, std::strong_ordering::less},
      {{7, 212, 9}, {7, 212, 4}, std::strong_ordering::greater},
      {{7, 213, 1}, {7, 213, 4}, std::strong_ordering::equal},
      {{0xFFFFFFFFu, 0, 0}, {0, 255, 255}, std::strong_ordering::greater},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(compare_parameter_addresses(c.a, c.b) == c.order)
        << c.a.node << "/" << int(c.a.key) << "/" << int(c.a.item);
  }
}

}  // namespace
}  // namespace synth
