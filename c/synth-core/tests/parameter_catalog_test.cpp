/*
 * Pins down the table of parameters that each node kind offers and the lookup from a key to its
 * row. One test walks all kinds over many sizes for general rules, another compares the lookup
 * with a plain linear scan, and a third fixes chosen rows, defaults and limits by number. The last
 * covers key equality, the numeric key codes and the printed forms. Row positions are part of what
 * is checked, so adding or moving a row in a covered table shows up here.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "synth/node_kind.h"

namespace synth {
namespace {

NodeKind kind_of(NodeKindCode code, int size = 0) {
  return {code, static_cast<std::uint8_t>(size)};
}
ParameterKey plain(ParameterKeyCode code) {
  return {code, 0};
}
// The index is narrowed to 8 bits, so a negative value would wrap to a large one; callers have to
// skip those.
ParameterKey indexed(ParameterKeyCode code, int j) {
  return {code, static_cast<std::uint8_t>(j)};
}

// The reference for the lookup: the position of the first row whose key compares equal, or nothing
// when no row does.
std::optional<std::size_t> scan(std::span<const ParameterSpec> rows, ParameterKey key) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].key == key) return i;
  }
  return std::nullopt;
}

TEST(ParameterCatalog, RowsAreWellFormedForEveryKindAndSize) {
  for (std::size_t code = 0; code < kNodeKindCount; ++code) {
    // The sizes run past what some kinds accept. An unsupported size may give an empty table, as
    // Unison does at 0 and 17, and then there are no rows to check.
    for (int size = 0; size <= 66; ++size) {
      const NodeKind kind = kind_of(static_cast<NodeKindCode>(code), size);
      for (const ParameterSpec& row : kind.parameter_specs()) {
        SCOPED_TRACE(to_string(kind) + " " + std::string(row.name));
        EXPECT_FALSE(row.name.empty());
        EXPECT_LE(row.minimum, row.maximum);
        EXPECT_GE(row.default_value, row.minimum);
        EXPECT_LE(row.default_value, row.maximum);
        EXPECT_TRUE(row.smoothing == 0.0f || row.smoothing == 5.0f || row.smoothing == 10.0f);
        // A logarithmic range cannot start at zero or below, since the logarithm of its lower end
        // must exist.
        if (row.scale == ParameterScale::Logarithmic) {
          EXPECT_GT(row.minimum, 0.0f);
        }
        EXPECT_LT(static_cast<std::size_t>(row.key.code), kParameterKeyCount);
        // Equality ignores the index of a key that is not indexed, so a stray index in a row would
        // go unnoticed by lookups; it is checked directly here.
        if (!row.key.indexed()) {
          EXPECT_EQ(row.key.index, 0);
        }
      }
    }
  }
}

TEST(ParameterCatalog, SizedLookupEqualsAScan) {
  const NodeKindCode sized[] = {NodeKindCode::Unison,           NodeKindCode::Additive,
                                NodeKindCode::SpectralMorph,    NodeKindCode::SampleHoldBank,
                                NodeKindCode::TriggerDelay,     NodeKindCode::SequentialSwitch,
                                NodeKindCode::ControlSequencer, NodeKindCode::FunctionGenerator};
  for (NodeKindCode code : sized) {
    for (int n = 0; n <= 65; ++n) {
      const NodeKind kind = kind_of(code, n);
      const auto rows = kind.parameter_specs();
      for (std::size_t c = 0; c < kParameterKeyCount; ++c) {
        const auto key_code = static_cast<ParameterKeyCode>(c);
        // The indices probe the first two entries, the last valid one, the first one past the end,
        // and the fixed positions 63 and 64. At n = 0 the value n - 1 is negative and is skipped.
        for (int j : {0, 1, n - 1, n, 63, 64}) {
          if (j < 0) continue;
          const ParameterKey key = indexed(key_code, j);
          // Keys that the kind does not have are compared too: both sides must then be empty.
          ASSERT_EQ(kind.parameter_spec(key), scan(rows, key))
              << to_string(kind) << " " << to_string(key);
        }
      }
    }
  }
}

TEST(ParameterCatalog, SpotRowsAndLookups) {
  using K = ParameterKeyCode;
  const auto additive = kind_of(NodeKindCode::Additive, 64).parameter_specs();
  // Seven rows for the whole node come first, then 14 for each partial: 7 + 64 * 14 = 903.
  ASSERT_EQ(additive.size(), 903u);
  EXPECT_EQ(additive[7].key, indexed(K::PartialRatio, 0));
  EXPECT_EQ(additive[7].default_value, 1.0f);
  EXPECT_EQ(additive[21].key, indexed(K::PartialRatio, 1));
  EXPECT_EQ(additive[21].default_value, 2.0f);
  EXPECT_EQ(additive[22].default_value, 0.0f);  // only the first partial sounds
  EXPECT_EQ(additive[902].key, indexed(K::PartialEnvelopeRetrigger, 63));
  // Partial 7 starts at row 7 + 7 * 14 = 105. With 8 partials, index 8 is one past the end and has
  // no row.
  EXPECT_EQ(kind_of(NodeKindCode::Additive, 8).parameter_spec(indexed(K::PartialRatio, 7)), 105u);
  EXPECT_EQ(kind_of(NodeKindCode::Additive, 8).parameter_spec(indexed(K::PartialRatio, 8)),
            std::nullopt);

  const NodeKind morph = kind_of(NodeKindCode::SpectralMorph, 2);
  // This kind has 11 rows ahead of its partials, so two partials give 11 + 2 * 14 = 39, and the
  // second one starts at row 25.
  EXPECT_EQ(morph.parameter_specs().size(), 39u);
  EXPECT_EQ(morph.parameter_spec(plain(K::MorphEnd)), 10u);
  EXPECT_EQ(morph.parameter_spec(plain(K::PhaseModDepth)), 4u);
  EXPECT_EQ(morph.parameter_spec(indexed(K::PartialRatio, 1)), 25u);
  EXPECT_EQ(morph.parameter_specs()[25].name, "Partial frequency multiplier");
  // Here the second partial's ratio defaults to 1, whereas in the additive table it defaults to 2.
  EXPECT_EQ(morph.parameter_specs()[25].default_value, 1.0f);
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(morph.parameter_specs()[i].name, additive[i].name);

  const NodeKind delay = kind_of(NodeKindCode::TriggerDelay, 4);
  EXPECT_EQ(delay.parameter_spec(plain(K::Coupling)), 0u);
  EXPECT_EQ(delay.parameter_spec(plain(K::Retrigger)), 1u);
  EXPECT_EQ(delay.parameter_spec(indexed(K::TriggerLevel, 3)), 25u);

  // Sizes on either side of the supported range give an empty table, and a lookup there finds
  // nothing instead of failing.
  for (int n : {0, 17}) {
    EXPECT_TRUE(kind_of(NodeKindCode::Unison, n).parameter_specs().empty());
    EXPECT_EQ(kind_of(NodeKindCode::Unison, n).parameter_spec(plain(K::Ratio)), std::nullopt);
  }
  for (NodeKindCode code :
       {NodeKindCode::Performance, NodeKindCode::SampleHold, NodeKindCode::UnitDelay}) {
    EXPECT_EQ(kind_of(code).parameter_spec(plain(K::Retrigger)), std::nullopt);
  }

  const auto sw = kind_of(NodeKindCode::SequentialSwitch, 1).parameter_specs();
  ASSERT_EQ(sw.size(), 9u);
  EXPECT_EQ(sw[0].key, plain(K::Length));
  // With a single step the length can only be 1, so minimum, maximum and default coincide. The row
  // after it has a maximum of 0, and the length limit grows with the size, up to 16 below.
  EXPECT_EQ(sw[0].minimum, 1.0f);
  EXPECT_EQ(sw[0].maximum, 1.0f);
  EXPECT_EQ(sw[0].default_value, 1.0f);
  EXPECT_EQ(sw[1].maximum, 0.0f);
  EXPECT_EQ(kind_of(NodeKindCode::SequentialSwitch, 16).parameter_specs()[0].maximum, 16.0f);

  const auto fg = kind_of(NodeKindCode::FunctionGenerator, 1).parameter_specs();
  ASSERT_EQ(fg.size(), 13u);
  // Some limits are the last segment's index, size - 1, and others the size itself. One segment
  // therefore gives 0 in rows 3 and 4 but 1 in rows 5 and 6, and with 64 segments row 4 defaults
  // to 63.
  EXPECT_EQ(fg[3].maximum, 0.0f);
  EXPECT_EQ(fg[4].maximum, 0.0f);
  EXPECT_EQ(fg[5].maximum, 1.0f);
  EXPECT_EQ(fg[6].key, plain(K::ReleaseStart));
  EXPECT_EQ(fg[6].maximum, 1.0f);
  EXPECT_EQ(fg[6].default_value, 0.0f);
  const auto fg64 = kind_of(NodeKindCode::FunctionGenerator, 64).parameter_specs();
  EXPECT_EQ(fg64[4].default_value, 63.0f);
  EXPECT_EQ(kind_of(NodeKindCode::ControlSequencer, 5).parameter_specs()[2].maximum, 4.0f);

  // For this kind the size field selects a mode, not a count. Row 3 holds either the decay or the
  // feedback key depending on it, and the key of the other mode must not be found.
  const NodeKind decay = kind_of(NodeKindCode::CombResonator, 2);
  const NodeKind feedback = kind_of(NodeKindCode::CombResonator, 0);
  EXPECT_EQ(decay.parameter_spec(plain(K::ResonanceDecay)), 3u);
  EXPECT_EQ(decay.parameter_spec(plain(K::Feedback)), std::nullopt);
  EXPECT_EQ(feedback.parameter_spec(plain(K::Feedback)), 3u);
  EXPECT_EQ(feedback.parameter_spec(plain(K::ResonanceDecay)), std::nullopt);
  EXPECT_EQ(kind_of(NodeKindCode::Slew, 1).parameter_specs()[0].key, plain(K::RiseTime));

  const auto steps = kind_of(NodeKindCode::StepSequencer).parameter_specs();
  ASSERT_EQ(steps.size(), 35u);
  EXPECT_EQ(steps[34].name, "Step pitch offset");
  EXPECT_EQ(steps[34].key, plain(K::Step32));
  EXPECT_EQ(kind_of(NodeKindCode::FilterBank).parameter_specs().size(), 34u);
  EXPECT_EQ(kind_of(NodeKindCode::Granular).parameter_specs().size(), 27u);
}

TEST(ParameterCatalog, KeysCompareAndPrint) {
  using K = ParameterKeyCode;
  // Level is not an indexed key, so its index plays no part in comparison, nor does that of Band14
  // when it is printed below. PartialRatio is indexed and differs by it.
  EXPECT_EQ((ParameterKey{K::Level, 0}), (ParameterKey{K::Level, 9}));
  EXPECT_NE(indexed(K::PartialRatio, 2), indexed(K::PartialRatio, 3));
  // The numeric codes are fixed, so inserting a key ahead of one of these, which would shift the
  // values after it, fails here.
  EXPECT_EQ(static_cast<int>(K::SyncStrength), 170);
  EXPECT_EQ(static_cast<int>(K::PartialRatio), 171);
  EXPECT_EQ(static_cast<int>(K::CaptureResetValue), 212);
  EXPECT_EQ(static_cast<int>(K::Step01), 73);
  EXPECT_EQ(to_string(indexed(K::PartialRatio, 3)), "PartialRatio(3)");
  EXPECT_EQ(to_string(ParameterKey{K::Band14, 5}), "Band14");
  struct Case {
    NodeKind kind;
    const char* text;
  };
  // The meaning of the fields after the code depends on the kind: the second is a waveform, a mode
  // or a count, and the third is 80 Hz for the comb but an option elsewhere. A value without a
  // name, such as 9 for Math, prints as Invalid(9).
  const Case cases[] = {
      {{NodeKindCode::Performance}, "Performance"},
      {{NodeKindCode::Oscillator, 2}, "Oscillator(Pulse)"},
      {{NodeKindCode::CombResonator, 1, 80},
       "CombResonator { minimum_frequency_hz: 80, mode: DecayPositive }"},
      {{NodeKindCode::Unison, 4, 1}, "Unison { waveform: Saw, oscillators: 4 }"},
      {{NodeKindCode::FunctionGenerator, 8, 1}, "FunctionGenerator { segments: 8, mode: Gated }"},
      {{NodeKindCode::SpectralMorph, 3, 1, 7},
       "SpectralMorph { partials: 3, bank: SpectrumId(7), interpolation: Cartesian }"},
      {{NodeKindCode::Granular, 16, 0, 4}, "Granular { sample: SampleId(4), grains: 16 }"},
      {{NodeKindCode::Math, 9}, "Math(Invalid(9))"},
  };
  for (const Case& c : cases) EXPECT_EQ(to_string(c.kind), c.text);
}

}  // namespace
}  // namespace synth
