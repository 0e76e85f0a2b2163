// Editor commands, message intake and the editor snapshot.

#include <gtest/gtest.h>

#include <set>

#include "engine_fixture.h"

namespace brisquel {
namespace {

using testing::Block;
using testing::BodyControl;
using testing::parts_with;
using testing::score_of;
using testing::wait_until;

// The slow body holds the import open, so the middle checks see a job that is still running.
// Parameter 1 reads 1 while a capture is armed, and the import must bring it back to 0 by itself,
// with no StopCapture sent.
TEST(ThreadedEngineCommands, ImportingMidiWhileArmedCancelsTheCapture) {
  auto c = std::make_shared<BodyControl>();
  c->slow = true;
  MelodyEngine e(48000, parts_with(c));
  e.apply_command(command::StartCapture{});
  ASSERT_EQ(e.get_parameter(1), 1.0f);
  e.apply_command(command::ImportMidiFile{"/tunes/line.mid"});
  EXPECT_EQ(e.get_parameter(1), 0.0f);
  EXPECT_EQ(e.input_mode(), InputMode::MidiInput);
  ASSERT_TRUE(e.job_text().has_value());
  EXPECT_EQ(*e.job_text(), "Importing MIDI melody file…");
  EXPECT_EQ(*e.snapshot_full().job_line, "Importing MIDI melody file…");
  EXPECT_TRUE(e.snapshot_full().has_last_job);
  c->release = true;
  // A finished body does not change the score until take_messages() brings its result in, so the
  // poll has to make that call. The title is the stem of /tunes/line.mid, and the four notes are
  // what the controlled MIDI file body returns.
  ASSERT_TRUE(wait_until([&] {
    e.take_messages();
    return e.score().has_value();
  }));
  EXPECT_EQ(e.title(), "line");
  EXPECT_EQ(e.status(), "Imported line (4 notes)");
  EXPECT_FALSE(e.job_text().has_value());
}

TEST(ThreadedEngineCommands, RerunRepeatsTheLastFileJobByItsKind) {
  auto c = std::make_shared<BodyControl>();
  MelodyEngine e(48000, parts_with(c));
  auto revision = e.settings_revision_handle();
  const std::uint64_t before = revision->load();
  e.apply_command(command::RerunLastJob{});
  EXPECT_EQ(revision->load(), before);  // nothing to run again
  e.apply_command(command::TranscribeAudioFile{"/a/take.wav"});
  // The first job must be over before the rerun, so that the job line and the second start below
  // belong to the rerun alone.
  ASSERT_TRUE(wait_until([&] { return !e.worker().busy(); }));
  e.apply_command(command::RerunLastJob{});
  EXPECT_EQ(*e.job_text(), "Transcribing melody file…");
  ASSERT_TRUE(wait_until([&] { return c->started.load() == 2; }));
  // The audio file body stores this flag before run() raises started, so once started reads 2 the
  // value comes from the second run.
  EXPECT_FALSE(c->last_has_tempo.load());
}

// Both messages go straight into the worker's result queue, so no job runs and their order is
// fixed. The result arrives after the notice within one intake and must clear it, while a notice
// that arrives later must leave the loaded score's title alone.
TEST(ThreadedEngineCommands, NoticeThenResultInOneIntakeEndsWithTheResult) {
  MelodyEngine e(48000);
  WorkerShared& s = e.worker().shared();
  ASSERT_TRUE(s.results.send(NoticeMessage{"bad file"}));
  ASSERT_TRUE(s.results.send(ResultMessage{score_of(2), "Transcribed 2 notes", "Tune", -3.0}));
  e.take_messages();
  EXPECT_FALSE(e.notice().has_value());
  EXPECT_EQ(e.title(), "Tune");
  // The result was sent with -3.0 as its last value, yet the origin must read 0.
  EXPECT_EQ(e.origin_beats(), 0.0);
  EXPECT_EQ(e.player_content()->notes.size(), 2u);
  ASSERT_TRUE(s.results.send(NoticeMessage{"later failure"}));
  e.take_messages();
  EXPECT_EQ(*e.notice(), "later failure");
  EXPECT_EQ(e.title(), "Tune");
}

// No block runs between the 33 auditions, so they all have to wait for the same one. Pitches run
// from 40 to 72, and the one that must be missing is the last sent, 72, not the oldest.
TEST(ThreadedEngineCommands, TheThirtyThirdAuditionIsDropped) {
  MelodyEngine e(48000);
  e.apply_command(command::ReplaceScore{score_of(1)});
  for (int i = 0; i < 33; ++i)
    e.apply_command(command::AuditionNote{static_cast<std::uint8_t>(40 + i), 200});
  Block b(64);
  b.run(e);
  // A set counts distinct pitches. The score's single note has pitch 60, which is also among the
  // auditioned ones, so it could not change the count even if it sounded in this block.
  std::set<std::uint8_t> pitches;
  for (const auto& ev : b.out()) {
    if (ev.note_on) pitches.insert(ev.pitch);
  }
  EXPECT_EQ(pitches.size(), 32u);
  EXPECT_EQ(pitches.count(40 + 32), 0u);
}

// Replacing and clearing each move the score revision by exactly one, and the player's content
// must follow at once, without a block or an intake in between.
TEST(ThreadedEngineCommands, ScoreCommandsAndOrigin) {
  MelodyEngine e(48000);
  const std::uint64_t r0 = e.score_revision();
  e.apply_command(command::ReplaceScore{score_of(3)});
  EXPECT_EQ(e.score_revision(), r0 + 1);
  EXPECT_EQ(e.player_content()->notes.size(), 3u);
  e.apply_command(command::ClearScore{});
  EXPECT_EQ(e.score_revision(), r0 + 2);
  EXPECT_FALSE(e.score().has_value());
  EXPECT_TRUE(e.player_content()->notes.empty());
  EXPECT_EQ(e.origin_beats(), 0.0);
}

TEST(ThreadedEngineCommands, SettingsCommandsBump) {
  MelodyEngine e(48000);
  auto revision = e.settings_revision_handle();
  std::uint64_t r = revision->load();
  // A level that is not finite is stored as 0, and the command still counts as a settings change.
  e.apply_command(command::SetSynthLevel{std::numeric_limits<float>::infinity()});
  EXPECT_EQ(e.synth_level(), 0.0f);
  EXPECT_EQ(revision->load(), ++r);
  e.apply_command(command::SetSynthLevel{0.4f});
  EXPECT_EQ(e.synth_level(), 0.4f);
  // An unknown id is not stored: the preset still reads as a known one.
  e.apply_command(command::SelectPreset{"no-such-preset"});
  EXPECT_EQ(e.preset_id(), "qvx-unison-lead");
  e.apply_command(command::SelectPreset{"qvx-fm-bell"});
  EXPECT_EQ(e.snapshot_full().preset_id, "qvx-fm-bell");
  // The preset commands above may have moved the revision, so it is read afresh. Changing the
  // input mode must then leave it where it is.
  r = revision->load();
  e.apply_command(command::SetInputMode{InputMode::AudioInput});
  EXPECT_EQ(revision->load(), r);
}

TEST(ThreadedEditorSnapshot, TheScoreComesOnlyWhenItsRevisionMoved) {
  MelodyEngine e(48000);
  e.apply_command(command::ReplaceScore{score_of(2)});
  const EditorSnapshot first = e.snapshot_if_changed(0);
  ASSERT_TRUE(first.score.has_value());
  EXPECT_EQ(first.score->notes.size(), 2u);
  // Asking twice with the same revision shows that the answer depends on the number passed in, not
  // on how often the editor has asked. The full snapshot carries the score regardless.
  EXPECT_FALSE(e.snapshot_if_changed(first.score_revision).score.has_value());
  EXPECT_FALSE(e.snapshot_if_changed(first.score_revision).score.has_value());
  EXPECT_TRUE(e.snapshot_full().score.has_value());
}

TEST(ThreadedEditorSnapshot, AFinalisingCaptureShowsTheAudioJobLine) {
  auto c = std::make_shared<BodyControl>();
  c->slow = true;
  MelodyEngine e(48000, parts_with(c));
  e.apply_command(command::StartCapture{});
  // At 48000 Hz each block adds 0.1 s, and its constant 0.5 input is the peak expected below.
  Block b(4800, 0.5f);
  b.transport.playing = true;  // a take holds only what the host played
  // The worker arms the capture rings on its own thread: blocks before that are not
  // part of the take, so play until one is (an empty take would end the job at once).
  ASSERT_TRUE(wait_until([&] {
    b.run(e);
    return e.snapshot_full().captured_seconds > 0.0;
  }));
  EXPECT_EQ(e.snapshot_full().input_peak, 0.5f);
  EXPECT_TRUE(e.snapshot_full().capture_armed);
  e.apply_command(command::StopCapture{});
  const EditorSnapshot s = e.snapshot_full();
  ASSERT_TRUE(s.job_line.has_value());
  EXPECT_EQ(*s.job_line, "Transcribing melody audio…");
  ASSERT_TRUE(s.job_progress.has_value());
  // The controlled body never touches its progress object, so the job shows progress without a
  // fraction.
  EXPECT_FALSE(s.job_progress->has_fraction);
  EXPECT_EQ(s.job_progress->fraction, 0.0f);
  // The slow body would otherwise keep the job line up until the poll below gives up.
  c->release = true;
  ASSERT_TRUE(wait_until([&] { return !e.snapshot_full().job_line.has_value(); }));
}

TEST(ThreadedEditorSnapshot, PlayheadUsesTheScoreTempoOrTheTransport) {
  MelodyEngine e(48000);
  Block b(64);
  b.transport.tempo = 90.0;
  // The engine learns the host tempo from a processed block, so one has to run before any seek
  // relies on 90 BPM.
  b.run(e);
  EXPECT_EQ(e.snapshot_full().transport_tempo, 90.0);

  // No score: 2 s at 90 BPM is 3 beats, and 3 beats show as 2 s.
  e.apply_command(command::SeekPreview{2.0});
  EXPECT_EQ(e.player().preview_clock(), 3.0);
  EXPECT_DOUBLE_EQ(e.snapshot_full().playhead_seconds, 2.0);

  // A score without tempo counts 120 BPM: 3 beats show as 1.5 s.
  e.apply_command(command::ReplaceScore{score_of(2)});
  // The host still says 90 BPM, at which 1.5 s would be 2.25 beats, so a clock of 3 shows that the
  // score's own tempo rule has taken over.
  e.apply_command(command::SeekPreview{1.5});
  EXPECT_EQ(e.player().preview_clock(), 3.0);
  EXPECT_DOUBLE_EQ(e.snapshot_full().playhead_seconds, 1.5);

  // A seek before the start lands on 0 and not on a negative beat.
  e.apply_command(command::SeekPreview{-4.0});
  EXPECT_EQ(e.player().preview_clock(), 0.0);
}

}  // namespace
}  // namespace brisquel
