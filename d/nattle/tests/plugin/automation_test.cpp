// Automation lanes against fake host queues: which points count, where they act
// and how a parameter moves between them, frame by frame.

#include "plugin/abi/automation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fx/mixbus/param_table.h"
#include "testing/plugin_fakes.h"

namespace nattle::plugin {
namespace {

using Points = std::vector<std::pair<vst3::abi::int32, vst3::abi::ParamValue>>;
constexpr unsigned kBlend = fx::mixbus::kBlend;    // continuous 0..1, linear
constexpr unsigned kBypass = fx::mixbus::kBypass;  // a switch
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Holds what the lanes set, as normalised values, and counts the calls.
struct Recorder {
  Program program = initial_program();
  std::vector<std::pair<unsigned, float>> calls;
  // The one call the lanes need from an engine. Values arrive here as plain ones, while the tests
  // read them back normalised from the program.
  void set_plain_value(unsigned id, float plain) noexcept {
    calls.emplace_back(id, plain);
    program.set_plain_value(id, plain);
  }
};

// The normalised value of `id` after the lanes have acted at each frame.
std::vector<float> run(plugin_fakes::ParameterChanges* changes, unsigned id, int frames,
                       Recorder& engine) {
  // The lanes are collected once, before the first frame, so a ramp starts from the value the
  // program holds at this point.
  AutomationLanes lanes = collect_automation_lanes(changes->changes(), engine.program, frames);
  std::vector<float> seen;
  for (int f = 0; f < frames; ++f) {
    for (std::size_t k = 0; k < lanes.count; ++k) {
      AutomationLane& lane = lanes.slots[k];
      // A lane that returns false has nothing left to do and is retired, so it is not asked again.
      // Its parameter keeps the last value set.
      if (lane.parameter != kRetiredLane && !lane.advance(f, engine)) lane.parameter = kRetiredLane;
    }
    seen.push_back(engine.program.normalized_value(id));
  }
  return seen;
}

TEST(AutomationLanes, PointsActAtTheirFramesAndParametersRampBetweenThem) {
  struct Case {
    const char* name;
    unsigned id;
    Points points;
    std::vector<float> expected;  // five frames
  };
  // Blend starts at 0, and a ramp to a first point counts from frame -1. A point of 0.8 at frame 3
  // is thus four steps away, 0.2 each, and frame 0 already reads 0.2. With two points at offset 2
  // the ramp heads for the first, 0.3, in steps of 0.1, and frame 2 then takes the second, 0.9. A
  // skipped NaN leaves no trace: the point of 0.5 at frame 1 is two steps of 0.25 away.
  const Case cases[] = {
      {"offset 0 acts on frame 0", kBlend, {{0, 0.5}}, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
      {"the later of two points at one offset wins",
       kBlend,
       {{2, 0.3}, {2, 0.9}},
       {0.1f, 0.2f, 0.9f, 0.9f, 0.9f}},
      {"linear ramp between points",
       kBlend,
       {{0, 0.0}, {4, 1.0}},
       {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}},
      {"a first point at 3 ramps from the value at -1",
       kBlend,
       {{3, 0.8}},
       {0.2f, 0.4f, 0.6f, 0.8f, 0.8f}},
      {"a point before an applied one is skipped",
       kBlend,
       {{2, 0.6}, {1, 0.1}},
       {0.2f, 0.4f, 0.6f, 0.6f, 0.6f}},
      {"a negative offset is skipped",
       kBlend,
       {{-1, 0.9}, {0, 0.4}},
       {0.4f, 0.4f, 0.4f, 0.4f, 0.4f}},
      {"NaN is skipped", kBlend, {{0, kNaN}, {1, 0.5}}, {0.25f, 0.5f, 0.5f, 0.5f, 0.5f}},
      {"1.7 is clamped to 1", kBlend, {{0, 1.7}}, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
      {"a switch moves only at its point", kBypass, {{0, 0.0}, {3, 1.0}}, {0, 0, 0, 1, 1}},
      {"a switch's first point does not ramp", kBypass, {{2, 1.0}}, {0, 0, 1, 1, 1}},
      {"an offset equal to the frames is ignored", kBlend, {{5, 1.0}}, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    auto* changes = new plugin_fakes::ParameterChanges;
    changes->add(c.id, c.points);
    // A new recorder for every case, so each ramp starts from the initial program.
    Recorder engine;
    const std::vector<float> seen = run(changes, c.id, 5, engine);
    ASSERT_EQ(seen.size(), c.expected.size()) << c.name;
    for (std::size_t f = 0; f < seen.size(); ++f)
      EXPECT_NEAR(seen[f], c.expected[f], 1e-6f) << c.name << ", frame " << f;
    changes->release();
  }
}

TEST(AutomationLanes, ASwitchIsSetOnlyAtItsPointsAndARampReachesItsPointExactly) {
  auto* changes = new plugin_fakes::ParameterChanges;
  changes->add(kBypass, {{10, 1.0}});
  changes->add(kBlend, {{10, 0.7}});
  Recorder engine;
  const std::vector<float> blend = run(changes, kBlend, 16, engine);
  std::size_t bypass_calls = 0;
  for (const auto& [id, plain] : engine.calls) bypass_calls += id == kBypass;
  // Blend is moving through the same frames, so a switch that was written along the way would be
  // counted more than once.
  EXPECT_EQ(bypass_calls, 1u);
  // Compared exactly: the point's own value has to be there, not the sum of eleven rounded steps
  // from frame -1 to frame 10.
  EXPECT_EQ(blend[10], 0.7f);
  EXPECT_LT(blend[9], 0.7f);
  EXPECT_EQ(blend[15], 0.7f) << "the value holds after the last point";
  changes->release();
}

TEST(AutomationLanes, WholeBlockFlushAppliesOnlyTheLastPoint) {
  auto* changes = new plugin_fakes::ParameterChanges;
  changes->add(kBlend, {{0, 0.2}, {3, 0.6}});
  Recorder engine;
  // With 0 frames there is no frame for an offset to act on, yet the lane is still collected.
  // apply_remaining then sets the last point, 0.6, in a single call and retires the lane.
  AutomationLanes lanes = collect_automation_lanes(changes->changes(), engine.program, 0);
  ASSERT_EQ(lanes.count, 1u);
  lanes.apply_remaining(engine);
  ASSERT_EQ(engine.calls.size(), 1u);
  EXPECT_FLOAT_EQ(engine.program.normalized_value(kBlend), 0.6f);
  EXPECT_EQ(lanes.slots[0].parameter, kRetiredLane);
  changes->release();
}

TEST(AutomationLanes, CollectionTakesTheFirstUsableQueueOfKnownParametersOnly) {
  auto* changes = new plugin_fakes::ParameterChanges;
  changes->add(kBlend, {{0, kNaN}});  // unusable: the next queue of the blend counts
  changes->add(kBlend, {{0, 0.3}});
  changes->add(kBlend, {{0, 0.9}});  // a third one for a taken parameter
  changes->add(40, 0.5);             // no such parameter
  changes->add(kBypass, Points{});   // no points
  Recorder engine;
  const AutomationLanes lanes = collect_automation_lanes(changes->changes(), engine.program, 8);
  ASSERT_EQ(lanes.count, 1u);
  EXPECT_EQ(lanes.slots[0].parameter, kBlend);
  // This is the second queue's value: the first had no usable point, and the third came after the
  // parameter was taken.
  EXPECT_EQ(lanes.slots[0].next_value, 0.3f);
  // Slots past count hold the retired mark, so a loop that looks at them finds nothing to do.
  EXPECT_EQ(lanes.slots[1].parameter, kRetiredLane);
  changes->release();

  // Only the first 40 queues are looked at.
  changes = new plugin_fakes::ParameterChanges;
  // The 40 queues all name one parameter and give one lane. Blend is the 41st; if it were looked
  // at, the count would be 2.
  for (unsigned q = 0; q < 40; ++q) changes->add(fx::mixbus::kInput, 0.5);
  changes->add(kBlend, 0.5);
  EXPECT_EQ(collect_automation_lanes(changes->changes(), engine.program, 8).count, 1u);
  changes->release();
  // A block without parameter changes passes null, which gives no lanes.
  EXPECT_EQ(collect_automation_lanes(nullptr, engine.program, 8).count, 0u);
}

}  // namespace
}  // namespace nattle::plugin
