/*
 * Checks how a capture plug-in's process behaves when a block is refused, when processing is off
 * and when the engine lock is held elsewhere, and how parameter points and stem hand-overs reach
 * the engine. A CaptureCase carries the component's description and the callbacks that reach
 * inside it; each test builds its own ComponentInstance, so no state passes between tests. The
 * lock tests call process from inside with_lock on the same thread, which stands in for an editor
 * holding the engine.
 */
#include "testing/plugin/capture_checks.h"

#include <ostream>

#include "testing/allocation_counter.h"
#include "testing/plugin_fakes.h"
#include "vst3/abi/text.h"
#include "vst3/host_stem_import.h"

namespace plugin_testing {

using namespace vst3::abi;
using plugin_fakes::Block;
using plugin_fakes::EventList;
using plugin_fakes::MemoryStream;
using plugin_fakes::note_off;
using plugin_fakes::note_on;
using plugin_fakes::ParameterChanges;

::testing::internal::ParamGenerator<CaptureCase> capture_cases(const CaptureCase& c) {
  return ::testing::ValuesIn(std::vector<CaptureCase>{c});
}

void PrintTo(const CaptureCase& c, std::ostream* out) {
  *out << c.component.label;
}

std::string capture_case_name(const ::testing::TestParamInfo<CaptureCase>& info) {
  return info.param.component.label;
}

// Frames the payload with its true length and gives it to one of the two faces. The stream starts
// with one reference, which is given back after the call whatever the answer.
tresult set_framed_state(ComponentInstance& in, const std::vector<std::uint8_t>& payload,
                         bool component_state) {
  auto* stream =
      new MemoryStream(MemoryStream::framed(payload, static_cast<std::uint32_t>(payload.size())));
  const tresult r = component_state ? in.controller->setComponentState(stream->stream())
                                    : in.component->setState(stream->stream());
  stream->release();
  return r;
}

void expect_parameter_parsing(IEditController* controller, std::span<const ParameterParse> cases) {
  String128 text{};
  for (const ParameterParse& c : cases) {
    copy_to_string128(c.text, text);
    // -1 lies outside the normalized range 0 to 1, so a refused text that still wrote a value
    // would show.
    ParamValue v = -1.0;
    EXPECT_EQ(controller->getParamValueByString(c.id, text, &v), c.result) << c.id << c.text;
    EXPECT_DOUBLE_EQ(v, c.result == kResultOk ? c.value : -1.0) << c.id << c.text;
  }
}

namespace {

// A shell's binary without its own instantiation (the thread-sanitizer tree builds
// only the threaded test files) still links these checks.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CaptureRoad);

TEST_P(CaptureRoad, RefusedStoppedAndHeldBlocks) {
  ComponentInstance in(GetParam().component);
  ASSERT_TRUE(in.ok());
  ASSERT_EQ(in.setup(512, 48000.0), kResultOk);
  Block big(1024);
  EXPECT_EQ(in.processor->process(&big.data), kInvalidArgument);
  EXPECT_EQ(big.out_left[0], 0.5f);  // a refused block writes nothing
  Block overlapping(64);
  // The right output starts 32 frames into the left one, so frames 32 to 63 of the left would also
  // be the right's first 32.
  overlapping.out_ptrs[1] = overlapping.out_left.data() + 32;
  EXPECT_EQ(in.processor->process(&overlapping.data), kInvalidArgument);
  EXPECT_EQ(overlapping.out_left[0], 0.5f);

  base::PoisonMutex& lock = GetParam().engine_lock(in.component);
  // Not processing: silence, whether the lock is free or held.
  for (const bool held : {false, true}) {
    Block idle(256);
    idle.fill_input(0.25f, -0.25f);
    if (held) {
      // This thread already holds the lock, so process has to try it and go on; waiting for it
      // here would never end.
      lock.with_lock([&] { ASSERT_EQ(in.processor->process(&idle.data), kResultOk); });
    } else {
      ASSERT_EQ(in.processor->process(&idle.data), kResultOk);
    }
    EXPECT_EQ(idle.out_left[10], 0.0f) << held;
    // One bit per channel: 3 marks both left and right as silent.
    EXPECT_EQ(idle.output.silenceFlags, 3u) << held;
  }

  in.component->setActive(1);
  in.processor->setProcessing(1);
  // Lock held elsewhere: the input passes through untouched.
  Block pass(256);
  pass.fill_input(0.25f, -0.25f);
  lock.with_lock([&] { ASSERT_EQ(in.processor->process(&pass.data), kResultOk); });
  EXPECT_EQ(pass.out_left[10], 0.25f);
  EXPECT_EQ(pass.out_right[10], -0.25f);
  EXPECT_EQ(pass.output.silenceFlags, 0u);

  // In place, and with the sides exchanged: the input is read before it is written.
  for (const bool exchanged : {false, true}) {
    for (const bool held : {true, false}) {
      // With the lock free the engine renders, and its output equals the input only for a plug-in
      // that passes input through.
      if (!held && !GetParam().renders_input_through) continue;
      Block in_place(64);
      for (std::size_t i = 0; i < 64; ++i) {
        // A rising ramp, negated on the right, makes a shifted sample or a swapped side visible:
        // frame 16 holds 0.25 and -0.25.
        in_place.in_left[i] = static_cast<float>(i) / 64.0f;
        in_place.in_right[i] = -static_cast<float>(i) / 64.0f;
      }
      const std::vector<float> left = in_place.in_left, right = in_place.in_right;
      // Exchanged, the left output is the right input's buffer. Copying left whole before reading
      // right would leave the left signal in both.
      in_place.out_ptrs[0] = exchanged ? in_place.in_right.data() : in_place.in_left.data();
      in_place.out_ptrs[1] = exchanged ? in_place.in_left.data() : in_place.in_right.data();
      if (held) {
        lock.with_lock([&] { ASSERT_EQ(in.processor->process(&in_place.data), kResultOk); });
      } else {
        ASSERT_EQ(in.processor->process(&in_place.data), kResultOk);
      }
      EXPECT_EQ(exchanged ? in_place.in_right : in_place.in_left, left) << exchanged << held;
      EXPECT_EQ(exchanged ? in_place.in_left : in_place.in_right, right) << exchanged << held;
    }
  }
}

TEST_P(CaptureRoad, APointMeetingTheEditorLockIsAppliedByTheNextBlock) {
  const CaptureCase& c = GetParam();
  ComponentInstance in(c.component);
  ASSERT_TRUE(in.ok());
  in.start();
  const ParamValue before = in.controller->getParamNormalized(c.held_id);
  ASSERT_NE(before, c.held_value);
  auto* changes = new ParameterChanges;
  changes->add(c.held_id, c.held_value);
  Block busy(32);
  busy.data.inputParameterChanges = changes->changes();
  c.engine_lock(in.component).with_lock([&] {
    ASSERT_EQ(in.processor->process(&busy.data), kResultOk);
  });
  EXPECT_EQ(in.controller->getParamNormalized(c.held_id), before);
  // This block carries no changes of its own, so the new value can only come from the point kept
  // back.
  Block next(32);
  ASSERT_EQ(in.processor->process(&next.data), kResultOk);
  EXPECT_NEAR(in.controller->getParamNormalized(c.held_id), c.held_value, 1e-6);
  changes->release();
}

// Given as component state the hand-over is taken and left alone; through setState
// the engine takes it up.
TEST_P(CaptureRoad, AStemHandOverIsActedOnOnceThroughSetState) {
  const CaptureCase& c = GetParam();
  ComponentInstance in(c.component);
  ASSERT_TRUE(in.ok());
  const auto stem =
      vst3::write_host_stem_import({"/nonexistent/" + c.stem_file, 98.0f, c.stem_label}).value();
  // Component state goes first: after setState the stem counts as taken, and the check for false
  // could no longer hold.
  EXPECT_EQ(set_framed_state(in, stem, true), kResultOk);
  EXPECT_FALSE(c.stem_taken(in.component));
  EXPECT_EQ(set_framed_state(in, stem, false), kResultOk);
  EXPECT_TRUE(c.stem_taken(in.component));
}

TEST_P(CaptureRoad, TheAudioRoadAllocatesNothing) {
  const CaptureCase& c = GetParam();
  ComponentInstance in(c.component);
  ASSERT_TRUE(in.ok());
  in.start();
  auto* changes = new ParameterChanges;
  for (const ParamID id : c.automated) changes->add(id, {{0, 0.2}, {100, 0.6}});
  std::vector<Event> notes;
  for (int i = 0; i < 32; ++i) {
    const auto pitch = static_cast<std::int16_t>(c.first_pitch + i);
    // With note_offs each odd step ends the note before it: step 3 sends the off for first_pitch +
    // 2 at frame 24, begun at frame 16. The last event falls at 31 * 8 = 248, inside the block of
    // 512.
    notes.push_back(c.note_offs && i % 2 == 1
                        ? note_off(static_cast<std::int16_t>(pitch - 1), i * 8)
                        : note_on(pitch, 0.7f, i * 8));
  }
  auto* events_in = new EventList(std::move(notes));
  auto* events_out = new EventList;
  Block block(512);
  block.fill_input(0.1f, -0.1f);
  block.data.inputParameterChanges = changes->changes();
  block.data.inputEvents = events_in->list();
  block.data.outputEvents = events_out->list();
  block.context.state = kPlaying | kTempoValid | kProjectTimeMusicValid;
  block.context.tempo = 100.0;
  block.context.sampleRate = 48000.0;
  block.data.processContext = &block.context;
  in.processor->process(&block.data);  // the first block may start a take
  std::size_t allocations = 0;
  {
    testing_support::AllocationCounter counter;
    for (int i = 0; i < 8; ++i) {
      events_out->added.clear();
      in.processor->process(&block.data);
    }
    // Read before the expectation below runs, so that the test's own later work is not counted
    // with the eight blocks.
    allocations = counter.allocations();
  }
  EXPECT_EQ(allocations, 0u);
  changes->release();
  events_in->release();
  events_out->release();
}

}  // namespace
}  // namespace plugin_testing
