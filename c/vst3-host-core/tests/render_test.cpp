// Rendering through hosted instances of the test plug-in, which records what every
// process call received: sub-blocks, timing, parameter queues, events, output capture,
// restarts during processing, the offline bounce, and a render that allocates nothing.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "com/component_handler.h"
#include "runtime/automation.h"
#include "test_plugin_fixture.h"
#include "testing/allocation_counter.h"
#include "vst3/abi/interfaces.h"
#include "vst3host/offline_render.h"

namespace vst3host {
namespace {

using test_plugin::Calls;
using test_plugin::ProcessRecord;
using namespace vst3::abi;

// Renders audio through hosted instances of a test plug-in and compares what its process calls
// recorded with what the caller asked for and got back. A test loads the plug-in with a JSON
// description of its buses and behaviour, opens an instance through the fixture, notes the
// plug-in's process call count, renders in place over its own left and right buffers, and then
// reads the records made since that count. The count runs on across renders and across instances
// of one loaded plug-in, so it has to be read just before the render under test. Expected offsets
// inside a record count from the start of that sub-block, while offsets given to or captured by
// the host count from the start of the chunk.
constexpr std::uint32_t kStopped = 0x2600;  // project time music, tempo, time signature

std::vector<float> filled(std::size_t n, float v) {
  return std::vector<float>(n, v);
}

// A clock of the caller's: positions of at most `step` frames, bar, cycle and
// continuous time given; from frame `fail_from` on a tempo of 0.
class StepClock : public ProcessClockSource {
 public:
  // The render asks again at the start of each sub-block: `offset` is counted from the chunk start
  // and `frames` is what remains of the chunk. The returned `frames` may be smaller, which cuts
  // the sub-block there. With 250 frames and a step of 100 the answers are 100, 100 and 50.
  std::expected<ClockPosition, Vst3HostError> position(std::uint64_t offset,
                                                       std::uint64_t frames) override {
    ClockPosition p;
    p.tempo = offset >= fail_from ? 0.0 : 100.0;
    p.project_samples = static_cast<std::int64_t>(offset);
    // One quarter per 1000 frames does not follow from the tempo: 100 beats per minute at 48000 Hz
    // would be 28800 frames per quarter. A note at frame 20 expected at quarter 0.02 therefore
    // proves that its position came from this clock and was not computed from the tempo.
    p.project_quarters = static_cast<double>(offset) / 1000.0;
    p.bar_position = 0.0;
    p.cycle = std::pair(0.0, 8.0);
    // The lead of 5000 keeps continuous time apart from project time, so a mix-up of the two
    // fields shows: at offset 100 they read 5100 and 100.
    p.continuous_time = 5000 + static_cast<std::int64_t>(offset);
    // A nonzero `extra` overrides the step and claims more frames than were asked for, which
    // breaks the rule that a clock may only shorten a sub-block.
    p.frames = extra > 0 ? frames + extra : std::min(frames, step);
    return p;
  }
  // Uses the same scale as `project_quarters` above, so the position of a single frame agrees with
  // that of the sub-block holding it.
  std::expected<double, Vst3HostError> quarter_position(std::uint64_t offset) override {
    return static_cast<double>(offset) / 1000.0;
  }

  std::uint64_t step = 100;
  std::uint64_t extra = 0;
  // The default lies beyond the offsets of any chunk here, so the tempo stays valid until a test
  // lowers it.
  std::uint64_t fail_from = std::numeric_limits<std::uint64_t>::max();
};

class RenderTest : public TestPluginFixture {
 protected:
  // Opens an instance of `p` and hands its ownership to the caller. A failed open is recorded as a
  // test failure with its error text and gives null, so callers assert on the result before using
  // it. The third value of the configuration selects offline processing; the default is realtime
  // with blocks of at most 4096 frames.
  std::unique_ptr<HostedPlugin> host(const Plugin& p, HostedPlugin::Options options = {},
                                     ProcessConfig config = {48000, 4096, false}) {
    auto plugin = open(p, std::move(options), config);
    EXPECT_TRUE(plugin) << error_of(plugin);
    return plugin ? std::move(*plugin) : nullptr;
  }
  // What the plug-in received since process call `first`.
  static std::vector<ProcessRecord> since(const Plugin& p, std::size_t first) {
    // Collects copies of the records, so renders made afterwards do not change what a test already
    // holds. If nothing was processed since `first` the result is empty, and the `.at(0)` used by
    // several tests then throws instead of reading past the end.
    std::vector<ProcessRecord> out;
    for (std::size_t n = first; n < p.calls().process_calls.load(); ++n)
      out.push_back(p.calls().process_record(n));
    return out;
  }
  static std::vector<std::int32_t> frames_of(const std::vector<ProcessRecord>& records) {
    std::vector<std::int32_t> out;
    for (const ProcessRecord& r : records) out.push_back(r.frames);
    return out;
  }
  // An event input (bus 0, 16 channels) selected and a mapping of controller 7 on
  // channel 0 to parameter 3, controller 8 to 5 and controller 9 to 4.
  std::unique_ptr<HostedPlugin> host_with_events(const Plugin& p, OutputCaptureConfig capture = {},
                                                 ProcessConfig config = {48000, 512, false}) {
    // The plug-in must have been loaded with an event input, since bus 0 is selected here. The
    // mapping is prepared after opening and belongs to the instance; without it a render that
    // carries controllers is refused.
    HostedPlugin::Options options;
    options.event_inputs = EventInputSelection{{0}};
    options.output_capture = std::move(capture);
    auto plugin = host(p, std::move(options), config);
    if (!plugin) return nullptr;
    // The entries are not in controller order (9, 7, 8), so preparation has to accept an unsorted
    // table.
    const MidiMappingEntry table[] = {
        {{0, 0, 9, 0, 0}, 4}, {{0, 0, 7, 0, 0}, 3}, {{0, 0, 8, 0, 0}, 5}};
    EXPECT_TRUE(plugin->prepare_midi_mapping(table));
    return plugin;
  }
};

// A chunk longer than the prepared block is split: 10000 frames at 4096 become 4096 + 4096 + 1808.
// The transport describes the chunk start only, and the host moves it on for each further call.
TEST_F(RenderTest, SubBlocksFollowThePreparedBlockAndTheTransportAdvances) {
  Plugin p = load();
  auto plugin = host(p);
  ASSERT_TRUE(plugin);
  auto left = filled(10000, 0.5f), right = filled(10000, -0.5f);
  const HostTransport transport{48000, 90, 1000, 2.0, 3, 4, true};
  const std::size_t first = p.calls().process_calls;
  ASSERT_TRUE(plugin->bounce(left, right, transport));
  const auto records = since(p, first);
  EXPECT_EQ(frames_of(records), (std::vector<std::int32_t>{4096, 4096, 1808}));
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    const ProcessContext& c = records[i].context;
    ASSERT_TRUE(records[i].context_given);
    // At 90 beats per minute a second holds 1.5 quarters, so the second sub-block starts at sample
    // 1000 + 4096 = 5096 and at quarter 2.0 + 1.5 * 4096 / 48000 = 2.128.
    EXPECT_EQ(c.projectTimeSamples, 1000 + 4096 * std::int64_t(i));
    EXPECT_DOUBLE_EQ(c.projectTimeMusic, 2.0 + (90.0 / 60.0) * (4096.0 * i / 48000.0));
    EXPECT_EQ(c.state, kStopped | kPlaying);
    EXPECT_EQ(c.tempo, 90.0);
    EXPECT_EQ(c.sampleRate, 48000.0);
    EXPECT_EQ(c.timeSigNumerator, 3);
    EXPECT_EQ(records[i].process_mode, kRealtime);
    EXPECT_EQ(records[i].sample_size, kSample32);
    EXPECT_EQ(records[i].inputs, 1);
    EXPECT_FALSE(records[i].parameters_given);  // nothing to change: no object at all
    EXPECT_FALSE(records[i].events_given);
    // Output lists are passed even with no capture configured.
    EXPECT_TRUE(records[i].output_parameters_given);
    EXPECT_TRUE(records[i].output_events_given);
  }
  // The buffers are both input and output, so equality here means that the three sub-blocks were
  // read from and written back to their own places.
  EXPECT_EQ(left, filled(10000, 0.5f));  // passed through
}

TEST_F(RenderTest, WithoutACaptureOutputIsTakenAndDroppedAfterEveryCall) {
  // A plug-in that writes output in every call, hosted without any capture, and with a
  // capture of parameters only (its events still need somewhere to go).
  Plugin p = load(R"({"event_outputs": 1, "process": {
      "output_events": [{"offset": 3}],
      "output_points": [{"id": 9, "offset": 7, "value": 0.5}, {"id": 9, "offset": 2, "value": 0.25}]}})");
  struct Case {
    const char* name;
    OutputCaptureConfig capture;
    bool points_completed;
  };
  // The second case selects no event bus but gives room for parameter points, so a completed block
  // exists for it, with points and without events.
  const Case cases[] = {{"no capture", {}, false}, {"parameters only", {{}, 0, 0, 0, 4, 64}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostedPlugin::Options options;
    options.output_capture = c.capture;
    auto plugin = host(p, std::move(options));
    ASSERT_TRUE(plugin);
    auto left = filled(10000, 0.0f), right = filled(10000, 0.0f);
    const std::size_t first = p.calls().process_calls;
    // The counter runs from its construction and is paused before the checks below, which may
    // allocate themselves. Three chunks of 10000 frames make 3 * 3 = 9 process calls inside the
    // counted stretch.
    testing_support::AllocationCounter counter;
    for (int chunk = 0; chunk < 3; ++chunk) ASSERT_TRUE(plugin->bounce(left, right, std::nullopt));
    counter.pause();
    EXPECT_EQ(counter.allocations(), 0u);
    const auto records = since(p, first);
    ASSERT_EQ(records.size(), 9u);
    for (const ProcessRecord& r : records) {
      EXPECT_TRUE(r.output_parameters_given);
      EXPECT_TRUE(r.output_events_given);
      EXPECT_EQ(r.point_results[0], kResultOk);
      EXPECT_EQ(r.point_results[1], kResultOk);
      // The earlier point goes first: the list holds this call's points alone.
      EXPECT_EQ(r.point_indices[0], 0);
      // The plug-in writes offset 7 first and offset 2 second. The list is kept in frame order, so
      // the second point is inserted ahead of the first and also reports index 0. Points left from
      // an earlier call would push the write at offset 7 to a later index.
      EXPECT_EQ(r.point_indices[1], 0);
      // The event bus is not active without an event capture: refused, never kept.
      EXPECT_EQ(r.event_results[0], kInvalidArgument);
    }
    auto output = plugin->completed_output();
    EXPECT_EQ(output.has_value(), c.points_completed);
    if (output) {
      EXPECT_TRUE(output->events.empty());
      EXPECT_EQ(output->points.size(), 6u);  // the last chunk's three calls, two each
    }
  }
}

TEST_F(RenderTest, TransportsAreMadeSafeAndNoneStandsStill) {
  struct Case {
    std::optional<HostTransport> transport;
    double tempo;
    std::int32_t numerator, denominator;
    double quarters;
  };
  // Tempo is limited to 20 through 400, so 10 becomes 20 and 1000 becomes 400; a tempo that is not
  // a number falls back to 120. A numerator of 0 and a denominator of -3 both become 1, and a
  // position that is not a number becomes 0. No transport at all behaves like a stopped one at
  // zero, in 4/4 at 120.
  const Case cases[] = {
      {std::nullopt, 120, 4, 4, 0.0},
      {HostTransport{48000, 10, 0, 1.0, 0, 4, false}, 20, 1, 4, 1.0},
      {HostTransport{48000, 1000, 0, 1.0, 7, -3, false}, 400, 7, 1, 1.0},
      {HostTransport{48000, std::nan(""), 0, std::nan(""), 4, 4, false}, 120, 4, 4, 0.0},
  };
  Plugin p = load();
  auto plugin = host(p, {}, {44100, 512, false});
  ASSERT_TRUE(plugin);
  for (const Case& c : cases) {
    auto left = filled(64, 0), right = filled(64, 0);
    const std::size_t first = p.calls().process_calls;
    ASSERT_TRUE(plugin->bounce(left, right, c.transport));
    const ProcessContext got = since(p, first).at(0).context;
    EXPECT_EQ(got.sampleRate, 44100.0);  // the prepared rate, whatever the transport says
    EXPECT_EQ(got.tempo, c.tempo);
    EXPECT_EQ(got.timeSigNumerator, c.numerator);
    EXPECT_EQ(got.timeSigDenominator, c.denominator);
    EXPECT_EQ(got.projectTimeMusic, c.quarters);
    EXPECT_EQ(got.projectTimeSamples, 0);
    // None of the cases is playing, so the playing flag is absent and only the flags for the
    // fields that are filled in remain.
    EXPECT_EQ(got.state, kStopped);
  }
}

// Sides of unequal length are rendered up to the shorter one, here 200 of 300 frames. The plug-in
// answers with values that are not numbers, and these must reach the caller as silence.
TEST_F(RenderTest, RendersTheShorterSideAndWritesNonFiniteOutputAsZero) {
  Plugin p = load(R"({"process": {"nan_output": true}})");
  auto plugin = host(p);
  ASSERT_TRUE(plugin);
  auto left = filled(300, 1.0f), right = filled(200, 1.0f);
  const std::size_t first = p.calls().process_calls;
  ASSERT_TRUE(plugin->bounce(left, right, std::nullopt));
  EXPECT_EQ(frames_of(since(p, first)), (std::vector<std::int32_t>{200}));
  EXPECT_EQ(std::vector<float>(left.begin(), left.begin() + 200), filled(200, 0.0f));
  // The 100 frames past the shorter side keep the caller's samples; they are neither processed nor
  // cleared.
  EXPECT_EQ(std::vector<float>(left.begin() + 200, left.end()), filled(100, 1.0f));
  EXPECT_EQ(right, filled(200, 0.0f));
}

// A parameter queue takes at most 32 points, so a dense lane shortens the sub-blocks even though
// the whole chunk fits the prepared block of 512 frames.
TEST_F(RenderTest, AutomationQueuesFollowTheLanesWithinTheirRoom) {
  Plugin p = load();
  auto plugin = host(p, {}, {48000, 512, false});
  ASSERT_TRUE(plugin);
  // Parameter 1: 100 points in the first 200 frames. Parameter 2: flat.
  std::vector<AutomationPoint> dense;
  for (int i = 0; i < 100; ++i) dense.push_back({std::uint64_t(2 * i), (i % 7) / 7.0});
  const std::vector<AutomationPoint> flat = {{0, 0.25}};
  const AutomationLane lanes[] = {{1, dense}, {2, flat}};
  RenderRequest request;
  request.automation = std::span<const AutomationLane>(lanes);
  auto left = filled(512, 0), right = filled(512, 0);
  const std::size_t first = p.calls().process_calls;
  ASSERT_TRUE(plugin->render(request, {left, right, std::nullopt}));

  const auto records = since(p, first);
  // Three queues of 32 points hold 96, fewer than the 100 points of the dense lane, so a fourth
  // sub-block is needed at least.
  ASSERT_GT(records.size(), 3u);
  std::int32_t start = 0;
  for (const ProcessRecord& r : records) {
    SCOPED_TRACE(start);
    const auto points = queue_of(r, 1);
    ASSERT_FALSE(points.empty());
    EXPECT_LE(points.size(), 32u);
    // Every point carries the lane's value at its frame; the first sits on frame 0.
    EXPECT_EQ(points[0].offset, 0);
    // Point offsets are relative to their sub-block, so `start` turns them back into frames of the
    // chunk before the lane is evaluated there. The exact comparison requires the written value to
    // be computed the same way as `lane_value` computes it.
    for (const ReceivedPoint& pt : points)
      EXPECT_EQ(pt.value, lane_value(dense, std::uint64_t(start + pt.offset))) << pt;
    EXPECT_EQ(queue_of(r, 2), (std::vector<ReceivedPoint>{{0, 0.25}}));  // one point per sub-block
    start += r.frames;
  }
  // The sub-blocks add up to the chunk, so the cuts neither lose a frame nor render one twice.
  EXPECT_EQ(start, 512);
}

// Calls the automation writer directly, without a plug-in, for frames 200 up to but not including
// 456 of a ramp. Neither of the ramp's own points lies in that range, so both ends are
// interpolated: 200 / 1000 = 0.2 at offset 0 and 455 / 1000 = 0.455 at offset 255. Two points are
// enough because a plug-in draws a straight line between the points of a queue.
TEST(AutomationWrite, LinesBetweenPointsGiveTheFirstAndLastFramesOfASubBlock) {
  const std::vector<AutomationPoint> ramp = {{0, 0.0}, {1000, 1.0}};
  const AutomationLane lanes[] = {{9, ramp}};
  const AutomationLanes automation = std::span<const AutomationLane>(lanes);
  auto face = HostParameterChanges::create();
  ASSERT_TRUE(
      write_automation(HostParameterChanges::of(face.get()), LaneView(automation), 200, 456));
  // The queue is owned by the change list, so `face` has to stay alive while `q` is in use.
  IParamValueQueue* q = face->getParameterData(0);
  ASSERT_EQ(q->getPointCount(), 2);
  std::int32_t offset = 0;
  double value = 0;
  q->getPoint(0, &offset, &value);
  EXPECT_EQ(offset, 0);
  EXPECT_DOUBLE_EQ(value, 0.2);
  q->getPoint(1, &offset, &value);
  EXPECT_EQ(offset, 255);
  EXPECT_DOUBLE_EQ(value, 0.455);
}

// Editor edits wait in the handler until a render with frames takes them. They are reduced to the
// newest value per parameter and written at frame 0 of the first sub-block only; a lane for the
// same parameter replaces the edit.
TEST_F(RenderTest, EditorEditsReachTheFirstSubBlockOnceUnlessAutomationOwnsTheParameter) {
  Plugin p = load();
  auto plugin = host(p, {}, {48000, 256, false});
  ASSERT_TRUE(plugin);
  ComponentHandler& h = plugin->handler();
  for (double v : {0.1, 0.2, 1.5}) EXPECT_EQ(h.performEdit(3, v), kResultOk);
  EXPECT_EQ(h.performEdit(5, 0.9), kResultOk);  // parameter 5 has a lane below

  // No frames: nothing is processed and the edits wait.
  std::vector<float> none;
  const std::size_t before = p.calls().process_calls;
  ASSERT_TRUE(plugin->bounce(none, none, std::nullopt));
  EXPECT_EQ(p.calls().process_calls, before);
  // All four edits are still there, the three of parameter 3 included: they are not merged while
  // they wait.
  EXPECT_EQ(h.queued_edit_count(), 4u);

  const std::vector<AutomationPoint> lane = {{0, 0.5}};
  const AutomationLane lanes[] = {{5, lane}};
  RenderRequest request;
  request.automation = std::span<const AutomationLane>(lanes);
  auto left = filled(512, 0), right = filled(512, 0);
  ASSERT_TRUE(plugin->render(request, {left, right, std::nullopt}));
  const auto records = since(p, before);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(queue_of(records[0], 3),
            (std::vector<ReceivedPoint>{{0, 1.0}}));  // the newest, clamped
  EXPECT_EQ(queue_of(records[0], 5), (std::vector<ReceivedPoint>{{0, 0.5}}));  // the lane only
  EXPECT_TRUE(queue_of(records[1], 3).empty());
  // The edit of parameter 5 was taken from the queue as well, although the lane kept it from the
  // plug-in. It does not come back in a later chunk without a lane.
  EXPECT_EQ(h.queued_edit_count(), 0u);
}

// Each case breaks one rule of the request and expects the exact error text. The whole request is
// checked before processing starts, so even a fault late in the chunk leaves no part of it
// processed. A clock is different: it is asked as the render goes and can fail midway.
TEST_F(RenderTest, BadInputIsRefusedBeforeAnyProcessCall) {
  Plugin p = load(R"({"event_inputs": 1})");
  auto plugin = host_with_events(p);
  ASSERT_TRUE(plugin);
  constexpr std::size_t kFrames = 512;

  std::vector<AutomationLane> many;
  const std::vector<AutomationPoint> start = {{0, 0.5}};
  for (std::uint32_t id = 0; id < 129; ++id) many.push_back({id, start});
  // Valid points lie at 0 to 511 in a chunk of 512 frames, so a point at 512 already belongs to
  // the next chunk.
  const std::vector<AutomationPoint> late = {{0, 0.5}, {512, 0.6}};
  const AutomationLane late_lane[] = {{7, late}};
  const AutomationLane twice[] = {{5, start}, {5, start}};
  const std::vector<AutomationPoint> late_start = {{3, 0.5}};
  const AutomationLane no_start[] = {{4, late_start}};
  const std::vector<AutomationPoint> nan_points = {{0, 0.5}, {9, std::nan("")}};
  const AutomationLane nan_lane[] = {{4, nan_points}};
  const std::vector<AutomationPoint> packed_points = {{0, 0.5}};
  // The packed lane covers two points of a buffer that holds one, so its range ends outside the
  // buffer.
  const PackedLane packed_lane[] = {{0, 2, 11}};
  const std::vector<HostNoteEvent> notes(200, HostNoteEvent{10, 0.5f, -1, 0, 60, false});
  // Channels count from 0, so 16 is the first one past the 16 channels of the bus.
  const std::vector<HostNoteEvent> channel_16 = {{7, 0.5f, -1, 16, 60, false}};
  std::vector<CapturedEvent> routed(100);
  // The first two routed offsets of `unordered` are 30 and 20. Routed events have to come in
  // rising order, and the error names the offset that steps back, 20.
  std::vector<CapturedEvent> unordered(2);
  unordered[0].offset = 30;
  unordered[1].offset = 20;
  // Has room for a single change. `cc_two` maps to two changes, for parameters 3 and 5, and so
  // overflows it; the cases before that one are refused for their addresses or values.
  MappedChanges changes(1);
  const std::vector<ControllerEvent> cc_130 = {{0, 0.5, {0, 0, 130, 0, 0}}};
  const std::vector<ControllerEvent> cc_value = {{0, 0.5, {0, 0, 7, 0, 0}},
                                                 {3, 1.01, {0, 0, 7, 0, 0}}};
  const std::vector<ControllerEvent> cc_two = {{0, 0.5, {0, 0, 7, 0, 0}},
                                               {3, 0.5, {0, 0, 8, 0, 0}}};
  const std::vector<float> short_side(100, 0.0f);

  struct Case {
    const char* name;
    RenderRequest request;
    std::optional<SidechainInput> sidechain;
    std::string error;
  };
  std::vector<Case> cases;
  // Builds a request inside an initializer. The automation spans refer to the vectors above, which
  // therefore have to outlive the loop that renders the cases.
  const auto with = [](auto edit) {
    RenderRequest r;
    edit(r);
    return r;
  };
  cases.push_back({"129 lanes", with([&](RenderRequest& r) {
                     r.automation = std::span<const AutomationLane>(many);
                   }),
                   std::nullopt, "129 parameter lanes exceed the prepared limit of 128"});
  cases.push_back({"a point at the chunk end", with([&](RenderRequest& r) {
                     r.automation = std::span<const AutomationLane>(late_lane);
                   }),
                   std::nullopt,
                   "automation parameter 7 has a point at sample 512 outside its 512-frame block"});
  cases.push_back({"two lanes for parameter 5", with([&](RenderRequest& r) {
                     r.automation = std::span<const AutomationLane>(twice);
                   }),
                   std::nullopt, "automation parameter 5 must follow the preceding parameter ID"});
  cases.push_back({"a lane starting late", with([&](RenderRequest& r) {
                     r.automation = std::span<const AutomationLane>(no_start);
                   }),
                   std::nullopt, "automation parameter 4 needs an initial point at sample zero"});
  cases.push_back(
      {"a value that is not a number",
       with([&](RenderRequest& r) { r.automation = std::span<const AutomationLane>(nan_lane); }),
       std::nullopt, "automation parameter 4 needs a finite normalized value at sample 9"});
  cases.push_back({"a packed range past its points", with([&](RenderRequest& r) {
                     r.automation = PackedAutomation{packed_points, packed_lane};
                   }),
                   std::nullopt,
                   "automation parameter 11 has a point range outside the supplied buffer"});
  // The routing check matches this render in length and rate, so the refusal can only come from
  // the number of events, 200 + 100 = 300.
  cases.push_back({"200 notes and 100 routed events", with([&](RenderRequest& r) {
                     r.notes = notes;
                     r.routed = RoutedEvents{routed, RoutingCheck{kFrames, 48000}};
                   }),
                   std::nullopt, "VST3 event input exceeds its prepared storage"});
  // There are no events to route here, yet the rates are compared all the same.
  cases.push_back({"a source at another rate", with([&](RenderRequest& r) {
                     r.routed = RoutedEvents{{}, RoutingCheck{kFrames, 44100}};
                   }),
                   std::nullopt,
                   "VST3 event routing needs matching rates, but the source is 44100 Hz and the "
                   "destination is 48000 Hz"});
  cases.push_back({"a source of another length", with([&](RenderRequest& r) {
                     r.routed = RoutedEvents{{}, RoutingCheck{256, 48000}};
                   }),
                   std::nullopt,
                   "VST3 event routing expected 256 frames for the destination block, found 512"});
  cases.push_back({"routed events out of order", with([&](RenderRequest& r) {
                     r.routed = RoutedEvents{unordered, RoutingCheck{kFrames, 48000}};
                   }),
                   std::nullopt, "invalid VST3 event for input bus 0 at block offset 20"});
  cases.push_back({"a note on channel 16 of 16",
                   with([&](RenderRequest& r) { r.notes = channel_16; }), std::nullopt,
                   "invalid VST3 event for input bus 0 at block offset 7"});
  cases.push_back({"controller 130", with([&](RenderRequest& r) {
                     r.controllers = ControllerInput{cc_130, &changes};
                   }),
                   std::nullopt,
                   "VST3 controller event 0 has an invalid address, value or block offset"});
  cases.push_back({"a value of 1.01", with([&](RenderRequest& r) {
                     r.controllers = ControllerInput{cc_value, &changes};
                   }),
                   std::nullopt,
                   "VST3 controller event 1 has an invalid address, value or block offset"});
  cases.push_back({"more changes than the list holds", with([&](RenderRequest& r) {
                     r.controllers = ControllerInput{cc_two, &changes};
                   }),
                   std::nullopt,
                   "the VST3 MIDI controller block exceeds its limit of 1 mapped changes"});
  cases.push_back({"a short sidechain", RenderRequest{},
                   SidechainInput{SidechainInput::Stereo{short_side, short_side}},
                   "sidechain channel 0 has 100 frames, expected 512"});

  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto left = filled(kFrames, 0.5f), right = filled(kFrames, 0.5f);
    // The count is read anew for each case. All cases run on the same instance, so a refused
    // request must also leave it fit to check the next one.
    const std::size_t before = p.calls().process_calls;
    EXPECT_EQ(error_of(plugin->render(c.request, {left, right, c.sidechain})), c.error);
    EXPECT_EQ(p.calls().process_calls, before);
  }
}

// Walks the mapping through its states: never prepared, prepared, and outdated by a restart
// request from the plug-in. Only in the middle state may a render deliver controllers; the other
// two are refused with different messages.
TEST_F(RenderTest, ControllersNeedAMappingOfTheCurrentGeneration) {
  Plugin p = load(R"({"event_inputs": 1})");
  MappedChanges changes(8);
  const std::vector<ControllerEvent> events = {{0, 0.5, {0, 0, 7, 0, 0}}};
  RenderRequest request;
  request.controllers = ControllerInput{events, &changes};
  auto left = filled(64, 0), right = filled(64, 0);

  HostedPlugin::Options options;
  options.event_inputs = EventInputSelection{{0}};
  auto plugin = host(p, std::move(options));
  ASSERT_TRUE(plugin);
  EXPECT_EQ(error_of(plugin->render(request, {left, right, std::nullopt})),
            "prepare the VST3 MIDI controller mapping before delivering controllers");
  const MidiMappingEntry table[] = {{{0, 0, 7, 0, 0}, 3}};
  ASSERT_TRUE(plugin->prepare_midi_mapping(table));
  EXPECT_TRUE(plugin->render(request, {left, right, std::nullopt}));
  plugin->handler().restartComponent(kMidiCCAssignmentChanged);
  EXPECT_EQ(error_of(plugin->render(request, {left, right, std::nullopt})),
            "the VST3 MIDI controller mapping changed and needs preparation");

  const MidiMappingEntry bad[] = {{{0, 0, 130, 0, 0}, 3}};
  EXPECT_EQ(error_of(plugin->prepare_midi_mapping(bad)),
            "the VST3 MIDI controller mapping configuration or assignment is invalid");
  // One entry more than the limit, 4097 in all, so the limit itself is still allowed as far as the
  // count goes.
  const std::vector<MidiMappingEntry> huge(kMidiMappingLimit + 1);
  EXPECT_EQ(error_of(plugin->prepare_midi_mapping(huge)),
            "VST3 MIDI controller mappings exceed the configured limit of 4096");
}

// Three sources compete for a parameter at a frame: an automation lane wins over a controller, and
// a controller wins over an editor edit. Controller events need not be in frame order, as the last
// two here are at frame 0, after events at frame 300.
TEST_F(RenderTest, ControllersStepTheirParametersAtTheExactFrame) {
  Plugin p = load(R"({"event_inputs": 1})");
  auto plugin = host_with_events(p);
  ASSERT_TRUE(plugin);
  ComponentHandler& h = plugin->handler();
  h.performEdit(4, 0.7);  // a controller change of parameter 4 at frame 0 wins over it
  h.performEdit(6, 0.6);  // nothing else moves parameter 6: delivered
  const std::vector<AutomationPoint> lane = {{0, 0.5}};
  const AutomationLane lanes[] = {{5, lane}};  // parameter 5 is automated
  const std::vector<ControllerEvent> events = {
      {100, 0.2, {0, 0, 7, 0, 0}}, {300, 0.8, {0, 0, 7, 0, 0}},
      {300, 0.9, {0, 0, 7, 0, 0}},  // the same frame later: the earlier event's value stays
      {0, 0.1, {0, 0, 8, 0, 0}},    // controller 8 maps to the automated parameter 5
      {0, 0.4, {0, 0, 9, 0, 0}},
  };
  MappedChanges changes(16);
  RenderRequest request;
  request.automation = std::span<const AutomationLane>(lanes);
  request.controllers = ControllerInput{events, &changes};
  auto left = filled(512, 0), right = filled(512, 0);
  const std::size_t first = p.calls().process_calls;
  ASSERT_TRUE(plugin->render(request, {left, right, std::nullopt}));

  const auto records = since(p, first);
  // The first change of parameter 3 is at frame 100 and the chunk is cut there, so the change sits
  // at offset 0 of the second sub-block and the first sub-block carries no value for it.
  EXPECT_EQ(frames_of(records), (std::vector<std::int32_t>{100, 412}));
  EXPECT_TRUE(queue_of(records[0], 3).empty());
  // The second change is at 300 - 100 = 200. The point at 199 repeats the old value, which makes
  // the change a step; without it the plug-in would draw a ramp from 0.2 to 0.8 over 200 frames.
  EXPECT_EQ(queue_of(records[1], 3),
            (std::vector<ReceivedPoint>{{0, 0.2}, {199, 0.2}, {200, 0.8}}));
  EXPECT_EQ(queue_of(records[0], 5), (std::vector<ReceivedPoint>{{0, 0.5}}));
  EXPECT_EQ(queue_of(records[0], 4), (std::vector<ReceivedPoint>{{0, 0.4}}));
  EXPECT_EQ(queue_of(records[0], 6), (std::vector<ReceivedPoint>{{0, 0.6}}));
  // Five events leave three changes: the second event at frame 300 repeats a frame already taken,
  // and controller 8 leads to an automated parameter.
  EXPECT_EQ(changes.changes().size(), 3u);  // parameter 3 twice, parameter 4 once
}

// In a sub-block the first change costs one point and each further one two, a hold and the new
// value. Sixteen changes need 1 + 15 * 2 = 31 points and fit the queue of 32, while seventeen need
// 33.
TEST_F(RenderTest, DenseControllersAreCutSoNoQueueOverflows) {
  Plugin p = load(R"({"event_inputs": 1})");
  auto plugin = host_with_events(p);
  ASSERT_TRUE(plugin);
  std::vector<ControllerEvent> events;  // every third frame: each change needs a hold point
  for (int i = 0; i < 60; ++i)
    events.push_back({std::uint64_t(3 * i), (i % 2) * 0.5, {0, 0, 7, 0, 0}});
  MappedChanges changes(64);
  RenderRequest request;
  request.controllers = ControllerInput{events, &changes};
  auto left = filled(512, 0), right = filled(512, 0);
  const std::size_t first = p.calls().process_calls;
  ASSERT_TRUE(plugin->render(request, {left, right, std::nullopt}));
  // 17 changes would need 33 points: each sub-block ends before the 17th.
  const auto records = since(p, first);
  // Sixteen changes at every third frame span 48 frames. Three such sub-blocks take 48 changes;
  // the last 12 fit into the rest, 512 - 144 = 368 frames.
  EXPECT_EQ(frames_of(records), (std::vector<std::int32_t>{48, 48, 48, 368}));
  std::size_t total = 0;
  for (const ProcessRecord& r : records) {
    const auto points = queue_of(r, 3);
    EXPECT_LE(points.size(), 32u);
    total += points.size();
  }
  // Counted per sub-block this is 31 + 31 + 31 + 23 = 116 points.
  EXPECT_EQ(total, 60u + 60u - 4u);  // a hold before every change but a sub-block's first
}

// Offsets outside the chunk are moved to its nearest frame, -5 to 0 and 600 to 511, so that no
// note is lost, and a velocity of 1.3 is limited to 1. Without a clock the events are marked live
// and keep the order in which they were given, even though 511 then precedes 20.
TEST_F(RenderTest, NotesArriveOnBusZeroClampedIntoTheChunk) {
  Plugin p = load(R"({"event_inputs": 1})");
  auto plugin = host_with_events(p);
  ASSERT_TRUE(plugin);
  const std::vector<HostNoteEvent> notes = {
      {-5, 1.3f, 11, 2, 60, false}, {600, 0.25f, 12, 2, 60, true}, {20, 0.5f, 13, 1, 64, false}};
  RenderRequest request;
  request.notes = notes;
  auto left = filled(512, 0), right = filled(512, 0);
  std::size_t first = p.calls().process_calls;
  ASSERT_TRUE(plugin->render(request, {left, right, std::nullopt}));
  ProcessRecord r = since(p, first).at(0);
  ASSERT_EQ(r.event_count, 3);  // in the order given
  EXPECT_EQ(r.events[0].sampleOffset, 0);
  EXPECT_EQ(r.events[0].type, kNoteOnEvent);
  EXPECT_EQ(r.events[0].noteOn.velocity, 1.0f);
  EXPECT_EQ(r.events[0].noteOn.noteId, 11);
  EXPECT_EQ(r.events[0].flags, kIsLive);
  EXPECT_EQ(r.events[1].sampleOffset, 511);
  EXPECT_EQ(r.events[1].type, kNoteOffEvent);
  EXPECT_EQ(r.events[2].sampleOffset, 20);

  // With a clock of the caller's, notes carry their musical position.
  StepClock clock;
  request.clock = &clock;
  first = p.calls().process_calls;
  ASSERT_TRUE(plugin->render(request, {left, right, std::nullopt}));
  const auto records = since(p, first);
  r = records.at(0);
  ASSERT_EQ(r.event_count, 2);  // frames 0 and 20; frame 511 falls in the last sub-block
  EXPECT_EQ(r.events[1].flags, 0);
  EXPECT_EQ(r.events[1].ppqPosition, 0.02);
  // With steps of 100 the last sub-block starts at frame 500 and holds 12 frames, so the note
  // moved to 511 arrives there at offset 11.
  EXPECT_EQ(records.back().events[0].sampleOffset, 511 - 500);
}

// The clock decides both the length of each sub-block and the context sent with it. The validity
// flags follow from the optional fields it fills in: bar position, cycle and continuous time.
TEST_F(RenderTest, ACallersClockTimesEverySubBlock) {
  Plugin p = load();
  auto plugin = host(p, {}, {48000, 512, false});
  ASSERT_TRUE(plugin);
  StepClock clock;
  RenderRequest request;
  request.clock = &clock;
  auto left = filled(250, 0.5f), right = filled(250, 0.5f);
  std::size_t first = p.calls().process_calls;
  ASSERT_TRUE(plugin->render(request, {left, right, std::nullopt}));
  auto records = since(p, first);
  EXPECT_EQ(frames_of(records), (std::vector<std::int32_t>{100, 100, 50}));
  const ProcessContext& c = records[1].context;
  EXPECT_EQ(c.state, kStopped | kBarPositionValid | kCycleValid | kCycleActive | kContTimeValid);
  EXPECT_EQ(c.projectTimeSamples, 100);
  EXPECT_EQ(c.continousTimeSamples, 5100);
  EXPECT_EQ(c.cycleEndMusic, 8.0);
  EXPECT_EQ(c.tempo, 100.0);

  // The request refers to the clock itself, so changing its fields here affects the next render
  // without building a new request. The answer is checked against the frames that remain: 251
  // exceeds 250.
  clock.extra = 1;
  EXPECT_EQ(error_of(plugin->render(request, {left, right, std::nullopt})),
            "VST3 process clock supplied 251 frames at offset 0, maximum 250");
  clock.extra = 0;
  // Offsets 0 and 100 still get a valid tempo and are processed; the third question, at 200, gets
  // a tempo of 0 and ends the render with an error.
  clock.fail_from = 200;
  first = p.calls().process_calls;
  EXPECT_EQ(error_of(plugin->render(request, {left, right, std::nullopt})),
            "invalid VST3 process clock position at block offset 200");
  EXPECT_EQ(p.calls().process_calls, first + 2);  // what came before stays processed
}

// Captures events and points over a chunk of two sub-blocks and sends the events on to a second
// instance. Capture turns sub-block offsets into chunk offsets: the event at 5 in the second call
// becomes 4096 + 5 = 4101, and the point at 50 becomes 4146.
TEST_F(RenderTest, OutputIsCapturedFromTheChunkStartAndRoutesIntoAnotherInstance) {
  Plugin source = load(R"({"event_outputs": 1, "process": {
      "output_events": [{"offset": 5, "pitch": 64}, {"offset": 5, "pitch": 200}],
      "output_points": [{"id": 9, "offset": 50, "value": 0.5}]}})");
  HostedPlugin::Options options;
  options.output_capture = {{0}, 8, 0, 0, 4, 8};
  auto from = host(source, std::move(options));
  ASSERT_TRUE(from);
  EXPECT_EQ(error_of(from->completed_output()), "there is no completed VST3 event output block");
  auto left = filled(8192, 0), right = filled(8192, 0);
  const std::size_t first = source.calls().process_calls;
  ASSERT_TRUE(from->bounce(left, right, std::nullopt));
  const ProcessRecord r = since(source, first).at(1);
  EXPECT_EQ(r.event_results[0], kResultOk);
  EXPECT_EQ(r.event_results[1], kInvalidArgument);  // pitch 200: refused and counted only
  EXPECT_EQ(r.point_results[0], kResultOk);
  auto output = from->completed_output();
  ASSERT_TRUE(output) << error_of(output);
  ASSERT_EQ(output->events.size(), 2u);
  EXPECT_EQ(output->events[0].offset, 5u);
  EXPECT_EQ(output->events[1].offset, 4101u);
  // The event with pitch 200 is refused once in each of the two calls and appears only in this
  // counter.
  EXPECT_EQ(output->event_counters.invalid, 2u);
  ASSERT_EQ(output->points.size(), 2u);
  EXPECT_EQ(output->points[1].offset, 4146u);
  EXPECT_EQ(output->frames, 8192u);

  Plugin destination = load(R"({"event_inputs": 1})");
  HostedPlugin::Options selection;
  selection.event_inputs = EventInputSelection{{0}};
  auto to = host(destination, std::move(selection));
  ASSERT_TRUE(to);
  RenderRequest request;
  // The routed block brings the source's length and rate with it, so the destination has to render
  // the same 8192 frames at the same rate. Its own split turns 4101 back into offset 5 of the
  // second sub-block.
  request.routed = routed_events(*output);
  const std::size_t routed_first = destination.calls().process_calls;
  ASSERT_TRUE(to->render(request, {left, right, std::nullopt}));
  for (const ProcessRecord& got : since(destination, routed_first)) {
    ASSERT_EQ(got.event_count, 1);
    EXPECT_EQ(got.events[0].sampleOffset, 5);
    EXPECT_EQ(got.events[0].noteOn.pitch, 64);
  }

  // A failed chunk leaves nothing completed behind.
  std::vector<float> tiny_left(64), tiny_right(64);
  // The earlier chunk completed with output, but a failed one after it withdraws that too, so
  // stale events cannot be taken for those of the latest chunk.
  from->handler().restartComponent(kIoChanged);
  EXPECT_FALSE(from->bounce(tiny_left, tiny_right, std::nullopt));
  EXPECT_FALSE(from->completed_output());
}

// The plug-in requests a restart from inside its first process call. That call's output is
// dropped, and the instance refuses further renders until it is prepared again. Which error is
// reported depends on whether event inputs or outputs are in use.
TEST_F(RenderTest, ARestartDuringProcessFailsTheCallWithoutCopyingItsOutput) {
  struct Case {
    const char* name;
    std::string buses;  // what the plug-in has besides its audio
    bool selection;
    OutputCaptureConfig capture;
    std::string error;
  };
  const Case cases[] = {
      {"audio only", "", false, {}, "the VST3 audio layout needs preparation after an I/O change"},
      {"event inputs", R"("event_inputs": 1,)", true, {}, "the VST3 event inputs need preparation"},
      {"event outputs",
       R"("event_outputs": 1,)",
       false,
       {{0}, 4, 0, 0, 0, 0},
       "the VST3 event outputs need preparation after an I/O change"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each nonempty `buses` text ends with a comma, so joining it in front of the process settings
    // gives valid JSON, as does the empty one.
    Plugin p =
        load("{" + c.buses +
             R"("process": {"nan_output": true, "restart_flags": 2, "restart_on_call": 1}})");
    HostedPlugin::Options options;
    if (c.selection) options.event_inputs = EventInputSelection{{0}};
    options.output_capture = c.capture;
    auto plugin = host(p, std::move(options));
    ASSERT_TRUE(plugin);
    auto left = filled(64, 0.5f), right = filled(64, 0.5f);
    EXPECT_EQ(error_of(plugin->bounce(left, right, std::nullopt)), c.error);
    EXPECT_EQ(left, filled(64, 0.5f));  // the NaN output never reached the caller
    EXPECT_FALSE(plugin->bounce_still_valid());
    EXPECT_EQ(error_of(plugin->bounce(left, right, std::nullopt)), c.error);
    ASSERT_TRUE(plugin->prepare(48000, 4096));
    EXPECT_TRUE(plugin->bounce(left, right, std::nullopt));
    // The NaN samples now arrive as zeros. That differs from the 0.5 seen after the failed call,
    // so an output copied then would have shown.
    EXPECT_EQ(left, filled(64, 0.0f));
  }
}

// The mapping is current when the chunk starts and goes out of date during its first sub-block.
// The 1024 frames would take at least two calls with blocks of 512, but the render stops after
// one, so no further controllers are delivered through the outdated mapping.
TEST_F(RenderTest, AMappingRestartDuringProcessEndsTheChunk) {
  Plugin p = load(R"({"event_inputs": 1, "process": {"restart_flags": 32, "restart_on_call": 1}})");
  auto plugin = host_with_events(p);
  ASSERT_TRUE(plugin);
  const std::vector<ControllerEvent> events = {{0, 0.5, {0, 0, 7, 0, 0}}};
  MappedChanges changes(4);
  RenderRequest request;
  request.controllers = ControllerInput{events, &changes};
  auto left = filled(1024, 0), right = filled(1024, 0);
  const std::size_t first = p.calls().process_calls;
  EXPECT_EQ(error_of(plugin->render(request, {left, right, std::nullopt})),
            "the VST3 MIDI controller mapping changed and needs preparation");
  EXPECT_EQ(p.calls().process_calls, first + 1);
}

// The same request, made in the second process call, is treated by mode. An offline bounce cannot
// go on with a latency that no longer matches its start and fails, while realtime chunks keep
// succeeding and only `bounce_still_valid` reports the change. The inner block destroys the first
// instance before the plug-in is loaded again.
TEST_F(RenderTest, APendingLatencyChangeEndsOnlyAnOfflineBounce) {
  const char* config = R"({"process": {"restart_flags": 8, "restart_on_call": 2}})";
  {
    Plugin p = load(config);
    auto plugin = host(p, {}, {48000, 4096, true});
    ASSERT_TRUE(plugin);
    std::vector<float> samples(2 * 10000, 0.25f);
    std::atomic<std::uint32_t> percent{0};
    EXPECT_EQ(error_of(bounce_interleaved(*plugin, samples, plugin->latency_samples(), percent)),
              "the VST3 processor changed its latency or audio layout during the bounce");
    EXPECT_EQ(since(p, 0).at(0).process_mode, kOffline);
    // A replacement source carries the state over, so the change no longer matters to it.
    plugin->replacement_source();
    EXPECT_TRUE(plugin->bounce_still_valid());
  }
  Plugin p = load(config);
  auto plugin = host(p);
  ASSERT_TRUE(plugin);
  auto left = filled(4096, 0), right = filled(4096, 0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(plugin->bounce(left, right, std::nullopt));
  EXPECT_FALSE(plugin->bounce_still_valid());
}

// The requested layout is stereo in and stereo out, the same shape the stereo entry handles. The
// refusal therefore depends on the layout having been requested, not on its channel count.
TEST_F(RenderTest, TheStereoEntryRefusesARequestedLayout) {
  Plugin p = load();
  HostedPlugin::Options options;
  options.layout = BusLayout::requested({{{0, kStereoArrangement}}, {{0, kStereoArrangement}}});
  auto plugin = host(p, std::move(options));
  ASSERT_TRUE(plugin);
  auto left = filled(64, 0), right = filled(64, 0);
  EXPECT_EQ(error_of(plugin->bounce(left, right, std::nullopt)),
            "use the planar audio bus entry point for this VST3 instance");
}

TEST_F(RenderTest, RestartingProcessingSwitchesItOffAndOn) {
  Plugin p = load();
  auto plugin = host(p);
  ASSERT_TRUE(plugin);
  // Opening the instance has already switched processing on, so the checks compare with the counts
  // at this point and not with zero.
  const int on = p.calls().set_processing_on, off = p.calls().set_processing_off;
  plugin->restart_processing();
  EXPECT_EQ(p.calls().set_processing_on, on + 1);
  EXPECT_EQ(p.calls().set_processing_off, off + 1);
  plugin->stop_processing();
  plugin->restart_processing();  // not prepared: nothing
  EXPECT_EQ(p.calls().set_processing_on, on + 1);
  auto left = filled(64, 0), right = filled(64, 0);
  EXPECT_EQ(error_of(plugin->bounce(left, right, std::nullopt)),
            "the shared VST3 processor is unavailable");
}

// Loads a render with everything at once: lanes, notes, controllers, edits, a transport, and
// captured events and points. One render runs first uncounted, and after it a hundred chunks may
// neither allocate nor free.
TEST_F(RenderTest, ARenderAllocatesNothingAfterPreparation) {
  Plugin p = load(R"({"event_inputs": 1, "event_outputs": 1, "process": {
      "output_events": [{"offset": 3}], "output_points": [{"id": 2, "offset": 7, "value": 0.5}]}})");
  auto plugin = host_with_events(p, {{0}, 64, 64, 64, 8, 64});
  ASSERT_TRUE(plugin);
  std::vector<AutomationPoint> ramp;
  for (int i = 0; i < 64; ++i) ramp.push_back({std::uint64_t(8 * i), i / 64.0});
  const AutomationLane lanes[] = {{1, ramp}, {2, ramp}};
  const std::vector<HostNoteEvent> notes = {{0, 0.8f, 1, 0, 60, false}, {300, 0.f, 1, 0, 60, true}};
  std::vector<ControllerEvent> events;
  for (int i = 0; i < 30; ++i) events.push_back({std::uint64_t(16 * i), i / 30.0, {0, 0, 7, 0, 0}});
  MappedChanges changes(64);
  RenderRequest request;
  request.automation = std::span<const AutomationLane>(lanes);
  request.notes = notes;
  request.controllers = ControllerInput{events, &changes};
  const HostTransport transport{48000, 128, 0, 0.0, 4, 4, true};
  request.clock = transport;
  auto left = filled(512, 0.25f), right = filled(512, 0.25f);
  ComponentHandler& h = plugin->handler();
  for (int i = 0; i < 20; ++i) h.performEdit(6, 0.5);
  ASSERT_TRUE(plugin->render(request, {left, right, std::nullopt}));  // warm

  const std::size_t first = p.calls().process_calls;
  testing_support::AllocationCounter counter;
  bool ok = true;
  for (int chunk = 0; chunk < 100; ++chunk) {
    // The editor's edits come from elsewhere; only the render is counted.
    counter.pause();
    for (ParamID id : {6u, 7u, 8u}) h.performEdit(id, 0.25);
    counter.resume();
    // The results are gathered in one flag and checked after the counter is paused, so a failure
    // report cannot add allocations of its own to the count.
    ok = ok && plugin->render(request, {left, right, std::nullopt}).has_value();
    ok = ok && plugin->completed_output().has_value();
  }
  counter.pause();
  EXPECT_TRUE(ok);
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_EQ(counter.frees(), 0u);
  // Each chunk repeats the same request and is cut the same way, so the division gives the calls
  // of one chunk. The plug-in emits one event per call, which is why the captured events of the
  // last chunk equal that number.
  const std::size_t calls_per_chunk = (p.calls().process_calls - first) / 100;
  EXPECT_GT(calls_per_chunk, 2u);  // lanes and controllers cut every chunk
  EXPECT_EQ(plugin->completed_output()->events.size(), calls_per_chunk);
  EXPECT_EQ(queue_of(since(p, first).back(), 7).size(), 0u);  // edits go to the first only
}

// One thread edits 16 parameters without pause while this one renders, and every render must
// succeed. Recording is switched off in the plug-in, so the test looks only at results and not at
// process records.
TEST_F(RenderTest, EditsFromAnotherThreadNeverHoldUpTheRender) {
  Plugin p = load(R"({"process": {"record": false}})");
  auto plugin = host(p, {}, {48000, 512, false});
  ASSERT_TRUE(plugin);
  ComponentHandler& h = plugin->handler();
  std::atomic<bool> stop{false};
  std::thread editor([&] {
    for (int i = 0; !stop.load(); ++i) h.performEdit(static_cast<ParamID>(i % 16), 0.5);
  });
  auto left = filled(512, 0.25f), right = filled(512, 0.25f);
  // Renders while the editor is busy editing, long enough for both to meet.
  for (int i = 0; i < 200 || h.parameter_values_generation() < 5000; ++i)
    ASSERT_TRUE(plugin->bounce(left, right, std::nullopt));
  stop = true;
  // The thread uses `stop` and the instance's handler by reference, so it has to end before either
  // is destroyed.
  editor.join();
}

}  // namespace
}  // namespace vst3host
