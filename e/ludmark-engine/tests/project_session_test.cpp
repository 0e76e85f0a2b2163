// The editing session: commits under growing revisions, gesture-merged undo
// steps, undo and redo on a copy of the history, stale revisions refused,
// imports, analyses and note analyses installed, and the clean baseline.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "codec/wav_writer.h"
#include "ludmark/domain/project/session.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using ludmark::EditOrigin;
using ludmark::PitchEngine;
using ludmark::ProjectError;
using ludmark::ProjectState;
using ludmark::Revision;

// The track id is fixed at {1, 1} so that tests can name the track without looking it up. The gain
// starts at 0 dB, which is the value expected after everything is undone.
ludmark::Project one_track() {
  ludmark::Project p = *ludmark::Project::create("song", 48000);
  ludmark::Track t;
  t.id = ludmark::TrackId{base::Uuid{1, 1}};
  t.name = "lead";
  p.tracks.push_back(t);
  return p;
}

// The session's state with the track's gain set: a distinct, valid state.
ProjectState with_gain(const PitchEngine& s, float db) {
  // Works on a copy: the session changes only when the result is committed. The value is not
  // checked here, so tests can also build an invalid state this way and see it refused.
  ProjectState next = s.state();
  next.project_mut().tracks[0].gain_db = db;
  return next;
}

float gain_of(const PitchEngine& s) {
  return s.state().project().tracks[0].gain_db;
}

// Equal numbers give equal origins, which is what lets successive commits merge into one undo
// step.
EditOrigin gesture(std::uint64_t n) {
  return EditOrigin{base::Uuid{7, n}};
}

TEST(ProjectSession, OpenValidatesAndStartsDirtyAtRevisionZero) {
  auto s = PitchEngine::open(one_track());
  ASSERT_TRUE(s) << s.error().text();
  EXPECT_EQ(s->revision(), Revision{0});
  const ludmark::ProjectSnapshot snap = s->snapshot();
  // An opened project counts as unsaved although nothing was edited; reset_history is what makes a
  // state the clean one.
  EXPECT_TRUE(snap.dirty);
  EXPECT_FALSE(snap.can_undo || snap.can_redo);
  // The snapshot shares the session's project object and does not copy it, hence the comparison of
  // addresses.
  EXPECT_EQ(snap.project.get(), &s->state().project());

  // Both tracks have the id {1, 1}. The second carries no clips, so the repeated track id is the
  // only thing left to refuse.
  ludmark::Project twice = one_track();
  twice.tracks.push_back(twice.tracks[0]);
  twice.tracks[1].clips.clear();
  auto refused = PitchEngine::open(twice);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ProjectError::Kind::Invalid);
}

TEST(ProjectSession, CommitsGrowTheRevisionAndGesturesMergeIntoOneStep) {
  // Unlike open, create returns a session directly and takes its starting revision. The last
  // argument says whether the given state counts as clean.
  PitchEngine s = PitchEngine::create(ProjectState(one_track()), Revision{3}, true);
  auto first = s.commit(with_gain(s, -1.0f), gesture(1));
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(first->before, Revision{3});
  EXPECT_EQ(first->after, Revision{4});
  EXPECT_EQ(first->project, s.state().project().id);
  EXPECT_EQ(first->changes.tracks, (std::vector<ludmark::TrackId>{{base::Uuid{1, 1}}}));
  // The same gesture again: the revision still moves, from 4 to 5, but the history keeps one step,
  // which now spans both changes.
  ASSERT_TRUE(s.commit(with_gain(s, -2.0f), gesture(1)));
  EXPECT_EQ(s.history().undo_size(), 1u);
  // Empty origins do not match each other, so these two commits add a step each.
  ASSERT_TRUE(s.commit(with_gain(s, -3.0f), EditOrigin{}));  // no origin: a new step
  ASSERT_TRUE(s.commit(with_gain(s, -4.0f), EditOrigin{}));  // and again
  EXPECT_EQ(s.history().undo_size(), 3u);
  EXPECT_EQ(s.revision(), Revision{7});

  // The steps lead from 0 to -2, then -3, then -4. Undoing walks back through -3, -2 and 0; the -1
  // inside the merged gesture does not come up again.
  for (float expected : {-3.0f, -2.0f, 0.0f}) {
    auto undone = s.undo();
    ASSERT_TRUE(undone) << undone.error().text();
    EXPECT_EQ(gain_of(s), expected);
  }
  // An undo is a change like any other and moves the revision forward, here three times from 7.
  // The refused fourth one does not.
  EXPECT_EQ(s.revision(), Revision{10});
  auto none = s.undo();
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text(), "nothing to undo");
  EXPECT_EQ(s.revision(), Revision{10});

  ASSERT_TRUE(s.redo());
  EXPECT_EQ(gain_of(s), -2.0f);
  // After an undo the same gesture does not continue: its step was left.
  ASSERT_TRUE(s.undo());
  // Three steps could be redone at this point; a commit that changes something discards them. The
  // undo that follows goes back to 0, which shows the commit made a new step of its own.
  ASSERT_TRUE(s.commit(with_gain(s, -5.0f), gesture(1)));
  EXPECT_EQ(s.history().redo_size(), 0u);
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(gain_of(s), 0.0f);
}

TEST(ProjectSession, AnEqualStateChangesNothing) {
  PitchEngine s = PitchEngine::create(ProjectState(one_track()), Revision{0}, false);
  ASSERT_TRUE(s.commit(with_gain(s, -1.0f), gesture(1)));
  ASSERT_TRUE(s.undo());
  const Revision at = s.revision();
  // Commits what the session already holds. It succeeds with the revision unmoved and, unlike a
  // real change, keeps the step that can be redone.
  auto same = s.commit(s.state(), gesture(2));
  ASSERT_TRUE(same);
  EXPECT_EQ(same->before, at);
  EXPECT_EQ(same->after, at);
  EXPECT_TRUE(same->changes.empty());
  EXPECT_EQ(s.history().redo_size(), 1u);
  EXPECT_EQ(s.history().undo_size(), 0u);
}

TEST(ProjectSession, FailuresLeaveTheSessionAsItWas) {
  PitchEngine s = PitchEngine::create(ProjectState(one_track()), Revision{4}, false);
  ASSERT_TRUE(s.commit(with_gain(s, -1.0f), gesture(1)));
  // Handles are compared further down, so a failure must leave the very same state object in
  // place, not just an equal one.
  const auto before = s.state_handle();
  struct Case {
    const char* what;
    std::function<std::expected<ludmark::CommitOutcome, ProjectError>(PitchEngine&)> run;
    std::string text;
  };
  // All cases run in turn on one session, which is itself part of the check: each starts from what
  // the failure before it left. The note analysis carries the current revision and session id, so
  // it gets past those checks and fails at the clip lookup.
  const Case cases[] = {
      {"an invalid state", [](PitchEngine& e) { return e.commit(with_gain(e, 24.5f), gesture(1)); },
       "invalid project: invalid track identity, gain or pan"},
      {"a stale analysis",
       [](PitchEngine& e) {
         ludmark::AnalysisResult a;
         return e.install_analysis(a, Revision{4});
       },
       "project edit expected revision Revision(4), current revision is Revision(5)"},
      {"nothing to redo", [](PitchEngine& e) { return e.redo(); }, "nothing to redo"},
      {"a note analysis of an unknown clip",
       [](PitchEngine& e) {
         return e.apply_note_analysis({ludmark::ClipId{base::Uuid{9, 9}}, pitch::NoteSequence{},
                                       e.revision(), e.session_id()});
       },
       "project object does not exist: clip ClipId(00000000-0000-0009-0000-000000000009)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = c.run(s);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), c.text);
    EXPECT_EQ(s.state_handle(), before);
    EXPECT_EQ(s.revision(), Revision{5});
    EXPECT_EQ(s.history().undo_size(), 1u);
  }
  // The gesture of the last commit still goes on after the failures.
  ASSERT_TRUE(s.commit(with_gain(s, -2.0f), gesture(1)));
  EXPECT_EQ(s.history().undo_size(), 1u);
}

TEST(ProjectSession, TheRevisionNeverWraps) {
  constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max();
  // One below the largest value, so a single commit uses up the last revision. After that an undo
  // is refused just like a commit, as it too would need a new number.
  PitchEngine s = PitchEngine::create(ProjectState(one_track()), Revision{kLast - 1}, false);
  ASSERT_TRUE(s.commit(with_gain(s, -1.0f), EditOrigin{}));
  EXPECT_EQ(s.revision(), Revision{kLast});
  // The braced list is evaluated in full before the loop body starts, so both calls have run on
  // the session by the time the first result is examined.
  for (auto r : {s.commit(with_gain(s, -2.0f), EditOrigin{}), s.undo()}) {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "project revision range exhausted");
  }
  EXPECT_EQ(gain_of(s), -1.0f);
  EXPECT_EQ(s.history().undo_size(), 1u);
}

TEST(ProjectSession, TheCleanBaselineFollowsResetUndoAndRedo) {
  PitchEngine s = *PitchEngine::open(one_track());
  ASSERT_TRUE(s.commit(with_gain(s, -1.0f), EditOrigin{}));
  // Empties both the undo and the redo side and takes the present state, with a gain of -1, as the
  // clean one.
  s.reset_history();
  ludmark::ProjectSnapshot snap = s.snapshot();
  EXPECT_FALSE(snap.dirty || snap.can_undo || snap.can_redo);
  ASSERT_TRUE(s.commit(with_gain(s, -2.0f), EditOrigin{}));
  snap = s.snapshot();
  EXPECT_TRUE(snap.dirty);
  EXPECT_TRUE(snap.can_undo);
  // Undoing back to the baseline makes the project clean again, even though the revision has moved
  // on.
  ASSERT_TRUE(s.undo());
  snap = s.snapshot();
  EXPECT_FALSE(snap.dirty);
  EXPECT_TRUE(snap.can_redo);
  // A state equal to the baseline is clean whatever handle holds it.
  ASSERT_TRUE(s.redo());
  ASSERT_TRUE(s.commit(with_gain(s, -1.0f), EditOrigin{}));
  EXPECT_FALSE(s.snapshot().dirty);
}

ludmark::ProjectEdit rename(const char* name, ludmark::TrackId track) {
  return {ludmark::ProjectEdit::RenameTrack{name, track}};
}
// Sets the whole mix and not just the gain: pan returns to the centre, and mute and solo are
// switched off.
ludmark::ProjectEdit mix(float gain_db, ludmark::TrackId track) {
  return {ludmark::ProjectEdit::SetTrackMix{track, gain_db, 0.0f, false, false}};
}

// The edits of a batch apply in order and reach the session together, so two edits move the
// revision by one. If one of them fails, nothing of the batch remains.
TEST(ProjectSession, AnEditBatchIsOneStepAndFailsWhole) {
  PitchEngine s = PitchEngine::create(ProjectState(one_track()), Revision{4}, false);
  const ludmark::TrackId lead{base::Uuid{1, 1}};
  const ludmark::TrackId stranger{base::Uuid{5, 5}};

  auto done = s.apply_edits({Revision{4}, {rename("vox", lead), mix(-6.0f, lead)}, gesture(1)});
  ASSERT_TRUE(done) << done.error().text();
  EXPECT_EQ(done->after, Revision{5});
  EXPECT_EQ(s.state().project().tracks[0].name, "vox");
  EXPECT_EQ(gain_of(s), -6.0f);
  // A later batch of the same gesture sees the first one's result and merges.
  ASSERT_TRUE(s.apply_edits({std::nullopt, {mix(-7.0f, lead)}, gesture(1)}));
  EXPECT_EQ(s.history().undo_size(), 1u);

  const auto before = s.state_handle();
  struct Case {
    const char* what;
    ludmark::EditBatch batch;
    std::string text;
  };
  // In the second case the rename comes first and would succeed by itself, so finding the name
  // still "vox" shows that earlier edits are dropped when a later one fails. In the third the
  // track is found and the resulting project is what gets refused, with the same text as for a
  // direct commit.
  const Case cases[] = {
      {"a stale batch",
       {Revision{5}, {mix(-1.0f, lead)}, EditOrigin{}},
       "project edit expected revision Revision(5), current revision is Revision(6)"},
      {"the second edit fails",
       {std::nullopt, {rename("lead again", lead), mix(-1.0f, stranger)}, EditOrigin{}},
       "project object does not exist: track TrackId(00000000-0000-0005-0000-000000000005)"},
      {"the batch leaves an invalid project",
       {std::nullopt, {mix(30.0f, lead)}, EditOrigin{}},
       "invalid project: invalid track identity, gain or pan"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = s.apply_edits(c.batch);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), c.text);
    EXPECT_EQ(s.state_handle(), before);
    EXPECT_EQ(s.state().project().tracks[0].name, "vox");
    EXPECT_EQ(s.revision(), Revision{6});
  }
  // One undo takes back the rename and both gains, because the two batches merged into a single
  // step.
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(s.state().project().tracks[0].name, "lead");
  EXPECT_EQ(gain_of(s), 0.0f);
}

// Writes a tenth of a second of a quiet sine as mono 32-bit float at 48 kHz: 4800 frames, the
// length the analyses in the import test have to match.
fs::path write_take(const testing_support::TempDir& dir, const char* name) {
  const fs::path file = dir / name;
  std::vector<float> samples(4800);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = 0.25f * std::sin(0.01f * static_cast<float>(i));
  auto wav = codec::WavWriter::create(file, {1, 48000, 32, true});
  EXPECT_TRUE(wav->write_bytes(reinterpret_cast<const std::uint8_t*>(samples.data()),
                               samples.size() * sizeof(float)));
  // The file has to be finalized before it is imported.
  EXPECT_TRUE(wav->finalize());
  return file;
}

std::expected<std::pair<ludmark::AssetId, ludmark::CommitOutcome>, ProjectError> import(
    PitchEngine& s, const fs::path& file) {
  codec::AudioDecodeLimits limits;
  // Four hours, far above the tenth of a second used here, so the limit plays no part in the
  // result.
  limits.max_duration_seconds = 14'400;
  return s.import_asset(file, std::uint64_t{1} << 30, limits, 4096, pcm::CancelToken{});
}

TEST(ProjectSession, ImportsAnalysesAndNoteAnalyses) {
  testing_support::TempDir dir;
  const fs::path file = write_take(dir, "take.wav");
  PitchEngine s = *PitchEngine::open(one_track());
  auto first = import(s, file);
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(first->second.changes.assets, std::vector<ludmark::AssetId>{first->first});
  // The same file by another spelling of its path. It must resolve to the asset already there,
  // adding no second entry and leaving the revision where it was.
  auto again = import(s, dir / "." / "take.wav");
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_EQ(again->first, first->first);
  EXPECT_EQ(again->second.before, again->second.after);
  EXPECT_EQ(s.state().project().assets.size(), 1u);
  // Taken as a copy, so it stays usable through the commits that follow.
  const ludmark::AudioAsset asset = *s.find_asset(first->first);
  EXPECT_EQ(s.find_asset(ludmark::AssetId{base::Uuid{3, 3}}).error().text(),
            "project object does not exist: 00000000-0000-0003-0000-000000000003");

  // A clip of the asset, then its analysis, then notes analysed again.
  ProjectState placed = s.state();
  placed.project_mut().tracks[0].clips.push_back(ludmark::Clip::create(asset, "take", 0));
  ASSERT_TRUE(s.commit(std::move(placed), EditOrigin{}));
  const ludmark::ClipId clip = s.state().project().tracks[0].clips[0].id;
  // An empty note list whose next free id is 1, with the asset's rate and length.
  pitch::NoteSequence notes{48000, 4800, {}, 1};
  // Revision, session and clip are all right, so the refusal comes from the missing analysis: an
  // asset has to be analysed before notes can be set on a clip of it.
  auto unanalysed = s.apply_note_analysis({clip, notes, s.revision(), s.session_id()});
  ASSERT_FALSE(unanalysed);
  EXPECT_EQ(unanalysed.error().text(),
            "project object does not exist: analysis for " + base::to_string(asset.id.uuid));

  ludmark::AnalysisResult analysis;
  analysis.asset = asset.id;
  analysis.fingerprint = asset.fingerprint;
  analysis.pitch = {pitch::PitchDetector::Yin, 48000, 16000, 4800, 256, {}};
  // 4800 source frames at 48 kHz are 1600 at the 16 kHz analysis rate. Steps of 256 give seven
  // frames, p from 0 to 1536, and p * 3 is the matching source position. None of them has a pitch.
  for (std::uint64_t p = 0; p < 1600; p += 256)
    analysis.pitch.frames.push_back({p, p * 3, std::nullopt, 0.0f, 0.0f, std::nullopt, -60.0f});
  analysis.notes = notes;
  auto installed = s.install_analysis(analysis, s.revision());
  ASSERT_TRUE(installed) << installed.error().text();
  EXPECT_EQ(installed->changes.analyses, std::vector<ludmark::AssetId>{asset.id});
  // Keeps the handle in order to show that installing an equal analysis changes nothing and leaves
  // the object already in place.
  const auto held = s.state().analyses().at(asset.id);
  auto equal = s.install_analysis(analysis, std::nullopt);
  ASSERT_TRUE(equal);
  EXPECT_EQ(equal->before, equal->after);
  EXPECT_EQ(s.state().analyses().at(asset.id), held);

  // The note lies within the asset's 4800 frames, and the next id has to move past the one just
  // used.
  notes.notes.push_back(
      {pitch::NoteId{1}, {0, 2400}, *pitch::PitchHz::from_hz(220.0f), 0.9f, {}, {}});
  notes.next_id = 2;
  // One revision behind the session: the result was worked out on an older project and is refused
  // by kind Revision before it can touch the clip.
  auto stale =
      s.apply_note_analysis({clip, notes, Revision{s.revision().value - 1}, s.session_id()});
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().kind, ProjectError::Kind::Revision);
  auto applied = s.apply_note_analysis({clip, notes, s.revision(), s.session_id()});
  ASSERT_TRUE(applied) << applied.error().text();
  // The notes end up on the clip itself, and so the outcome reports a changed clip.
  EXPECT_EQ(s.state().project().tracks[0].clips[0].notes, notes);
  EXPECT_EQ(applied->changes.clips, std::vector<ludmark::ClipId>{clip});
}

// The generation token is replaced exactly when the revision moves: failures
// and changes to nothing keep the very same object, and a job context taken
// before keeps the token it was given.
TEST(ProjectSession, TheGenerationFollowsTheRevisionAndJobContextsKeepTheirs) {
  PitchEngine s = PitchEngine::create(ProjectState(one_track()), Revision{0}, false);
  struct Case {
    const char* what;
    std::function<std::expected<ludmark::CommitOutcome, ProjectError>(PitchEngine&)> run;
    bool moves;
  };
  // The order matters, since the cases share one session: the undo takes back the change in the
  // first case, and the redo needs that undo. The cases in between must leave the history alone
  // for this to work.
  const Case cases[] = {
      {"a change", [](PitchEngine& e) { return e.commit(with_gain(e, -1.0f), EditOrigin{}); },
       true},
      {"the same state", [](PitchEngine& e) { return e.commit(e.state(), EditOrigin{}); }, false},
      {"an invalid state",
       [](PitchEngine& e) { return e.commit(with_gain(e, 30.0f), EditOrigin{}); }, false},
      {"a stale edit batch",
       [](PitchEngine& e) {
         return e.apply_edits({Revision{99}, {}, EditOrigin{}});
       },
       false},
      {"an undo", [](PitchEngine& e) { return e.undo(); }, true},
      {"nothing to undo", [](PitchEngine& e) { return e.undo(); }, false},
      {"a redo", [](PitchEngine& e) { return e.redo(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ludmark::JobContext earlier = s.job_context();
    const ludmark::GenerationToken before = s.generation();
    const Revision at = s.revision();
    (void)c.run(s);
    // The result of the call was discarded on purpose; what counts is that revision and token
    // either both move or both stay.
    EXPECT_EQ(s.revision() != at, c.moves);
    EXPECT_EQ(s.generation() != before, c.moves);
    // The context was taken before the call and must go on naming the old token and revision, so
    // that a job can tell its input has been replaced.
    EXPECT_EQ(earlier.generation, before);
    EXPECT_EQ(earlier.snapshot.revision, at);
    EXPECT_NE(s.generation(), nullptr);
  }
}

TEST(ProjectSession, TheSessionIdIsARandomVersionFourUuidFixedForTheSession) {
  PitchEngine a = *PitchEngine::new_project("Vocal Session", 48000);
  PitchEngine b = *PitchEngine::open(one_track());
  EXPECT_EQ(a.state().project().name, "Vocal Session");
  EXPECT_EQ(a.state().project().render.sample_rate, 48000u);
  for (const PitchEngine* s : {&a, &b}) {
    const base::Uuid id = s->session_id();
    // The version is in bits 12 to 15 of the high half and the variant in the top two bits of the
    // low half. For 00000000-0000-4000-8000-000000000001 that gives 0x4000 >> 12 = 4, and binary
    // 10 from the leading 8.
    EXPECT_EQ((id.high >> 12) & 0xF, 4u);  // version nibble
    EXPECT_EQ(id.low >> 62, 0b10u);        // variant bits
  }
  EXPECT_NE(a.session_id(), b.session_id());
  const base::Uuid id = b.session_id();
  // A commit and an undo both move the revision, yet the id stays the same, in the session and in
  // the contexts it hands out.
  ASSERT_TRUE(b.commit(with_gain(b, -1.0f), EditOrigin{}));
  ASSERT_TRUE(b.undo());
  EXPECT_EQ(b.session_id(), id);
  EXPECT_EQ(b.job_context().session_id, id);
  // A project without a name is refused, so no session comes of it.
  EXPECT_FALSE(PitchEngine::new_project("", 48000));
}

TEST(ProjectSession, AJobContextIndexesTheInstalledAnalyses) {
  ludmark::AnalysisResult analysis;
  analysis.asset = ludmark::AssetId{base::Uuid{5, 5}};
  ludmark::AnalysisTable table;
  table[analysis.asset] = std::make_shared<const ludmark::AnalysisResult>(analysis);
  // The project has no asset {5, 5}; create takes the table as it is given, which keeps this test
  // to the lookup alone.
  PitchEngine s = PitchEngine::create(ProjectState(one_track(), table), Revision{2}, true);
  const ludmark::JobContext job = s.job_context();
  // The context hands back the same shared object, without a copy. For an asset that has no
  // analysis the answer is a null pointer and not an error, so callers have to test for it.
  EXPECT_EQ(job.analysis_of(analysis.asset), table.at(analysis.asset));
  EXPECT_EQ(job.analysis_of(ludmark::AssetId{base::Uuid{6, 6}}), nullptr);
  EXPECT_EQ(job.snapshot.project, s.state().project_handle());
  EXPECT_EQ(job.snapshot.revision, Revision{2});
  EXPECT_FALSE(job.snapshot.dirty);
  EXPECT_EQ(job.generation, s.generation());
}

// A note analysis carries the session it was made in; a reopened project is a
// new session, so what was computed before is refused and nothing changes.
TEST(ProjectSession, ANoteAnalysisOfAnotherSessionIsRefused) {
  PitchEngine s = *PitchEngine::open(one_track());
  // The same project at the same revision 0, but with a session id of its own. The revision could
  // not tell the two apart, so the id has to.
  PitchEngine reopened = *PitchEngine::open(s.state().project());
  // The clip {9, 9} exists in neither session and the revision is the right one. Getting the
  // message about the session therefore shows that this check comes before the clip lookup.
  ludmark::ClipNoteAnalysis foreign{ludmark::ClipId{base::Uuid{9, 9}}, pitch::NoteSequence{},
                                    reopened.revision(), s.session_id()};
  const auto before = reopened.state_handle();
  const auto token = reopened.generation();
  auto refused = reopened.install_note_analysis(foreign);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(),
            "invalid project: note analysis belongs to another editing session");
  EXPECT_EQ(reopened.state_handle(), before);
  EXPECT_EQ(reopened.generation(), token);
  // Of its own session it goes on to the clip lookup.
  foreign.session = reopened.session_id();
  // With the id corrected the same request gets further and fails with Missing, because there is
  // no such clip.
  EXPECT_EQ(reopened.install_note_analysis(foreign).error().kind, ProjectError::Kind::Missing);
}

}  // namespace
