// The pitch plug-in's processor: its saved state, the host parameters, the
// editor commands, the collection of finished jobs and the editor's view. The
// import and render steps are fakes handed in as services.

#include "ludmark/api/pluginproc/plugin_processor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "base/thread_name.h"
#include "ludmark/api/pluginconvert/processor_view.h"
#include "ludmark/api/pluginoutput/state_restore.h"
#include "testing/allocation_counter.h"
#include "testing/thread_watch.h"
#include "vst3/host_stem_import.h"

namespace {

using ludmark::PluginProcessor;
using ludmark::ProcessorCommand;
using Tag = ludmark::ProcessorCommand::Tag;
using namespace std::chrono_literals;

// Stands in below for an unreadable tempo and an unreadable seek time. It equals nothing, itself
// included, so results that may be NaN are checked with std::isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The event that the processor's render thread sleeps in its wait for a request (not in
// the debounce's timed wait): every request it had is rendered and reported.
void wait_for_idle_renderer() {
  // Looks the thread up by the name the operating system shows, which os_thread_name derives from
  // the given one.
  const auto render =
      testing_support::wait_for_threads_named(base::os_thread_name("lmk-plugin-render"));
  // Exactly one render thread may exist, so a test must not keep a second processor with such a
  // thread alive while it calls this. A failed ASSERT here leaves this helper only, which is why
  // callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop the test too.
  ASSERT_EQ(render.size(), 1u);
  ASSERT_TRUE(testing_support::wait_until_idle(render[0]));
}

// Polls on the calling thread, for conditions that have no event to wait on, such as the fakes'
// counters. Callers must assert the result, because a timeout is reported only through the
// returned false.
template <class F>
bool wait_until(F&& done, std::chrono::milliseconds limit = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the deadline, so one that already holds succeeds whatever the
  // limit.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Services whose steps count their calls; the file analysis answers with the
// scripted failures, or waits for `release` when told to hold.
struct FakeServices {
  // Guards the two flags below, which the test thread sets and the analysis step reads. The
  // counters are atomic and are read without it.
  std::mutex mutex;
  std::condition_variable wake;
  bool hold = false;     // guarded by mutex
  bool release = false;  // guarded by mutex
  std::atomic<int> renders{0};
  std::atomic<int> file_analyses{0};

  // The steps capture `this`, so the FakeServices object must outlive every processor built from
  // it. The tests declare it before the processor, which makes it the later of the two to be
  // destroyed.
  ludmark::ProcessorServices make() {
    ludmark::ProcessorServices s;
    s.analysis.vocal_track = [this](const ludmark::EngineConfig&, const std::filesystem::path& p,
                                    std::uint32_t, const pcm::CancelToken&,
                                    vst3::JobProgress&) -> ludmark::AnalysisEntries::Outcome {
      // Counted before the possible hold, so a test can see that an analysis has begun while it is
      // still waiting.
      ++file_analyses;
      std::unique_lock lock(mutex);
      // `hold` is looked at once per call, so setting it later does not stop a call that has
      // already passed this point. The 3 s cap lets the step return even when a test stops early
      // and never calls let_go.
      if (hold) wake.wait_for(lock, 3s, [&] { return release; });
      return std::unexpected(
          ludmark::EngineError::invalid_input("cannot read " + p.string()).text());
    };
    s.render.render_project_vocal =
        [this](const ludmark::RenderInputs&, bool,
               const pcm::CancelToken&) -> std::expected<pcm::AudioBuffer, ludmark::EngineError> {
      // Counted before the buffer exists. A count of 1 therefore means the render has begun, not
      // that its outcome has been posted.
      ++renders;
      // 480 frames at 48000 Hz make 10 ms of constant mono signal, whatever the length of the
      // project.
      return pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::vector<float>(480, 0.25f), 48000);
    };
    s.render.waveform_overview =
        [](const pcm::AudioBuffer&,
           std::size_t bins) -> std::expected<std::vector<float>, ludmark::EngineError> {
      // The overview has as many values as bins were asked for, so the result fits any requested
      // width.
      return std::vector<float>(bins, 0.5f);
    };
    // Only the project is carried over from the job; the other inputs keep their defaults, which
    // suffices because the fake render ignores its inputs.
    s.restore.build_render_inputs = [](const ludmark::JobContext& job) {
      ludmark::RenderInputs inputs;
      inputs.project = job.snapshot.project;
      return inputs;
    };
    s.restore.prepare_clip_render = [](const ludmark::RenderInputs&, const ludmark::ClipId&,
                                       const ludmark::SharedBuffer&, const pcm::CancelToken&)
        -> std::expected<std::shared_ptr<const void>, ludmark::EngineError> {
      // A success that holds a null pointer, as opposed to an error: the step went well but has
      // prepared nothing.
      return std::shared_ptr<const void>();
    };
    return s;
  }
  // Ends the hold for good: `release` is never set back, so later analyses on the same object pass
  // straight through as well.
  void let_go() {
    {
      // The flag changes under the mutex so that a waiter cannot test it, miss the change and then
      // sleep through the notification.
      std::lock_guard lock(mutex);
      release = true;
    }
    wake.notify_all();
  }
};

// A project of one asset of 2 s at 48 kHz on one clip of one track.
ludmark::Project two_second_project() {
  // The result is dereferenced unchecked, so the name and rate given here must be ones that create
  // accepts.
  ludmark::Project project = *ludmark::Project::create("Take", 48000);
  ludmark::AudioAsset asset;
  asset.id = ludmark::AssetId::generate();
  asset.path = "/tmp/take.wav";
  asset.sample_rate = 48000;
  asset.channels = 1;
  // 96000 frames at 48000 Hz are the 2 s that the seek test expects as its upper limit.
  asset.source_frames = 96000;
  asset.fingerprint = {1000, std::string(64, 'a')};
  // The project gets a copy. A change to `asset` after this line would reach the clip made from it
  // below, but not the project's own entry.
  project.assets.push_back(asset);
  ludmark::Track track;
  track.id = ludmark::TrackId::generate();
  track.name = "Lead";
  track.clips.push_back(ludmark::Clip::create(asset, "Lead", 0));
  project.tracks.push_back(std::move(track));
  return project;
}

// Wraps a project in an engine at revision 0 and points at its first track, clip and asset. The
// project needs at least one of each, since the indexing is unchecked.
ludmark::LoadedVocal loaded(const ludmark::Project& project) {
  ludmark::LoadedVocal vocal(
      ludmark::PitchEngine::create(ludmark::ProjectState(project), ludmark::Revision{0}, false));
  vocal.track = project.tracks[0].id;
  vocal.clip = project.tracks[0].clips[0].id;
  vocal.asset = project.assets[0].id;
  return vocal;
}

// Encodes a wire record as the bytes that restore_state reads. A record that cannot be written has
// no value to dereference, so callers pass only encodable ones.
std::vector<std::uint8_t> blob_of(const ludmark::PluginStateWire& wire) {
  return *ludmark::write_pitch_state_blob(wire);
}

// Reads the processor's change counter. Tests compare it before and after a call to tell whether
// the call counted as a change.
std::uint64_t count(const PluginProcessor& p) {
  return p.change_counter()->load();
}

// ----- state -----

TEST(ProcessorState, ASaveWithoutEngineRestoresTheParametersAndTheReadyStatus) {
  // strlen counts bytes, so this pins the encoded length of the text and any edit to it shows up
  // here.
  EXPECT_EQ(std::strlen(ludmark::kReadyStatus), 49u);
  PluginProcessor a(48000);
  a.set_parameter(1, 1.0f);
  a.set_parameter(2, 0.9f);
  a.set_parameter(3, 0.25f);
  a.params().origin_beats.store(2.5);
  a.params().locked_tempo.store(100.0);
  // Selecting a preset also switches it on. The word holds (index + 1) * 2, plus 1 when on, so
  // index 3 gives 4 * 2 + 1 = 9, the value expected after the restore.
  a.handle_command({.tag = Tag::SelectQuilletPreset, .index = 3});

  PluginProcessor b(48000);
  ASSERT_TRUE(b.restore_state(a.serialize_state()));
  EXPECT_FALSE(b.engine());
  EXPECT_EQ(b.status(), ludmark::kReadyStatus);
  EXPECT_EQ(b.title(), "Vocal Session");
  for (std::uint16_t id : {0, 1, 2, 3}) EXPECT_EQ(b.parameter_value(id), a.parameter_value(id));
  EXPECT_EQ(b.params().origin_beats.load(), 2.5);
  EXPECT_EQ(b.params().locked_tempo.load(), 100.0);
  EXPECT_EQ(b.params().dsp_selection.load(), 9u);
}

TEST(ProcessorState, LockedTempoOutsideTwentyToThreeHundredTwentyIsNotWritten) {
  const struct {
    double tempo;
    bool kept;
  } cases[] = {{19.9, false}, {320.1, false}, {kNaN, false}, {20.0, true}, {320.0, true}};
  for (const auto& c : cases) {
    PluginProcessor a(48000);
    // Stored directly into the shared parameter, past any range check, so it is the save that has
    // to drop a bad value.
    a.params().locked_tempo.store(c.tempo);
    const auto wire = ludmark::read_pitch_state_blob(a.serialize_state());
    ASSERT_TRUE(wire);
    EXPECT_EQ(wire->locked_tempo_bpm.has_value(), c.kept) << c.tempo;
    PluginProcessor b(48000);
    // A valid tempo is put in first so that the restore has to overwrite it. For a tempo that was
    // not written, the parameter must become NaN, meaning no lock, rather than stay at 60.
    b.params().locked_tempo.store(60.0);
    ASSERT_TRUE(b.restore_state(a.serialize_state()));
    EXPECT_EQ(std::isnan(b.params().locked_tempo.load()), !c.kept) << c.tempo;
  }
}

TEST(ProcessorState, RestoredValuesAreBroughtIntoRange) {
  const struct {
    float gain;
    bool enabled;
    std::optional<std::uint64_t> preset;
    float want_gain;
    std::uint64_t want_word;
  } cases[] = {
      {3.5f, false, std::nullopt, 2.0f, 0},
      {-1.0f, true, std::nullopt, 0.0f, 0},  // enabled without a preset: off
      {1.0f, true, 17, 1.0f, 0},
      {1.8f, true, 16, 1.8f, 35},
  };
  // Gains are clamped to 0..2, so 3.5 becomes 2.0 and -1.0 becomes 0.0. Preset 16 is the highest
  // accepted and gives (16 + 1) * 2 + 1 = 35, while 17 or no preset gives 0 even though the switch
  // is on.
  for (const auto& c : cases) {
    ludmark::PluginStateWire wire;
    wire.output_gain = c.gain;
    wire.quillet_enabled = c.enabled;
    wire.quillet_preset = c.preset;
    PluginProcessor p(48000);
    ASSERT_TRUE(p.restore_state(blob_of(wire)));
    EXPECT_FLOAT_EQ(p.parameter_value(3), c.want_gain) << c.gain;
    EXPECT_EQ(p.params().dsp_selection.load(), c.want_word) << c.gain;
  }
}

TEST(ProcessorState, UndecodableBytesReturnTheFramingTextAndChangeNothing) {
  std::vector<std::uint8_t> short_stem = {'H', 'S', 'I', 'M', 1, 0, 0, 0, 0};
  std::vector<std::uint8_t> version_two = blob_of({});
  // Byte 4 carries the version number: with a 2 there, the refusal names version 2.
  version_two[4] = 2;
  const struct {
    std::vector<std::uint8_t> bytes;
    const char* text;
  } cases[] = {
      {short_stem, "plugin state buffer is too short"},
      {version_two, "unsupported plugin state version 2"},
      {{}, "plugin state buffer is too short"},
  };
  for (const auto& c : cases) {
    PluginProcessor p(48000);
    // A gain other than the default, set before the counter is read, so that both a reset of the
    // parameters and a stray change count would be seen.
    p.set_parameter(3, 0.5f);
    const std::uint64_t before = count(p);
    const auto restored = p.restore_state(c.bytes);
    ASSERT_FALSE(restored);
    EXPECT_EQ(restored.error(), c.text);
    EXPECT_EQ(count(p), before);
    EXPECT_EQ(p.status(), ludmark::kReadyStatus);
    EXPECT_FLOAT_EQ(p.parameter_value(3), 0.5f);
  }
}

TEST(ProcessorState, AFailedEngineRestoreKeepsItsTextAsTheNotice) {
  ludmark::PluginStateWire wire;
  wire.title = "Broken";
  wire.output_gain = 0.5f;
  ludmark::Project project = two_second_project();
  project.assets[0].path = "relative.wav";  // fails validation
  wire.project = project;
  PluginProcessor p(48000);
  // An invalid project makes the restore fail, unlike a valid one that merely cannot be drawn,
  // which the next test restores successfully without an engine.
  const auto restored = p.restore_state(blob_of(wire));
  ASSERT_FALSE(restored);
  EXPECT_FALSE(p.engine());
  // The error text goes to the notice only; the status line shows this fixed text instead.
  EXPECT_EQ(p.status(), "Capture canceled");
  ASSERT_TRUE(p.notice());
  EXPECT_EQ(*p.notice(), restored.error());
  EXPECT_EQ(p.title(), "Broken");  // the parameters and title stay restored
  EXPECT_FLOAT_EQ(p.parameter_value(3), 0.5f);
}

TEST(ProcessorState, AProjectWhoseClipCannotBeDrawnRestoresWithoutEngine) {
  FakeServices fake;
  PluginProcessor p(48000, fake.make());
  ludmark::PluginStateWire wire;
  wire.title = "Unanalysed";
  wire.project = two_second_project();  // valid, but its clip has no analysis
  // Having no analysis is not an error here: the call succeeds, no engine is made, and neither the
  // status nor the notice mentions it.
  ASSERT_TRUE(p.restore_state(blob_of(wire)));
  EXPECT_FALSE(p.engine());
  EXPECT_EQ(p.status(), ludmark::kReadyStatus);
  EXPECT_FALSE(p.notice());
}

TEST(ProjectCorrections, TolerancesDecideWhatCountsAsAnEdit) {
  const ludmark::Project neutral = two_second_project();
  EXPECT_FALSE(neutral.has_corrections());
  const struct {
    const char* what;
    void (*change)(ludmark::Project&);
    bool corrected;
  } cases[] = {
      {"centre within tolerance", [](ludmark::Project& p) { p.correction.center = 0.00005f; },
       false},
      {"centre", [](ludmark::Project& p) { p.correction.center = 0.001f; }, true},
      {"scale", [](ludmark::Project& p) { p.correction.scale = 1.01f; }, true},
      {"fine cents within tolerance",
       [](ludmark::Project& p) { p.correction.fine_cents = 0.0005f; }, false},
      {"formant", [](ludmark::Project& p) { p.formant.shift_semitones = 2.0f; }, true},
      {"muted track", [](ludmark::Project& p) { p.tracks[0].mute = true; }, true},
      {"track pan", [](ludmark::Project& p) { p.tracks[0].pan = 0.2f; }, true},
      {"clip notes", [](ludmark::Project& p) { p.tracks[0].clips[0].notes.emplace(); }, true},
  };
  // Each case changes a fresh copy of the neutral project, so edits do not add up. The centre's
  // tolerance lies between 0.00005 and 0.001. The last case shows that a clip holding a notes
  // value counts as edited even when that value is empty.
  for (const auto& c : cases) {
    ludmark::Project project = neutral;
    c.change(project);
    EXPECT_EQ(project.has_corrections(), c.corrected) << c.what;
  }
}

TEST(ProcessorState, AHostStemRecordStartsAnImportWithItsTempo) {
  FakeServices fake;
  PluginProcessor p(48000, fake.make());
  // 98 is exactly representable as a float, so the comparisons with the double 98.0 below can be
  // exact.
  vst3::HostStemImport stem{"/tmp/lead.wav", 98.0f, std::string("Lead")};
  ASSERT_TRUE(p.restore_state(*vst3::write_host_stem_import(stem)));
  EXPECT_EQ(p.params().locked_tempo.load(), 98.0);
  EXPECT_EQ(p.params().host_tempo.load(), 98.0);
  EXPECT_EQ(p.status(), "Analyzing full vocal track\xE2\x80\xA6");
  ASSERT_TRUE(wait_until([&] { return fake.file_analyses.load() == 1; }));
  // The counter rises before the fake returns its failure, so that failure may or may not have
  // been collected by now. The rerun must be offered either way.
  EXPECT_TRUE(p.view_snapshot().can_rerun_host_import);
}

// ----- parameters -----

TEST(ProcessorParameters, CaptureFollowsParameterZero) {
  PluginProcessor p(48000);
  std::uint64_t before = count(p);
  p.set_parameter(0, 0.2f);  // idle: nothing
  EXPECT_EQ(count(p), before);
  EXPECT_FALSE(p.capturing());
  // The value acts as a switch: 0.2 leaves capture off and 0.7 starts it, after which the
  // parameter reads back as 1.0 and not as 0.7.
  p.set_parameter(0, 0.7f);
  EXPECT_TRUE(p.capturing());
  EXPECT_EQ(p.parameter_value(0), 1.0f);
  // NaN counts as off, so it ends the running capture just as a low value would.
  p.set_parameter(0, std::numeric_limits<float>::quiet_NaN());
  EXPECT_FALSE(p.capturing());
  // Read directly, because taking a view collects finished jobs and could already have cleared
  // this text for a take without audio.
  EXPECT_EQ(p.job_status(), "Analyzing captured vocal\xE2\x80\xA6");
}

TEST(ProcessorParameters, OutputLevelReadsBackAsStoredAndAfterARestore) {
  PluginProcessor p(48000);
  p.set_parameter(3, 0.25f);
  EXPECT_EQ(p.parameter_value(3), 0.25f);
  ludmark::PluginStateWire wire;
  wire.output_gain = 1.8f;
  ASSERT_TRUE(p.restore_state(blob_of(wire)));
  EXPECT_FLOAT_EQ(p.parameter_value(3), 1.8f);
  p.set_parameter(2, std::numeric_limits<float>::infinity());  // counts as 0
  EXPECT_EQ(p.parameter_value(2), 0.0f);
  // The audio-side handles refuse id 0, although set_parameter accepts it and starts a capture,
  // and they refuse ids past the last parameter.
  EXPECT_FALSE(p.audio_handles().apply_parameter(0, 1.0f));
  EXPECT_FALSE(p.audio_handles().apply_parameter(4, 1.0f));
}

TEST(ProcessorParameters, TheRateIsClampedAndTheSameRateSchedulesOnce) {
  FakeServices fake;
  PluginProcessor p(48000, fake.make());
  p.set_sample_rate(7000);
  EXPECT_EQ(p.params().sample_rate->load(), 8000u);
  p.set_sample_rate(500000);
  EXPECT_EQ(p.params().sample_rate->load(), 384000u);
  EXPECT_EQ(fake.renders.load(), 0);  // no engine: nothing to prepare

  p.load_vocal(loaded(two_second_project()), {});
  p.set_sample_rate(44100);
  // The first render has to begin before the rate is repeated. Otherwise the debounce could merge
  // two requests into one render, and the count would stay at 1 even if the repeat had scheduled
  // something.
  ASSERT_TRUE(wait_until([&] { return fake.renders.load() == 1; }));
  p.set_sample_rate(44100);
  // A second request would keep the render thread from idling until rendered too.
  ASSERT_NO_FATAL_FAILURE(wait_for_idle_renderer());
  EXPECT_EQ(fake.renders.load(), 1);
}

// ----- commands -----

TEST(ProcessorCommands, SeeksAreClampedToTheSource) {
  const struct {
    bool engine;
    double seconds;
    double want;
  } cases[] = {
      {true, -3.0, 0.0}, {true, 9.0, 2.0}, {true, 1.5, 1.5}, {true, kNaN, 0.0}, {false, 1.5, 0.0}};
  // The range is 0 to the length of the source, 96000 / 48000 = 2 s, so 9.0 lands on 2.0. NaN goes
  // to the start, and without an engine there is no length, so 1.5 ends at 0 as well.
  for (const auto& c : cases) {
    PluginProcessor p(48000);
    if (c.engine) p.load_vocal(loaded(two_second_project()), {});
    p.handle_command({.tag = Tag::Seek, .seconds = c.seconds});
    EXPECT_EQ(p.params().position.load(), c.want) << c.seconds;
  }
}

TEST(ProcessorCommands, QuilletWordFollowsPresetAndSwitch) {
  PluginProcessor p(48000);
  p.handle_command({.tag = Tag::SetQuilletEnabled, .flag = true});
  EXPECT_EQ(p.params().dsp_selection.load(), 0u);  // no preset: stays off
  p.handle_command({.tag = Tag::SelectQuilletPreset, .index = 16});
  EXPECT_EQ(p.params().dsp_selection.load(), 35u);
  // Switching off clears only the lowest bit, 35 to 34, so the chosen preset is remembered. An
  // index out of range, as below, clears the whole word.
  p.handle_command({.tag = Tag::SetQuilletEnabled, .flag = false});
  EXPECT_EQ(p.params().dsp_selection.load(), 34u);
  p.handle_command({.tag = Tag::SelectQuilletPreset, .index = 17});
  EXPECT_EQ(p.params().dsp_selection.load(), 0u);
}

TEST(ProcessorCommands, CommandsWithNothingToDoLeaveTheCounter) {
  PluginProcessor p(48000);
  const std::uint64_t before = count(p);
  p.handle_command(ProcessorCommand::of(Tag::RerunHostImport));
  p.handle_command(ProcessorCommand::of(Tag::FinishCapture));
  p.handle_command(ProcessorCommand::of(Tag::TogglePlay));
  // Without an engine there is nothing to export, so the command neither starts a job nor sets a
  // message.
  p.handle_command({.tag = Tag::ExportAudio, .destination = "/tmp/never.wav"});
  EXPECT_EQ(count(p), before);
  EXPECT_EQ(p.status(), ludmark::kReadyStatus);
  EXPECT_FALSE(p.job_status());
  p.handle_command(ProcessorCommand::of(Tag::ToggleLoop));  // always counts
  EXPECT_EQ(count(p), before + 1);
}

TEST(ProcessorCommands, OutputCommandsBeyondSixtyFourPendingAreDropped) {
  PluginProcessor p(48000);
  // No audio block is processed in this test, so nothing takes commands out of the queue. Of the
  // 100 sent, those past the first 64 must be discarded without making the caller wait.
  for (int i = 0; i < 100; ++i) p.handle_command(ProcessorCommand::of(Tag::Stop));
  EXPECT_FALSE(p.params().preview_playing.load());  // no crash, nothing blocked
}

// ----- job results -----

TEST(ProcessorResults, ARenderForAnOlderRevisionIsDropped) {
  // Both passes run the same render. Only the second changes the project between the posting of
  // the outcome and its collection.
  for (const bool edit_between : {false, true}) {
    FakeServices fake;
    PluginProcessor p(48000, fake.make());
    const ludmark::Project project = two_second_project();
    p.load_vocal(loaded(project), {});
    p.refresh_render();
    ASSERT_TRUE(wait_until([&] { return fake.renders.load() == 1; }));
    // The event that the render thread, done with the render, is idle until the next
    // request: its outcome is posted by then.
    ASSERT_NO_FATAL_FAILURE(wait_for_idle_renderer());
    if (edit_between) {
      ludmark::Project edited = project;
      edited.name = "Edited";
      // engine() gives read-only access, so the cast is needed to commit directly. This moves the
      // engine to a newer revision without going through the processor, which leaves the posted
      // outcome belonging to the older one.
      const auto committed = const_cast<ludmark::PitchEngine&>(p.engine()->engine)
                                 .commit(ludmark::ProjectState(edited), {});
      ASSERT_TRUE(committed) << committed.error().text();
    }
    p.collect_results();
    // The overview is set only when the outcome's revision still matches at collection, so its
    // presence tells whether the render was taken over.
    EXPECT_EQ(p.engine()->corrected_overview != nullptr, !edit_between);
  }
}

TEST(ProcessorResults, AFailedAnalysisBecomesNoticeAndStatusThroughTheView) {
  FakeServices fake;
  PluginProcessor p(48000, fake.make());
  p.import_host_stem({"/tmp/missing.wav", std::nullopt, std::nullopt}, false, 120.0f);
  // No longer pending means the outcome is posted but not yet applied. It is view_snapshot that
  // collects it and turns it into texts.
  ASSERT_TRUE(wait_until([&] { return !p.analysis().pending(); }));
  const ludmark::ProcessorView view = p.view_snapshot();  // no command in between
  EXPECT_EQ(view.notice, "invalid input: cannot read /tmp/missing.wav");
  EXPECT_EQ(view.status, "invalid input: cannot read /tmp/missing.wav");
  EXPECT_FALSE(view.job_status);
}

TEST(ProcessorResults, ATakeStoppedBeforeAnyAudioEndsAtOnceWithItsMessage) {
  FakeServices fake;
  PluginProcessor p(48000, fake.make());
  p.handle_command(ProcessorCommand::of(Tag::StartCapture));
  // No process_block call came between start and finish, so the take holds no frames and ends with
  // a message instead of an analysis.
  p.handle_command(ProcessorCommand::of(Tag::FinishCapture));  // no block arrived
  ASSERT_TRUE(wait_until([&] { return !p.analysis().pending(); }));
  const ludmark::ProcessorView view = p.view_snapshot();  // no command in between
  EXPECT_EQ(view.status, ludmark::kEmptyTakeText);
  EXPECT_EQ(view.notice, ludmark::kEmptyTakeText);
  EXPECT_FALSE(view.job_status) << "the analysis status stays with nothing to analyse";
  EXPECT_FALSE(view.progress);
  EXPECT_FALSE(view.capturing);
  // Capture is available again: the next take records and is analysed.
  p.handle_command(ProcessorCommand::of(Tag::StartCapture));
  EXPECT_TRUE(p.capturing());
  // Starting a new take clears the notice left by the empty one.
  EXPECT_FALSE(p.view_snapshot().notice);
}

// ----- view -----

TEST(ProcessorView, TempoAndTimeSignatureReadings) {
  PluginProcessor p(48000);
  p.params().host_tempo.store(96.0);
  // Outside the accepted 20 to 320, so the view ignores the lock and shows the host's 96.
  p.params().locked_tempo.store(400.0);
  const struct {
    std::uint16_t numerator, denominator, want_numerator, want_denominator;
  } cases[] = {{0, 0, 1, 1}, {3, 32, 3, 16}, {3, 4, 3, 4}, {7, 8, 7, 8}};
  // Each part is brought into range by itself: 0/0 becomes 1/1, and 3/32 becomes 3/16 because the
  // denominator stops at 16 while the numerator is not rescaled.
  for (const auto& c : cases) {
    p.params().set_time_signature(c.numerator, c.denominator);
    const ludmark::ProcessorView view = p.view_snapshot();
    EXPECT_EQ(view.tempo_bpm, 96.0);
    EXPECT_EQ(view.time_signature_numerator, c.want_numerator);
    EXPECT_EQ(view.time_signature_denominator, c.want_denominator);
  }
}

TEST(ProcessorView, ABusyWorkerWithoutJobStatusShowsTheAnalysis) {
  FakeServices fake;
  PluginProcessor p(48000, fake.make());
  p.import_host_stem({"/tmp/a.wav", std::nullopt, std::nullopt}, false, 120.0f);
  ASSERT_TRUE(wait_until([&] { return !p.analysis().pending(); }));
  {
    // Set only after the first analysis has finished, so that just the second one is held.
    std::lock_guard lock(fake.mutex);
    fake.hold = true;
  }
  p.import_host_stem({"/tmp/b.wav", std::nullopt, std::nullopt}, false, 120.0f);
  ASSERT_TRUE(wait_until([&] { return fake.file_analyses.load() == 2; }));
  // Collecting the first failure clears the job status while the second runs.
  const ludmark::ProcessorView view = p.view_snapshot();
  // This is the view's own fallback text, shown because the worker is busy. It differs from the
  // "Analyzing full vocal track" status seen when an import starts.
  EXPECT_EQ(view.job_status, "Analyzing vocal track\xE2\x80\xA6");
  EXPECT_TRUE(view.progress);
  // Without this the held analysis would run on until its 3 s cap.
  fake.let_go();
}

TEST(ProcessorView, TheNextAnalysisIsNeuralOnlyWithBothRuntimeAndModel) {
  const struct {
    bool runtime, model, neural;
  } cases[] = {
      {false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
  for (const auto& c : cases) {
    FakeServices fake;
    ludmark::ProcessorServices services = fake.make();
    // The probes capture `c` by reference, which holds because each processor is destroyed within
    // its own loop pass.
    services.runtime_probe = [&](const ludmark::EngineConfig&) { return c.runtime; };
    services.model_probe = [&](const ludmark::EngineConfig&) { return c.model; };
    PluginProcessor p(48000, std::move(services));
    EXPECT_EQ(p.view_snapshot().next_analysis_neural, c.neural)
        << "runtime " << c.runtime << ", model " << c.model;
  }
}

TEST(ProcessorView, TheDefaultView) {
  const ludmark::ProcessorView view = ludmark::default_processor_view();
  EXPECT_EQ(view.title, "Vocal Session");
  // The default view has its own short status, not the kReadyStatus text of a freshly made
  // processor.
  EXPECT_EQ(view.status, "VST3 Ready");
  EXPECT_EQ(view.tempo_bpm, 120.0);
  EXPECT_EQ(view.sample_rate, 48000u);
  EXPECT_EQ(view.time_signature_numerator, 4);
  EXPECT_EQ(view.time_signature_denominator, 4);
  EXPECT_EQ(view.output_gain, 1.0f);
  EXPECT_FALSE(view.engine || view.notice || view.job_status || view.capturing);
}

// ----- audio -----

TEST(ProcessorAudio, ABusyAudioStatePassesInputThroughWithoutWaitingOrAllocating) {
  PluginProcessor p(48000);
  const ludmark::AudioHandles handles = p.audio_handles();
  std::mutex m;
  std::condition_variable cv;
  bool held = false, done = false;
  // Takes the audio lock on another thread and keeps it until `done` is set. The separate mutex
  // `m` serves only the handshake between the two threads.
  std::thread holder([&] {
    handles.audio->lock.with_lock([&] {
      std::unique_lock lock(m);
      held = true;
      cv.notify_all();
      cv.wait(lock, [&] { return done; });
    });
  });
  {
    std::unique_lock lock(m);
    // Blocks are processed only once the lock is known to be taken; otherwise the call could find
    // it free and prove nothing.
    cv.wait(lock, [&] { return held; });
  }
  // The outputs start at 9.0, a value found in neither input, so an output left unwritten cannot
  // pass for a copied one.
  std::vector<float> in_l(256, 0.5f), in_r(256, -0.25f), out_l(256, 9.0f), out_r(256, 9.0f);
  std::size_t allocations = 0;
  {
    // The buffers are allocated before the counter starts, and the total is read while it is still
    // alive, so the count covers the two calls and little else.
    testing_support::AllocationCounter counter;
    p.process_block(std::span<const float>(in_l), std::span<const float>(in_r), out_l, out_r, {});
    // The holder lets go only after this point, so a call that waited for the lock would hang the
    // test. Setting a parameter must therefore work without it.
    EXPECT_TRUE(handles.apply_parameter(3, 0.4f));
    allocations = counter.allocations();
  }
  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(out_l, in_l);
  EXPECT_EQ(out_r, in_r);
  EXPECT_FLOAT_EQ(p.parameter_value(3), 0.4f);
  {
    std::lock_guard lock(m);
    done = true;
  }
  cv.notify_all();
  holder.join();
}

TEST(ProcessorAudio, APoisonedAudioStatePassesThroughAndSkipsTheReset) {
  PluginProcessor p(48000);
  const ludmark::AudioHandles handles = p.audio_handles();
  try {
    // An exception leaving the locked section marks the state as poisoned. The catch keeps it from
    // ending the test.
    handles.audio->lock.with_lock([] { throw std::runtime_error("broken"); });
  } catch (const std::runtime_error&) {
  }
  std::vector<float> in_l(64, 0.5f), in_r(64, 0.25f), out_l(64), out_r(64);
  p.process_block(std::span<const float>(in_l), std::span<const float>(in_r), out_l, out_r, {});
  EXPECT_EQ(out_l, in_l);
  EXPECT_EQ(out_r, in_r);
  p.params().peak_left.store(0.7f);
  p.reset_audio();
  // The reset is skipped on a poisoned state, so the meter keeps the 0.7 set just before instead
  // of going to 0.
  EXPECT_EQ(p.params().peak_left.load(), 0.7f);
}

TEST(ProcessorAudio, ABlockThroughTheOutputWritesTheMeters) {
  PluginProcessor p(48000);
  std::vector<float> in_l(256, 0.5f), in_r(256, 0.5f), out_l(256), out_r(256);
  vst3::TransportSnapshot transport;
  transport.numerator = 3;
  transport.denominator = 4;
  p.process_block(std::span<const float>(in_l), std::span<const float>(in_r), out_l, out_r,
                  transport);
  // The signature given with the block reaches the view through the shared parameters, which
  // process_block fills from the transport.
  const ludmark::ProcessorView view = p.view_snapshot();
  EXPECT_EQ(view.time_signature_numerator, 3);  // 3/4 stays 3/4
  EXPECT_EQ(view.time_signature_denominator, 4);
  // With an intact audio state the reset does run and sets the meter to 0, the counterpart of the
  // poisoned case above.
  p.reset_audio();
  EXPECT_EQ(p.params().peak_left.load(), 0.0f);
}

}  // namespace
