/*
 * Builds small node graphs by hand and checks the delays that plan_binding_timing works out so
 * that late and early signals meet in step. Graph hands out output slots in the order nodes are
 * added, and a cable stores the source's slot in an input port of the target, so both nodes must
 * be added before they are cabled. The tests then read the delayed cables, their places in the
 * shared ring, the delayed note gates and the latency at the output.
 */
#include "synth/binding_timing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace synth {
namespace {

// Nodes appended in order, each taking as many slots as its kind has outputs.
struct Graph {
  std::vector<TimingNode> nodes;
  std::size_t slots = 0;

  // Returns the node's index, which cable and plan take. The first slot is read before the count
  // grows, so nodes never share slots, and the input lists are sized from the kind so that cable
  // can index a port directly.
  std::size_t add(NodeKind kind, std::uint8_t latency_class = 0, bool filter = false) {
    TimingNode node;
    node.kind = kind;
    node.latency_class = latency_class;
    node.source_filter = filter;
    node.first_slot = slots;
    node.slot_count = kind.output_ports().size();
    node.inputs.resize(kind.input_ports().size());
    slots += node.slot_count;
    nodes.push_back(node);
    return nodes.size() - 1;
  }
  void cable(std::size_t from, std::size_t output, std::size_t to, std::size_t port) {
    // Ports hold slot numbers, not node indexes, and a port keeps a list, so a second cable into
    // it is added to the first.
    nodes[to].inputs[port].push_back(nodes[from].first_slot + output);
  }
  std::expected<TimingPlan, TimingError> plan(std::size_t output) const {
    return plan_binding_timing(nodes, slots, output);
  }
};

constexpr NodeKind kOscillator{NodeKindCode::Oscillator};
constexpr NodeKind kLfo{NodeKindCode::Lfo};
constexpr NodeKind kMixer{NodeKindCode::Mixer};
constexpr NodeKind kOutput{NodeKindCode::Output};

TEST(BindingTiming, WithoutLateSourcesNothingIsPlanned) {
  Graph g;
  const auto osc = g.add(kOscillator);
  const auto out = g.add(kOutput);
  g.cable(osc, 0, out, 0);
  auto plan = g.plan(out);
  ASSERT_TRUE(plan);
  EXPECT_FALSE(plan->required);
  EXPECT_TRUE(plan->cables.empty());
  EXPECT_EQ(plan->output_latency_samples, 0u);
}

TEST(BindingTiming, LateOscillatorDelaysTheLfoIntoAMixer) {
  Graph g;
  const auto osc = g.add(kOscillator, 1);
  const auto lfo = g.add(kLfo);
  const auto mixer = g.add(kMixer);
  const auto out = g.add(kOutput);
  g.cable(osc, 0, mixer, 0);
  g.cable(lfo, 0, mixer, 1);
  g.cable(lfo, 0, mixer, 2);  // the same delayed slot: one line
  g.cable(mixer, 0, out, 0);
  auto plan = g.plan(out);
  ASSERT_TRUE(plan) << to_string(plan.error());
  // Of the four cables just the two from the LFO need a delay: the oscillator is the late source
  // they wait for, and the output has a single input.
  ASSERT_EQ(plan->cables.size(), 2u);
  EXPECT_EQ(plan->cables[0].node, mixer);
  EXPECT_EQ(plan->cables[0].port, 1u);
  EXPECT_EQ(plan->cables[0].delay_samples, 56u);
  EXPECT_EQ(plan->cables[1].ring_offset, plan->cables[0].ring_offset);
  EXPECT_EQ(plan->line_sources, std::vector<std::size_t>{g.nodes[lfo].first_slot});
  EXPECT_EQ(plan->ring_size, 64u);
  EXPECT_EQ(plan->ring_storage, 64u);
  // Epochs count in 32nds of a sample, so 56 samples are 1792.
  EXPECT_EQ(plan->slot_epochs[g.nodes[mixer].first_slot], 56u * 32u);
  EXPECT_EQ(plan->output_latency_samples, 56u);
}

TEST(BindingTiming, TwoDelayedSlotsGetTwoLinesInOneRing) {
  Graph g;
  const auto osc = g.add(kOscillator, 2);
  const auto sync = g.add(NodeKind{NodeKindCode::SyncOscillator}, 0, true);  // output 0: 1 sample
  const auto lfo = g.add(kLfo);
  const auto mixer = g.add(kMixer);
  g.cable(osc, 0, mixer, 0);
  g.cable(sync, 0, mixer, 1);
  g.cable(lfo, 0, mixer, 2);
  auto plan = g.plan(mixer);
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->cables.size(), 2u);
  // The oscillator is 57 samples late and the sync source 1, so the sync cable waits 57 - 1 = 56
  // and the LFO cable the full 57.
  EXPECT_EQ(plan->cables[0].delay_samples, 56u);
  EXPECT_EQ(plan->cables[1].delay_samples, 57u);
  EXPECT_EQ(plan->cables[0].ring_offset, 0u);
  // The second line starts where the 64 samples of the first end, and two lines make 128.
  EXPECT_EQ(plan->cables[1].ring_offset, 64u);
  EXPECT_EQ(plan->ring_storage, 128u);
  EXPECT_EQ(plan->output_latency_samples, 57u);
}

TEST(BindingTiming, OnlyTheLadderAudioInputIsAligned) {
  Graph g;
  const auto osc = g.add(kOscillator, 1);
  const auto lfo = g.add(kLfo);
  const auto ladder = g.add(NodeKind{NodeKindCode::LadderFilter});
  g.cable(osc, 0, ladder, 0);
  g.cable(lfo, 0, ladder, 1);
  auto plan = g.plan(ladder);
  ASSERT_TRUE(plan);
  // The LFO goes into port 1, so it gets no delay although port 0 is 56 samples late.
  EXPECT_TRUE(plan->cables.empty());
  EXPECT_EQ(plan->ring_size, 1u);
  EXPECT_EQ(plan->output_latency_samples, 56u);
}

TEST(BindingTiming, LateSampleHoldReadsTheNoteGateLate) {
  Graph g;
  const auto osc = g.add(kOscillator, 2);
  const auto hold = g.add(NodeKind{NodeKindCode::SampleHold});
  g.cable(osc, 0, hold, 0);
  auto plan = g.plan(hold);
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->note_gate_delays.size(), 1u);
  EXPECT_EQ(plan->note_gate_delays[0].node, hold);
  // No cable leads to the gate, so the plan lists its delay apart from the cables.
  EXPECT_EQ(plan->note_gate_delays[0].delay_samples, 57u);
  EXPECT_EQ(plan->ring_size, 64u);
}

TEST(BindingTiming, LatencyLoopDoesNotConverge) {
  Graph g;
  const auto osc = g.add(kOscillator, 1);
  const auto mixer = g.add(kMixer);
  // The mixer feeds the late oscillator's frequency input and reads it back.
  g.cable(mixer, 0, osc, 0);
  g.cable(osc, 0, mixer, 0);
  // An oscillator's inputs are not aligned, so close the loop through an aligned kind.
  g.nodes[osc].kind = kMixer;
  // The kind was changed after add sized the inputs, so they are sized again for a mixer; the
  // cable already in port 0 stays.
  g.nodes[osc].inputs.resize(4);
  auto plan = g.plan(mixer);
  // Each trip round the loop makes its nodes later again, so no fixed set of epochs fits, and the
  // planner has to stop with an error.
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error(), TimingError{TimingErrorKind::NotConverging});
  EXPECT_EQ(to_string(plan.error()), "source transport epochs do not converge");
}

TEST(BindingTiming, BankIndexesFollowIdentityOrder) {
  const std::uint32_t declared[] = {30, 10, 20};
  // The index is the rank by value and not the declared place: 30 comes first in the list but is
  // the largest of three, so it gets 2.
  EXPECT_EQ(bank_index(declared, 30), 2u);
  EXPECT_EQ(bank_index(declared, 10), 0u);
  EXPECT_EQ(bank_index(declared, 20), 1u);
  EXPECT_EQ(bank_index(declared, 15), std::nullopt);
}

}  // namespace
}  // namespace synth
