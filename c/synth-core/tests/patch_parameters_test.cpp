/*
 * Checks a sorted parameter list that keeps its values in one domain, binary32 or binary64, and
 * the compile steps that use such values. The first tests write entries in a scrambled order and
 * read them back through get and the raw entry list, where order, slots and rounding become
 * visible. The storage test then requires authored values to agree with a planned layout. The last
 * tests cover ordering, latency and the flattening of parameters into lanes, with defaults filling
 * what the patch did not write. Broken preconditions are expected to end the process with a
 * message, not to return an error.
 */
#include "synth/patch_parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "synth/compile_passes.h"

namespace synth {
namespace {

using K = ParameterKeyCode;

TEST(PatchParameters, PlainKeysIgnoreTheSlotIndexedKeysOrderByIt) {
  PatchParameters p;
  EXPECT_EQ(p.write_binary32(K::Level, 3, 0.5f), std::nullopt);
  // A write returns the entry it replaced. Slot 0 here hits the entry made with slot 3, because
  // Level has no slots, so the size stays at 1 and a read with slot 7 finds the same value.
  const auto previous = p.write_binary32(K::Level, 0, 0.25f);
  ASSERT_TRUE(previous);
  EXPECT_EQ(std::get<float>(previous->value), 0.5f);
  EXPECT_EQ(p.size(), 1u);
  EXPECT_EQ(std::get<float>(p.get(K::Level, 7)->value), 0.25f);

  // Written as slot 3, slot 0, then Attack, but stored as Level, Attack, PartialLevel 0,
  // PartialLevel 3: key order comes first and slot order second.
  p.write_binary32(K::PartialLevel, 3, 1.0f);
  p.write_binary32(K::PartialLevel, 0, 2.0f);
  p.write_binary32(K::Attack, 0, 3.0f);
  ASSERT_EQ(p.size(), 4u);
  const auto& entries = *p.binary32();
  EXPECT_EQ(entries[0].key, K::Level);
  EXPECT_EQ(entries[1].key, K::Attack);
  EXPECT_EQ(entries[2].slot, 0);
  EXPECT_EQ(entries[3].slot, 3);
  // A missing slot is not filled from its neighbours 0 and 3.
  EXPECT_EQ(p.get(K::PartialLevel, 1), std::nullopt);
  EXPECT_EQ(p.get(K::Ratio, 0), std::nullopt);
}

TEST(PatchParameters, ABinary64WriteConvertsTheListAndBackRounds) {
  PatchParameters p;
  p.write_binary32(K::Level, 0, 0.1f);
  // One double is enough to widen the entries already stored. Level must then read as the widened
  // 0.1f, not as 0.1, since widening cannot bring back digits that the float lost.
  p.write(K::Fine, 0, ParameterValue{0.1});
  EXPECT_EQ(p.domain(), ParameterDomain::Binary64);
  EXPECT_EQ(std::get<double>(p.get(K::Level, 0)->value), static_cast<double>(0.1f));
  EXPECT_EQ(std::get<double>(p.get(K::Fine, 0)->value), 0.1);
  // A binary32 write into a binary64 list is widened and keeps the domain.
  p.write_binary32(K::Coarse, 0, 0.3f);
  EXPECT_EQ(std::get<double>(p.get(K::Coarse, 0)->value), static_cast<double>(0.3f));
  // Narrowing rounds each double to the nearest float, so Fine goes from 0.1 to 0.1f. Its exact
  // value, spelled out below, shows that precision is lost on the way back.
  p.set_domain(ParameterDomain::Binary32);
  const float back = std::get<float>(p.get(K::Fine, 0)->value);
  EXPECT_EQ(back, 0.1f);
  EXPECT_EQ(static_cast<double>(back), 0.100000001490116119384765625);
}

TEST(PatchParameters, RetainKeepsEnvelopeKeysInOrder) {
  PatchParameters p;
  p.write_binary32(K::Attack, 0, 1.0f);
  p.write_binary32(K::PartialDelay, 2, 2.0f);
  p.write_binary32(K::Retrigger, 0, 1.0f);
  p.write_binary32(K::PartialRatio, 2, 3.0f);
  // Attack and PartialRatio are dropped. Retrigger comes out before PartialDelay although it was
  // written later, so the survivors keep key order.
  p.retain_envelope_keys(9);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ((*p.binary32())[0].key, K::Retrigger);
  EXPECT_EQ((*p.binary32())[1].key, K::PartialDelay);
}

TEST(ParameterStorageDeathTest, CopyAuthoredChecksDomainAndCount) {
  // In the layout, true asks for binary64 and 2 is the number of values.
  const ParameterStorage s =
      ParameterStorage::copy_authored({std::vector<double>{1.0, 2.0}}, {true, 2});
  EXPECT_TRUE(s.binary64);
  EXPECT_EQ(std::get<1>(s.values), (std::vector<double>{1.0, 2.0}));
  struct Case {
    AuthoredValues authored;
    PlannedLayout layout;
    const char* message;
  };
  // Each row breaks one rule: the first two have the right count but the wrong domain, the third
  // has the right domain but one value where two are planned.
  const Case cases[] = {
      {{std::vector<float>{1.0f}},
       {true, 1},
       "authored parameter domain must match planned layout"},
      {{std::vector<double>{1.0}},
       {false, 1},
       "authored parameter domain must match planned layout"},
      {{std::vector<float>{1.0f}}, {false, 2}, "authored parameter layout must match its source"},
  };
  for (const Case& c : cases)
    EXPECT_DEATH(ParameterStorage::copy_authored(c.authored, c.layout), c.message);
}

TEST(CompilePasses, DelaySplitKeepsBothOrders) {
  std::vector<NodeKindCode> kinds(8, NodeKindCode::Oscillator);
  kinds[1] = kinds[2] = NodeKindCode::UnitDelay;
  // Nodes 1 and 2 are delays. They are returned in the order they had, and the list passed in
  // shrinks in place to 4, 7.
  std::vector<std::size_t> order = {4, 1, 7, 2};
  EXPECT_EQ(split_delay_nodes(order, kinds), (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(order, (std::vector<std::size_t>{4, 7}));
  std::vector<std::size_t> plain = {3, 0};
  EXPECT_TRUE(split_delay_nodes(plain, kinds).empty());
  EXPECT_EQ(plain, (std::vector<std::size_t>{3, 0}));
  // There are eight kinds, so node 9 has no entry to look up.
  std::vector<std::size_t> beyond = {9};
  EXPECT_DEATH(split_delay_nodes(beyond, kinds), "beyond the patch");
}

TEST(CompilePasses, AlignedInputLatencyByKind) {
  // Each input port lists indexes into this table. The filter row reads 0x700 and 0x720 and
  // expects 0x700, so its answer is not the largest input, while the first mixer row expects 0x700
  // over 0x20. A port without terms does not stop the other port from giving the answer.
  const std::vector<std::uint32_t> latency = {0x700, 0x720, 0x20};
  struct Case {
    NodeKindCode kind;
    std::vector<InputPortTerms> inputs;
    std::optional<std::uint32_t> expected;
  };
  const Case cases[] = {
      {NodeKindCode::Filter, {{0}, {1}}, 0x700u},
      {NodeKindCode::Mixer, {{2}, {0}}, 0x700u},
      {NodeKindCode::Mixer, {{}, {2}}, 0x20u},
      {NodeKindCode::Oscillator, {{1}, {0}}, std::nullopt},
      {NodeKindCode::Output, {{}, {}}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(aligned_input_latency(c.kind, c.inputs, latency), c.expected);
  const std::vector<InputPortTerms> bad = {{5}};
  EXPECT_DEATH(aligned_input_latency(NodeKindCode::Vca, bad, latency), "latency table");
}

TEST(CompilePasses, ParameterLanesTakeAuthoredValuesOrDefaults) {
  const NodeKind osc{NodeKindCode::Oscillator, 0};
  PatchParameters p;
  // The stored double is rounded for the binary32 lane and kept whole for the binary64 lane, so
  // both can be built from one patch.
  p.write(K::Level, 0, ParameterValue{0.1});
  const std::vector<float> narrow = parameter_lane_binary32(osc.parameter_specs(), p);
  const std::vector<double> wide = parameter_lane_binary64(osc.parameter_specs(), p);
  ASSERT_EQ(narrow.size(), 7u);
  EXPECT_EQ(narrow[3], 0.1f);
  EXPECT_EQ(wide[3], 0.1);
  EXPECT_EQ(narrow[4], 0.5f);  // pulse width default
  EXPECT_EQ(wide[0], 1.0);
  const NodeKind additive{NodeKindCode::Additive, 4};
  PatchParameters partials;
  partials.write_binary32(K::PartialRatio, 2, 7.5f);
  const std::vector<float> lanes = parameter_lane_binary32(additive.parameter_specs(), partials);
  // Additive lanes hold 7 shared values, then 14 for each partial. The ratio of partial 2 is at 7
  // + 28 = 35. Partial 3, at 49, was not written and shows its default of 4.0.
  EXPECT_EQ(lanes[7 + 14 * 2], 7.5f);
  EXPECT_EQ(lanes[7 + 14 * 3], 4.0f);
}

}  // namespace
}  // namespace synth
