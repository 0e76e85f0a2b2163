// The drum component's own road, driven in-process with the host fakes: host events
// in and out, parameter points and texts, the state roads and a block as a host
// plays it (the road every capture shell shares is capture_road_test.cpp).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/zephyne_component_case.h"
#include "testing/allocation_counter.h"
#include "testing/plugin/capture_checks.h"
#include "testing/plugin_fakes.h"
#include "vst3/abi/text.h"
#include "vst3/host_stem_import.h"

namespace zephyne::plugin {
namespace {

using namespace vst3::abi;
using plugin_fakes::Block;
using plugin_fakes::CaptureHostBlock;
using plugin_fakes::EventList;
using plugin_fakes::MemoryStream;
using plugin_fakes::ParameterChanges;

Event note_on(std::int16_t pitch, float velocity, std::int32_t offset = 0) {
  Event e{};
  e.type = kNoteOnEvent;
  e.sampleOffset = offset;
  e.noteOn = {0, pitch, 0.0f, velocity, 0, -1};
  return e;
}

class Component : public plugin_testing::ComponentTest<PluginComponent> {
 protected:
  plugin_testing::ComponentCase component_case() override { return zephyne_component(); }
  LockedProcessor& locked() { return *self_->processor(); }
  EngineSnapshot snapshot() {
    EngineSnapshot s;
    (void)locked().lock.with_lock([&] { s = locked().processor.snapshot(); });
    return s;
  }
};

TEST_F(Component, ParameterPointsApplyTheLastOnEmptyBlocksToo) {
  start();
  // No frames: the changes are applied all the same.
  auto* synth = new ParameterChanges;
  synth->add(3, {{0, 1.0}, {10, 0.0}, {20, 1.0}});
  Block flush(0);
  flush.data.inputParameterChanges = synth->changes();
  ASSERT_EQ(processor_->process(&flush.data), kResultOk);
  EXPECT_EQ(controller_->getParamNormalized(3), 1.0);
  synth->release();

  // Two points: the later wins.
  auto* two = new ParameterChanges;
  two->add(3, {{0, 1.0}, {30, 0.0}});
  Block block(32);
  block.data.inputParameterChanges = two->changes();
  ASSERT_EQ(processor_->process(&block.data), kResultOk);
  EXPECT_EQ(controller_->getParamNormalized(3), 0.0);
  two->release();
}

TEST_F(Component, HostNotesAreReadAsNotesAndCappedAt256) {
  start();
  ASSERT_EQ(controller_->setParamNormalized(1, 1.0), kResultOk);  // capture: MIDI thru
  std::vector<Event> many;
  for (int i = 0; i < 300; ++i)
    many.push_back(note_on(static_cast<std::int16_t>(i % 128), 0.8f, i));
  // Channels differ by position so no two of the first 256 are the same note.
  for (std::size_t i = 0; i < many.size(); ++i)
    many[i].noteOn.channel = static_cast<int16>(i / 128);
  auto* in = new EventList(std::move(many));
  auto* out = new EventList;
  Block block(512);
  block.data.inputEvents = in->list();
  block.data.outputEvents = out->list();
  ASSERT_EQ(processor_->process(&block.data), kResultOk);
  EXPECT_EQ(out->total, 256u);
  in->release();
  out->release();

  // A note-on whose velocity rounds to 0 of 127 ends the note; 1.0 is 127/127. On a
  // channel the block above left silent.
  std::vector<Event> pair = {note_on(60, 1.0f, 0), note_on(60, 0.001f, 10)};
  for (Event& e : pair) e.noteOn.channel = 5;
  auto* quiet = new EventList(std::move(pair));
  auto* sent = new EventList;
  Block second(64);
  second.data.inputEvents = quiet->list();
  second.data.outputEvents = sent->list();
  ASSERT_EQ(processor_->process(&second.data), kResultOk);
  ASSERT_EQ(sent->added.size(), 2u);
  EXPECT_EQ(sent->added[0].type, kNoteOnEvent);
  EXPECT_EQ(sent->added[0].noteOn.velocity, 1.0f);
  EXPECT_EQ(sent->added[0].noteOn.noteId, -1);
  EXPECT_EQ(sent->added[0].flags, 1);
  EXPECT_EQ(sent->added[0].ppqPosition, 0.0);  // no musical position
  EXPECT_EQ(sent->added[1].type, kNoteOffEvent);
  EXPECT_EQ(sent->added[1].noteOff.pitch, 60);
  quiet->release();
  sent->release();
}

TEST_F(Component, ParameterTexts) {
  String128 text{};
  ASSERT_EQ(controller_->getParamStringByValue(5, 0.42, text), kResultOk);
  EXPECT_EQ(string128_to_utf8_strict(text), "42%");
  const plugin_testing::ParameterParse cases[] = {{5, "  42 %%  ", kResultOk, 0.42},
                                                  {5, "150", kResultOk, 1.0},
                                                  {1, "ON", kResultOk, 1.0},
                                                  {1, "maybe", kResultFalse}};
  plugin_testing::expect_parameter_parsing(controller_, cases);
}

TEST_F(Component, StateRoads) {
  ASSERT_EQ(controller_->setParamNormalized(5, 0.3), kResultOk);
  auto* from_component = new MemoryStream;
  auto* from_controller = new MemoryStream;
  ASSERT_EQ(component_->getState(from_component->stream()), kResultOk);
  ASSERT_EQ(controller_->getState(from_controller->stream()), kResultOk);
  EXPECT_EQ(from_component->bytes, from_controller->bytes);
  from_component->release();
  from_controller->release();
  // A frame that claims more than the longest payload is refused (the hand-over
  // itself is acted on in capture_road_test.cpp).
  const auto stem =
      vst3::write_host_stem_import({"/nonexistent/drums.wav", 98.0f, "Drums"}).value();
  auto* long_frame = new MemoryStream(MemoryStream::framed(stem, 8'388'609));
  EXPECT_EQ(component_->setState(long_frame->stream()), kInvalidArgument);
  long_frame->release();
}

// A score and the switches come back in a second instance from the saved bytes, as a
// host's save and reopen gives them.
TEST_F(Component, AScoreSurvivesSaveAndReopen) {
  onset::DrumScore score;
  score.title = "Backbeat";
  score.tempoBpm = 96.0f;
  score.events = {{"k", 0, 90, onset::DrumPiece::kick}, {"s", 625, 90, onset::DrumPiece::snare}};
  locked().lock.with_lock([&] { locked().processor.apply(command::ReplaceScore{score}); });
  ASSERT_EQ(controller_->setParamNormalized(3, 1.0), kResultOk);
  auto* saved = new MemoryStream;
  ASSERT_EQ(component_->getState(saved->stream()), kResultOk);

  plugin_testing::ComponentInstance reopened(zephyne_component());
  ASSERT_TRUE(reopened.ok());
  auto* stream = new MemoryStream(saved->bytes);
  ASSERT_EQ(reopened.component->setState(stream->stream()), kResultOk);
  LockedProcessor& other = *PluginComponent::from_face<1>(reopened.component)->processor();
  EngineSnapshot s;
  ASSERT_TRUE(other.lock.with_lock([&] { s = other.processor.snapshot(); }));
  score.normalize();
  EXPECT_EQ(s.score, score);
  EXPECT_EQ(s.status, "Restored Backbeat (2 hits)");
  EXPECT_EQ(reopened.controller->getParamNormalized(3), 1.0);
  stream->release();
  saved->release();
}

TEST_F(Component, TheAudioRoadAllocatesNothing) {
  start();
  CaptureHostBlock host(512, 256, 2);
  processor_->process(&host.block.data);
  {
    testing_support::AllocationCounter counter;
    for (int i = 0; i < 8; ++i) processor_->process(&host.block.data);
    EXPECT_EQ(counter.allocations(), 0u);
  }
}

}  // namespace
}  // namespace zephyne::plugin
