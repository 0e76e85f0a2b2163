// The application model with its hosted plug-ins and its export request: the menus'
// master insert and companion commands reach the operations, an open drops the master
// insert, and the export asks for its destination under the proposed name.

#include <gtest/gtest.h>

#include <limits>

#include "model/app_model_fakes.h"
#include "model/hosted_plugin_fakes.h"

namespace tamblin::app {
namespace {

using testing::FakeCompanions;
using testing::FakeNattle;
using testing::FakeNattleLog;
using testing::ModelRig;
using namespace editor::command;

// A model whose master insert and companions are fakes, with a song loaded.
struct HostedRig {
  // Declared before the rig, so it is destroyed after it. The fakes write their loads, live count
  // and opened editors here, and the model may still hold an insert when the rig goes down.
  FakeNattleLog nattle;
  std::optional<std::string> refuse_load;  // the next loads fail with this text
  // Borrowed: the model's parts own the port, so the pointer is good only as long as the rig
  // lives.
  FakeCompanions* companions = nullptr;
  std::unique_ptr<ModelRig> rig;

  HostedRig() {
    // The callback edits the parts before the model is built from them. The insert factory keeps
    // `this` and runs at later loads, so a HostedRig has to stay where it was constructed.
    rig = std::make_unique<ModelRig>(true, nullptr, [this](AppModelParts& parts) {
      parts.master_inserts = [this](std::uint32_t rate, const std::optional<std::string>& saved)
          -> std::expected<std::unique_ptr<MasterInsert>, std::string> {
        // Recorded before the refusal check, so a load that fails is counted too. The restore test
        // relies on that for its refused case.
        nattle.loads.emplace_back(rate, saved);
        // Read at each load and not at construction, so a test can set the text after the rig is
        // built.
        if (refuse_load) return std::unexpected(*refuse_load);
        // A load without saved state starts as "active". With saved state the fake carries that
        // text, which lets a test compare the session's masterInsert with what was handed in.
        return std::make_unique<FakeNattle>(nattle, rate, saved.value_or("active"));
      };
      auto port = std::make_unique<FakeCompanions>();
      // Taken before the move, which leaves `port` null.
      companions = port.get();
      parts.companion_port = std::move(port);
    });
    rig->load_audio("/music/song.wav");
  }
  AppModel& model() { return **rig; }
  void run(editor::AppCommand command) { model().apply_commands({std::move(command)}); }
  // Runs a separation to its end: it starts the job, then delivers a result under that job's
  // ticket, since a result with another ticket would be dropped as stale. It needs a loaded song,
  // which the constructor provides.
  void separate_vocals() {
    model().separate(false);
    SeparatedEvent separated{model().current_job(), {}, {}};
    separated.stemPaths.set(StemKind::Vocals, "/stems/vocals.wav");
    separated.source.key = StemsKey{};  // a file source would mark the stems stale
    rig->deliver(separated);
  }
};

// Walks one insert through load, bypass, window close and unload, checking both the model and the
// fake's log, so a command that changed only the model's own flags would be caught.
TEST(AppModelHosted, TheMasterInsertCommandsReachTheOperations) {
  HostedRig h;
  AppModel& m = h.model();

  // The first toggle does two things: it loads the plug-in and opens its window.
  h.run(ToggleMasterInsert{});
  ASSERT_TRUE(m.hosted().master());
  ASSERT_EQ(h.nattle.loads.size(), 1u);
  EXPECT_EQ(h.nattle.loads[0].first, 44100u) << "no device: the song's rate";
  EXPECT_TRUE(m.hosted().master_window_open());
  EXPECT_EQ(h.nattle.editors_opened, 1);

  // Bypass is part of the saved state, so it reaches the session and counts as an unsaved edit.
  h.run(BypassMasterInsert{});
  EXPECT_TRUE(m.hosted().master()->bypassed());
  EXPECT_EQ(m.session().masterInsert, "bypassed");
  EXPECT_TRUE(m.has_unsaved_edits());

  // The console button again closes the window; the insert stays loaded.
  h.run(ToggleMasterInsert{});
  EXPECT_FALSE(m.hosted().master_window_open());
  EXPECT_TRUE(m.hosted().master());

  // Unlike closing the window, unloading destroys the plug-in and empties the session's saved
  // state.
  h.run(UnloadMasterInsert{});
  EXPECT_FALSE(m.hosted().master());
  EXPECT_EQ(h.nattle.alive, 0);
  EXPECT_FALSE(m.session().masterInsert);
}

// The number in each command is the stem's index. 0 is Vocals, the one stem that separate_vocals()
// gives a file.
TEST(AppModelHosted, TheCompanionCommandsReachTheOperations) {
  HostedRig h;
  AppModel& m = h.model();
  h.run(OpenCompanion{0});
  EXPECT_EQ(h.companions->opens, 0) << "no stems yet";
  EXPECT_EQ(m.status_message(), "Separate the song before opening a stem editor.");

  h.separate_vocals();
  h.run(OpenCompanion{0});
  EXPECT_EQ(h.companions->opens, 1) << m.status_message().value_or("");
  EXPECT_TRUE(m.hosted().companion_window_open(StemKind::Vocals));

  // Sent as one list to show that the commands run in order. Four go in and three calls come out:
  // with six stems the valid indices are 0 to 5, so 6 is the first one past the end.
  h.model().apply_commands(
      {ResyncCompanion{0}, BypassCompanion{0}, UnloadCompanion{0}, BypassCompanion{6}});
  EXPECT_EQ(h.companions->calls,
            (std::vector<std::string>{"hand 0 /stems/vocals.wav", "bypass 0", "unload 0"}))
      << "a stem out of range is ignored";
  // Unloading also closes the window that OpenCompanion left open.
  EXPECT_FALSE(m.hosted().companion_window_open(StemKind::Vocals));
}

// Both ways of opening start from a running insert. Plain audio ends with none, while a project
// ends with a new one built from its own state.
TEST(AppModelHosted, OpeningAudioOrAProjectDropsTheMasterInsert) {
  for (const bool project : {false, true}) {
    SCOPED_TRACE(project ? "project" : "audio");
    HostedRig h;
    AppModel& m = h.model();
    h.run(ToggleMasterInsert{});
    ASSERT_TRUE(m.hosted().master());

    if (project) {
      m.open_path("/music/song.wendra");
      PracticeSession opened;
      opened.currentAudioPath = "/music/other.wav";
      opened.masterInsert = "from-the-project";
      // The result needs the ticket of the job that open_path() has just submitted, so the event
      // can't be prepared before that call.
      h.rig->deliver(ProjectOpenedEvent{h.rig->last_ticket(), opened, {}, std::nullopt, {}});
    } else {
      // Asking for the open is not enough to drop the insert. It goes when the opened audio is
      // delivered, so the old song keeps its effect until then.
      m.open_path("/music/other.wav");
      EXPECT_TRUE(m.hosted().master()) << "kept until the new audio is there";
      LoadedAudio audio;
      audio.path = "/music/other.wav";
      audio.audioMetadata.path = audio.path;
      h.rig->deliver(AudioOpenedEvent{h.rig->last_ticket(), audio});
    }
    EXPECT_FALSE(m.hosted().master_window_open());
    if (project) {
      // The old insert went; a new one runs from the project's saved state.
      ASSERT_TRUE(m.hosted().master());
      EXPECT_EQ(h.nattle.alive, 1);
      // loads[0] comes from the toggle at the top and loads[1] from the restore, so the second
      // entry must carry the project's text.
      ASSERT_EQ(h.nattle.loads.size(), 2u);
      EXPECT_EQ(h.nattle.loads[1].second, "from-the-project");
      EXPECT_EQ(h.nattle.editors_opened, 1) << "restored with its editor closed";
    } else {
      EXPECT_FALSE(m.hosted().master());
      EXPECT_EQ(h.nattle.alive, 0);
    }
    // One poll runs before the session is compared, so a regular update must neither change the
    // restored state nor turn it into an edit.
    m.poll_playback();
    EXPECT_EQ(m.session().masterInsert,
              project ? std::optional<std::string>("from-the-project") : std::nullopt);
    EXPECT_EQ(m.has_unsaved_edits(), false) << "a restored state is no edit";
  }
}

// The three cases are a state that loads, no state at all, and a state whose load fails. In the
// last one the notice is a fixed text followed by the loader's own error.
TEST(AppModelHosted, AProjectsMasterStateIsRestoredOnOpenOrNoticed) {
  struct Case {
    std::optional<std::string> saved;
    std::optional<std::string> refuse;
    bool loaded;
    std::optional<std::string> notice;
  };
  const Case cases[] = {
      {"saved-state", std::nullopt, true, std::nullopt},
      {std::nullopt, std::nullopt, false, std::nullopt},
      {"saved-state", "VST3 bundle not found at Nattle.vst3", false,
       "Master effect unavailable \u00B7 VST3 bundle not found at Nattle.vst3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved.value_or("no state") + " / " + c.refuse.value_or("loads"));
    HostedRig h;
    AppModel& m = h.model();
    // Set before the project is delivered, because the restore happens during that delivery.
    h.refuse_load = c.refuse;
    m.open_path("/music/song.wendra");
    PracticeSession opened;
    opened.currentAudioPath = "/music/song.wav";
    opened.audioMetadata = AudioMetadata{};
    // The project's metadata supplies the rate that the loader is expected to receive.
    opened.audioMetadata->sampleRate = 44100;
    opened.masterInsert = c.saved;
    h.rig->deliver(ProjectOpenedEvent{h.rig->last_ticket(), opened, {}, std::nullopt, {}});
    EXPECT_EQ(m.hosted().master() != nullptr, c.loaded);
    if (c.saved) {
      // One load is expected even when it is refused, and it isn't tried a second time.
      ASSERT_EQ(h.nattle.loads.size(), 1u);
      EXPECT_EQ(h.nattle.loads[0], std::make_pair(44100u, c.saved)) << "the song's rate";
    } else {
      EXPECT_TRUE(h.nattle.loads.empty());
    }
    EXPECT_FALSE(m.hosted().master_window_open());
    EXPECT_EQ(m.status_message(), c.notice);
    // Keeping the state after a failed load means that saving the project on a machine without the
    // plug-in does not lose the effect's settings.
    EXPECT_EQ(m.session().masterInsert, c.saved) << "a failed load keeps the state";
  }
}

TEST(AppModelHosted, ShuttingDownDropsTheMasterInsert) {
  HostedRig h;
  h.run(ToggleMasterInsert{});
  ASSERT_EQ(h.nattle.alive, 1);
  // The live count is checked while the rig still exists, so it is shutdown() that drops the
  // insert and not the destructor.
  h.model().shutdown();
  EXPECT_EQ(h.nattle.alive, 0);
}

// The proposed name is the song's file name without its extension, then " - Tamblin", then the
// format's extension. Without a format it is wav, so Song.flac gives "Song - Tamblin.wav". A name
// that is not UTF-8 is replaced by "tamblin-mix".
TEST(AppModelExport, TheSaveDialogProposesTheSongsNameAndOneFilter) {
  struct Case {
    std::string audio;
    std::optional<std::string> format;
    std::string name, filter;
  };
  const Case cases[] = {
      {"/music/Song.mp3", "mp3", "Song - Tamblin.mp3", "MP3: mp3"},
      {"/music/Song.flac", std::nullopt, "Song - Tamblin.wav", "WAV: wav"},
      {"/music/\xFF\xFE.wav", "wav", "tamblin-mix - Tamblin.wav", "WAV: wav"},  // not UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.audio);
    ModelRig rig;
    rig.load_audio(c.audio);
    // Counted after the load, so that only a job started by the export would change it.
    const std::size_t jobs = rig.worker->jobs.size();
    ExportRequest request;
    request.format = c.format;
    // No answer is queued for the fake dialog, which makes it behave as cancelled.
    rig->apply_commands({RequestExport{request}});
    ASSERT_EQ(rig.dialogs->calls.size(), 1u);
    const testing::DialogCall& call = rig.dialogs->calls[0];
    EXPECT_EQ(call.kind, "save");
    EXPECT_EQ(call.title, "Export Backing Track");
    EXPECT_EQ(call.suggested, c.name);
    EXPECT_EQ(call.filters, std::vector<std::string>{c.filter});
    EXPECT_EQ(rig.worker->jobs.size(), jobs) << "cancelled: nothing starts";
    EXPECT_FALSE(rig->job_running());
  }
}

// "Exported → path" gives way after a while (the loop wakes for it) or at the next
// action, and the state's own line comes back.
TEST(AppModelExport, TheExportedLineClearsAfterAWhileOrAtTheNextAction) {
  ModelRig rig;
  rig.load_audio("/music/Song.wav");
  // Plays one whole export: the dialog's answer is queued first because export_mix() asks for it
  // during the call, then the job's result is delivered under its ticket.
  const auto exported = [&] {
    rig.dialogs->answers.push_back(std::filesystem::path("/out/Song - Tamblin.wav"));
    rig->export_mix(ExportRequest{});
    rig.deliver(ExportedEvent{rig.last_ticket(), "/out/Song - Tamblin.wav", "wav", 60000});
    rig->refresh_status_line();
    EXPECT_EQ(rig->status_line(), "Exported \u2192 /out/Song - Tamblin.wav");
  };
  exported();
  // The rig's clock moves only when the test moves it, so the full time is still left here.
  EXPECT_DOUBLE_EQ(rig->seconds_until_status_change(), kExportedStatusSeconds);
  rig.now += std::chrono::seconds(3);
  rig->refresh_status_line();
  EXPECT_EQ(rig->status_line(), "Exported \u2192 /out/Song - Tamblin.wav");
  // Nine seconds have now passed in all, 3 + 6. The line was still there after three and has to be
  // gone after nine.
  rig.now += std::chrono::seconds(6);
  rig->refresh_status_line();
  EXPECT_EQ(rig->status_line(), "Ready");
  // Infinity means that no change is due, so the loop has nothing to wake for.
  EXPECT_EQ(rig->seconds_until_status_change(), std::numeric_limits<double>::infinity());

  exported();
  // The clock has not moved since the second export, so it is the command that clears the line.
  rig->apply_commands({ToggleFollow{}});
  rig->refresh_status_line();
  EXPECT_EQ(rig->status_line(), "Ready");
}

// Whether the six-stem model is there is looked up at start and again after a failed
// job (the user may have put the file in place meanwhile).
TEST(AppModelSeparation, TheMissingModelIsLookedUpAtStartAndAfterAFailure) {
  // Shared with the lookup callback, so the test can change the answer after the model has been
  // built.
  auto present = std::make_shared<bool>(false);
  ModelRig rig(true, nullptr, [present](AppModelParts& parts) {
    parts.separation_model_present = [present] { return *present; };
  });
  EXPECT_TRUE(rig->separation_model_missing());
  rig.load_audio("/music/Song.wav");
  // The job starts although the model was reported missing. The lookup informs the user and does
  // not block the command.
  rig->apply_commands({Separate{}});
  ASSERT_TRUE(rig->job_running());
  *present = true;
  rig.deliver(FailedEvent{rig.last_ticket(), "Could not find bundled HTDemucs 6-stem model"});
  // The answer changed before the failure was delivered, so this passes only if the failure
  // triggers a new lookup.
  EXPECT_FALSE(rig->separation_model_missing());
  EXPECT_FALSE(ModelRig()->separation_model_missing()) << "no lookup: present";
}

TEST(AppModelExport, TheChosenPathStartsTheJobWithTheSessionsSettings) {
  ModelRig rig;
  rig.load_audio("/music/Song.wav");
  // The speed is set on the session and not in the request. The job's request must come out with
  // 0.75, which shows that the session's settings are merged in.
  rig->set_speed(0.75);
  rig.dialogs->answers.push_back(std::filesystem::path("/out/Song - Tamblin.mp3"));
  ExportRequest request;
  request.format = "mp3";
  rig->export_mix(request);
  ASSERT_TRUE(rig->job_running());
  // Points into the worker's job list, so it is good only until another job is submitted.
  const auto* job = std::get_if<ExportJob>(&rig.worker->jobs.back());
  ASSERT_TRUE(job);
  EXPECT_EQ(job->output_path, "/out/Song - Tamblin.mp3");
  ASSERT_TRUE(job->request);
  EXPECT_EQ(job->request->format, "mp3");
  EXPECT_EQ(job->request->speedFactor, 0.75);
  EXPECT_EQ(job->ticket, rig->current_job());
}

}  // namespace
}  // namespace tamblin::app
