// The pitch editor's component through its faces, driven in-process with the
// host fakes: the checks every component on the VST3 layer passes
// (testing/plugin/component_checks.h), then its own process road, parameters,
// gestures and state.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "codec/wav_writer.h"
#include "ludmark/api/pluginconvert/processor_view.h"
#include "ludmark/api/pluginoutput/state_restore.h"
#include "plugin/abi/class_info.h"
#include "plugin/abi/plugin_component.h"
#include "state/editor_bridge.h"
#include "testing/allocation_counter.h"
#include "testing/plugin/component_checks.h"
#include "testing/plugin_fakes.h"
#include "testing/signals.h"
#include "testing/temp_dir.h"
#include "vst3/abi/text.h"
#include "vst3/host_stem_import.h"

namespace ludmark::plugin {
namespace {

using namespace vst3::abi;
using plugin_fakes::Block;
using plugin_fakes::CountingHandler;
using plugin_fakes::MemoryStream;
using plugin_fakes::ParameterChanges;

// An import that never finishes, so a test sees its request arrive.
ProcessorServices quiet_services() {
  // Drives the component in-process through the interfaces a host calls, and looks at the
  // processor behind them under its lock. One component case feeds both the shared checks and the
  // Component fixture, which adds this component's own process, parameter and state tests. These
  // run with an analysis that reports cancellation at once. The EngineComponent tests pass no
  // services, import a synthesised 220 Hz take and measure the pitch that is heard. Sessions go in
  // and out as framed bytes in a MemoryStream.
  ProcessorServices s;
  s.analysis.vocal_track = [](const EngineConfig&, const std::filesystem::path&, std::uint32_t,
                              const pcm::CancelToken&,
                              vst3::JobProgress&) -> AnalysisEntries::Outcome {
    return std::unexpected(EngineError::cancelled().text());
  };
  return s;
}

using plugin_testing::poison;

// Describes the component to the shared checks: the names and limits they compare, and two probes
// that reach the processor behind the interface. The services are captured by value because create
// may run after this function has returned.
plugin_testing::ComponentCase ludmark_component(std::optional<ProcessorServices> services) {
  return plugin_testing::with_probes<PluginComponent>({
      .label = "Ludmark",
      .create = [services](const char* iid,
                           void** obj) { return create_component(iid, obj, services); },
      .class_id = "mduLraVkocalVST3",
      .audio_in = "Audio In",
      .audio_out = "Audio Out",
      .midi = true,
      .context_requirements = 1220,
      .unit_names = {"Ludmark"},
      .max_state_bytes = 8'388'608,
      .state_parameters = {{3, 0.25}, {1, 1.0}},
      .poison_engine =
          [](IComponent* c) { poison(PluginComponent::from_face<1>(c)->processor()->lock); },
      .engine_rate =
          [](IComponent* c) {
            LockedProcessor& locked = *PluginComponent::from_face<1>(c)->processor();
            // Stays 0 if the callable does not run; the result of with_lock is dropped, so 0 is
            // the only sign of it.
            std::uint32_t rate = 0;
            (void)locked.lock.with_lock([&] {
              rate = static_cast<std::uint32_t>(locked.processor.params().sample_rate->load());
            });
            return rate;
          },
  });
}

INSTANTIATE_TEST_SUITE_P(Ludmark, ComponentFaces,
                         plugin_testing::component_cases(ludmark_component(quiet_services())),
                         plugin_testing::component_case_name);

class Component : public plugin_testing::ComponentTest<PluginComponent> {
 protected:
  // EngineComponent overrides this to give nullopt, the one difference between the two fixtures.
  virtual std::optional<ProcessorServices> services() { return quiet_services(); }
  plugin_testing::ComponentCase component_case() override { return ludmark_component(services()); }
  // Keeps the VST3 order: the component is activated before processing is switched on.
  void start() {
    component_->setActive(1);
    processor_->setProcessing(1);
  }
  LockedProcessor& locked() { return *self_->processor(); }
  std::vector<std::uint8_t> saved_state() { return in_->saved_state(); }
  // Sends the same bytes either to the component's setState or to the controller's
  // setComponentState, since the two faces must treat a state differently. The test's reference to
  // the stream is dropped after the call.
  tresult set_state(const std::vector<std::uint8_t>& bytes, bool component_state = false) {
    auto* stream = new MemoryStream(bytes);
    const tresult r = component_state ? controller_->setComponentState(stream->stream())
                                      : component_->setState(stream->stream());
    stream->release();
    return r;
  }
};

TEST_F(Component, ProcessRoad) {
  ASSERT_EQ(setup(512, 48000.0), kResultOk);
  // 1024 frames are more than the 512 agreed in setup, so the block must be refused. Outputs start
  // at 0.5, which makes any write visible.
  Block big(1024);
  EXPECT_EQ(processor_->process(&big.data), kInvalidArgument);
  EXPECT_EQ(big.out_left[0], 0.5f);  // refused blocks write nothing
  Block wide(64);
  wide.data.symbolicSampleSize = kSample64;
  EXPECT_EQ(processor_->process(&wide.data), kInvalidArgument);
  Block one(64);
  one.output.numChannels = 1;
  EXPECT_EQ(processor_->process(&one.data), kInvalidArgument);
  EXPECT_EQ(one.out_left[0], 0.5f);

  Block idle(256);
  idle.fill_input(0.25f, -0.25f);
  ASSERT_EQ(processor_->process(&idle.data), kResultOk);  // not processing: silence
  EXPECT_EQ(idle.out_left[0], 0.0f);
  // One bit for each channel: 3 means left and right are silent, 1 the left alone.
  EXPECT_EQ(idle.output.silenceFlags, 3u);

  start();
  // Free locks: the pitch engine passes the input on; only the left is silent.
  Block run(256);
  run.fill_input(0.0f, 0.125f);
  ASSERT_EQ(processor_->process(&run.data), kResultOk);
  EXPECT_EQ(run.out_left[5], 0.0f);
  EXPECT_EQ(run.out_right[5], 0.125f);
  EXPECT_EQ(run.output.silenceFlags, 1u);

  // Scratch lock held elsewhere: crossed buffers are exchanged, a plain block
  // passes through, a deactivated input gives silence.
  Block crossed(64);
  crossed.fill_input(1.0f, 2.0f);
  // The left output is the right input's buffer and the other way round. Copying one channel after
  // the other would write 1.0 over the 2.0 before it was read; a proper exchange leaves 1.0 in
  // in_right and 2.0 in in_left.
  crossed.out_ptrs[0] = crossed.in_right.data();
  crossed.out_ptrs[1] = crossed.in_left.data();
  Block held(64);
  held.fill_input(0.25f, -0.25f);
  // The lock is held by the very thread that calls process, so process may only try it. Waiting
  // for it here would never end.
  self_->scratch_lock().with_lock([&] {
    EXPECT_EQ(processor_->process(&crossed.data), kResultOk);
    EXPECT_EQ(processor_->process(&held.data), kResultOk);
  });
  EXPECT_EQ(crossed.in_right[0], 1.0f);
  EXPECT_EQ(crossed.in_left[0], 2.0f);
  EXPECT_EQ(crossed.output.silenceFlags, 0u);
  EXPECT_EQ(held.out_right[10], -0.25f);
  // The last argument switches the bus off. From here on the input must not be heard, even on the
  // road taken without the scratch lock.
  ASSERT_EQ(component_->activateBus(kAudio, kInput, 0, 0), kResultOk);
  Block deaf(64);
  deaf.fill_input(0.25f, 0.25f);
  self_->scratch_lock().with_lock([&] { processor_->process(&deaf.data); });
  EXPECT_EQ(deaf.out_left[0], 0.0f);
  EXPECT_EQ(deaf.output.silenceFlags, 3u);

  // terminate clears the flags: silence again.
  controller_->terminate();
  Block after(64);
  after.fill_input(0.5f, 0.5f);
  processor_->process(&after.data);
  EXPECT_EQ(after.output.silenceFlags, 3u);
}

TEST_F(Component, HostParameterChangesReachTheProcessor) {
  start();
  auto* changes = new ParameterChanges;
  changes->add(2, {{0, 1.0}, {10, 0.2}});  // the later point wins
  changes->add(3, {{0, 0.5}});
  // A host may pass parameter changes in a block without frames, so they must be applied although
  // there is no audio to process.
  Block empty(0);
  empty.data.numSamples = 0;
  empty.data.inputParameterChanges = changes->changes();
  ASSERT_EQ(processor_->process(&empty.data), kResultOk);
  // Parameter 2 has two states, so the last point, 0.2, reads back as 0.0. Had the first point
  // won, this would be 1.0.
  EXPECT_EQ(controller_->getParamNormalized(2), 0.0);
  EXPECT_DOUBLE_EQ(controller_->getParamNormalized(3), 0.5);
  changes->release();

  // A Capture change meeting a busy processor waits for the next block.
  auto* capture = new ParameterChanges;
  capture->add(0, {{0, 1.0}});
  Block block(32);
  block.data.inputParameterChanges = capture->changes();
  // With the processor locked by the calling thread the change cannot be applied, and process must
  // return without waiting. The value read next is therefore still 0.0.
  locked().lock.with_lock([&] { processor_->process(&block.data); });
  EXPECT_EQ(controller_->getParamNormalized(0), 0.0);
  Block next(32);
  // This block brings no changes of its own, so the 1.0 read afterwards is the one kept from the
  // block before.
  processor_->process(&next.data);
  EXPECT_EQ(controller_->getParamNormalized(0), 1.0);
  capture->release();
  EXPECT_EQ(controller_->setParamNormalized(0, 0.0), kResultOk);
}

TEST_F(Component, ParameterInfoTextsAndGestures) {
  EXPECT_EQ(controller_->getParameterCount(), 4);
  ParameterInfo info{};
  ASSERT_EQ(controller_->getParameterInfo(2, &info), kResultOk);
  EXPECT_EQ(string128_to_utf8_strict(info.title), "Bypass");
  EXPECT_EQ(info.flags, 65537);
  ASSERT_EQ(controller_->getParameterInfo(3, &info), kResultOk);
  EXPECT_EQ(string128_to_utf8_strict(info.units), "%");
  EXPECT_EQ(info.defaultNormalizedValue, 1.0);
  EXPECT_EQ(controller_->getParameterInfo(4, &info), kInvalidArgument);

  String128 text{};
  // The values 0.49 and 0.5 lie on either side of the switching point: a two-state parameter reads
  // as off just below one half and as on from there.
  const struct {
    ParamID id;
    double value;
    const char* shown;
  } shown[] = {{3, 0.5, "50%"}, {2, 0.49, "Active"}, {0, 0.5, "Capturing"}, {1, 0.7, "Original"}};
  for (const auto& c : shown) {
    ASSERT_EQ(controller_->getParamStringByValue(c.id, c.value, text), kResultOk);
    EXPECT_EQ(string128_to_utf8_strict(text), c.shown);
  }
  EXPECT_EQ(controller_->getParamStringByValue(4, 0.5, text), kInvalidArgument);
  // Spaces and the percent sign are ignored, and numbers outside 0 to 100 are limited: "150%"
  // gives 1.0 and "-5" gives 0.0. Words are accepted in capitals. Text that is no number gives
  // kResultFalse for the percentage.
  const struct {
    ParamID id;
    const char* text;
    tresult result;
    double value;
  } parsed[] = {{3, " 75 % ", kResultOk, 0.75},  {3, "150%", kResultOk, 1.0},
                {3, "-5", kResultOk, 0.0},       {3, "loud", kResultFalse, 0.0},
                {1, "BYPASSED", kResultOk, 1.0}, {2, "Edited", kResultOk, 0.0}};
  for (const auto& c : parsed) {
    copy_to_string128(c.text, text);
    // Lies outside the normalised range, so a call that reports success without writing a value is
    // not mistaken for 0.0.
    ParamValue v = -1.0;
    EXPECT_EQ(controller_->getParamValueByString(c.id, text, &v), c.result) << c.text;
    if (c.result == kResultOk) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
  // Conversions limit their input: 1.5 counts as 1.0 and gives 100 percent.
  EXPECT_DOUBLE_EQ(controller_->normalizedParamToPlain(3, 1.5), 100.0);
  EXPECT_DOUBLE_EQ(controller_->plainParamToNormalized(3, 50.0), 0.5);
  // There is no parameter 7. The conversion does not refuse it but still limits 2.0 to 1.0.
  EXPECT_DOUBLE_EQ(controller_->plainParamToNormalized(7, 2.0), 1.0);
  // Every createView, whatever the name, is a new view of its own.
  IPlugView* first = controller_->createView("editor");
  IPlugView* second = controller_->createView(nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  first->release();
  second->release();

  // Gestures: 2048 wait while flushing is deferred, the next is dropped.
  auto* handler = new CountingHandler;
  ASSERT_EQ(controller_->setComponentHandler(handler->handler()), kResultOk);
  vst3::abi::EditorEditRoad gestures(self_->handler_slot(), vst3::kEditorGestureRules);
  gestures.attached(true);
  for (int i = 0; i < 2049; ++i) gestures.perform_edit(3, 0.5f);
  EXPECT_EQ(gestures.queued().size(), 2048u);
  gestures.flush();
  EXPECT_EQ(gestures.queued().size(), 0u);
  // Makes the component drop its reference to the handler, which the count at the end of the test
  // relies on.
  ASSERT_EQ(controller_->setComponentHandler(nullptr), kResultOk);
  gestures.detached();
  gestures.begin_edit(1);  // no handler: discarded
  EXPECT_EQ(gestures.queued().size(), 0u);
  // A count of zero shows that the test held the last reference and that neither the component nor
  // the gesture road kept one.
  EXPECT_EQ(handler->release(), 0u);
}

TEST_F(Component, AGainAboveOneReadsAsOneAtTheFace) {
  PluginStateWire wire;
  wire.output_gain = 1.8f;
  const auto blob = *write_pitch_state_blob(wire);
  ASSERT_EQ(set_state(MemoryStream::framed(blob, static_cast<std::uint32_t>(blob.size()))),
            kResultOk);
  // The face limits what it reports, not what is stored: the host sees 1.0 while the processor
  // still holds the 1.8 it was given.
  EXPECT_EQ(controller_->getParamNormalized(3), 1.0);
  locked().lock.with_lock([&] { EXPECT_FLOAT_EQ(locked().processor.parameter_value(3), 1.8f); });
}

// A session whose saved state exceeds the host stream's 8 MiB: the save is
// refused with nothing written, never stored as a short record.
TEST_F(Component, AStateAboveTheStreamLimitIsRefusedBeforeWriting) {
  PluginStateWire wire;
  // The title alone is one byte over the limit, so the state is too large whatever else it
  // contains.
  wire.title = std::string(kMaxStateBytes + 1, 'a');
  // Restores straight into the processor under its lock, so the stream and its limit come into
  // play only with getState.
  locked().lock.with_lock(
      [&] { ASSERT_TRUE(locked().processor.restore_state(*write_pitch_state_blob(wire))); });
  auto* stream = new MemoryStream;
  EXPECT_EQ(component_->getState(stream->stream()), kInvalidArgument);
  EXPECT_TRUE(stream->bytes.empty());
  stream->release();
}

TEST_F(Component, AStemHandOverImportsOnlyThroughSetState) {
  const auto record = *vst3::write_host_stem_import({"/tmp/lead.wav", 96.0f, std::nullopt});
  const auto framed = MemoryStream::framed(record, static_cast<std::uint32_t>(record.size()));
  // Uses can_rerun_host_import as the sign that a hand-over was taken up.
  auto last_import = [&] {
    bool set = false;
    locked().lock.with_lock(
        [&] { set = locked().processor.view_snapshot().can_rerun_host_import; });
    return set;
  };
  // The controller accepts the record but must not act on it. A host gives the same state to both
  // faces, so acting on both would import the stem twice.
  EXPECT_EQ(set_state(framed, true), kResultOk);
  EXPECT_FALSE(last_import());
  EXPECT_EQ(set_state(framed), kResultOk);
  EXPECT_TRUE(last_import());
}

// The fallbacks of the poisoned lock are the shared checks'; the audio road still runs.
TEST_F(Component, APoisonedProcessorLockStillRunsTheAudioRoad) {
  poison(locked().lock);
  start();
  Block block(64);
  block.fill_input(0.5f, 0.5f);
  EXPECT_EQ(processor_->process(&block.data), kResultOk);
  // 0.5 goes in and 0.5 comes out: the block is passed on, neither refused nor silenced.
  EXPECT_EQ(block.out_left[3], 0.5f);
}

TEST_F(Component, TheAudioRoadAllocatesNothing) {
  ASSERT_EQ(setup(512, 48000.0), kResultOk);
  start();
  auto* changes = new ParameterChanges;
  // Two points for each of parameters 1 to 3, so that reading automation is part of what is
  // measured.
  for (ParamID id = 1; id < 4; ++id) changes->add(id, {{0, 0.2}, {100, 0.6}});
  Block block(512);
  block.fill_input(0.1f, -0.1f);
  block.data.inputParameterChanges = changes->changes();
  block.context.state = kPlaying | kTempoValid | kProjectTimeMusicValid;
  block.context.tempo = 100.0;
  block.context.sampleRate = 48000.0;
  block.data.processContext = &block.context;
  // One block runs before counting starts, so memory taken once on first use is not held against
  // the steady state.
  processor_->process(&block.data);
  {
    testing_support::AllocationCounter counter;
    for (int i = 0; i < 8; ++i) processor_->process(&block.data);
    EXPECT_EQ(counter.allocations(), 0u);
  }
  changes->release();
}

// The component as the module builds it, with the engine's own services.
class EngineComponent : public Component {
 protected:
  std::optional<ProcessorServices> services() override { return std::nullopt; }
};

// The fundamental of `x` by normalised autocorrelation over the lags of
// 150..400 Hz at 48 kHz.
double fundamental_hz(const std::vector<float>& x) {
  // A lag is the rate divided by the frequency: 48000 / 400 = 120 and 48000 / 150 = 320. A 220 Hz
  // tone peaks near lag 218, and twice that, 436, is out of range, so the octave below cannot be
  // picked.
  const std::size_t lo = 120, hi = 320, window = 4096;
  // The longest lag reads up to x[4095 + 320], so 4416 samples are needed. A shorter input gives
  // 0.0, which fails the pitch checks.
  if (x.size() < window + hi) return 0.0;
  // Below any correlation, which cannot go under -1, so the first lag is always taken as a start.
  double best_r = -2.0;
  std::size_t best = lo;
  for (std::size_t lag = lo; lag <= hi; ++lag) {
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (std::size_t i = 0; i < window; ++i) {
      xy += double(x[i]) * x[i + lag];
      xx += double(x[i]) * x[i];
      yy += double(x[i + lag]) * x[i + lag];
    }
    // Dividing by both energies keeps loudness changes within the window from favouring a lag. A
    // silent stretch gives 0 instead of a division by zero.
    const double r = xx > 0.0 && yy > 0.0 ? xy / std::sqrt(xx * yy) : 0.0;
    if (r > best_r) best_r = r, best = lag;
  }
  return 48000.0 / static_cast<double>(best);
}

// A mono float WAV of `samples` at 48 kHz.
void write_take(const std::filesystem::path& path, const std::vector<float>& samples) {
  auto wav = codec::WavWriter::create(path, {1, 48000, 32, true});
  // A failed ASSERT leaves only this helper: the caller goes on without a usable take, though the
  // failure is recorded.
  ASSERT_TRUE(wav);
  // Samples go out as raw 32-bit floats, so the length is in bytes, four for each sample.
  ASSERT_TRUE(wav->write_bytes(reinterpret_cast<const std::uint8_t*>(samples.data()),
                               samples.size() * sizeof(float)));
  ASSERT_TRUE(wav->finalize());
}

// The processor's view once the import it runs has ended (60 s at most).
ProcessorView view_after_import(LockedProcessor& locked) {
  std::optional<ProcessorView> view;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    // The lock is held just for taking the snapshot and is free again during the sleep, so polling
    // does not keep the processor from its work.
    locked.lock.with_lock([&] { view = locked.processor.view_snapshot(); });
    // An engine means the import succeeded, a notice that it failed. After a timeout the last view
    // has neither, and the callers' check for an engine fails.
    if (view->engine || view->notice) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return *view;
}

// A host playing at 120 BPM and 48 kHz, the block starting `at` frames into the
// project.
void play_at(Block& block, std::int64_t at) {
  block.context.state = kPlaying | kTempoValid | kProjectTimeMusicValid;
  block.context.tempo = 120.0;
  block.context.sampleRate = 48000.0;
  // At 120 BPM two quarter notes pass each second: frame 24000 is 0.5 s, or position 1.0.
  block.context.projectTimeMusic = static_cast<double>(at) / 48000.0 * 2.0;
  block.context.projectTimeSamples = at;
  // Points into the block itself, so the block must stay where it is until process has run.
  block.data.processContext = &block.context;
}

// Does for any instance what set_state does for the fixture's own.
tresult restore_into(plugin_testing::ComponentInstance& instance,
                     const std::vector<std::uint8_t>& bytes, bool component_state) {
  auto* stream = new MemoryStream(bytes);
  const tresult r = component_state ? instance.controller->setComponentState(stream->stream())
                                    : instance.component->setState(stream->stream());
  stream->release();
  return r;
}

// A host hands over a stem of a sung take: the shipped processor imports it,
// and once the session it saved is set again it plays the take with the
// host's transport (the input bus off, so the render is what sounds).
TEST_F(EngineComponent, AHandedOverStemIsImportedAndItsSavedSessionPlaysWithTheHost) {
  testing_support::TempDir dir;
  const std::filesystem::path take = dir / "lead.wav";
  write_take(take, testing_support::vowel(48000, 96000, 220.0));
  ASSERT_EQ(setup(512, 48000.0), kResultOk);
  start();
  const auto record = *vst3::write_host_stem_import({take.string(), std::nullopt, std::nullopt});
  ASSERT_EQ(set_state(MemoryStream::framed(record, static_cast<std::uint32_t>(record.size()))),
            kResultOk);
  std::optional<ProcessorView> view = view_after_import(locked());
  ASSERT_FALSE(view->notice) << *view->notice;
  ASSERT_TRUE(view->engine);
  // The title is the file name without its extension.
  EXPECT_EQ(view->title, "lead");

  const std::vector<std::uint8_t> saved = saved_state();
  // The saved bytes go back as they are, since they already carry their frame. The status checked
  // next shows that this took the restore road and not a second import.
  ASSERT_EQ(set_state(saved), kResultOk);
  locked().lock.with_lock([&] { view = locked().processor.view_snapshot(); });
  EXPECT_EQ(view->status, "Restored lead");
  ASSERT_TRUE(view->engine);

  ASSERT_EQ(component_->activateBus(kAudio, kInput, 0, 0), kResultOk);
  std::vector<float> heard;
  for (std::int64_t at = 0; at < 48000; at += 512) {
    Block block(512);
    play_at(block, at);
    ASSERT_EQ(processor_->process(&block.data), kResultOk);
    // The first eight blocks are left out, so the start of playback does not colour the
    // measurement. The other 86 give 44032 samples, well over the 4416 that fundamental_hz needs.
    if (at >= 4096) heard.insert(heard.end(), block.out_left.begin(), block.out_left.end());
  }
  double energy = 0.0;
  for (float v : heard) energy += double(v) * v;
  // Rules out near silence first, for which a pitch estimate would mean nothing.
  EXPECT_GT(std::sqrt(energy / static_cast<double>(heard.size())), 0.01);
  EXPECT_NEAR(fundamental_hz(heard), 220.0, 3.0);
}

// A saved session edited as the editor edits it, set into a new instance the way
// a host reopens a project for an offline export: the controller synced with the
// new instance's own empty state first, then the session through both faces,
// processing set up offline, and playing blocks of 1024 frames carrying the dry
// take on the input bus. The render made at the restore is what sounds: the sung
// 220 Hz a semitone up.
TEST_F(EngineComponent, AnEditedSessionReopenedForAnOfflineExportPlaysItsCorrection) {
  testing_support::TempDir dir;
  const std::filesystem::path take = dir / "lead.wav";
  const std::vector<float> sung = testing_support::vowel(48000, 96000, 220.0);
  write_take(take, sung);
  ASSERT_EQ(setup(512, 48000.0), kResultOk);
  start();
  const auto record = *vst3::write_host_stem_import({take.string(), std::nullopt, std::nullopt});
  ASSERT_EQ(set_state(MemoryStream::framed(record, static_cast<std::uint32_t>(record.size()))),
            kResultOk);
  const ProcessorView imported = view_after_import(locked());
  ASSERT_FALSE(imported.notice) << *imported.notice;
  ASSERT_TRUE(imported.engine);
  const std::vector<std::uint8_t> saved = saved_state();
  // The first four bytes are the frame around the blob and are skipped; MemoryStream::framed puts
  // them on again for the edited session.
  auto wire = read_pitch_state_blob(std::span<const std::uint8_t>(saved).subspan(4));
  ASSERT_TRUE(wire);
  // The edits below reach through both optionals and take the first note, so all three must be
  // present.
  ASSERT_TRUE(wire->project && wire->analysis);
  ASSERT_FALSE(wire->analysis->notes.notes.empty());

  struct Case {
    const char* edit;
    std::function<void(PluginStateWire&)> apply;
  };
  // Both edits aim at the same pitch, one through the settings of the whole project and one
  // through a single note: a semitone is 100 cents. One expected value therefore serves both
  // cases.
  const Case cases[] = {
      {"every note a semitone up at full correction",
       [](PluginStateWire& w) {
         w.project->correction.center = 1.0f;
         w.project->correction.shift_semitones = 1.0f;
       }},
      {"the sung note dragged up 100 cents",
       [](PluginStateWire& w) {
         Clip& clip = w.project->tracks.front().clips.front();
         // The edit names its note by id, so the analysed notes are put into the same clip for
         // that id to be found.
         clip.notes = w.analysis->notes;
         clip.note_edits.push_back(
             {.id = w.analysis->notes.notes.front().id, .manual_cents = 100.0f});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    // Each case starts from the imported session. Edits made on a shared copy would add up to two
    // semitones.
    PluginStateWire edited = *wire;
    c.apply(edited);
    const std::vector<std::uint8_t> blob = *write_pitch_state_blob(edited);
    const std::vector<std::uint8_t> bytes =
        MemoryStream::framed(blob, static_cast<std::uint32_t>(blob.size()));

    plugin_testing::ComponentInstance host(component_case());
    ASSERT_TRUE(host.ok());
    // The controller gets the new instance's empty state before the session arrives; this early
    // sync must not disturb the restore that follows.
    ASSERT_EQ(restore_into(host, host.saved_state(), true), kResultOk);
    ProcessSetup offline{kOffline, kSample32, 1024, 48000.0};
    ASSERT_EQ(host.processor->setupProcessing(&offline), kResultOk);
    ASSERT_EQ(restore_into(host, bytes, false), kResultOk);
    ASSERT_EQ(restore_into(host, bytes, true), kResultOk);
    ASSERT_EQ(host.component->setActive(1), kResultOk);
    ASSERT_EQ(host.processor->setProcessing(1), kResultOk);

    std::vector<float> heard;
    // Whole blocks only: 70 of them, ending at frame 71680, which keeps the copies within the
    // take.
    for (std::int64_t at = 0; at + 1024 <= 72000; at += 1024) {
      Block block(1024);
      std::copy_n(sung.begin() + at, 1024, block.in_left.begin());
      std::copy_n(sung.begin() + at, 1024, block.in_right.begin());
      block.data.processMode = kOffline;
      play_at(block, at);
      ASSERT_EQ(host.processor->process(&block.data), kResultOk);
      // Listening starts after 24 blocks, about half a second in, and takes the remaining 46.
      if (at >= 24576) heard.insert(heard.end(), block.out_left.begin(), block.out_left.end());
    }
    // The target is 220 × 1.0595, about 233.1 Hz. The dry take on the input lies 13 Hz below it,
    // far outside the tolerance of 3, so a block merely passed through fails.
    EXPECT_NEAR(fundamental_hz(heard), 220.0 * std::exp2(1.0 / 12.0), 3.0);
  }
}

}  // namespace
}  // namespace ludmark::plugin
