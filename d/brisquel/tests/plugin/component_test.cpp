// The synthesizer's component through its faces, driven in-process with the
// host fakes: the checks every component on the VST3 layer passes
// (testing/plugin/component_checks.h), then its own process road, parameters and
// state.

#include <gtest/gtest.h>

#include <string>

#include "plugin/abi/class_info.h"
#include "plugin/abi/plugin_component.h"
#include "testing/allocation_counter.h"
#include "testing/plugin/component_checks.h"
#include "testing/plugin_fakes.h"
#include "vst3/abi/text.h"
#include "vst3/host_stem_import.h"
#include "vst3/state_blob.h"

namespace brisquel::plugin {
namespace {

using namespace vst3::abi;
using plugin_fakes::Block;
using plugin_fakes::MemoryStream;
using plugin_fakes::ParameterChanges;

// The shared ComponentFaces suite and the Component fixture below both take this one description,
// so the id, bus names and limits they test cannot drift apart.
plugin_testing::ComponentCase brisquel_component() {
  return plugin_testing::with_probes<PluginComponent>({
      .label = "Brisquel",
      .create = [](const char* iid, void** obj) { return create_component(iid, obj); },
      .class_id = "sirBuqleSyn1VST3",
      .audio_in = "Audio In",
      .audio_out = "Audio Out",
      .midi = true,
      .context_requirements = 1220,
      .unit_names = {"Brisquel"},
      .max_state_bytes = 8'388'608,
      .state_parameters = {{5, 0.25}},
      .poison_engine =
          [](IComponent* c) {
            // Goes from the IComponent face back to the object that owns it, since the engine lock
            // is not reachable through the interface itself.
            plugin_testing::poison(PluginComponent::from_face<1>(c)->engine()->lock);
          },
  });
}

INSTANTIATE_TEST_SUITE_P(Brisquel, ComponentFaces,
                         plugin_testing::component_cases(brisquel_component()),
                         plugin_testing::component_case_name);

class Component : public plugin_testing::ComponentTest<PluginComponent> {
 protected:
  plugin_testing::ComponentCase component_case() override { return brisquel_component(); }
};

// The order of steps matters: setup fixes the block limit at 512, the first normal block runs
// before setProcessing, and only after that call do the lock-held and lock-free branches come into
// play.
TEST_F(Component, ProcessRoad) {
  ASSERT_EQ(setup(512, 48000.0), kResultOk);
  Block big(1024);
  // 1024 samples exceed the 512 agreed in setup. The 0.5 checked next is what the output held
  // before the call, so an untouched buffer can be told from a silenced one.
  EXPECT_EQ(processor_->process(&big.data), kInvalidArgument);
  EXPECT_EQ(big.out_left[0], 0.5f);  // refused blocks write nothing

  Block block(256);
  block.fill_input(0.25f, -0.25f);
  ASSERT_EQ(processor_->process(&block.data), kResultOk);  // not processing yet
  EXPECT_EQ(block.out_left[0], 0.0f);
  // Bit 0 of silenceFlags stands for the left channel and bit 1 for the right, so 3 says both are
  // silent, although the input was not.
  EXPECT_EQ(block.output.silenceFlags, 3u);

  component_->setActive(1);
  processor_->setProcessing(1);
  // Engine lock held elsewhere: the input passes through.
  const auto& engine = self_->engine();
  Block held(256);
  held.fill_input(0.25f, -0.25f);
  // process runs inside the lambda, while this thread already holds the engine lock. It must give
  // up on the lock at once and not wait, or the test would hang here as an audio thread would
  // behind the editor.
  engine->lock.with_lock([&] { ASSERT_EQ(processor_->process(&held.data), kResultOk); });
  EXPECT_EQ(held.out_left[10], 0.25f);
  EXPECT_EQ(held.out_right[10], -0.25f);
  EXPECT_EQ(held.output.silenceFlags, 0u);

  // Crossed buffers exchange; a mono input feeds both sides.
  Block crossed(64);
  crossed.fill_input(1.0f, 2.0f);
  // Left output is the right input's memory and the reverse. Copying one side first would
  // overwrite the other side's input before it is read, so the samples have to be exchanged: 1.0
  // ends in in_right and 2.0 in in_left.
  crossed.out_ptrs[0] = crossed.in_right.data();
  crossed.out_ptrs[1] = crossed.in_left.data();
  engine->lock.with_lock([&] { processor_->process(&crossed.data); });
  EXPECT_EQ(crossed.in_right[0], 1.0f);
  EXPECT_EQ(crossed.in_left[0], 2.0f);
  // Each output half over the other side's input: neither copy order is safe.
  Block partial(64);
  partial.fill_input(1.0f, 2.0f);
  partial.data.numSamples = 32;
  // With 32 samples, each output covers indexes 8 to 39 of a buffer whose indexes 0 to 31 are
  // still input. The pass-through gives silence instead of a damaged copy; index 8 is the first
  // sample written and 39 the last.
  partial.out_ptrs[0] = partial.in_right.data() + 8;
  partial.out_ptrs[1] = partial.in_left.data() + 8;
  engine->lock.with_lock([&] { processor_->process(&partial.data); });
  EXPECT_EQ(partial.in_right[8], 0.0f);
  EXPECT_EQ(partial.in_left[39], 0.0f);
  EXPECT_EQ(partial.output.silenceFlags, 3u);
  Block mono(64);
  mono.fill_input(0.5f, 0.0f);
  // One channel means only the left pointer counts as input, so the 0.5 found on the right output
  // must have come from the left.
  mono.input.numChannels = 1;
  engine->lock.with_lock([&] { processor_->process(&mono.data); });
  EXPECT_EQ(mono.out_right[3], 0.5f);

  // Free lock: audio thru (on by default) renders the input.
  Block run(256);
  run.fill_input(0.0f, 0.125f);
  ASSERT_EQ(processor_->process(&run.data), kResultOk);
  EXPECT_EQ(run.out_left[5], 0.0f);
  // The left input is 0 and the right 0.125, so only bit 0 is set.
  EXPECT_EQ(run.output.silenceFlags, 1u);
}

// Changes that arrive with a block that misses the engine lock must be kept and applied by a later
// process call, or an automation move would be lost whenever the editor holds the lock.
TEST_F(Component, ParameterChangesMissingTheLockAreAppliedLater) {
  component_->setActive(1);
  processor_->setProcessing(1);
  auto* changes = new ParameterChanges;
  // Three points for one parameter in one block: when they are applied late, only the value of the
  // last, 0.3, counts.
  changes->add(5, {{0, 0.1}, {10, 0.2}, {20, 0.3}});
  Block block(32);
  block.data.inputParameterChanges = changes->changes();
  const auto& engine = self_->engine();
  engine->lock.with_lock([&] { processor_->process(&block.data); });
  EXPECT_NEAR(controller_->getParamNormalized(5), 0.78, 1e-6);  // not yet applied
  // This block has no samples and brings no changes of its own, so the 0.3 read afterwards can
  // only come from the earlier block.
  Block flush(0);
  flush.data.numSamples = 0;
  processor_->process(&flush.data);
  EXPECT_NEAR(controller_->getParamNormalized(5), 0.3, 1e-6);  // the last point
  changes->release();
}

TEST_F(Component, ParameterInfoAndTexts) {
  EXPECT_EQ(controller_->getParameterCount(), 6);
  ParameterInfo info{};
  // Index 5 is the last of six, and this parameter's id is 5 as well; index 6 is refused below.
  ASSERT_EQ(controller_->getParameterInfo(5, &info), kResultOk);
  EXPECT_EQ(string128_to_utf8_strict(info.title), "Synth Level");
  EXPECT_EQ(string128_to_utf8_strict(info.shortTitle), "Lvl");
  EXPECT_EQ(string128_to_utf8_strict(info.units), "%");
  EXPECT_EQ(info.stepCount, 0);
  // This is the float 0.78 widened to double and compared exactly. The double 0.78 is a different
  // number and would fail.
  EXPECT_EQ(info.defaultNormalizedValue, 0.7799999713897705);
  EXPECT_EQ(controller_->getParameterInfo(6, &info), kInvalidArgument);

  String128 text{};
  // 1.7 lies above the normalized range and is limited to 1 before it is turned into text.
  ASSERT_EQ(controller_->getParamStringByValue(5, 1.7, text), kResultOk);
  EXPECT_EQ(string128_to_utf8_strict(text), "100%");
  struct Parse {
    ParamID id;
    const char* text;
    tresult result;
    double value;
  };
  // Spaces and the percent sign around a number are ignored, so " 50 % " gives 0.5. Switches take
  // only their own words: "yes" is not one for parameter 2 and gives kResultFalse.
  const Parse cases[] = {{5, " 50 % ", kResultOk, 0.5},
                         {2, "yes", kResultFalse, 0.0},
                         {0, "MIDI", kResultOk, 1.0},
                         {1, "Capturing", kResultOk, 1.0},
                         {5, "abc", kResultFalse, 0.0}};
  for (const Parse& c : cases) {
    copy_to_string128(c.text, text);
    // Starts outside 0 to 1, so a call that answers kResultOk without writing a value is caught.
    ParamValue v = -1.0;
    EXPECT_EQ(controller_->getParamValueByString(c.id, text, &v), c.result) << c.text;
    if (c.result == kResultOk) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
  // Plain values of this parameter run from 0 to 100, so 0.5 becomes 50, and a plain 250 is
  // limited to 1 on the way back.
  EXPECT_DOUBLE_EQ(controller_->normalizedParamToPlain(5, 0.5), 50.0);
  EXPECT_DOUBLE_EQ(controller_->plainParamToNormalized(5, 250.0), 1.0);
  EXPECT_EQ(controller_->createView("editor"), nullptr);
}

// Saved records written by hand, through setState: defaults, load rules and refusals.
TEST_F(Component, StateRecordsAreReadByTheLoadRules) {
  // Shared by the cases, so they differ only in mode, level, title and extra keys. The originBeats
  // of -2 is accepted but reads back as 0 in the check after the loop.
  const std::string settings = R"("midiOutEnabled":false,"synthEnabled":true,)"
                               R"("audioThruEnabled":true,"originBeats":-2,"score":null)";
  struct Case {
    const char* what;
    std::string json;
    tresult result;
  };
  // The rules shown here: a level out of range is limited and an unknown key is skipped, while a
  // missing title, a mode in the wrong case or a repeated key refuses the whole record.
  const Case cases[] = {
      {"no preset, level above 1",
       R"({"inputMode":"audio",)" + settings + R"(,"synthLevel":3.5,"title":"Take"})", kResultOk},
      {"an unknown key",
       R"({"inputMode":"audio",)" + settings + R"(,"synthLevel":0.5,"title":"Take","x":1})",
       kResultOk},
      {"no title", R"({"inputMode":"audio",)" + settings + R"(,"synthLevel":0.5})",
       kInvalidArgument},
      {"capitalised mode",
       R"({"inputMode":"Audio",)" + settings + R"(,"synthLevel":0.5,"title":"Take"})",
       kInvalidArgument},
      {"a key twice",
       R"({"inputMode":"audio",)" + settings + R"(,"synthLevel":0.5,"title":"A","title":"B"})",
       kInvalidArgument},
  };
  const auto& engine = self_->engine();
  for (const Case& c : cases) {
    // Selected again before each case because an accepted record without a preset resets it to the
    // default. After the loop this choice is still there only if the last, refused record changed
    // nothing.
    engine->lock.with_lock(
        [&] { engine->engine.apply_command(command::SelectPreset{"qvx-analog-sub"}); });
    const auto blob = vst3::frame_plugin_state(vst3::kSynthesizerStateMagic, 1, c.json).value();
    auto* stream =
        new MemoryStream(MemoryStream::framed(blob, static_cast<std::uint32_t>(blob.size())));
    // Reads that answer kResultFalse while still delivering bytes are fine.
    stream->answer = kResultFalse;
    // Reads deliver at most seven bytes, so setState has to go on through many short reads to
    // gather the record.
    stream->chunk = 7;
    EXPECT_EQ(component_->setState(stream->stream()), c.result) << c.what;
    stream->release();
  }
  engine->lock.with_lock([&] {
    EXPECT_EQ(engine->engine.title(), "Take");
    EXPECT_EQ(engine->engine.preset_id(), "qvx-analog-sub");  // the last refused left it
    EXPECT_EQ(engine->engine.origin_beats(), 0.0);
  });
  // The second case was the last one accepted, and its 0.5 replaced the 1 to which the first
  // case's 3.5 had been limited.
  EXPECT_DOUBLE_EQ(controller_->getParamNormalized(5), 0.5);
  EXPECT_DOUBLE_EQ(controller_->getParamNormalized(2), 0.0);

  // The first case alone: the preset falls back to the default, the level to 1.
  const auto blob =
      vst3::frame_plugin_state(vst3::kSynthesizerStateMagic, 1, cases[0].json).value();
  auto* stream =
      new MemoryStream(MemoryStream::framed(blob, static_cast<std::uint32_t>(blob.size())));
  ASSERT_EQ(component_->setState(stream->stream()), kResultOk);
  stream->release();
  // The loop left qvx-analog-sub selected, so this shows that a record without a preset brings the
  // default and does not keep the current choice.
  engine->lock.with_lock([&] { EXPECT_EQ(engine->engine.preset_id(), "qvx-unison-lead"); });
  EXPECT_DOUBLE_EQ(controller_->getParamNormalized(5), 1.0);
}

// The program's stem hand-over starts an import through setState only.
TEST_F(Component, AStemHandOverIsActedOnOnceThroughSetState) {
  // The file does not exist, which is enough here: the test asks only whether a job was started,
  // not whether it succeeds.
  const auto blob = vst3::write_host_stem_import({"/nonexistent/stem.wav", 98.0f, "Take"}).value();
  const auto framed = MemoryStream::framed(blob, static_cast<std::uint32_t>(blob.size()));
  const auto& engine = self_->engine();
  // A malformed hand-over through the controller's component state does nothing.
  auto* stems = new MemoryStream(MemoryStream::framed({'H', 'S', 'I', 'M', '{'}, 5));
  EXPECT_EQ(controller_->setComponentState(stems->stream()), kResultOk);
  stems->release();
  // The same well-formed bytes that start a job through setState below. Here they are answered
  // with kResultOk and still leave no job.
  auto* ignored = new MemoryStream(framed);
  EXPECT_EQ(controller_->setComponentState(ignored->stream()), kResultOk);
  ignored->release();
  engine->lock.with_lock([&] { EXPECT_FALSE(engine->engine.job_text().has_value()); });
  auto* taken = new MemoryStream(framed);
  EXPECT_EQ(component_->setState(taken->stream()), kResultOk);
  taken->release();
  engine->lock.with_lock([&] { EXPECT_TRUE(engine->engine.job_text().has_value()); });
}

// A melody too long for a host project (above the 8 MiB stream limit, and at
// 100,000 bent notes above what the state framing encodes at all): the save is
// refused with nothing written, not stored as an empty or short record.
TEST_F(Component, AStateAboveTheStreamLimitIsRefused) {
  // 30000 notes give a record that exists but is too long; 100000 make save_state return nothing
  // at all. getState must refuse both.
  for (const std::uint64_t count : {std::uint64_t{30000}, std::uint64_t{100000}}) {
    SingleTrackScore score;
    score.sourceDurationS = static_cast<double>(count);
    score.notes.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
      MidiNote note;
      note.id = i + 1;
      note.startS = static_cast<double>(i);
      note.endS = static_cast<double>(i) + 0.5;
      note.midiPitch = static_cast<std::uint8_t>(40 + i % 40);
      note.velocity = 100;
      // Eight bend points, 0.0625 s apart, end 0.4375 s into a note of 0.5 s. Notes start a second
      // apart, so the score is long but well formed, with no overlaps.
      for (int p = 0; p < 8; ++p)
        note.bend.push_back({note.startS + p * 0.0625, 0.125f * static_cast<float>(p % 3)});
      score.notes.push_back(std::move(note));
    }
    const auto& engine = self_->engine();
    std::size_t bytes = 0;
    engine->lock.with_lock([&] {
      engine->engine.apply_command(command::ReplaceScore{std::move(score)});
      bytes = engine->engine.save_state().size();
    });
    if (count == 30000) {
      // Confirms the premise: about 280 bytes a note already pass 8,388,608, and without this
      // check a more compact format would leave the limit untested.
      EXPECT_GT(bytes, kMaxStateBytes);
    }
    if (count == 100000) {
      // An empty result means the encoder gave up. getState has to treat it as a failure and not
      // as a valid state of no bytes.
      EXPECT_EQ(bytes, 0u);
    }
    auto* stream = new MemoryStream;
    EXPECT_EQ(component_->getState(stream->stream()), kInvalidArgument) << count;
    EXPECT_TRUE(stream->bytes.empty()) << count;
    stream->release();
  }
}

TEST_F(Component, TheAudioRoadAllocatesNothing) {
  ASSERT_EQ(setup(512, 48000.0), kResultOk);
  component_->setActive(1);
  processor_->setProcessing(1);
  auto* changes = new ParameterChanges;
  // Moves each of the six parameters twice, so the switches as well as the level go through the
  // measured path.
  for (ParamID id = 0; id < 6; ++id) changes->add(id, {{0, 0.2}, {100, 0.6}});
  Block block(512);
  block.fill_input(0.1f, -0.1f);
  block.data.inputParameterChanges = changes->changes();
  block.context.state = kPlaying | kTempoValid | kProjectTimeMusicValid;
  block.context.tempo = 100.0;
  block.context.sampleRate = 48000.0;
  block.data.processContext = &block.context;
  processor_->process(&block.data);  // the first block may set up what later ones reuse
  {
    // Counts only within these braces, which keeps the warm-up block before and the release of the
    // changes after out of the result.
    testing_support::AllocationCounter counter;
    for (int i = 0; i < 8; ++i) processor_->process(&block.data);
    EXPECT_EQ(counter.allocations(), 0u);
  }
  changes->release();
}

}  // namespace
}  // namespace brisquel::plugin
