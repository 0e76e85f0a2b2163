/*
 * Checks the live performance controls, which are read and written through signals numbered 0 to
 * 19, and the memory that carries mono controls, glide rates and the reference override. The
 * controls keep values in force apart from remembered ones, so changing the glide law, the play
 * mode or the reference override moves values between the two places. Updates come in through
 * set_signal, apply_change or apply_mono_controls, and these return false when they refuse one.
 * The last tests cover the memory alone: its validity, where a signal gets its value, and a
 * three-way merge.
 */
#include "synth/performance_controls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace synth {
namespace {

// Glide law, rise and fall come first, then four small integers, of which the last is the note
// priority.
constexpr MonoControls kPoly{GlideLaw::Polyphonic, 0.0f, 0.0f, 1, 0, 1, 0};

// Starts from a reference of 440 and, unless told otherwise, polyphonic play with no remembered
// settings.
PerformanceControls fresh(const std::optional<GlobalControlMemory>& settings = std::nullopt,
                          MonoControls active = kPoly) {
  return PerformanceControls::from_settings({}, active, {}, settings, 440.0);
}

TEST(PerformanceControls, DefaultsReadAsTheCatalogDefaults) {
  const PerformanceControls p = fresh();
  ASSERT_TRUE(p.validate());
  for (std::uint32_t i = 0; i < 20; ++i) {
    // Both sides are narrowed to float, so a difference below float precision does not count.
    EXPECT_EQ(static_cast<float>(p.signal(i)),
              static_cast<float>(performance_signals()[i].default_value))
        << i;
  }
}

TEST(PerformanceControls, GlideLawRoundTripRemembersEachLawsRates) {
  PerformanceControls p = fresh();
  ASSERT_TRUE(p.set_signal(11, 1));
  ASSERT_TRUE(p.set_signal(12, 10));
  ASSERT_TRUE(p.set_signal(13, 20));
  // Changing the law puts the linear pair 10 and 20 aside and brings in the exponential pair,
  // which still has its defaults of 80 and 120.
  ASSERT_TRUE(p.set_signal(11, 2));
  EXPECT_EQ(p.signal(14), 80);
  EXPECT_EQ(p.signal(15), 120);
  // Going back restores 10 and 20, and the exponential pair stays readable through signals 14 and
  // 15 while it is not in force.
  ASSERT_TRUE(p.set_signal(11, 1));
  EXPECT_EQ(p.signal(12), 10);
  EXPECT_EQ(p.signal(13), 20);
  EXPECT_EQ(p.signal(14), 80);
  EXPECT_EQ(p.signal(15), 120);
  EXPECT_EQ(p.linear_rates_in_force().rise, 10.0f);
  EXPECT_EQ(p.exponential_rates_in_force().fall, 120.0f);
}

TEST(PerformanceControls, RefusedSignalsChangeNothing) {
  struct Case {
    std::uint32_t index;
    double value;
  };
  // Refusals come from several rules: a fraction where a whole number is needed (7), values out of
  // range, NaN, and index 20, one past the last signal.
  const Case cases[] = {
      {7, 1.5},   {12, 2e9},   {0, 0.4},
      {3, 30001}, {6, 2},      {19, 0.0},
      {16, 96.5}, {11, 3},     {0, std::numeric_limits<double>::quiet_NaN()},
      {20, 1.0},  {14, 0.005},
  };
  for (const Case& c : cases) {
    PerformanceControls p = fresh();
    const PerformanceControls before = p;
    EXPECT_FALSE(p.set_signal(c.index, c.value)) << c.index << " " << c.value;
    // A refusal must leave no trace, neither in a signal's value nor in the flags that tell which
    // remembered parts are present.
    for (std::uint32_t i = 0; i < 20; ++i) EXPECT_EQ(p.signal(i), before.signal(i));
    EXPECT_EQ(p.present, before.present);
  }
}

TEST(PerformanceControls, OverrideTakesTheReferenceInForceAndKeepsIt) {
  PerformanceControls plain = fresh();
  // Switching the override on without giving a frequency takes over the 440 in force, so the pitch
  // does not jump. Switching it off stores that 440 as the reference.
  ASSERT_TRUE(plain.set_signal(18, 1));
  EXPECT_EQ(plain.override_frequency, 440.0);
  ASSERT_TRUE(plain.set_signal(18, 0));
  EXPECT_TRUE(plain.has(PerformanceControls::kStoredReference));
  EXPECT_EQ(plain.stored_reference, 440.0);
  EXPECT_EQ(plain.signal(19), 440.0);

  PerformanceControls p = fresh();
  ASSERT_TRUE(p.set_signal(18, 1));
  EXPECT_TRUE(p.override_reference);
  EXPECT_EQ(p.override_frequency, 440.0);
  // While the override is on, signal 19 writes the override frequency. Switching off then moves
  // 432 to the stored reference, so signal 19 reads the same before and after.
  ASSERT_TRUE(p.set_signal(19, 432));
  ASSERT_TRUE(p.set_signal(18, 0));
  EXPECT_FALSE(p.override_reference);
  EXPECT_TRUE(p.has(PerformanceControls::kStoredReference));
  EXPECT_EQ(p.stored_reference, 432.0);
  EXPECT_EQ(p.signal(19), 432.0);
  // Not overriding: the value goes to the stored reference.
  ASSERT_TRUE(p.set_signal(19, 415));
  EXPECT_EQ(p.stored_reference, 415.0);
  EXPECT_FALSE(p.override_reference);
}

TEST(PerformanceControls, PlayModeBringsStoredControlsBackAndStoresThemAgain) {
  GlobalControlMemory m;
  // The remembered law is exponential while the active controls are polyphonic. Signal 11 already
  // reads 2, the law that would come into force with mono play.
  m.mono = {GlideLaw::Exponential, 30.0f, 40.0f, 0, 1, 0, 1};
  PerformanceControls p = fresh(m);
  EXPECT_EQ(p.signal(6), 0);
  EXPECT_EQ(p.signal(11), 2);  // the stored controls are the effective ones
  // Signal 6 switches mono play on, which copies the remembered controls into the active ones as a
  // whole.
  ASSERT_TRUE(p.set_signal(6, 1));
  EXPECT_TRUE(p.monophonic());
  EXPECT_TRUE(same_controls(p.active_mono, m.mono));
  // This priority goes to the active controls. Leaving mono play has to write them back, or the
  // change would be lost and signal 7 would fall back to the old value.
  ASSERT_TRUE(p.set_signal(7, 2));
  ASSERT_TRUE(p.set_signal(6, 0));
  EXPECT_FALSE(p.monophonic());
  EXPECT_EQ(p.stored_mono.note_priority, 2);
  EXPECT_EQ(p.signal(7), 2);
}

TEST(PerformanceControls, LinearRateWhileExponentialChangesOnlyTheRememberedPair) {
  PerformanceControls p =
      fresh(std::nullopt, MonoControls{GlideLaw::Exponential, 50.0f, 60.0f, 1, 0, 1, 0});
  // The exponential law is in force, so a linear rise goes to the remembered pair. That pair did
  // not exist before: the fall that was not given reads 36, and the exponential rise stays at 50.
  ASSERT_TRUE(p.set_signal(12, 7));
  EXPECT_EQ(p.signal(12), 7);
  EXPECT_EQ(p.signal(13), 36);
  EXPECT_EQ(p.signal(14), 50);
  EXPECT_TRUE(p.has(PerformanceControls::kLinearRates));
}

TEST(PerformanceControls, Changes) {
  PerformanceControls p = fresh();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Out-of-range values are clamped here, not refused: a decay of 0.1 becomes 1, a sustain of 2
  // becomes 1, a release of 99999 becomes 30000 and a voice gain of 9 becomes 4. A NaN attack
  // leaves 5.
  ASSERT_TRUE(p.apply_change({PerformanceChange::Envelope{nan, 0.1f, 2.0f, 99999.0f, 0.5f, 9.0f}}));
  EXPECT_EQ(p.attack, 5.0f);
  EXPECT_EQ(p.decay, 1.0f);
  EXPECT_EQ(p.sustain, 1.0f);
  EXPECT_EQ(p.release, 30000.0f);
  EXPECT_EQ(p.voice_gain, 4.0f);

  // Signal 6 is accepted by set_signal but refused as a change, so the play mode cannot switch by
  // this route.
  EXPECT_FALSE(p.apply_change({PerformanceChange::Signal{6, 1.0}}));
  EXPECT_FALSE(p.monophonic());
  EXPECT_TRUE(p.apply_change({PerformanceChange::Signal{16, 12.0}}));
  EXPECT_EQ(p.master_transpose, 12.0f);
  EXPECT_FALSE(p.apply_change({PerformanceChange::Unsupported{}}));
  EXPECT_FALSE(p.apply_change({PerformanceChange::Mono{MonoControls{}}}));  // polyphonic

  // NaN keeps the transpose of 12 set above, while 3000 is clamped to 1200 and the reference of
  // 5.0e7 to 1.0e6.
  ASSERT_TRUE(p.apply_change({PerformanceChange::Tuning{nan, 3000.0f, 5.0e7}}));
  EXPECT_EQ(p.master_transpose, 12.0f);
  EXPECT_EQ(p.master_fine_tune, 1200.0f);
  EXPECT_TRUE(p.override_reference);
  EXPECT_EQ(p.override_frequency, 1.0e6);
  // A tuning without a reference ends the override, and the frequency that was in force moves to
  // the stored reference.
  ASSERT_TRUE(p.apply_change({PerformanceChange::Tuning{0.0f, 0.0f, std::nullopt}}));
  EXPECT_FALSE(p.override_reference);
  EXPECT_EQ(p.stored_reference, 1.0e6);

  PerformanceControls other = fresh();
  other.attack = 10.0f;
  EXPECT_TRUE(p.apply_change({PerformanceChange::Replace{other}}));
  EXPECT_EQ(p.attack, 10.0f);
  // A replacement must have the same default reference and the same play mode. The reference is
  // put back to 440 below so that the second refusal can come from the play mode alone.
  other.default_reference = 441.0;
  EXPECT_FALSE(p.apply_change({PerformanceChange::Replace{other}}));
  other.default_reference = 440.0;
  other.active_mono = MonoControls{};
  EXPECT_FALSE(p.apply_change({PerformanceChange::Replace{other}}));  // play mode differs
}

TEST(PerformanceControls, MonoControlsSaveTheOutgoingLawsRates) {
  PerformanceControls p =
      fresh(std::nullopt, MonoControls{GlideLaw::Linear, 5.0f, 6.0f, 1, 0, 1, 0});
  // An exponential rise of 0 is refused. The accepted call after it must still find the linear
  // rates 5 and 6 in force, to save them as the remembered pair.
  EXPECT_FALSE(p.apply_mono_controls(MonoControls{GlideLaw::Exponential, 0.0f, 1.0f, 1, 0, 1, 0}));
  ASSERT_TRUE(p.apply_mono_controls(MonoControls{GlideLaw::Exponential, 90.0f, 95.0f, 1, 0, 1, 0}));
  EXPECT_EQ(p.linear_rates.rise, 5.0f);
  EXPECT_EQ(p.linear_rates.fall, 6.0f);
  EXPECT_EQ(p.signal(12), 5);
  // Going polyphonic stores the outgoing mono controls, so their exponential law survives the
  // switch.
  ASSERT_TRUE(p.apply_mono_controls(kPoly));
  EXPECT_EQ(p.stored_mono.glide_law, GlideLaw::Exponential);
  EXPECT_TRUE(p.has(PerformanceControls::kStoredMono));
}

TEST(GlobalControlMemory, Validity) {
  struct Case {
    GlobalControlMemory m;
    bool valid;
  };
  auto with_mono = [](GlideLaw law, float rise, float fall) {
    GlobalControlMemory m;
    m.mono = {law, rise, fall, 1, 0, 1, 0};
    return m;
  };
  GlobalControlMemory lin_neg_zero;
  // Negative zero compares equal to zero and so passes the lower limit of the linear rates.
  // Exponential rates start at 0.01 instead, which is why 0.0099 fails below.
  lin_neg_zero.linear_rates = RatePair{-0.0f, 1e9f};
  GlobalControlMemory exp_low;
  exp_low.exponential_rates = RatePair{0.01f, 60000.0f};
  GlobalControlMemory exp_too_low;
  exp_too_low.exponential_rates = RatePair{0.0099f, 1.0f};
  GlobalControlMemory ref_bad;
  ref_bad.reference_override = 0.0;
  GlobalControlMemory ref_ok;
  ref_ok.reference_override = 1e6;
  // Rates are checked just for the laws that use them: a negative rise and a NaN fall pass with
  // Off and Polyphonic, while Linear refuses 2e9 and Exponential refuses 0 and infinity.
  const Case cases[] = {
      {with_mono(GlideLaw::Off, -5.0f, NAN), true},
      {with_mono(GlideLaw::Polyphonic, -5.0f, NAN), true},
      {with_mono(GlideLaw::Linear, 0.0f, 1e9f), true},
      {with_mono(GlideLaw::Linear, 0.0f, 2e9f), false},
      {with_mono(GlideLaw::Exponential, 0.0f, 10.0f), false},
      {with_mono(static_cast<GlideLaw>(7), 1.0f, 10.0f),
       true},  // a stored law beyond the named ones
      {with_mono(GlideLaw::Exponential, 1.0f, INFINITY), false},
      {lin_neg_zero, true},
      {exp_low, true},
      {exp_too_low, false},
      {ref_bad, false},
      {ref_ok, true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].m.is_valid(), cases[i].valid) << i;
  }
}

TEST(GlobalControlMemory, SignalSources) {
  GlobalControlMemory m;
  // The mono rates 3 and 4 differ from the remembered pair 7 and 8 so that the two sources can be
  // told apart. For signal 12 the state is 3 and the override is 7.
  m.mono = {GlideLaw::Linear, 3.0f, 4.0f, 0, 1, 0, 2};
  m.linear_rates = RatePair{7.0f, 8.0f};
  m.reference_override = 432.0;
  struct Case {
    std::uint32_t signal;
    std::optional<double> override_value;
    bool applies;
    double state;
  };
  const Case cases[] = {
      {7, std::nullopt, true, 2},   {8, std::nullopt, true, 0},   {9, std::nullopt, true, 1},
      {10, std::nullopt, true, 0},  {11, std::nullopt, true, 1},  {12, 7.0, true, 3},
      {13, 8.0, true, 4},           {14, std::nullopt, false, 0}, {19, 432.0, false, 0},
      {16, std::nullopt, false, 0},
  };
  for (const Case& c : cases) {
    const auto s = GlobalControlMemory::signal_source(c.signal, m);
    EXPECT_EQ(s.override_value, c.override_value) << c.signal;
    EXPECT_EQ(s.state_applies, c.applies) << c.signal;
    // The state value has no meaning when it does not apply, so it is compared only when it does.
    if (c.applies) {
      EXPECT_EQ(s.state_value, c.state) << c.signal;
    }
  }
  // With a polyphonic law the mono state no longer answers for signal 7. Without any memory there
  // is no override value either.
  m.mono.glide_law = GlideLaw::Polyphonic;
  EXPECT_FALSE(GlobalControlMemory::signal_source(7, m).state_applies);
  EXPECT_FALSE(GlobalControlMemory::signal_source(12, std::nullopt).override_value);
}

TEST(GlobalControlMemory, ThreeWayMerge) {
  GlobalControlMemory base;
  base.mono = {GlideLaw::Linear, 10.0f, 20.0f, 1, 0, 1, 0};
  base.linear_rates = RatePair{1.0f, 2.0f};
  // From here on current differs from base in the mono rise, the priority, the linear fall and the
  // reference, and each of these must survive a merge that does not touch it.
  GlobalControlMemory current = base;
  current.mono.rise = 11.0f;          // a local change
  current.mono.note_priority = 2;     // another
  current.linear_rates->fall = 5.0f;  // another
  current.reference_override = 300.0;

  // Incoming equal to base: current stands.
  auto same = GlobalControlMemory::merge(base, current, base);
  ASSERT_TRUE(same);
  EXPECT_TRUE(same_memory(*same, current));

  // Incoming changes the fall and the legato byte: both lanes merged, local rise and
  // priority kept.
  GlobalControlMemory incoming = base;
  // The merge works field by field against base. Rise was changed locally from 10 to 11 and is
  // kept, fall was changed by incoming from 20 to 25 and is taken, and the linear pair ends as 9
  // and 5, one half from each side.
  incoming.mono.fall = 25.0f;
  incoming.mono.legato = 0;
  incoming.linear_rates->rise = 9.0f;
  const auto merged = GlobalControlMemory::merge(base, current, incoming);
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->mono.glide_law, GlideLaw::Linear);
  EXPECT_EQ(merged->mono.rise, 11.0f);
  EXPECT_EQ(merged->mono.fall, 25.0f);
  EXPECT_EQ(merged->mono.legato, 0);
  EXPECT_EQ(merged->mono.note_priority, 2);
  EXPECT_EQ(merged->linear_rates->rise, 9.0f);
  EXPECT_EQ(merged->linear_rates->fall, 5.0f);
  EXPECT_EQ(merged->reference_override, 300.0);

  // A changed law takes incoming's law and rates.
  incoming = base;
  // Rates belong to their law. The local rise of 11 was meant for the linear law, so 70 replaces
  // it, while the priority, which incoming left alone, stays at 2.
  incoming.mono = {GlideLaw::Exponential, 70.0f, 80.0f, 1, 0, 1, 0};
  const auto law = GlobalControlMemory::merge(base, current, incoming);
  EXPECT_EQ(law->mono.glide_law, GlideLaw::Exponential);
  EXPECT_EQ(law->mono.rise, 70.0f);
  EXPECT_EQ(law->mono.note_priority, 2);

  // Presence rules.
  EXPECT_FALSE(GlobalControlMemory::merge(std::nullopt, current, std::nullopt) == std::nullopt);
  // Without a base there is nothing to tell local edits by, so incoming wins as a whole.
  EXPECT_TRUE(same_memory(*GlobalControlMemory::merge(std::nullopt, current, incoming), incoming));
  // Incoming dropped a memory that base had, so the result is empty even though current has edits
  // of its own.
  EXPECT_FALSE(GlobalControlMemory::merge(base, current, std::nullopt));
  EXPECT_TRUE(same_memory(*GlobalControlMemory::merge(base, std::nullopt, incoming), incoming));
}

}  // namespace
}  // namespace synth
