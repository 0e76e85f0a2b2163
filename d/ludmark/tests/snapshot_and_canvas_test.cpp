// The editor snapshot from a processor view, and the canvas records made from it.

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "state/editor_snapshot.h"
#include "views/shell/canvas_records.h"

namespace ludmark::editor {
namespace {

// Follows the data from a processor view to the records the canvas draws. The first tests build
// views, starting from three_note_view, and check what build_snapshot makes of them, also when the
// processor's lock is poisoned. The later ones start from the snapshot's own types, with display
// giving a single note, and check how levels, lengths, colours, span kinds and curve points are
// limited or mapped.
NoteView note_view_of(std::uint64_t id, std::uint64_t start, std::uint64_t end, float gain) {
  NoteView note;
  note.id = pitch::NoteId{id};
  note.source_start = start;
  note.source_end = end;
  note.start = static_cast<double>(start) / 48000.0;
  note.end = static_cast<double>(end) / 48000.0;
  note.target = 60.0f + static_cast<float>(id);
  note.measured = 59.5f + static_cast<float>(id);
  note.gain_db = gain;
  note.envelope.shape = {0.2f, 0.8f, 0.4f};
  return note;
}

ProcessorView three_note_view() {
  auto clip = std::make_shared<ClipView>();
  clip->notes = {note_view_of(11, 0, 4800, -3.0f), note_view_of(12, 4800, 9600, 0.0f),
                 note_view_of(13, 9600, 19200, 4.5f)};
  clip->voices.push_back(VoiceLane{"Voice 1", {VoiceNoteSpan{0.0, 0.1, 64.0}}, 4, true});
  clip->reference.push_back(VoiceNoteWindow{0.0, 0.2, 62.0f, 3});
  clip->duration = 0.4;
  clip->project_rate = 48000;
  ProcessorView view;
  view.change_count = 17;
  // The engine part is optional and must be created before the clip can be attached to it.
  view.engine.emplace();
  view.engine->contour = clip;
  return view;
}

TEST(EditorSnapshot, ThreeNotesKeepIdsFramesAndGains) {
  ProcessorView view = three_note_view();
  view.job_status = "Analyzing vocal track\u2026";
  // The leading true marks the fraction as known, which gives ProgressKind::Fraction; with false
  // the same job would show as Indeterminate.
  view.progress = vst3::JobProgressSnapshot{true, 0.25f, 1.5f, 2};
  const EditorSnapshot snapshot = build_snapshot(view);
  ASSERT_EQ(snapshot.analysis.notes.size(), 3u);
  const std::uint64_t ids[] = {11, 12, 13};
  const std::uint64_t starts[] = {0, 4800, 9600};
  const std::uint64_t ends[] = {4800, 9600, 19200};
  const float gains[] = {-3.0f, 0.0f, 4.5f};
  for (std::size_t i = 0; i < 3; ++i) {
    const NoteDisplay& note = snapshot.analysis.notes[i];
    EXPECT_EQ(note.id, ids[i]);
    EXPECT_EQ(note.start_frame, starts[i]);
    EXPECT_EQ(note.end_frame, ends[i]);
    EXPECT_EQ(note.gain_override, gains[i]);
    // Note 11 gives 71.0, its target. The measured pitch is half a semitone lower, so taking the
    // wrong field would show.
    EXPECT_EQ(note.pitch, 60.0f + static_cast<float>(ids[i]));
  }
  EXPECT_EQ(snapshot.revision, 17u);
  EXPECT_TRUE(snapshot.analysis_present);
  EXPECT_EQ(snapshot.analysis.overlays.size(), 1u);
  // Comes from the true at the end of the voice lane.
  EXPECT_EQ(snapshot.analysis.overlays[0].flag, 1);
  EXPECT_EQ(snapshot.busy, 2);
  EXPECT_EQ(snapshot.progress, ProgressKind::Fraction);
  EXPECT_EQ(snapshot.capture_stage, 2);
  EXPECT_EQ(snapshot.host_mode, 0u);
  EXPECT_TRUE(snapshot.recent_files.empty());
  EXPECT_FALSE(snapshot.unsaved);

  view.job_status.reset();
  view.progress.reset();
  const EditorSnapshot idle = build_snapshot(view);
  EXPECT_EQ(idle.busy, kBusyIdle);
  EXPECT_EQ(idle.progress, ProgressKind::None);
}

TEST(EditorSnapshot, ProcessorFieldsReachTheirSnapshotFields) {
  ProcessorView view = three_note_view();
  auto project = std::make_shared<Project>();
  project->tuning.concert_pitch_hz = 432.0;
  view.engine->snapshot.project = project;
  view.engine->track = TrackId{3};
  view.engine->clip = ClipId{8};
  view.engine->redetect_with_yin = true;
  view.engine->neural_runtime_available = true;
  // Decides both captured_take and capture.take_present. Further down it is cleared while
  // capture_seconds stays at 2.5, and both turn false.
  view.can_rerun_host_import = true;
  view.capture_seconds = 2.5;
  view.capture_frames = 120000.0;
  view.playback_region = PlaybackRegion{1.25, 3.5};
  view.loop_enabled = true;
  view.progress = vst3::JobProgressSnapshot{false, 0.0f, 4.0f, 9};
  const EditorSnapshot snapshot = build_snapshot(view);
  EXPECT_TRUE(snapshot.captured_take);
  EXPECT_TRUE(snapshot.capture.take_present);
  EXPECT_EQ(snapshot.capture.elapsed, 2.5);
  EXPECT_EQ(snapshot.capture.pending, 120000.0);
  EXPECT_EQ(snapshot.detector, 1);
  EXPECT_TRUE(snapshot.detector_offered);
  ASSERT_TRUE(snapshot.project);
  EXPECT_EQ(snapshot.project->concert_pitch, 432.0);
  EXPECT_EQ(snapshot.project->track, TrackId{3});
  EXPECT_EQ(snapshot.project->clip, ClipId{8});
  EXPECT_EQ(snapshot.loop_region, (PlaybackRegion{1.25, 3.5}));
  EXPECT_TRUE(snapshot.loop_enabled);
  EXPECT_EQ(snapshot.progress, ProgressKind::Indeterminate);
  EXPECT_EQ(snapshot.seconds, 4.0f);
  // The stage given is 9 and comes out as 4, whereas the 2 of the test before passes unchanged.
  EXPECT_EQ(snapshot.capture_stage, 4);

  view.can_rerun_host_import = false;
  view.engine->redetect_with_yin = false;
  const EditorSnapshot fresh = build_snapshot(view);
  EXPECT_FALSE(fresh.captured_take);
  EXPECT_FALSE(fresh.capture.take_present);
  // The two fields answer different questions: detector follows redetect_with_yin, the choice
  // made, while detector_ran follows analyzed_with_yin, what was really used. Setting the latter
  // below must leave detector at 0.
  EXPECT_EQ(fresh.detector, 0);
  EXPECT_EQ(fresh.detector_ran, 0);
  // A take analysed by YIN because the neural detector could not run.
  view.engine->analyzed_with_yin = true;
  EXPECT_EQ(build_snapshot(view).detector_ran, 1);
  EXPECT_EQ(build_snapshot(view).detector, 0);
}

TEST(EditorSnapshot, BusyKinds) {
  struct Case {
    bool capturing;
    std::optional<std::string> job;
    std::uint8_t kind;
  };
  // The kind is told from the wording of the job status, so a reworded text may land in another
  // kind. Importing and decoding share 1, both exports share 4. Without a job, capturing decides
  // between 0 and 6, the idle kind.
  const Case cases[] = {
      {true, std::nullopt, 0},
      {false, "Importing vocal recording\u2026", 1},
      {false, "Decoding", 1},
      {false, "Analyzing vocal track\u2026", 2},
      {false, "Rendering", 3},
      {false, "Exporting vocal audio\u2026", 4},
      {false, "Exporting MIDI\u2026", 4},
      {false, "Canceled", 5},
      {false, std::nullopt, 6},
  };
  for (const Case& c : cases)
    EXPECT_EQ(busy_kind_of(c.capturing, c.job), c.kind) << c.job.value_or("-");
}

TEST(EditorSnapshot, PoisonedProcessorLockGivesTheDefaultView) {
  base::PoisonMutex lock;
  // An exception leaving the callable poisons the lock; it still reaches the caller, so the test
  // has to catch it.
  EXPECT_THROW(lock.with_lock([] { throw std::runtime_error("failed under the lock"); }),
               std::runtime_error);
  bool ran = false;
  const EditorSnapshot snapshot = snapshot_under_lock(lock, [&] {
    ran = true;
    return three_note_view();
  });
  // With a poisoned lock the view must not even be built, since the data behind it may be half
  // changed.
  EXPECT_FALSE(ran);
  EXPECT_EQ(snapshot.title, "Vocal Session");
  EXPECT_EQ(snapshot.status, "VST3 Ready");
  EXPECT_EQ(snapshot.tempo_bpm, 120.0);
  EXPECT_EQ(snapshot.time_signature_numerator, 4);
  EXPECT_EQ(snapshot.time_signature_denominator, 4);
  EXPECT_EQ(snapshot.sample_rate, 48000u);
  EXPECT_EQ(snapshot.progress, ProgressKind::None);
  EXPECT_FALSE(snapshot.project);
  EXPECT_FALSE(snapshot.analysis_present);

  // A view that fails under the lock poisons it and gives the default view as well.
  base::PoisonMutex failing;
  const EditorSnapshot failed = snapshot_under_lock(
      failing, []() -> ProcessorView { throw std::runtime_error("view failed"); });
  EXPECT_EQ(failed.title, "Vocal Session");
  EXPECT_FALSE(failed.project);
  EXPECT_TRUE(failing.poisoned());

  base::PoisonMutex healthy;
  // The counterpart on a healthy lock: the view is built and its notes arrive.
  EXPECT_EQ(snapshot_under_lock(healthy, three_note_view).analysis.notes.size(), 3u);
}

NoteDisplay display(float level, float base_gain, float gain_override) {
  NoteDisplay note;
  note.level = level;
  note.base_gain = base_gain;
  note.gain_override = gain_override;
  // 8000 frames, but 0.5 s by the start and end times; the stage measures a note by the former,
  // the zoom by the latter.
  note.start_frame = 1000;
  note.end_frame = 9000;
  note.start = 1.0;
  note.end = 1.5;
  return note;
}

TEST(CanvasRecords, StageAmplitudeAndGain) {
  struct Case {
    float level, base, override_db;
    float amplitude, gain;
  };
  // The amplitude is the level scaled by the base gain and kept within 0.08 and 1.0: 0.5 at 6 dB
  // is 0.5 × 1.9953 = 0.9976, while -40 dB ends at the floor. The override does not touch it, as
  // the 20 dB case shows. The gain is limited to -24 and 12 dB.
  const Case cases[] = {
      {0.5f, 6.0f, 0.0f, 0.9976f, 6.0f},  {0.5f, -40.0f, 0.0f, 0.08f, -24.0f},
      {2.0f, 0.0f, 0.0f, 1.0f, 0.0f},     {0.5f, 0.0f, 20.0f, 0.5f, 12.0f},
      {0.5f, 0.0f, -30.0f, 0.5f, -24.0f},
  };
  for (const Case& c : cases) {
    const NoteDisplay note = display(c.level, c.base, c.override_db);
    const auto stage = canvas_notes_for_stage(std::span(&note, 1), 16000);
    ASSERT_EQ(stage.size(), 1u);
    EXPECT_NEAR(stage[0].level, c.amplitude, 5e-5) << c.level << " " << c.base;
    EXPECT_EQ(stage[0].gain, c.gain) << c.override_db;
    EXPECT_DOUBLE_EQ(stage[0].length_hint, 8000.0 / 16000.0);
    const auto zoom = canvas_notes_for_zoom(std::span(&note, 1));
    // The zoom takes the values as they are: a level of 2.0 and an override of 20 dB pass without
    // limits, and the base gain plays no part.
    EXPECT_EQ(zoom[0].level, c.level);
    EXPECT_EQ(zoom[0].gain, c.override_db);
    EXPECT_TRUE(zoom[0].levels.empty());
    EXPECT_DOUBLE_EQ(zoom[0].length_hint, 0.5);
  }
}

TEST(CanvasRecords, StageLengthNeverNegativeAndRateAtLeast8000) {
  NoteDisplay backwards = display(0.5f, 0.0f, 0.0f);
  backwards.start_frame = 9000;
  backwards.end_frame = 1000;
  // The end lies 8000 frames before the start, which would be a negative length; it is cut to 0.0.
  EXPECT_EQ(canvas_notes_for_stage(std::span(&backwards, 1), 48000)[0].length_hint, 0.0);
  const NoteDisplay note = display(0.5f, 0.0f, 0.0f);
  // A rate of 0 is raised to 8000, so 8000 frames last 1.0 s and nothing is divided by zero.
  EXPECT_DOUBLE_EQ(canvas_notes_for_stage(std::span(&note, 1), 0)[0].length_hint, 1.0);
}

TEST(CanvasRecords, OverlayPaletteAndSpanKinds) {
  EXPECT_EQ(overlay_colour(4, false), ui::Color32::from_rgb(0x42, 0x6C, 0xA8));
  EXPECT_EQ(overlay_colour(4, true), ui::Color32::from_rgb(0x8A, 0xAE, 0xE2));
  EXPECT_EQ(overlay_colour(3, false), ui::Color32::from_rgb(0xC0, 0x44, 0x38));
  std::vector<Overlay> overlays(5);
  overlays[4].label = "Voice 5";
  const auto light = overlay_records(overlays, 0, false);
  const auto dark = overlay_records(overlays, 0, true);
  // The fifth overlay gets the first one's colour again, so there may be more overlays than
  // colours.
  EXPECT_EQ(light[4].colour, light[0].colour);
  EXPECT_EQ(light[4].label, "Voice 5");
  for (std::size_t i = 0; i < 5; ++i) EXPECT_NE(light[i].colour, dark[i].colour);
  // The second argument shifts the start within the palette: the first overlay with 1 has the
  // colour of the second with 0.
  EXPECT_EQ(overlay_records(overlays, 1, false)[0].colour, light[1].colour);

  struct Case {
    std::uint8_t in, out;
  };
  // Kinds 0 and 3 have results of their own; the rest tried here, 7 included, give 1.
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 1}, Case{3, 2}, Case{7, 1}}) {
    EXPECT_EQ(canvas_span_kind(c.in), c.out) << int(c.in);
  }
  const VoiceNoteWindow window{0.5, 0.75, 61.0f, 3};
  const auto spans = span_records(std::span(&window, 1));
  EXPECT_EQ(spans[0].start, 0.5);
  EXPECT_EQ(spans[0].end, 0.75);
  EXPECT_EQ(spans[0].value, 61.0f);
  EXPECT_EQ(spans[0].kind, 2);
}

TEST(CanvasRecords, CurvePositions) {
  const DrawnCurvePoint points[] = {
      {900, 5.0f}, {1000, 6.0f}, {1500, 7.0f}, {2000, 8.0f}, {2500, 9.0f}};
  // The range 1000 to 2000 gives a divisor of 1000, so frame 1500 lands at 0.5. Frame 900 is held
  // at 0.0, and 2000 and 2500 at 0.999, which keeps positions below 1.
  const auto positions = curve_positions(points, 1000, curve_divisor(1000, 2000));
  ASSERT_EQ(positions.size(), 5u);
  const float expected[] = {0.0f, 0.0f, 0.5f, 0.999f, 0.999f};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(positions[i].first, expected[i]) << i;
    // Points outside the range are moved to its edge, not dropped, and their cents stay as drawn.
    EXPECT_EQ(positions[i].second, points[i].cents);
  }
  // An empty or reversed range gives 1.0, so positions are never divided by zero or a negative
  // length.
  EXPECT_EQ(curve_divisor(1000, 1000), 1.0);
  EXPECT_EQ(curve_divisor(2000, 1000), 1.0);
}

}  // namespace
}  // namespace ludmark::editor
