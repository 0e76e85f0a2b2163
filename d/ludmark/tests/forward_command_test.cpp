// Forwarding commands through a fake engine road and save dialog.

#include "state/forward_command.h"

#include <gtest/gtest.h>

#include "state/tuning_presets.h"
#include "testing/temp_dir.h"

namespace ludmark::editor {
namespace {

// Sends editor commands through forward_command and checks where each one ends up: in EditorState,
// as an edit on the engine, or as a posted request. The fake road runs edits at once on an engine
// it owns and keeps results and requests for the checks. Exports take two steps: forward_command
// asks the fake dialog, and a later poll_save_dialog picks up the answer the test has planted and
// posts the request. follow_export then turns successive snapshots into the notice text. The road
// and dialog are declared before the context that uses them and outlive it.
struct FakeRoad : EngineRoad {
  PitchEngine engine;
  // Both ids must be filled in after construction, since edit_project hands them to every edit
  // function as its target.
  TrackId track;
  ClipId clip;
  std::vector<EditResult> results;
  std::vector<EditorRequest> requests;
  explicit FakeRoad(PitchEngine e) : engine(std::move(e)) {}
  void edit_project(const EditFunction& edit) override {
    // The edit runs inside the call, so its result can be checked as soon as forward_command
    // returns.
    results.push_back(edit(engine, track, clip));
  }
  void post_command(EditorRequest request) override { requests.push_back(std::move(request)); }
};

struct FakeDialog : SaveDialog {
  std::vector<SaveQuestion> asked;
  // Two levels keep three states apart: an empty outer optional means the dialog is still open, a
  // set outer with an empty inner means cancelled, and an inner string is the chosen path.
  std::optional<std::optional<std::string>> answer;
  bool ask(const SaveQuestion& question) override {
    asked.push_back(question);
    return true;
  }
  std::optional<std::optional<std::string>> poll() override {
    // The exchange hands an answer out once; the next poll reports an open dialog again until the
    // test plants another answer.
    return std::exchange(answer, std::nullopt);
  }
};

// Builds a road over a project with one track and one clip, where only note 2 has an edit. Each
// push_back stores a copy, so the clip must be complete before it joins the track, and the track
// before it joins the project.
FakeRoad road_with_clip() {
  Project project;
  Track track;
  track.id = TrackId::generate();
  Clip clip;
  clip.id = ClipId::generate();
  pitch::NoteEdit edit;
  edit.id = pitch::NoteId{2};
  edit.gain_db = 3.0f;
  clip.note_edits = {edit};
  track.clips.push_back(clip);
  project.tracks.push_back(track);
  FakeRoad road(PitchEngine::create(ProjectState(project), Revision{0}, false));
  road.track = track.id;
  road.clip = clip.id;
  return road;
}

// Gives notes 1 to 3 the frames 1000-1500, 2000-2500 and 3000-3500, so there is a gap of 500
// frames between neighbours. The title feeds the suggested export names.
EditorSnapshot snapshot_with_notes() {
  EditorSnapshot snapshot;
  snapshot.title = "Lead take 3";
  snapshot.project.emplace();
  for (NoteId id = 1; id <= 3; ++id) {
    NoteDisplay note;
    note.id = id;
    note.start_frame = id * 1000;
    note.end_frame = id * 1000 + 500;
    snapshot.analysis.notes.push_back(note);
  }
  return snapshot;
}

TEST(ForwardCommand, CopyingTwoNotesFillsTheClipboardAndThePlatformOutput) {
  FakeRoad road = road_with_clip();
  ForwardContext context(road);
  EditorState state = EditorState::initial(base::Language::English);
  // Note 3 has no edit of its own but still counts, which makes the clipboard two entries long.
  state.view.selection = {2, 3};
  forward_command(state, context, EditorCommand{command::CopyNoteSettings{}},
                  snapshot_with_notes());
  EXPECT_EQ(context.copied_text, "ludmark:notes:2");
  ASSERT_EQ(state.clipboard.size(), 2u);
  // The 3 dB gain was set only in the road's project, not in the snapshot, so this shows that
  // copied settings come from the engine's clip.
  EXPECT_EQ(state.clipboard[0].gain_db, 3.0f);
  // Nothing selected: the clipboard keeps its content.
  state.view.selection.clear();
  // Emptied first, because the text of the earlier copy would otherwise still be there and hide
  // whether the second command wrote anything.
  context.copied_text.clear();
  // This copy arrives as a canvas event instead of an editor command, so both routes to the same
  // action are covered.
  forward_command(
      state, context,
      EditorCommand{ostrel::pitch::CanvasEvent{ostrel::pitch::CanvasEvent::CopyNoteSettings{}}},
      snapshot_with_notes());
  EXPECT_TRUE(context.copied_text.empty());
  EXPECT_EQ(state.clipboard.size(), 2u);
}

TEST(ForwardCommand, ExportsAskWithoutWaitingAndPostTheFrameAfterTheAnswer) {
  FakeRoad road = road_with_clip();
  FakeDialog dialog;
  ForwardContext context(road, &dialog);
  EditorState state = EditorState::initial(base::Language::English);
  // Starts as true so that the check below can see the command clear it, which happens while the
  // question is still unanswered.
  state.view.open.exporting = true;
  forward_command(state, context, EditorCommand{command::ExportAudio{}}, snapshot_with_notes());
  ASSERT_EQ(dialog.asked.size(), 1u);
  EXPECT_EQ(dialog.asked[0].suggested_name, "Lead-take-3.wav");
  EXPECT_EQ(dialog.asked[0].filter_name, "WAV Audio");
  EXPECT_FALSE(state.view.open.exporting);
  // Asking must not post anything, as the path is not known before the dialog answers.
  EXPECT_TRUE(road.requests.empty());

  poll_save_dialog(state, context);  // still open
  EXPECT_TRUE(road.requests.empty());
  // The chosen path has no extension; the request gets it from the encoding, giving /tmp/mix.wav.
  dialog.answer = std::optional<std::string>{"/tmp/mix"};
  poll_save_dialog(state, context);
  ASSERT_EQ(road.requests.size(), 1u);
  EXPECT_EQ(road.requests[0].code, RequestCode::ExportAudio);
  EXPECT_EQ(road.requests[0].path, "/tmp/mix.wav");

  forward_command(state, context, EditorCommand{command::ExportMidi{}}, snapshot_with_notes());
  EXPECT_EQ(dialog.asked.back().suggested_name, "Lead-take-3.mid");
  // Sets the outer optional to an empty inner one. Assigning std::nullopt here would mean that the
  // dialog is still open, and the pending export would stay.
  dialog.answer = std::optional<std::string>{};  // cancelled
  poll_save_dialog(state, context);
  // The one request is still the audio export from before; cancelling adds none and also drops the
  // pending export.
  EXPECT_EQ(road.requests.size(), 1u);
  EXPECT_FALSE(state.pending_export);
}

TEST(ForwardCommand, TheExportNoticeBecomesTheFinishedTextWhenTheFileIsWritten) {
  struct Case {
    const char* name;
    bool seen_running;                 // a snapshot shows the job while it runs
    std::optional<std::string> error;  // the export failed
    // An empty value means that no notice may be left once the export has ended.
    std::optional<std::string> notice;
  };
  const Case cases[] = {
      {"seen running, then done", true, std::nullopt, "Exported /tmp/mix.wav"},
      {"done between two snapshots", false, std::nullopt, "Exported /tmp/mix.wav"},
      {"failed", true, "Cannot write /tmp/mix.wav", std::nullopt},
  };
  for (const Case& c : cases) {
    const testing_support::TempDir dir;
    FakeRoad road = road_with_clip();
    FakeDialog dialog;
    ForwardContext context(road, &dialog, dir.path() / "custom-presets.tsv");
    EditorState state = EditorState::initial(base::Language::English);
    state.view.open.exporting = true;
    EditorSnapshot snapshot = snapshot_with_notes();
    // Revision 10 without a job is the state before the export. The finished snapshot has no job
    // either, so the two differ only in revision, status and error.
    snapshot.revision = 10;
    snapshot.status = "Ready";
    forward_command(state, context, EditorCommand{command::ExportAudio{}}, snapshot);
    dialog.answer = std::optional<std::string>{"/tmp/mix"};
    poll_save_dialog(state, context);
    follow_export(state, snapshot);  // the frame that sent it
    ASSERT_EQ(state.notice, "Exporting processed vocal audio…") << c.name;
    // The same snapshot a second time must not pass for a finished export, although it shows no
    // job and no error.
    follow_export(state, snapshot);  // the engine has not taken it yet
    EXPECT_EQ(state.notice, "Exporting processed vocal audio…") << c.name;
    // In the second case this block is skipped: revision goes from 10 straight to 12, and the end
    // must be noticed without a job ever having been seen.
    if (c.seen_running) {
      snapshot.revision = 11;
      snapshot.job = "Exporting vocal audio…";
      follow_export(state, snapshot);
      EXPECT_EQ(state.notice, "Exporting processed vocal audio…") << c.name;
    }
    snapshot.revision = 12;
    // Clears the job set in the running step; a snapshot that still had one would show the export
    // as unfinished.
    snapshot.job.reset();
    snapshot.error = c.error;
    snapshot.status = c.error ? *c.error : "Exported /tmp/mix.wav";
    follow_export(state, snapshot);
    // After a failure the notice disappears and the error text stays in the snapshot; the watch
    // ends on success and failure alike.
    EXPECT_EQ(state.notice, c.notice) << c.name;
    EXPECT_FALSE(state.export_watch) << c.name;
  }
}

TEST(ForwardCommand, PresetsDetectorAndResegment) {
  const testing_support::TempDir dir;
  FakeRoad road = road_with_clip();
  // No dialog is needed as nothing is exported here. The presets file lies in a fresh temporary
  // directory, so the count after saving starts from zero.
  ForwardContext context(road, nullptr, dir.path() / "custom-presets.tsv");
  EditorState state = EditorState::initial(base::Language::English);
  forward_command(state, context, EditorCommand{command::ApplyBuiltinPreset{1}},
                  snapshot_with_notes());
  EXPECT_EQ(state.preset, (PresetChoice{std::nullopt, 1}));
  // Counts submissions only; whether the engine accepted the edit is not checked here.
  EXPECT_EQ(road.results.size(), 1u);  // one edit submitted
  forward_command(state, context, EditorCommand{command::SaveCustomPreset{"Mine", GlobalTuning{}}},
                  snapshot_with_notes());
  // Reads the file back from disk, so the preset must really have been written and not just kept
  // in the state.
  EXPECT_EQ(load_custom_presets(context.presets_file).size(), 1u);

  forward_command(state, context, EditorCommand{command::SetDetector{1}}, snapshot_with_notes());
  ASSERT_EQ(road.requests.size(), 1u);
  EXPECT_EQ(road.requests[0].code, RequestCode::RedetectPitch);
  EXPECT_TRUE(road.requests[0].flag);
  // Selected in reverse and without note 2. The range still runs from the earliest start, 1000, to
  // the latest end, 3500, and so takes in note 2 as well.
  state.view.selection = {3, 1};
  forward_command(state, context, EditorCommand{command::ResegmentSelected{}},
                  snapshot_with_notes());
  ASSERT_EQ(road.requests.size(), 2u);
  EXPECT_EQ(road.requests[1].code, RequestCode::ResplitNotes);
  EXPECT_EQ(road.requests[1].start, 1000u);
  EXPECT_EQ(road.requests[1].end, 3500u);
}

TEST(ForwardCommand, DeletingRemovesTheNotesFromTheSelectionFirst) {
  FakeRoad road = road_with_clip();
  ForwardContext context(road);
  EditorState state = EditorState::initial(base::Language::English);
  state.view.selection = {1, 3};
  forward_command(state, context, EditorCommand{command::DeleteNotes{}}, snapshot_with_notes());
  // The selection is emptied even though the engine turns this edit down, so clearing it does not
  // depend on the result.
  EXPECT_TRUE(state.view.selection.empty());
  ASSERT_EQ(road.results.size(), 1u);
  // The engine refuses a document that does not validate: its text is the result's.
  EXPECT_EQ(road.results[0].kind, EditResult::Kind::Error);
  EXPECT_FALSE(road.results[0].error.empty());
}

TEST(ForwardCommand, AFinishedMarkerDragMovesThatMarkerInTheEngine) {
  // A one-channel 44.1 kHz take placed one second into a 48 kHz project, with three
  // inner markers at 0.1, 0.2 and 0.3 s of the take.
  Project project = *Project::create("Take", 48000);
  AudioAsset asset;
  asset.id = AssetId::generate();
  asset.path = "/tmp/take.wav";
  asset.sample_rate = 44100;
  asset.channels = 1;
  // 17640 frames at 44100 Hz last 0.4 s, which matches the last marker below.
  asset.source_frames = 17640;
  asset.fingerprint = {1000, std::string(64, 'a')};
  project.assets.push_back(asset);
  Track track;
  track.id = TrackId::generate();
  track.name = "Lead";
  Clip clip = Clip::create(asset, "Lead", 48000);
  // Each pair is a source frame and the frame where it is rendered. Marker 2 takes source 8820
  // (0.2 s) to 11025 (0.25 s); the outer pairs pin both ends of the take.
  const std::vector<resample::WarpMarker> markers = {
      {0, 0}, {4410, 4410}, {8820, 11025}, {13230, 15435}, {17640, 17640}};
  clip.time_map = *resample::TimeMap::from_points(markers);
  track.clips.push_back(clip);
  project.tracks.push_back(track);
  FakeRoad road(PitchEngine::create(ProjectState(project), Revision{0}, false));
  road.track = track.id;
  road.clip = clip.id;
  ForwardContext context(road);
  EditorState state = EditorState::initial(base::Language::English);
  EditorSnapshot snapshot;
  snapshot.project.emplace();
  // Takes a new engine snapshot on each call and returns its markers as a vector of their own, so
  // the result does not depend on the local snapshot, which ends with the lambda.
  const auto map_now = [&] {
    const ProjectSnapshot current = road.engine.snapshot_forward();
    const auto span = current.project->find_clip(clip.id)->time_map.markers();
    return std::vector<resample::WarpMarker>(span.begin(), span.end());
  };
  using ostrel::pitch::CanvasEvent;
  // The anchor is the marker's source position and time its new place, both in project seconds;
  // the final true marks the drag as finished.
  const auto drag = [&](std::uint64_t handle, double anchor, double time) {
    forward_command(
        state, context,
        EditorCommand{CanvasEvent{CanvasEvent::MoveWarpMarker{handle, anchor, time, true}}},
        snapshot);
  };

  // Less the clip's one second, anchor 1.2 is 0.2 s, or source frame 8820, which is marker 2. Time
  // 1.3 is 0.3 s, or 0.3 * 44100 = 13230, still before marker 3 at 15435.
  drag(2, 1.2, 1.3);
  ASSERT_EQ(road.results.size(), 1u);
  EXPECT_EQ(road.results[0].kind, EditResult::Kind::Changed) << road.results[0].error;
  std::vector<resample::WarpMarker> expected = markers;
  expected[2].render = 13230;
  EXPECT_EQ(map_now(), expected);

  // A marker that has left the map since the drag began: nothing changes.
  drag(2, 1.25, 1.1);
  // Anchor 1.25 means source frame 11025, where the map has no marker, so the handle number alone
  // is not enough to move one.
  EXPECT_EQ(map_now(), expected);
  // Dropped past its neighbour: the engine's refusal is the error banner's text.
  drag(3, 1.3, 1.05);
  ASSERT_FALSE(road.results.empty());
  // Looks at the last result because the number of results left by the ignored drag is not fixed
  // here. Time 1.05 is frame 2205, far before marker 2 at 13230.
  EXPECT_EQ(road.results.back().kind, EditResult::Kind::Error);
  EXPECT_FALSE(road.results.back().error.empty());
  EXPECT_EQ(map_now(), expected);
}

}  // namespace
}  // namespace ludmark::editor
