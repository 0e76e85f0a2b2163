// The transcription component's own road, driven in-process with the host fakes:
// a rendered block, the surround refusal, host events, transport, parameter texts
// and points (the road every capture shell shares is capture_road_test.cpp).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "plugin/abi/editor_constructor.h"
#include "plugin/dovrel_component_case.h"
#include "testing/plugin/capture_checks.h"
#include "testing/plugin_fakes.h"
#include "vst3/abi/text.h"

namespace dovrel::plugin {
namespace {

using namespace vst3::abi;
using plugin_fakes::Block;
using plugin_fakes::EventList;
using plugin_fakes::note_off;
using plugin_fakes::note_on;
using plugin_fakes::ParameterChanges;

class Component : public plugin_testing::ComponentTest<PluginComponent> {
 protected:
  plugin_testing::ComponentCase component_case() override { return dovrel_component(); }
  LockedProcessor& locked() { return *self_->processor(); }
  ProcessorStatus status() {
    ProcessorStatus s;
    (void)locked().lock.with_lock([&] { s = locked().processor.status(0); });
    return s;
  }
};

// Free lock: audio thru (on by default) renders the input; only the left is silent.
TEST_F(Component, AFreeLockRendersTheInputThrough) {
  start();
  Block run(256);
  run.fill_input(0.0f, 0.125f);
  ASSERT_EQ(processor_->process(&run.data), kResultOk);
  EXPECT_EQ(run.out_left[5], 0.0f);
  EXPECT_EQ(run.out_right[5], 0.125f);
  EXPECT_EQ(run.output.silenceFlags, 1u);
}

// The output is stereo only: a 5.1 output is refused and the mono input kept.
TEST_F(Component, ASurroundOutputIsRefused) {
  SpeakerArrangement mono = kMono, stereo = kStereo;
  SpeakerArrangement surround = 0x3F;  // L, R, C, LFE, Ls, Rs
  ASSERT_EQ(processor_->setBusArrangements(&mono, 1, &stereo, 1), kResultOk);
  EXPECT_EQ(processor_->setBusArrangements(&stereo, 1, &surround, 1), kResultFalse);
  BusInfo bus{};
  ASSERT_EQ(component_->getBusInfo(kAudio, kInput, 0, &bus), kResultOk);
  EXPECT_EQ(bus.channelCount, 1);
}

TEST_F(Component, HostEventsReachTheProcessorAsNotes) {
  start();
  // MIDI input, captured: the notes are counted by the take and sent on.
  ASSERT_EQ(controller_->setParamNormalized(0, 1.0), kResultOk);
  ASSERT_EQ(controller_->setParamNormalized(1, 1.0), kResultOk);
  std::vector<Event> many;
  for (int i = 0; i < 300; ++i) {
    const auto pitch = static_cast<std::int16_t>(36 + (i / 2) % 64);
    many.push_back(i % 2 == 0 ? note_on(pitch, 0.8f, i) : note_off(pitch, i));
  }
  auto* in = new EventList(std::move(many));
  auto* out = new EventList;
  Block block(512);
  block.data.inputEvents = in->list();
  block.data.outputEvents = out->list();
  ASSERT_EQ(processor_->process(&block.data), kResultOk);
  EXPECT_EQ(out->added.size(), 256u);  // the block's first 256 events only
  EXPECT_EQ(status().captured_note_ons, 128u);
  in->release();
  out->release();

  // A note-on whose velocity rounds to 0 of 127 ends the note.
  auto* quiet = new EventList({note_on(60, 0.8f, 0), note_on(60, 0.002f, 10)});
  auto* sent = new EventList;
  Block second(64);
  second.data.inputEvents = quiet->list();
  second.data.outputEvents = sent->list();
  ASSERT_EQ(processor_->process(&second.data), kResultOk);
  ASSERT_EQ(sent->added.size(), 2u);
  EXPECT_EQ(sent->added[0].type, kNoteOnEvent);
  EXPECT_EQ(sent->added[1].type, kNoteOffEvent);
  EXPECT_EQ(sent->added[1].noteOff.pitch, 60);
  quiet->release();
  sent->release();
}

TEST_F(Component, TheTransportReadsTheHostContextWithDefaults) {
  start();
  struct Case {
    const char* what;
    double tempo;
    int32 numerator, denominator;
    double want_tempo;
    std::uint16_t want_numerator, want_denominator;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"as given", 96.0, 3, 8, 96.0, 3, 8},
      {"NaN tempo, no signature", nan, 0, 0, 120.0, 4, 4},
  };
  for (const Case& c : cases) {
    Block block(64);
    block.context.state = kTempoValid | kTimeSigValid;
    block.context.sampleRate = 48000.0;
    block.context.tempo = c.tempo;
    block.context.timeSigNumerator = c.numerator;
    block.context.timeSigDenominator = c.denominator;
    block.data.processContext = &block.context;
    ASSERT_EQ(processor_->process(&block.data), kResultOk) << c.what;
    const ProcessorStatus s = status();
    EXPECT_EQ(s.tempo, c.want_tempo) << c.what;
    EXPECT_EQ(s.numerator, c.want_numerator) << c.what;
    EXPECT_EQ(s.denominator, c.want_denominator) << c.what;
  }
}

TEST_F(Component, ParameterInfoAndTexts) {
  EXPECT_EQ(controller_->getParameterCount(), 6);
  ParameterInfo info{};
  ASSERT_EQ(controller_->getParameterInfo(5, &info), kResultOk);
  EXPECT_EQ(string128_to_utf8_strict(info.units), "%");
  EXPECT_EQ(info.stepCount, 0);
  EXPECT_EQ(info.defaultNormalizedValue, 0.7799999713897705);
  EXPECT_EQ(controller_->getParameterInfo(6, &info), kInvalidArgument);
  EXPECT_DOUBLE_EQ(controller_->normalizedParamToPlain(5, 1.7), 100.0);

  std::vector<plugin_testing::ParameterParse> cases = {
      {5, " 75 %", kResultOk, 0.75}, {5, "150%", kResultOk, 1.0}, {5, "loud", kResultFalse}};
  for (ParamID id = 1; id <= 4; ++id) cases.push_back({id, "Capturing", kResultOk, 1.0});
  plugin_testing::expect_parameter_parsing(controller_, cases);
  String128 text{};
  // 128 units with no terminating zero among them.
  for (TChar& unit : text) unit = u'7';
  ParamValue v = -1.0;
  EXPECT_EQ(controller_->getParamValueByString(5, text, &v), kInvalidArgument);
  EXPECT_EQ(v, -1.0);
  // Once the module registered its editor, every createView, whatever the name, is a
  // new view of its own.
  install_editor_constructor(&make_editor);
  IPlugView* first = controller_->createView("editor");
  IPlugView* second = controller_->createView(nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  first->release();
  second->release();
}

TEST_F(Component, ParameterPointsApplyTheLast) {
  start();
  // Three points in one queue: the block ends on the third.
  auto* level = new ParameterChanges;
  level->add(5, {{0, 0.1}, {10, 0.2}, {20, 0.3}});
  Block block(32);
  block.data.inputParameterChanges = level->changes();
  ASSERT_EQ(processor_->process(&block.data), kResultOk);
  EXPECT_NEAR(controller_->getParamNormalized(5), 0.3, 1e-6);
  level->release();
}

}  // namespace
}  // namespace dovrel::plugin
