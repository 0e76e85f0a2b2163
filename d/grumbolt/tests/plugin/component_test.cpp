// The bass component's own road, driven in-process with the host fakes: parameter
// texts and points, blocks under a free and a busy processor lock, host events and
// their musical positions, and the host's stem hand-over.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/grumbolt_component_case.h"
#include "testing/allocation_counter.h"
#include "testing/plugin_fakes.h"
#include "vst3/abi/text.h"
#include "vst3/host_stem_import.h"

namespace grumbolt::plugin {
namespace {

using namespace vst3::abi;
using plugin_fakes::Block;
using plugin_fakes::EventList;
using plugin_fakes::MemoryStream;
using plugin_fakes::note_on;
using plugin_fakes::ParameterChanges;

class Component : public plugin_testing::ComponentTest<PluginComponent> {
 protected:
  plugin_testing::ComponentCase component_case() override { return grumbolt_component(); }
  void start() {
    ASSERT_EQ(setup(512, 48000.0), kResultOk);
    component_->setActive(1);
    processor_->setProcessing(1);
  }
  LockedProcessor& locked() { return *self_->processor(); }
  EngineSnapshot snapshot() {
    EngineSnapshot s;
    (void)locked().lock.with_lock([&] { s = locked().processor.snapshot(); });
    return s;
  }
  tresult set_state(const std::vector<std::uint8_t>& payload, bool component_state) {
    auto* stream =
        new MemoryStream(MemoryStream::framed(payload, static_cast<std::uint32_t>(payload.size())));
    const tresult r = component_state ? controller_->setComponentState(stream->stream())
                                      : component_->setState(stream->stream());
    stream->release();
    return r;
  }
  std::string value_text(ParamID id, ParamValue v) {
    String128 text{};
    EXPECT_EQ(controller_->getParamStringByValue(id, v, text), kResultOk);
    return string128_to_utf8(text);
  }
};

TEST_F(Component, ParameterInfoTextsAndParsing) {
  ParameterInfo info{};
  ASSERT_EQ(controller_->getParameterInfo(5, &info), kResultOk);
  EXPECT_EQ(string128_to_utf8_strict(info.units), "%");
  EXPECT_EQ(info.stepCount, 0);
  EXPECT_EQ(info.defaultNormalizedValue, 0.7799999713897705);
  EXPECT_DOUBLE_EQ(controller_->normalizedParamToPlain(5, 1.5), 100.0);

  EXPECT_EQ(value_text(5, 0.78), "78%");
  EXPECT_EQ(value_text(5, 1.7), "100%");
  EXPECT_EQ(value_text(0, 0.5), "MIDI");

  struct Parse {
    ParamID id;
    const char* text;
    tresult result;
    double value;
  };
  for (const Parse& c :
       {Parse{5, "  42 %%  ", kResultOk, 0.42}, Parse{1, "yes", kResultFalse, 0}}) {
    String128 text{};
    copy_to_string128(c.text, text);
    ParamValue v = -1.0;
    EXPECT_EQ(controller_->getParamValueByString(c.id, text, &v), c.result) << c.text;
    EXPECT_DOUBLE_EQ(v, c.result == kResultOk ? c.value : -1.0) << c.text;
  }
  EXPECT_EQ(controller_->createView("editor"), nullptr);
}

TEST_F(Component, CaptureParameterArmsAndTheInputModeLeavesItRunning) {
  ASSERT_EQ(controller_->setParamNormalized(1, 1.0), kResultOk);
  EXPECT_TRUE(snapshot().capture_armed);
  ASSERT_EQ(controller_->setParamNormalized(0, 0.2), kResultOk);  // audio mode already
  EXPECT_TRUE(snapshot().capture_armed);
  EXPECT_EQ(controller_->getParamNormalized(1), 1.0);
  ASSERT_EQ(controller_->setParamNormalized(0, 0.8), kResultOk);  // MIDI: the take is dropped
  EXPECT_FALSE(snapshot().capture_armed);
}

TEST_F(Component, ACaptureChangeMeetingTheEditorLockIsAppliedByTheNextBlock) {
  start();
  auto* capture = new ParameterChanges;
  capture->add(1, 1.0);
  Block busy(32);
  busy.data.inputParameterChanges = capture->changes();
  locked().lock.with_lock([&] { ASSERT_EQ(processor_->process(&busy.data), kResultOk); });
  EXPECT_EQ(controller_->getParamNormalized(1), 0.0);
  Block next(32);
  ASSERT_EQ(processor_->process(&next.data), kResultOk);
  EXPECT_EQ(controller_->getParamNormalized(1), 1.0);
  capture->release();
}

TEST_F(Component, BlocksPassThroughWhenHeldAndAreSilentWhenNotProcessing) {
  ASSERT_EQ(setup(512, 48000.0), kResultOk);
  Block big(1024);
  EXPECT_EQ(processor_->process(&big.data), kInvalidArgument);
  EXPECT_EQ(big.out_left[0], 0.5f);  // a refused block writes nothing

  Block idle(256);
  idle.fill_input(0.25f, -0.25f);
  ASSERT_EQ(processor_->process(&idle.data), kResultOk);
  EXPECT_EQ(idle.out_left[0], 0.0f);
  EXPECT_EQ(idle.output.silenceFlags, 3u);

  component_->setActive(1);
  processor_->setProcessing(1);
  Block crossed(64);
  for (std::size_t i = 0; i < 64; ++i) {
    crossed.in_left[i] = static_cast<float>(i) / 64.0f;
    crossed.in_right[i] = -static_cast<float>(i) / 64.0f;
  }
  const std::vector<float> left = crossed.in_left, right = crossed.in_right;
  crossed.out_ptrs[0] = crossed.in_right.data();
  crossed.out_ptrs[1] = crossed.in_left.data();
  locked().lock.with_lock([&] { ASSERT_EQ(processor_->process(&crossed.data), kResultOk); });
  EXPECT_EQ(crossed.in_right, left);
  EXPECT_EQ(crossed.in_left, right);
  EXPECT_EQ(crossed.output.silenceFlags, 0u);
}

TEST_F(Component, NoteEventsReachTheHostWithTheirMusicalPositions) {
  start();
  auto* in =
      new EventList({note_on(40, 0.8f, 100), note_on(45, 0.8f, 0), note_on(45, 0.003f, 200)});
  auto* out = new EventList;
  Block block(256);
  block.context.state = kPlaying | kTempoValid | kProjectTimeMusicValid;
  block.context.tempo = 120.0;
  block.context.sampleRate = 48000.0;
  block.context.projectTimeMusic = 8.0;
  block.data.processContext = &block.context;
  block.data.inputEvents = in->list();
  block.data.outputEvents = out->list();
  ASSERT_EQ(processor_->process(&block.data), kResultOk);
  ASSERT_EQ(out->added.size(), 3u);
  const Event* at_100 = nullptr;
  for (const Event& e : out->added) {
    if (e.sampleOffset == 100) at_100 = &e;
  }
  ASSERT_NE(at_100, nullptr);
  EXPECT_EQ(at_100->type, kNoteOnEvent);
  EXPECT_DOUBLE_EQ(at_100->ppqPosition, 8.0 + 100.0 / 48000.0 * 2.0);
  // The note-on whose velocity rounds to 0 of 127 ends the note.
  EXPECT_EQ(out->added.back().sampleOffset, 200);
  EXPECT_EQ(out->added.back().type, kNoteOffEvent);
  in->release();
  out->release();
}

TEST_F(Component, AStemHandOverStartsAnImportThroughSetStateOnly) {
  const auto stem = vst3::write_host_stem_import({"/nonexistent/bass.wav", 98.0f, "Bass"}).value();
  EXPECT_EQ(set_state(stem, true), kResultOk);
  EXPECT_FALSE(snapshot().retry_available);
  EXPECT_EQ(set_state(stem, false), kResultOk);
  EXPECT_TRUE(snapshot().retry_available);
  EXPECT_EQ(snapshot().tempo, 98.0f);
}

TEST_F(Component, TheAudioRoadAllocatesNothing) {
  start();
  auto* changes = new ParameterChanges;
  for (ParamID id = 2; id < 6; ++id) changes->add(id, {{0, 0.2}, {100, 0.6}});
  std::vector<Event> notes;
  for (int i = 0; i < 32; ++i)
    notes.push_back(note_on(static_cast<std::int16_t>(30 + i), 0.7f, i * 8));
  auto* in = new EventList(std::move(notes));
  auto* out = new EventList;
  Block block(512);
  block.fill_input(0.1f, -0.1f);
  block.data.inputParameterChanges = changes->changes();
  block.data.inputEvents = in->list();
  block.data.outputEvents = out->list();
  block.context.state = kPlaying | kTempoValid | kProjectTimeMusicValid;
  block.context.tempo = 100.0;
  block.context.sampleRate = 48000.0;
  block.data.processContext = &block.context;
  processor_->process(&block.data);
  std::size_t allocations = 0;
  {
    testing_support::AllocationCounter counter;
    for (int i = 0; i < 8; ++i) {
      out->added.clear();
      processor_->process(&block.data);
    }
    allocations = counter.allocations();
  }
  EXPECT_EQ(allocations, 0u);
  changes->release();
  in->release();
  out->release();
}

}  // namespace
}  // namespace grumbolt::plugin
