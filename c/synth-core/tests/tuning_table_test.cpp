/*
 * Tests how PreparedTuning::prepare turns a tuning source into 128 key frequencies or an error
 * text. The sources are equal temperament, a scale with a keyboard mapping, and an absolute list
 * of keys. A key that is unmapped or out of the mapped range is stored as 0.0 Hz, so zero is a
 * marker and not a pitch. Scale and Interval are also checked directly, since mapped keys depend
 * on their cents arithmetic.
 */
#include "synth/tuning_table.h"

#include <gtest/gtest.h>

#include <cmath>

namespace synth {
namespace {

Scale equal_steps(int n, double step) {
  Scale s;
  // The unison is not stored. Degrees start at step 1, and the last one, n x step, is the period
  // at which the scale repeats.
  for (int i = 1; i <= n; ++i) s.degrees.push_back(Interval::cents_of(step * i));
  return s;
}

std::string error_of(const TuningSource& src) {
  const auto t = PreparedTuning::prepare(src);
  return t ? std::string("ok") : t.error();
}

TEST(PreparedTuning, EqualTemperament) {
  const auto t = PreparedTuning::prepare(EqualTemperament{});
  ASSERT_TRUE(t);
  EXPECT_EQ(t->frequencies[69], 440.0);
  EXPECT_EQ(t->frequencies[0], 8.175798915643707);
  EXPECT_EQ(t->frequencies[127], 12543.853951415975);
  EXPECT_TRUE(t->equal_tempered);
  EXPECT_EQ(t->reference_key, 69);
}

TEST(PreparedTuning, ScaleOfHundredCentStepsIsEqualTemperamentInRange) {
  KeyboardMapping map;
  map.first_key = 21;
  map.last_key = 108;
  ScaleMapping sm{equal_steps(12, 100.0), map};
  const auto t = PreparedTuning::prepare(sm);
  ASSERT_TRUE(t);
  for (int k = 0; k < 128; ++k) {
    if (k < 21 || k > 108) {
      EXPECT_EQ(t->frequencies[k], 0.0) << k;
    } else {
      // Here the frequencies pass through cents, so they are compared within a tolerance, unlike
      // the exact values of the direct source.
      EXPECT_NEAR(t->frequencies[k], 440.0 * std::pow(2.0, (k - 69) / 12.0), 1e-9 * 440.0) << k;
    }
  }
  // The flag stays false although the pitches agree, so it does not follow from the frequencies
  // themselves.
  EXPECT_FALSE(t->equal_tempered);
}

TEST(PreparedTuning, MappedDegreesUseFloorDivision) {
  // A 5-entry map of a 7-degree scale with octave degree 7: key m below the middle key
  // lands on floor(m / 5) x 7 + entry degree.
  Scale s = equal_steps(7, 1200.0 / 7.0);
  KeyboardMapping map;
  for (int d : {0, 1, 3, 4, 6}) map.entries.push_back({true, d});
  map.entries[2].mapped = false;
  map.octave_degree = 7;
  map.middle_key = 60;
  map.reference_key = 60;
  map.reference_frequency = 261.0;
  map.last_key = 110;  // higher keys pass 1 MHz
  const auto t = PreparedTuning::prepare(ScaleMapping{s, map});
  ASSERT_TRUE(t) << t.error();
  auto expect_hz = [&](int key) {
    const std::int64_t m = key - 60;
    // C++ division truncates toward zero, so negative offsets need this form to round down. Key 59
    // has m = -1, giving q = -1, r = 4 and degree -7 + 6 = -1; that is period -1 with remainder 6,
    // or about -171.43 cents and 236.4 Hz.
    const std::int64_t q = m >= 0 ? m / 5 : -((-m + 4) / 5);
    const std::int64_t r = m - q * 5;
    const std::int64_t degree = q * 7 + map.entries[r].degree;
    const std::int64_t oct = degree >= 0 ? degree / 7 : -((-degree + 6) / 7);
    const std::int64_t rem = degree - oct * 7;
    const double cents = 1200.0 * oct + rem * (1200.0 / 7.0);
    return map.entries[r].mapped && key <= 110 ? 261.0 * std::exp2(cents / 1200.0) : 0.0;
  };
  // The keys include both sides of a map boundary: key 55 is exactly one map length below the
  // middle, and key 54 already belongs to the next repetition down.
  for (int k : {0, 41, 54, 55, 57, 59, 60, 62, 64, 71, 127}) {
    EXPECT_NEAR(t->frequencies[k], expect_hz(k), 1e-9 * 261.0) << k;
  }
  EXPECT_EQ(t->frequencies[62], 0.0);  // entry 2 is unmapped
}

TEST(Scale, CentsBetween) {
  const Scale s = equal_steps(12, 100.0);
  EXPECT_EQ(*s.cents_between(0, -1), -100.0);
  // 25 degrees are two periods of 1200 cents plus one step of 100.
  EXPECT_EQ(*s.cents_between(0, 25), 2500.0);
  // Degree numbers far apart: the period count is formed without overflow.
  const double far = *s.cents_between(INT64_MIN, INT64_MAX);
  // The distance is 2^64 - 1 degrees, too large for a signed 64-bit integer. At 100 cents each it
  // equals 200 x 2^63, which is the form used here.
  EXPECT_NEAR(far, 1200.0 * (static_cast<double>(INT64_MAX) / 6.0), 1e-9 * far);
  // Without degrees there is no step to measure, so any two degree numbers are zero cents apart.
  EXPECT_EQ(*Scale{}.cents_between(-5, 9), 0.0);
  EXPECT_NEAR(*Interval::ratio(3, 2).cents(), 701.9550008653874, 1e-12);
  EXPECT_EQ(*Interval::ratio(3, 2).cents(), 1200.0 * std::log2(1.5));
}

TEST(PreparedTuning, ScaleWithoutDegreesMapsEveryKeyToTheReference) {
  const auto t = PreparedTuning::prepare(ScaleMapping{Scale{}, KeyboardMapping{}});
  ASSERT_TRUE(t);
  for (double f : t->frequencies) EXPECT_EQ(f, 440.0);
}

TEST(PreparedTuning, Errors) {
  auto absolute = [](double fill) {
    AbsoluteTuning a;
    a.keys.assign(128, fill);
    return a;
  };
  ScaleMapping zero_ratio{Scale{"", {Interval::ratio(0, 1)}}, {}};
  ScaleMapping huge{Scale{"", {Interval::cents_of(96001)}}, {}};
  ScaleMapping long_text{Scale{std::string(4097, 'x'), {}}, {}};
  ScaleMapping many_degrees{equal_steps(4097, 1.0), {}};
  // Exactly 4096 entries are still accepted; the copy below adds one more to cross the limit.
  ScaleMapping map_4096{Scale{}, {}};
  map_4096.mapping.entries.assign(4096, {true, 0});
  ScaleMapping map_4097 = map_4096;
  map_4097.mapping.entries.push_back({true, 0});
  ScaleMapping bad_keys{Scale{}, {}};
  bad_keys.mapping.first_key = 80;
  bad_keys.mapping.last_key = 79;
  ScaleMapping key_128{Scale{}, {}};
  key_128.mapping.middle_key = 128;
  ScaleMapping bad_ref{Scale{}, {}};
  bad_ref.mapping.reference_frequency = 0.0;
  ScaleMapping unmapped_ref{Scale{}, {}};
  // Reference key 61 lands on the second entry, which is unmapped, so there would be no pitch to
  // anchor the reference frequency to.
  unmapped_ref.mapping.entries = {{true, 0}, {false, 1}};
  unmapped_ref.mapping.reference_key = 61;
  ScaleMapping too_high{Scale{"", {Interval::cents_of(60000)}}, {}};
  // Each key is 50 octaves from the next. Starting the range at the reference key makes key 70 the
  // first failure, rather than a lower key with too small a frequency.
  too_high.mapping.first_key = 69;
  AbsoluteTuning zero_key = absolute(440.0);
  zero_key.keys[3] = 0.0;
  AbsoluteTuning neg_key = absolute(440.0);
  neg_key.keys[5] = -1.0;
  AbsoluteTuning short_keys = absolute(440.0);
  short_keys.keys.pop_back();
  AbsoluteTuning absent_ref = absolute(440.0);
  // An absent key is allowed in general, but not at the reference.
  absent_ref.keys[69] = std::nullopt;
  AbsoluteTuning ref_128 = absolute(440.0);
  ref_128.reference_key = 128;
  struct Case {
    TuningSource source;
    std::string text;
  };
  const Case cases[] = {
      {zero_ratio, "ratio numerator and denominator must be positive"},
      {huge, "interval must be finite and within +/-96000 cents"},
      {long_text, "description exceeds 4096 UTF-8 bytes"},
      {many_degrees, "scale exceeds 4096 degrees"},
      {map_4096, "ok"},
      {map_4097, "keyboard map exceeds 4096 entries"},
      {bad_keys, "keyboard keys must be within 0..127 and first <= last"},
      {key_128, "keyboard keys must be within 0..127 and first <= last"},
      {bad_ref, "reference frequency must be within 0.000001..1000000 Hz"},
      {unmapped_ref, "reference key cannot be unmapped"},
      {too_high, "mapped key 70 frequency outside supported Hz range"},
      {zero_key, "zero Hz must be an explicit unmapped/null key"},
      {neg_key, "key 5 frequency outside 0.000001..1000000 Hz"},
      {short_keys, "absolute tuning requires 128 keys and a 0..127 reference"},
      {ref_128, "absolute tuning requires 128 keys and a 0..127 reference"},
      {absent_ref, "reference key cannot be unmapped"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(error_of(cases[i].source), cases[i].text) << i;
  }
}

TEST(PreparedTuning, AbsoluteKeysWithGaps) {
  AbsoluteTuning a;
  // Null entries are the accepted way to leave keys silent, whereas a stored 0.0 is an error.
  a.keys.assign(128, std::nullopt);
  a.keys[60] = 261.5;
  a.keys[69] = 440.0;
  const auto t = PreparedTuning::prepare(a);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->frequencies[60], 261.5);
  EXPECT_EQ(t->frequencies[61], 0.0);
  // The reference frequency is read from the list itself, at key 69.
  EXPECT_EQ(t->reference_frequency, 440.0);
}

}  // namespace
}  // namespace synth
