/*
 * Drives the application model through a fake worker, fake dialogs and an in-memory settings file,
 * and checks what it shows and what it submits. A call on the model puts a job in the worker's
 * list, and the test then delivers the matching event by hand, so the order of results is fully
 * under its control. Each event carries a job ticket, and the model acts on a result only if the
 * ticket is the one it waits for. A dialog's answer has to be queued before the call that opens
 * it, and an empty queue counts as cancelled. Playback tests add a real engine on a scripted
 * output device.
 */
#include "state/model/app_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "audio_device/fake_backend.h"
#include "model/app_model_fakes.h"
#include "tamblin/playback_engine.h"
#include "testing/signals.h"

namespace tamblin::app {
namespace {

using testing::ModelRig;

constexpr std::string_view kBusy = "Another task is already running. Wait for it to finish.";

// A refused open must leave no trace apart from its message: no job, no new ticket, and no pending
// action that would run once the separation ends.
TEST(AppModel, OpenDuringASeparationIsRefusedAndTheSeparationGoesOn) {
  ModelRig rig;
  rig.load_audio("/music/song.wav");
  rig->separate(false);
  ASSERT_EQ(rig->job_stage(), WorkerStage::Prepare);
  const JobTicket separation = rig->current_job();
  // Counted after the separation was submitted, so an unchanged count means the open added
  // nothing.
  const std::size_t submitted = rig.worker->jobs.size();

  rig->open_path("/music/other.wav");
  EXPECT_EQ(rig->status_message(), std::string(kBusy));
  EXPECT_EQ(rig.worker->jobs.size(), submitted);
  EXPECT_EQ(rig->current_job(), separation);
  EXPECT_FALSE(rig->pending_action());

  // Its progress still counts.
  rig.deliver(ProgressEvent{separation, true, 0.5f,
                            StageRecord{WorkerStage::Separate, false, StageCounts{2, 6}}});
  // The label takes its numbers from the event's StageCounts, here {2, 6}.
  EXPECT_EQ(rig->job_label(), "Separating six stems \u00B7 2/6");
}

TEST(AppModel, ResultsOfAnOlderJobChangeNothing) {
  ModelRig rig;
  rig.load_audio("/music/song.wav");
  const JobTicket opened = rig.last_ticket();
  rig->analyze_harmony();
  const JobTicket analysis = rig->current_job();
  ASSERT_NE(analysis, opened);

  // Each ticket misses the running job in its own way: the earlier open's ticket, a serial one too
  // low, and a generation one too high with the right serial. The model therefore has to compare
  // both parts.
  const std::vector<WorkerEvent> stale = {
      SeparatedEvent{opened, {}, {}},
      HarmonyAnalyzedEvent{JobTicket{analysis.generation, analysis.serial - 1}, {}},
      FailedEvent{JobTicket{analysis.generation + 1, analysis.serial}, "boom"},
      ProgressEvent{opened, true, 0.9f, plain_stage(WorkerStage::Export)},
  };
  for (const WorkerEvent& e : stale) rig.deliver(e);
  EXPECT_EQ(rig->current_job(), analysis);
  EXPECT_EQ(rig->job_stage(), WorkerStage::Harmony);
  EXPECT_EQ(rig->job_label(), "Analyzing chords and key");
  // The counter stays at zero, so none of the dropped results was taken as an edit.
  EXPECT_EQ(rig->edit_counter(), 0u);
  EXPECT_FALSE(rig->status_message());

  // With no job at all, a result is stale too.
  rig.deliver(FailedEvent{analysis, "late"});
  // The failure just before carried the right ticket and ended the analysis. The same ticket is
  // now stale, so this result must change neither the message nor the edit counter.
  rig.deliver(HarmonyAnalyzedEvent{analysis, {}});
  EXPECT_EQ(rig->status_message(), "late");
  EXPECT_EQ(rig->edit_counter(), 0u);
}

TEST(AppModel, RecentFilesKeepEightMostRecentFirst) {
  ModelRig rig;
  // Nine files go into a list of eight, so the first one falls out.
  for (int i = 1; i <= 9; ++i) rig->remember_recent_file("/f" + std::to_string(i));
  ASSERT_EQ(rig->recent_files().size(), 8u);
  EXPECT_EQ(rig->recent_files().front(), "/f9");
  EXPECT_EQ(rig->recent_files().back(), "/f2");  // the oldest, /f1, dropped

  // A file already in the list moves to the front instead of being added again, so the size stays
  // at eight and nothing else is dropped.
  rig->remember_recent_file("/f5");
  EXPECT_EQ(rig->recent_files().size(), 8u);
  EXPECT_EQ(rig->recent_files()[0], "/f5");
  EXPECT_EQ(std::count(rig->recent_files().begin(), rig->recent_files().end(), "/f5"), 1);
  // Saved at once, into the settings file.
  ASSERT_TRUE(rig.settings->stored && *rig.settings->stored);
  EXPECT_EQ((*rig.settings->stored)->recentFiles, rig->recent_files());
}

// Zero, negative, infinite and NaN answers leave the tempo empty. An estimate of 128 fills an
// empty tempo but does not replace the 90 that a project brought with it.
TEST(AppModel, TempoResultsOnlyFillAnEmptyTempoWithAPositiveFiniteValue) {
  struct Case {
    float bpm;
    std::optional<float> preset;
    std::optional<float> expected;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {0.0f, {}, {}},    {-1.0f, {}, {}},     {inf, {}, {}},
      {std::nanf(""), {}, {}}, {128.0f, 90.0f, 90.0f}, {128.0f, {}, 128.0f},
  };
  for (const Case& c : cases) {
    ModelRig rig;
    rig.load_audio("/music/song.wav");
    // Kept now because opening the project below submits another job, after which last_ticket()
    // would no longer name the decode.
    const JobTicket decode = rig.last_ticket();
    if (c.preset) {
      // A project that already carries a tempo, opened after the decode.
      rig->open_path("/music/song.wendra");
      PracticeSession session;
      session.currentAudioPath = "/music/song.wav";
      session.bpm = c.preset;
      rig.deliver(ProjectOpenedEvent{rig.last_ticket(), session, {}, {}, {}});
    }
    // The tempo answer belongs to the decode that asked for it.
    rig.deliver(TempoEstimatedEvent{decode, true, c.bpm});
    EXPECT_EQ(rig->session().bpm, c.expected) << c.bpm;
  }
}

// An analysis can finish without finding a tempo, which the event's false flag says. The pending
// state has to end then too, with the session's tempo still empty.
TEST(AppModel, ATempoAnalysisWithoutATempoEndsTheEstimate) {
  ModelRig rig;
  rig.load_audio("/music/sine.wav");
  EXPECT_TRUE(rig->tempo_pending()) << "estimating while the analysis runs";
  rig.deliver(TempoEstimatedEvent{rig.last_ticket(), false, 0.0f});
  EXPECT_FALSE(rig->tempo_pending()) << "the no-tempo state, not estimating for ever";
  EXPECT_FALSE(rig->session().bpm);
}

// Values outside the range are moved to the nearest limit, so 2.5 becomes 2.0 and -1.0 becomes
// 0.0, while 0.7 is stored as given.
TEST(AppModel, StemVolumeIsLimitedToZeroToTwo) {
  struct Case {
    float given, stored;
  };
  for (const Case c : {Case{2.5f, 2.0f}, Case{-1.0f, 0.0f}, Case{0.7f, 0.7f}}) {
    ModelRig rig;
    rig->set_stem_volume(StemKind::Bass, c.given);
    EXPECT_EQ(rig->session().stem_state(StemKind::Bass).volume, c.stored) << c.given;
    // Setting a stem's volume directly also moves the mix off its named preset.
    EXPECT_EQ(rig->mix_preset(), kMixPresetHandEdited);
  }
}

TEST(AppModel, ClearingTheLoopRemovesItWithItsMarkers) {
  ModelRig rig;
  rig.load_audio("/music/song.wav");
  rig->apply_commands({editor::command::SetLoop{{1'000, 5'000, true}}});
  // Asserted first, since the check after ClearLoop would prove nothing if the loop had never been
  // set.
  ASSERT_TRUE(rig->session().loopRegion);
  rig->apply_commands({editor::command::ClearLoop{}});
  EXPECT_FALSE(rig->session().loopRegion) << "not only switched off";
  EXPECT_TRUE(rig->has_unsaved_edits());
}

TEST(AppModel, TitleNamesTheSongAndMarksUnsavedEdits) {
  ModelRig rig;
  TitleCache cache;
  // take_change() hands out a title only when it differs from the one it gave last, so the window
  // is not sent the same text again.
  EXPECT_EQ(cache.take_change(rig->window_title()), "Tamblin");
  EXPECT_EQ(cache.take_change(rig->window_title()), std::nullopt);  // sent once

  // The path given here becomes the project path once the result arrives, and that is why the
  // later save needs no dialog.
  rig->open_path("/music/song.wendra");
  EXPECT_EQ(rig->job_label(), "Opening project");
  PracticeSession session;
  session.currentAudioPath = "/music/song.wav";
  rig.deliver(ProjectOpenedEvent{rig.last_ticket(), session, {}, {}, {}});
  EXPECT_EQ(rig->window_title(), "Tamblin \u00B7 song.wav");
  EXPECT_EQ(rig->status_line(), "Project opened");
  EXPECT_EQ(rig->project_path(), std::filesystem::path("/music/song.wendra"));
  EXPECT_EQ(cache.take_change(rig->window_title()), "Tamblin \u00B7 song.wav");
  EXPECT_EQ(cache.take_change(rig->window_title()), std::nullopt);

  // Any edit after the open is enough to add the bullet to the title.
  rig->set_stem_volume(StemKind::Vocals, 0.5f);
  EXPECT_EQ(rig->window_title(), "Tamblin \u00B7 song.wav \u2022");

  rig->save_project(false);  // to the project path: no dialog
  EXPECT_TRUE(rig.dialogs->calls.empty());
  ASSERT_TRUE(std::holds_alternative<SaveProjectJob>(rig.worker->jobs.back()));
  EXPECT_EQ(std::get<SaveProjectJob>(rig.worker->jobs.back()).path, "/music/song.wendra");
  rig.deliver(ProjectSavedEvent{rig.last_ticket(), "/music/song.wendra"});
  // The bullet goes because nothing was edited between the save request and its result.
  // AnEditDuringTheSaveBringsThePromptBack shows the other outcome.
  EXPECT_EQ(rig->window_title(), "Tamblin \u00B7 song.wav");
  EXPECT_EQ(rig->status_line(), "Project saved");

  // Nothing loaded: the product name alone, unsaved or not.
  EXPECT_EQ(window_title("", true), "Tamblin");
}

// The quit and open flows through the unsaved-changes prompt.
struct Edited : ModelRig {
  // Leaves a song with one unsaved edit and no project path, so a discarding action has to prompt,
  // and saving has to ask for a file.
  Edited() {
    load_audio("/music/song.wav");
    model->set_master_volume(0.5f);
  }
};

// Takes each answer to the prompt in turn. Cancel keeps the edits and forgets the quit, Don't Save
// quits at once, and Save quits only after the file is written. The first block sends the Quit
// command, and the others call the request it leads to.
TEST(AppModel, QuitWithUnsavedEditsAsksFirst) {
  {
    Edited rig;
    rig->apply_commands({editor::command::Quit{}});
    ASSERT_TRUE(rig->prompt_waiting());
    EXPECT_FALSE(rig->quit_confirmed());
    rig->answer_prompt(PromptAnswer::Cancel);
    EXPECT_FALSE(rig->pending_action());
    EXPECT_FALSE(rig->quit_confirmed());
    EXPECT_TRUE(rig->has_unsaved_edits());
  }
  {
    Edited rig;
    rig->request_discarding_action({DiscardingKind::Quit, {}});
    rig->answer_prompt(PromptAnswer::DontSave);
    EXPECT_TRUE(rig->quit_confirmed());
    // After that no further action is taken.
    rig->open_path("/music/other.wav");
    // An open with unsaved edits would normally wait behind the prompt. Once the quit is confirmed
    // it is not even kept as pending.
    EXPECT_FALSE(rig->pending_action());
  }
  {
    Edited rig;
    rig->request_discarding_action({DiscardingKind::Quit, {}});
    // Queued before the answer, because answering Save opens the dialog within the same call.
    rig.dialogs->answers.push_back(std::filesystem::path("/music/song.wendra"));
    rig->answer_prompt(PromptAnswer::Save);
    ASSERT_EQ(rig.dialogs->calls.size(), 1u);
    EXPECT_EQ(rig.dialogs->calls[0].title, "Save Project");
    // Proposed from song.wav, as the session has no project path yet.
    EXPECT_EQ(rig.dialogs->calls[0].suggested, "song.wendra");
    EXPECT_TRUE(rig->save_in_flight());
    EXPECT_FALSE(rig->quit_confirmed());  // not before the save finished
    rig.deliver(ProjectSavedEvent{rig.last_ticket(), "/music/song.wendra"});
    EXPECT_TRUE(rig->quit_confirmed());
  }
  {
    Edited rig;  // a cancelled save dialog drops the quit
    rig->request_discarding_action({DiscardingKind::Quit, {}});
    // With no dialog answer queued, the save is cancelled. The quit has to go with it, or a later
    // save would suddenly close the program.
    rig->answer_prompt(PromptAnswer::Save);
    EXPECT_FALSE(rig->pending_action());
    EXPECT_FALSE(rig->quit_confirmed());
    EXPECT_FALSE(rig->save_in_flight());
  }
}

TEST(AppModel, QuitWithNothingUnsavedHappensAtOnce) {
  ModelRig rig;
  rig->request_discarding_action({DiscardingKind::Quit, {}});
  // Without edits there is no prompt and no job, so the quit is confirmed inside the request
  // itself.
  EXPECT_TRUE(rig->quit_confirmed());
  rig->shutdown();
  EXPECT_TRUE(rig.worker->shut_down);
}

TEST(AppModel, OpenWithEditsOpensOnlyAfterTheSave) {
  Edited rig;
  rig->open_path("/music/next.wav");
  ASSERT_TRUE(rig->prompt_waiting());
  rig.dialogs->answers.push_back(std::filesystem::path("/music/song.wendra"));
  rig->answer_prompt(PromptAnswer::Save);
  // Counted after the save job was submitted, so the one extra job below is the open.
  const std::size_t jobs = rig.worker->jobs.size();
  // The finished save lets the pending action go on, with the path the user first asked for.
  rig.deliver(ProjectSavedEvent{rig.last_ticket(), "/music/song.wendra"});
  ASSERT_EQ(rig.worker->jobs.size(), jobs + 1);
  ASSERT_TRUE(std::holds_alternative<OpenAudioJob>(rig.worker->jobs.back()));
  EXPECT_EQ(std::get<OpenAudioJob>(rig.worker->jobs.back()).path, "/music/next.wav");
  EXPECT_TRUE(rig->opening_in_flight());
  EXPECT_EQ(rig->job_label(), "Decoding audio");
}

TEST(AppModel, AnEditDuringTheSaveBringsThePromptBack) {
  Edited rig;
  rig->open_path("/music/next.wav");
  rig.dialogs->answers.push_back(std::filesystem::path("/music/song.wendra"));
  rig->answer_prompt(PromptAnswer::Save);
  ASSERT_TRUE(rig->save_in_flight());
  EXPECT_FALSE(rig->prompt_waiting());
  // This edit comes after the save was submitted, so the file being written does not contain it.
  // When the save finishes the session still counts as edited, and opening the next song now would
  // lose the change.
  rig->set_speed(0.75);
  const std::size_t jobs = rig.worker->jobs.size();
  rig.deliver(ProjectSavedEvent{rig.last_ticket(), "/music/song.wendra"});
  EXPECT_EQ(rig.worker->jobs.size(), jobs);  // nothing opened
  EXPECT_TRUE(rig->has_unsaved_edits());
  EXPECT_TRUE(rig->prompt_waiting());
  // The action itself survives the save, so the user answers again without having to pick the file
  // a second time.
  EXPECT_EQ(rig->pending_action(), (DiscardingAction{DiscardingKind::OpenAudio, "/music/next.wav"}));
}

TEST(AppModel, StageLabelsComeFromTheOneStageTable) {
  ModelRig rig;
  struct Case {
    StageRecord stage;
    std::string_view label;
  };
  // A total of zero, as in {3, 0}, drops the count and leaves the plain label. For Encode the
  // record's flag picks the format: true gives MP3 and false gives WAV.
  const Case cases[] = {
      {{WorkerStage::WriteStems, false, StageCounts{3, 6}}, "Saving stems \u00B7 3/6"},
      {{WorkerStage::WriteStems, false, StageCounts{3, 0}}, "Saving stems"},
      {{WorkerStage::Encode, true, {}}, "Encoding \u00B7 MP3"},
      {{WorkerStage::Encode, false, {}}, "Encoding \u00B7 WAV"},
      {plain_stage(WorkerStage::Audio), "Decoding audio"},
      {plain_stage(WorkerStage::Finalize), "Finishing export"},
  };
  for (const Case& c : cases) EXPECT_EQ(rig->stage_label(c.stage), c.label);

  rig->set_language(Language::German);
  // The label is looked up at the time of the call, so a change of language shows at once.
  EXPECT_EQ(rig->stage_label(plain_stage(WorkerStage::Audio)), "Audio wird dekodiert");
}

TEST(AppModel, AFailedJobClearsTheLabelShowsItsTextAndRecomputesTheStatusLine) {
  ModelRig rig;
  rig.load_audio("/music/song.wav");
  EXPECT_EQ(rig->status_line(), "Audio loaded");
  rig->separate(false);
  const JobTicket ticket = rig->current_job();
  // Moves the job to a counted stage first, so that there is a label for the failure to clear.
  rig.deliver(ProgressEvent{ticket, true, 0.3f,
                            StageRecord{WorkerStage::WriteStems, false, StageCounts{3, 6}}});
  EXPECT_EQ(rig->status_bar_model().job_label, "Saving stems \u00B7 3/6");
  rig.deliver(FailedEvent{ticket, "Could not write the stems"});
  EXPECT_FALSE(rig->job_running());
  EXPECT_EQ(rig->job_label(), "");
  EXPECT_EQ(rig->status_message(), "Could not write the stems");
  // The line is worked out anew and does not return to "Audio loaded", which belonged to the open.
  // The failure's text is kept apart, in the status message.
  EXPECT_EQ(rig->status_line(), "Ready");
  EXPECT_FALSE(rig->status_bar_model().job_label);
}

// The line goes from the empty session to the ready stems, and then to the same state in another
// language.
TEST(AppModel, StatusLineFollowsTheSession) {
  ModelRig rig;
  EXPECT_EQ(rig->status_line(), "Empty session");
  rig.load_audio("/music/song.wav");
  rig->separate(false);
  // Built with the running job's ticket, as the model would drop the result otherwise.
  SeparatedEvent separated{rig->current_job(), {}, {}};
  separated.stemPaths.set(StemKind::Vocals, "/stems/vocals.wav");
  rig.deliver(separated);
  EXPECT_EQ(rig->status_line(), "Stems ready");
  EXPECT_TRUE(rig->has_unsaved_edits());
  rig->set_language(Language::French);  // empties the line; computed anew
  rig->refresh_status_line();
  EXPECT_EQ(rig->status_line(), "Stems prêts") << "the French catalog text";
}

TEST(AppModel, StartProblemsBecomeMessages) {
  {
    // Without a worker an open ends in a message, and no job is left looking as if it were
    // running.
    ModelRig rig(/*with_worker=*/false);
    rig->open_path("/music/song.wav");
    EXPECT_EQ(rig->status_message(), "Background processing is unavailable");
    EXPECT_FALSE(rig->job_running());
  }
  {
    ModelRig rig;
    // The worker's own refusal text is passed on unchanged. The open must not count as in flight,
    // since no result will ever end it.
    rig.worker->refuse = "Background worker queue is busy";
    rig->open_path("/music/song.wav");
    EXPECT_EQ(rig->status_message(), "Background worker queue is busy");
    EXPECT_FALSE(rig->opening_in_flight());
  }
  {
    // This model is built directly and not through ModelRig, because the settings must already be
    // unreadable when the constructor loads them.
    auto file = std::make_shared<testing::SettingsFile>();
    file->stored = std::expected<AppSettings, std::string>(
        std::unexpected(std::string("Settings file is malformed: line 1")));
    AppModelParts parts;
    parts.settings = testing::memory_store(file);
    AppModel model(std::move(parts));
    EXPECT_EQ(model.status_message(),
              "Couldn\u2019t read preferences. Using defaults. \u00B7 Settings file is "
              "malformed: line 1");
    EXPECT_EQ(model.language(), Language::English);
    // A failed save of a setting says so.
    file->fail_saves = true;
    model.toggle_follow_playhead();
    EXPECT_EQ(model.status_message(), "Couldn\u2019t save preferences");
  }
}

TEST(AppModel, SettingsAreSavedOneFieldAtATime) {
  ModelRig rig;
  AppSettings other;
  other.recentFiles = {"/kept.wav"};
  // Replaces the stored settings behind the model's back, as another instance of the program
  // would. A save that wrote out the model's own copy would lose "/kept.wav", so each setter has
  // to read the file, change its one field and write it back.
  rig.settings->stored = std::expected<AppSettings, std::string>(other);
  // The two numbers are indices that are stored by name: 2 becomes "dark" and 3 becomes
  // "graphite".
  rig->set_appearance({2, 3});
  rig->set_chord_display(ChordDisplay::Degree);
  const AppSettings& saved = **rig.settings->stored;
  EXPECT_EQ(saved.appearance.appearance, "dark");
  EXPECT_EQ(saved.appearance.accent, "graphite");
  EXPECT_EQ(saved.chordDisplay, ChordDisplay::Degree);
  EXPECT_EQ(saved.recentFiles, other.recentFiles);  // untouched fields stay
  EXPECT_TRUE(rig->take_theme_changed());
}

TEST(AppModel, ACommandListStopsOnceAnOpenIsInFlight) {
  ModelRig rig;
  using namespace editor::command;
  // The first open is in flight at once, so both the repeated open and the volume change are
  // dropped. That leaves one job and the volume at 1.0.
  rig->apply_commands({OpenAudioPath{"/a.wav"}, OpenAudioPath{"/a.wav"}, SetMaster{0.2f}});
  EXPECT_EQ(rig.worker->jobs.size(), 1u);
  EXPECT_EQ(rig->session().masterVolume, 1.0f);  // dropped after the open
}

// Playback on a scripted output device.
struct PlayingRig {
  // Shared between the test and the engine, so the test can look at the streams that the engine
  // opened.
  std::shared_ptr<audio_device::FakeHost> host = std::make_shared<audio_device::FakeHost>();
  std::unique_ptr<ModelRig> rig;

  PlayingRig() {
    audio_device::FakeDeviceScript device;
    device.name = "Fake";
    device.default_config =
        audio_device::DeviceConfig{48000, 2, audio_device::SampleFormat::F32, {}};
    host->devices.push_back(device);
    // The engine gets a function that supplies the host. The function holds its own reference, so
    // the host lives as long as the engine may ask for it.
    auto engine = std::make_unique<PlaybackEngine>(
        [h = host]() -> std::expected<std::shared_ptr<audio_device::DeviceHost>, std::string> {
          return h;
        });
    rig = std::make_unique<ModelRig>(true, std::move(engine));
  }
  // Gives the model real samples to play, with the same tone in both channels and at the fake
  // device's rate of 48000.
  void load_song() {
    const auto tone = testing_support::sine(440.0, 48000, 9600, 0.3);
    rig->load_audio("/music/song.wav", std::make_shared<const pcm::AudioBuffer>(
                                           pcm::ChannelLayout::stereo(),
                                           testing_support::interleave({tone, tone}), 48000));
  }
};

TEST(AppModel, PlayNeedsAudioAndAPulledDeviceStopsPlaybackWithAMessage) {
  PlayingRig p;
  ModelRig& rig = *p.rig;
  // The model has no audio yet, so the request ends in a message and playback does not start.
  rig->toggle_play();
  EXPECT_EQ(rig->status_message(), "Open an audio file first.");

  p.load_song();
  rig->toggle_play();
  ASSERT_TRUE(rig->session().playerState.playing) << rig->status_message().value_or("");
  EXPECT_EQ(rig->status_bar_model().sample_rate, 48000u);  // the device's rate
  // The message from the first attempt has to be gone once playback starts.
  EXPECT_FALSE(rig->status_message());

  rig->report_stream_error("the audio output device was removed");
  EXPECT_FALSE(rig->session().playerState.playing);
  EXPECT_EQ(rig->status_message(),
            "Audio output stream error: the audio output device was removed");
  // Stopping is not enough: the streams on the lost device must be closed as well.
  for (const auto& stream : p.host->streams()) EXPECT_FALSE(stream.alive);
  // Nothing loaded any more: a second report says nothing new.
  rig->dismiss_status_message();
  // The first report already took the playback down, so a repeated one must not bring back a
  // message the user has dismissed.
  rig->report_stream_error("again");
  EXPECT_FALSE(rig->status_message());

  // Play starts again on the next request.
  rig->toggle_play();
  // The failure leaves no lasting block: the song is still loaded and the same call starts it
  // again.
  EXPECT_TRUE(rig->session().playerState.playing);
}

}  // namespace
}  // namespace tamblin::app
