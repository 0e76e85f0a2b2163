// The bass component's own road, driven in-process with the host fakes: parameter
// texts, the capture switch against the input mode, host events and their musical
// positions (the road every capture shell shares is capture_road_test.cpp).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/grumbolt_component_case.h"
#include "testing/plugin/capture_checks.h"
#include "testing/plugin_fakes.h"
#include "vst3/abi/text.h"

namespace grumbolt::plugin {
namespace {

using namespace vst3::abi;
using plugin_fakes::Block;
using plugin_fakes::EventList;
using plugin_fakes::note_on;

// Fixture over the shared component test: component_case() says what to create, and self_ reaches
// the concrete PluginComponent, so a test can drive the COM interfaces and then compare the engine
// behind them.
class Component : public plugin_testing::ComponentTest<PluginComponent> {
 protected:
  plugin_testing::ComponentCase component_case() override { return grumbolt_component(); }
  LockedProcessor& locked() { return *self_->processor(); }
  // Copies the engine's state while holding its lock, so the checks read one consistent moment. If
  // the lock refuses, the snapshot stays default-built.
  EngineSnapshot snapshot() {
    EngineSnapshot s;
    (void)locked().lock.with_lock([&] { s = locked().processor.snapshot(); });
    return s;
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
  // This is 0.78 held as a float and widened to double, which is why the exact comparison needs
  // the long digits.
  EXPECT_EQ(info.defaultNormalizedValue, 0.7799999713897705);
  // Normalized input above 1 is clamped: 1.5 gives the plain maximum of 100, just as 1.7 gives the
  // text 100% below.
  EXPECT_DOUBLE_EQ(controller_->normalizedParamToPlain(5, 1.5), 100.0);

  EXPECT_EQ(value_text(5, 0.78), "78%");
  EXPECT_EQ(value_text(5, 1.7), "100%");
  EXPECT_EQ(value_text(0, 0.5), "MIDI");

  // Blanks and percent signs around the number are dropped, so 42 parses to 0.42; the capture
  // switch refuses a word.
  const plugin_testing::ParameterParse cases[] = {{5, "  42 %%  ", kResultOk, 0.42},
                                                  {1, "yes", kResultFalse}};
  plugin_testing::expect_parameter_parsing(controller_, cases);
  EXPECT_EQ(controller_->createView("editor"), nullptr);
}

TEST_F(Component, CaptureParameterArmsAndTheInputModeLeavesItRunning) {
  ASSERT_EQ(controller_->setParamNormalized(1, 1.0), kResultOk);
  EXPECT_TRUE(snapshot().capture_armed);
  ASSERT_EQ(controller_->setParamNormalized(0, 0.2), kResultOk);  // audio mode already
  EXPECT_TRUE(snapshot().capture_armed);
  EXPECT_EQ(controller_->getParamNormalized(1), 1.0);
  // 0.8 selects MIDI where 0.2 stayed on audio. The change of mode drops the take; setting the
  // current mode again did not.
  ASSERT_EQ(controller_->setParamNormalized(0, 0.8), kResultOk);  // MIDI: the take is dropped
  EXPECT_FALSE(snapshot().capture_armed);
}

TEST_F(Component, NoteEventsReachTheHostWithTheirMusicalPositions) {
  start();
  // The offsets run 100, 0, 200, so the output is searched by offset below instead of by index.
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
  // At 120 bpm a second holds 2 quarter notes, so sample 100 at 48000 Hz lies 100 / 48000 * 2,
  // about 0.00417, after the block's start at 8.
  EXPECT_DOUBLE_EQ(at_100->ppqPosition, 8.0 + 100.0 / 48000.0 * 2.0);
  // The note-on whose velocity rounds to 0 of 127 ends the note.
  EXPECT_EQ(out->added.back().sampleOffset, 200);
  // 0.003 * 127 is 0.381, hence the rounding to 0: pitch 45, started at offset 0, ends here.
  EXPECT_EQ(out->added.back().type, kNoteOffEvent);
  in->release();
  out->release();
}

}  // namespace
}  // namespace grumbolt::plugin
