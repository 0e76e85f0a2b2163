// Gathering node inputs: cable sums and their clamp in each form, default sources, the
// exact binary64 sum, delayed taps and the delayed note gate from the history ring.

#include "synth/input_gathering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace synth {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The default-source fields keep their initial values, so what such an input yields comes from its
// cables.
ExecutableInput wired(std::vector<PlannedConnection> connections) {
  ExecutableInput in;
  in.connections = std::move(connections);
  return in;
}
// The kind picks the source of an input without cables, as the table test below pins it: 0 gives
// zero, 1 the note frequency, 2 the gate, 3 the constant one, and 4 copies the input at `index` of
// the same node. An unknown kind such as 9 gives zero.
ExecutableInput unwired(std::uint8_t kind, std::uint8_t index = 0) {
  ExecutableInput in;
  in.unconnected = kind;
  in.fallback_input = index;
  return in;
}
// A parameter keeps the type it is written with: `{1.0f}` holds a float and `{0.1}` a double.
// Tests that depend on the binary64 value of a scale must therefore pass a double literal. The
// slot is the lane the cable reads.
PlannedConnection cable(std::uint64_t slot, ParameterValue scale = {1.0f},
                        ParameterValue offset = {0.0f}) {
  return {scale, offset, slot};
}

TEST(InputGathering, SumsAreClampedAndNonFiniteSumsBecomeZeroInEveryForm) {
  struct Case {
    double a, b, expected;
  };
  // The finite check has to come before the clamp: two lanes of 1000000 add to 2000000 and are cut
  // to 1000000, but an infinite sum gives 0 and not the limit.
  const Case cases[] = {{1000000.0, 1000000.0, 1000000.0},
                        {-2000000.0, 0.0, -1000000.0},
                        {kInf, 0.0, 0.0},
                        {kNaN, 1.0, 0.0},
                        {0.25, 0.5, 0.75}};
  const std::vector<ExecutableInput> bindings = {wired({cable(0), cable(1)})};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    // These case values convert to binary32 without rounding where they are finite, so the float
    // form can be compared with plain equality.
    const std::vector<float> lanes32 = {static_cast<float>(c.a), static_cast<float>(c.b)};
    std::vector<float> out32(1);
    gather_inputs(bindings, lanes32, 440.0f, 1.0f, out32);
    EXPECT_EQ(out32[0], static_cast<float>(c.expected));
    const std::vector<double> lanes = {c.a, c.b};
    for (bool exact : {false, true}) {
      std::vector<double> out(1);
      gather_inputs_wide(bindings, lanes, 440.0, 1.0, out, exact);
      EXPECT_EQ(out[0], c.expected) << exact;
      // Both taps have delay 0 and must read the live lanes. The ring holds only zeros, so a tap
      // that read it by mistake would give 0 where 0.25 + 0.5 has to give 0.75.
      const std::vector<InputDelays> delays = {InputDelays{{{0, 0}, {0, 0}}, 0}};
      const std::vector<double> ring(4, 0.0);
      const HistoryRing history{ring, 0, 3};
      gather_inputs_with_history(bindings, lanes, 440.0, 1.0, out, &history, delays, std::nullopt,
                                 exact);
      EXPECT_EQ(out[0], c.expected) << exact;
    }
  }
}

TEST(InputGathering, DefaultSourcesOfUnwiredInputs) {
  // The cabled input stands first because kind 4 copies an input that is already gathered; here
  // input 1 repeats the 0.625 of input 0.
  const std::vector<ExecutableInput> bindings = {
      wired({cable(0)}), unwired(4, 0), unwired(1), unwired(2), unwired(3), unwired(0), unwired(9)};
  const std::vector<float> lanes = {0.625f};
  // No expected value is -1, so an input that was left unwritten shows up.
  std::vector<float> out(7, -1.0f);
  gather_inputs(bindings, lanes, 261.5f, 1.0f, out);
  EXPECT_EQ(out, (std::vector<float>{0.625f, 0.625f, 261.5f, 1.0f, 1.0f, 0.0f, 0.0f}));
  std::vector<double> wide(7, -1.0);
  // The gate is 0 in this run, which tells kind 2 from kind 3; with the gate at 1 in the float run
  // both give 1.
  gather_inputs_wide(bindings, std::vector<double>{0.625}, 261.5, 0.0, wide, false);
  EXPECT_EQ(wide, (std::vector<double>{0.625, 0.625, 261.5, 0.0, 1.0, 0.0, 0.0}));
}

TEST(InputGathering, ExactFormRoundsTheFinishedSumOnce) {
  // 0.1 x 3 - 0.3: the plain form rounds the product first, the exact one only the result.
  const std::vector<ExecutableInput> bindings = {wired({cable(0, {0.1}, {-0.3})})};
  const std::vector<double> lanes = {3.0};
  std::vector<double> plain(1), exact(1);
  gather_inputs_wide(bindings, lanes, 0.0, 0.0, plain, false);
  gather_inputs_wide(bindings, lanes, 0.0, 0.0, exact, true);
  // The binary64 product of 0.1 and 3 is rounded up to 0.30000000000000004, and taking 0.3 away
  // leaves 2^-54. The exact form keeps the error of the product and ends at 2^-55, half as much,
  // so the two forms can't be swapped without changing results.
  EXPECT_EQ(plain[0], 0.30000000000000004 - 0.3);
  EXPECT_EQ(exact[0], 0x1p-55);
  const std::vector<ExecutableInput> product = {wired({cable(0, {0.1})})};
  gather_inputs_wide(product, lanes, 0.0, 0.0, plain, false);
  EXPECT_EQ(plain[0], 0.30000000000000004);

  // The sum comes back as an unrounded pair whose parts add up to the gathered value. The count,
  // not the length of the connection list, decides how many terms are read: with 0 the pair is
  // zero although a cable is there.
  const DoubleDoubleValue sum = compensated_cable_sum(1, bindings[0].connections, lanes);
  EXPECT_EQ(sum.high + sum.low, 0x1p-55);
  const DoubleDoubleValue none = compensated_cable_sum(0, bindings[0].connections, lanes);
  EXPECT_EQ(none.high, 0.0);
  EXPECT_EQ(none.low, 0.0);
}

// One binary64 would lose the small term, since 1 + 1e-20 rounds to 1 and taking 1 away leaves 0.
// The pair carries 1e-20 in its low part until the ones cancel, then moves it to the high part.
TEST(InputGathering, DoubleDoubleAccumulationKeepsWhatOneBinary64Loses) {
  DoubleDoubleValue acc{1.0, 0.0};
  accumulate_double_double(acc, {1e-20, 0.0});
  accumulate_double_double(acc, {-1.0, 0.0});
  EXPECT_EQ(acc.high, 1e-20);
  EXPECT_EQ(acc.low, 0.0);
}

// The exact sum skips the double-double step for an offset of +0, and a lone cable
// without an offset takes the plain product; both must keep the bits of taking every
// step for every term, which this reference does.
TEST(InputGathering, ExactSumKeepsTheBitsOfTheFullStepForEveryOffset) {
  // These values reach the edges of the arithmetic: both zeros, the smallest subnormal, the
  // smallest normal magnitude, half a unit in the last place of 1, products that overflow, and
  // operands that are not finite.
  const double specials[] = {0.0, -0.0,  1.0,    -1.0, 0x1p-1074, -0x1p-1022, 0x1p-53,
                             3.0, 1e300, -1e308, kInf, -kInf,     kNaN};
  // The fixed seed repeats the same terms in each run with the same library, so the `n` printed by
  // a failure leads back to its case.
  std::mt19937_64 rng(11);
  const auto pick = [&]() -> double {
    // A quarter of the draws are special values, a quarter are spread over exponents from -60 to
    // 59 so that terms differ widely in size, and half are of ordinary size.
    switch (rng() % 4) {
      case 0:
        return specials[rng() % std::size(specials)];
      case 1:
        return std::ldexp(std::uniform_real_distribution<double>(-1, 1)(rng),
                          static_cast<int>(rng() % 120) - 60);
      default:
        return std::uniform_real_distribution<double>(-4, 4)(rng);
    }
  };
  // Comparing bits tells -0 from +0, which `==` does not. Two NaNs count as the same whatever
  // their payload.
  const auto same = [](double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) ||
           (std::isnan(a) && std::isnan(b));
  };
  for (int n = 0; n < 50000; ++n) {
    const std::size_t count = 1 + rng() % 4;
    std::vector<PlannedConnection> terms;
    std::vector<double> lanes;
    for (std::size_t t = 0; t < count; ++t) {
      // Two thirds of the offsets are zeros, and one in eight of those is -0. Both zeros compare
      // equal, so a shortcut meant for +0 needs both kinds here to prove that it tells them apart.
      const double offset = rng() % 3 != 0 ? (rng() % 8 == 0 ? -0.0 : 0.0) : pick();
      // Scale and offset are passed as doubles because the reference below takes them out with
      // `std::get<double>`.
      terms.push_back(cable(t, {pick()}, {offset}));
      lanes.push_back(pick());
    }
    DoubleDoubleValue want{};
    for (std::size_t t = 0; t < count; ++t) {
      const double scale = std::get<double>(terms[t].scale.value);
      const double p = scale * lanes[t];
      // The fused multiply-add gives what rounding took from `p`, so the pair stands for the
      // unrounded product as long as nothing overflows or underflows.
      accumulate_double_double(want, {p, std::fma(scale, lanes[t], -p)});
      accumulate_double_double(want, {std::get<double>(terms[t].offset.value), 0.0});
    }
    const DoubleDoubleValue got = compensated_cable_sum(count, terms, lanes);
    ASSERT_TRUE(same(got.high, want.high) && same(got.low, want.low))
        << n << ": " << got.high << " " << got.low << " vs " << want.high << " " << want.low;
    // A zero low part is not added, because -0 + 0 is +0 and the sign of the high part would be
    // lost.
    const double rounded = want.low == 0.0 ? want.high : want.high + want.low;
    const double finished = std::isfinite(rounded) ? std::clamp(rounded, -1e6, 1e6) : 0.0;
    std::vector<double> gathered(1);
    const std::vector<ExecutableInput> bindings = {wired(terms)};
    gather_inputs_wide(bindings, lanes, 0.0, 0.0, gathered, true);
    ASSERT_TRUE(same(gathered[0], finished)) << n << ": " << gathered[0] << " vs " << finished;
  }
}

// A voice's planned gathering writes its steady defaults once and gathers only the other
// inputs each frame; over several frames of changing lanes every input must hold what the
// unplanned gathering gives, bit for bit, in both arithmetic forms.
TEST(InputGathering, PlannedGatheringGivesTheBitsOfTheUnplannedOne) {
  // The first node has default sources only, the second mostly lone cables, the third sums of
  // several, and the last has no inputs and must add no values. A copied index counts within its
  // own node: `unwired(4, 0)` in the second node means value 7 of the plan, after the seven inputs
  // of the first.
  const std::vector<std::vector<ExecutableInput>> nodes = {
      {unwired(0), unwired(1), unwired(2), unwired(3), unwired(9), unwired(4, 3), unwired(4, 1)},
      {wired({cable(0)}), wired({cable(1, {0.1})}), wired({cable(2, {1.0f}, {-0.0f})}),
       wired({cable(0, {0.1}, {-0.3})}), unwired(4, 0)},
      {wired({cable(0), cable(1, {0.1})}), wired({cable(2, {-2.5f}, {0.25f}), cable(3), cable(0)}),
       unwired(1)},
      {},
  };
  // The order matters: ordinary, signed zero, non-finite and tiny lanes follow each other, so a
  // value left over from an earlier frame would differ from the unplanned result.
  const std::vector<std::vector<double>> frames = {
      {0.5, -0.75, 3.0, 1e-3},    {0.0, -0.0, 1e300, -1e308}, {kInf, kNaN, 0x1p-1074, 2e6},
      {0x1p-970, 3.0, 0.1, -1.0}, {-0.0, -0.0, -0.0, -0.0},
  };
  for (const bool exact : {false, true}) {
    WideInputPlan plan;
    // All nodes go into one plan, one after the other. The 4 is the number of lanes, which bounds
    // the slots a cable may name.
    for (const std::vector<ExecutableInput>& n : nodes) ASSERT_TRUE(append_wide_inputs(plan, n, 4));
    for (const std::vector<double>& lanes : frames) {
      std::size_t first = 0;
      // `plan.values` already holds what planning wrote and is also the output, so the same vector
      // has to be carried from frame to frame. A fresh one would lack the steady defaults.
      gather_planned_wide(plan.inputs, plan.terms, lanes, 261.5, 1.0, plan.values, exact);
      for (std::size_t n = 0; n < nodes.size(); ++n) {
        std::vector<double> want(nodes[n].size(), -1.0);
        gather_inputs_wide(nodes[n], lanes, 261.5, 1.0, want, exact);
        for (std::size_t i = 0; i < want.size(); ++i) {
          EXPECT_EQ(std::bit_cast<std::uint64_t>(plan.values[first + i]),
                    std::bit_cast<std::uint64_t>(want[i]))
              << "exact " << exact << ", node " << n << ", input " << i << ", lanes " << lanes[0];
        }
        // Node values lie back to back in the order of appending, so the start moves on by 7, 5, 3
        // and 0 and ends at 15.
        first += nodes[n].size();
      }
      EXPECT_EQ(first, plan.values.size());
    }
  }
}

// Voices of one program gather a step's inputs together, each from its own lanes into its
// own values with its own note: every voice must hold what its gathering alone gives, bit
// for bit, in both arithmetic forms, through products that are zero, signed, subnormal,
// past the limit and not finite.
TEST(InputGathering, PlannedGatheringAcrossVoicesGivesEachVoiceItsOwnBits) {
  const std::vector<std::vector<ExecutableInput>> nodes = {
      {unwired(0), unwired(1), unwired(2), unwired(3), unwired(9), unwired(4, 3), unwired(4, 1)},
      {wired({cable(0)}), wired({cable(1, {0.1})}), wired({cable(2, {1.0f}, {-0.0f})}),
       wired({cable(0, {0.1}, {-0.3})}), wired({cable(3, {-0.0})}), wired({cable(1, {kInf})}),
       unwired(4, 0)},
      {wired({cable(0), cable(1, {0.1})}), wired({cable(2, {-2.5f}, {0.25f}), cable(3), cable(0)}),
       unwired(1), unwired(2)},
  };
  const std::vector<std::vector<double>> voices_lanes = {
      {0.5, -0.75, 3.0, 1e-3},    {0.0, -0.0, 1e300, -1e308}, {kInf, kNaN, 0x1p-1074, 2e6},
      {0x1p-970, 3.0, 0.1, -1.0}, {-0.0, -0.0, -0.0, -0.0},   {0x1p-1000, -0x1p-960, 0.0, 1.0},
      {-3e6, 2e7, -1e300, 5e5},  // plain products past the limit of both signs
  };
  const std::size_t count = voices_lanes.size();
  for (const bool exact : {false, true}) {
    SCOPED_TRACE(exact ? "exact" : "plain");
    WideInputPlan plan;
    for (const std::vector<ExecutableInput>& n : nodes) ASSERT_TRUE(append_wide_inputs(plan, n, 4));
    // Each voice starts from its own copy of the planned values, since these hold defaults that
    // gathering does not write again. The runs of single voices start from the same copies.
    std::vector<std::vector<double>> together(count, plan.values), alone(count, plan.values);
    std::vector<VoiceGathering> voices;
    // An entry refers to the voice's vector in `together`, where the results are read afterwards,
    // so that vector must stay in place. Frequencies differ for all voices and gates alternate:
    // voice 2 has 330 and gate 0, so a note taken from its neighbour shows.
    for (std::size_t v = 0; v < count; ++v)
      voices.push_back({voices_lanes[v], together[v], 110.0 * static_cast<double>(v + 1),
                        static_cast<double>(v % 2)});
    gather_planned_wide_voices(plan.inputs, plan.terms, voices, exact);
    for (std::size_t v = 0; v < count; ++v) {
      gather_planned_wide(plan.inputs, plan.terms, voices_lanes[v], voices[v].frequency,
                          voices[v].gate, alone[v], exact);
      for (std::size_t i = 0; i < plan.values.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(together[v][i]),
                  std::bit_cast<std::uint64_t>(alone[v][i]))
            << "voice " << v << ", value " << i << ": " << together[v][i] << " against "
            << alone[v][i];
    }
  }
}

TEST(InputGathering, PlanningRefusesBindingsTheFrameWouldStopOn) {
  // With 4 lanes slot 4 is one past the end. The other two cases have an input that copies itself,
  // which is not gathered yet at that point.
  const std::vector<std::vector<ExecutableInput>> refused = {
      {wired({cable(0), cable(4)})}, {unwired(4, 0)}, {unwired(0), unwired(4, 1)}};
  for (const std::vector<ExecutableInput>& bindings : refused) {
    WideInputPlan plan;
    EXPECT_FALSE(append_wide_inputs(plan, bindings, 4));
    // A refusal leaves nothing behind, not even the valid cable or input that came before the bad
    // one.
    EXPECT_TRUE(plan.inputs.empty() && plan.terms.empty() && plan.values.empty());
  }
}

TEST(InputGathering, DelayedTapsAndTheDelayedGateReadTheRing) {
  // One lane of four frames at base 0 (head at frame 5: entries hold frames 2..5) and the
  // gate's block at base 4.
  const std::vector<double> ring = {4.0, 5.0, 2.0, 3.0, /*gate*/ 1.0, 1.0, 0.0, 0.0};
  const HistoryRing history{ring, 5, 3};
  const std::vector<ExecutableInput> bindings = {wired({cable(0)}), wired({cable(0)}), unwired(2),
                                                 unwired(2)};
  // The first input reads one frame back and the second has no delay. The second must give the
  // live 6.0 and not the 5.0 stored at the head.
  const std::vector<InputDelays> delays = {InputDelays{{{0, 1}}, 0}, InputDelays{{{0, 0}}, 0},
                                           InputDelays{{}, 3}, InputDelays{{}, 0}};
  const std::vector<double> lanes = {6.0};
  std::vector<double> out(4);
  gather_inputs_with_history(bindings, lanes, 0.0, 1.0, out, &history, delays, 4, false);
  // Delay 1 is frame 4 at (5 - 1) & 3 = 0; the gate three frames back is (5 - 3) & 3 = 2.
  EXPECT_EQ(out, (std::vector<double>{4.0, 6.0, 0.0, 1.0}));
}

TEST(InputGatheringDeathTest, BrokenBindingsStop) {
  std::vector<double> out(2);
  const std::vector<double> lanes = {1.0};
  // Input 0 copies input 1, which comes later; gathering runs in order and stops instead of
  // reading an unwritten value.
  EXPECT_DEATH(gather_inputs_wide(std::vector<ExecutableInput>{unwired(4, 1), unwired(0)}, lanes,
                                  0.0, 0.0, out, false),
               "not yet gathered");
  // Delays handed over with a null history stop the call.
  const std::vector<InputDelays> delays = {InputDelays{{{0, 0}}, 2}};
  EXPECT_DEATH(gather_inputs_with_history(std::vector<ExecutableInput>{wired({cable(0)})}, lanes,
                                          0.0, 0.0, out, nullptr, delays, std::nullopt, false),
               "compiled wide transport");
  // Here the ring is present but the gate's base is not, so a gate delay of 2 has no block to read
  // from.
  const std::vector<double> ring(4, 0.0);
  const HistoryRing history{ring, 0, 3};
  EXPECT_DEATH(gather_inputs_with_history(std::vector<ExecutableInput>{unwired(2)}, lanes, 0.0, 0.0,
                                          out, &history, delays, std::nullopt, false),
               "gate history");
}

}  // namespace
}  // namespace synth
