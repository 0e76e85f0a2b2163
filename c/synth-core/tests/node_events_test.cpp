#include "synth/node_events.h"

#include <gtest/gtest.h>

#include <limits>

#include "node_builders.h"

namespace synth {
namespace {

using testing_node::node_of;
using testing_node::row_of;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

NodeState build(const ExecutableNode& node) {
  return NodeState::build(node, 48000.0f, 1u, node.parameters, {}, row_of(node));
}

// Stored targets as the host writes them, then the snap a fresh note start makes.
void write(NodeState& state, std::initializer_list<std::pair<std::size_t, float>> targets) {
  for (const auto& [index, value] : targets)
    state.smoothers.set_target(index, ParameterValue{value});
  state.reset_controls();
}

TEST(NodeEvents, StartPhaseWrapsIntoOneCycle) {
  struct Case {
    float value;
    float phase;
  } cases[] = {{1.25f, 0.25f},
               {-0.25f, 0.75f},
               {kNaN, 0.0f},
               {0.5f, 0.5f},
               {-1.0f, 0.0f},
               {-1e-9f, 0.0f},
               {std::numeric_limits<float>::infinity(), 0.0f}};
  for (const Case& c : cases) EXPECT_EQ(wrap_start_phase(c.value), c.phase) << c.value;
}

TEST(NodeEvents, OscillatorRestartsOnlyWhenAskedButAlwaysOnReset) {
  const ExecutableNode node = node_of(NodeKind{NodeKindCode::Oscillator, 1});
  struct Case {
    float start;
    float restart;
    float after_note;
  } cases[] = {{1.25f, 1.0f, 0.25f}, {-0.25f, 1.0f, 0.75f}, {0.4f, 0.0f, 0.9f}};
  for (const Case& c : cases) {
    NodeState s = build(node);
    auto& o = std::get<OscillatorState>(s.runtime);
    ASSERT_EQ(o.law, 0);
    o.compact.phase = 0.9f;
    write(s, {{5, c.start}, {6, c.restart}});
    node_note_start(s, node, 48000.0f);
    EXPECT_EQ(o.compact.phase, c.after_note) << c.start;
    node_reset(s, node, 48000.0f, 1u);
    EXPECT_EQ(o.compact.phase, wrap_start_phase(c.start));
    EXPECT_EQ(o.compact.triangle_state, 1.0f - 4.0f * std::fabs(o.compact.phase - 0.5f));
    EXPECT_EQ(s.controls[6], c.restart);  // the forced restart leaves the control as it was
  }
}

TEST(NodeEvents, EnvelopeGateCableTakesPrecedenceOverNoteStarts) {
  for (const bool wired : {false, true}) {
    ExecutableNode node = node_of(NodeKind{NodeKindCode::Envelope, 0});
    if (wired) node.inputs[0].connections.push_back(PlannedConnection{});
    NodeState s = build(node);
    node_note_start(s, node, 48000.0f);
    const auto& e = std::get<EnvelopeAdapter>(s.runtime);
    EXPECT_EQ(e.law().stage(), wired ? AdsrStage::Idle : AdsrStage::Attack);
    EXPECT_EQ(e.gate(), !wired);
    node_reset(s, node, 48000.0f, 1u);
    EXPECT_EQ(e.law().stage(), AdsrStage::Idle);
    EXPECT_FALSE(e.gate());
  }
}

TEST(NodeEvents, ColoredNoiseReseedsWithTheNoteStartSeed) {
  const ExecutableNode node = node_of(NodeKind{NodeKindCode::ColoredNoise, 0});
  NodeState restarted = build(node);
  write(restarted, {{5, 16777215.0f}, {6, 1.0f}});
  node_note_start(restarted, node, 48000.0f);
  ExecutableNode seeded_node = node;
  std::get<std::vector<float>>(seeded_node.parameters.values)[5] = 16777215.0f;
  NodeState seeded = build(seeded_node);
  std::array<float, 6> inputs{};
  std::array<float, 3> a{};
  std::array<float, 3> b{};
  auto& ra = std::get<ColoredNoiseAdapter>(restarted.runtime);
  auto& rb = std::get<ColoredNoiseAdapter>(seeded.runtime);
  for (int i = 0; i < 16; ++i) {
    ra.process_frame(inputs, restarted.controls, a);
    rb.process_frame(inputs, seeded.controls, b);
    ASSERT_EQ(a, b) << i;
  }
}

TEST(NodeEvents, ContourDelayStageLengthFromTheDelayTime) {
  struct Case {
    float delay_ms;
    std::uint64_t frames;
    double step;
  } cases[] = {{0.01f, 1, 1.0}, {0.0f, 0, 1.0}, {1.0f, 48, 1.0 / 48.0}};
  for (const Case& c : cases) {
    const ExecutableNode node = node_of(NodeKind{NodeKindCode::ContourEnvelope, 0});
    NodeState s = build(node);
    write(s, {{0, c.delay_ms}});
    node_note_start(s, node, 48000.0f);
    const auto& contour = std::get<ContourAdapter>(s.runtime);
    EXPECT_EQ(contour.stages.length, c.frames) << c.delay_ms;
    EXPECT_DOUBLE_EQ(contour.stages.step, c.step) << c.delay_ms;
    EXPECT_NE(contour.stages.stage, ContourStage::Idle);
    node_reset(s, node, 48000.0f, 1u);
    EXPECT_EQ(contour.stages.stage, ContourStage::Idle);
    EXPECT_EQ(contour.stages.level, 0.0);
  }
}

TEST(NodeEvents, NoiseResetReturnsToTheVoicesSeed) {
  const ExecutableNode node = node_of(NodeKind{NodeKindCode::Noise, 0});
  NodeState s = NodeState::build(node, 48000.0f, 77u, node.parameters, {}, row_of(node));
  auto& noise = std::get<WhiteNoiseAdapter>(s.runtime);
  const std::uint32_t first = noise.state;
  noise.process_frame(1.0f);
  node_reset(s, node, 48000.0f, 77u);
  EXPECT_EQ(noise.state, first);
}

TEST(NodeEvents, UnitDelayResetsItsHeldValue) {
  const ExecutableNode node = node_of(NodeKind{NodeKindCode::UnitDelay, 0});
  NodeState s = build(node);
  std::get<UnitDelayRuntime>(s.runtime).value = 3.0f;
  node_note_start(s, node, 48000.0f);
  EXPECT_EQ(std::get<UnitDelayRuntime>(s.runtime).value, 3.0f);
  node_reset(s, node, 48000.0f, 1u);
  EXPECT_EQ(std::get<UnitDelayRuntime>(s.runtime).value, 0.0f);
}

}  // namespace
}  // namespace synth
