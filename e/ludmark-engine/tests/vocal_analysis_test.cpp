// Vocal analysis through the public entry points: a generated take is imported
// into a session, analysed from a job context and installed; the caches spare
// the second analysis its detection and decoding; stale, foreign and missing
// inputs fail with their texts and change nothing; the captured-vocal road
// falls back to YIN when the neural runtime cannot be had.

#include "ludmark/api/vocal_analysis.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "codec/wav_writer.h"
#include "contour/swift_f0/swift_f0_model.h"
#include "ludmark/api/pluginoutput/pitch_runtime.h"
#include "onnx/runtime_binding.h"
#include "pitch/contour/yin_detector.h"
#include "testing/private_home.h"
#include "testing/setup_tools.h"
#include "testing/signals.h"
#include "testing/temp_dir.h"
#include "vst3/job_progress.h"

namespace {

namespace fs = std::filesystem;
using ludmark::EngineError;
using ludmark::PitchEngine;
using ludmark::Revision;

// Takes a generated two-note vocal through import, analysis and install, and checks pitches, error
// texts, cache use and revisions. Session builds the common start: a WAV file, its import, and one
// clip of it committed on a track. analyze_vocal_asset works from a job context, which is a
// snapshot, and hands back a result that a separate install puts into the session;
// analyze_captured_vocal and analyze_and_install do both. The counting opener and detector pass
// the work on to real ones, so a cache hit shows as a count that stands still.
class CountingOpener final : public ludmark::MediaOpener {
 public:
  mutable std::atomic<int> opens{0};
  std::expected<codec::StreamingDecoder, EngineError> open(
      const fs::path& path, const ludmark::RenderRuntime& runtime) const override {
    ++opens;
    return ludmark::default_media_opener()->open(path, runtime);
  }
};

// YIN, counted, standing in the registry where the neural detector would be.
class CountingDetector final : public pitch::ContourDetector {
 public:
  mutable std::atomic<int> runs{0};
  pitch::PitchDetector detector() const noexcept override { return pitch::PitchDetector::Yin; }
  std::expected<pitch::PitchTrack, pitch::PitchAnalysisError> detect(
      const pcm::AudioBuffer& source, pitch::ContourThresholds thresholds,
      const pcm::CancelToken& cancel, const pitch::PitchProgress& progress) const override {
    // Counted before the work starts, so a detection that fails or is cancelled counts as well.
    ++runs;
    return pitch::YinDetector{}.detect(source, thresholds, cancel, progress);
  }
};

// 3 s at 48 kHz: a sung vowel at 220 Hz (MIDI 57), then at 247 Hz (MIDI 59).
void write_take(const fs::path& file) {
  constexpr std::uint32_t kRate = 48000;
  // Each vowel lasts 72000 samples, or 1.5 s, so the pitch changes at sample 72000. The sample and
  // time bounds in the tests below are set around that point.
  std::vector<float> samples = testing_support::vowel(kRate, 72000, 220.0);
  const std::vector<float> second = testing_support::vowel(kRate, 72000, 246.94);
  samples.insert(samples.end(), second.begin(), second.end());
  auto wav = codec::WavWriter::create(file, {1, kRate, 32, true});
  ASSERT_TRUE(wav);
  // The floats go out as they lie in memory, which matches the 32-bit float format asked for above
  // on a little-endian machine.
  ASSERT_TRUE(wav->write_bytes(reinterpret_cast<const std::uint8_t*>(samples.data()),
                               samples.size() * sizeof(float)));
  // The file has to be complete before the import reads it. The ASSERT macros return from the
  // function, which is why this helper returns void.
  ASSERT_TRUE(wav->finalize());
}

// The shared start of the tests. Members are built in order and destroyed in reverse, so the
// folder exists before the constructor writes into it and goes after everything else. The opener
// is shared with the runtime, so a test can read its count. Once cancelled, the token stays so for
// the rest of that session.
struct Session {
  testing_support::TempDir dir;
  std::shared_ptr<CountingOpener> opener = std::make_shared<CountingOpener>();
  std::shared_ptr<ludmark::RenderRuntime> runtime;
  PitchEngine session = *PitchEngine::new_project("song", 48000);
  ludmark::AssetId asset;
  ludmark::ClipId clip;
  pcm::CancelToken cancel;

  // A runtime whose configured ONNX Runtime library does not exist, so the
  // neural detector is out of reach alike on every machine.
  explicit Session(bool runtime_missing = true) {
    ludmark::EngineConfig config;
    if (runtime_missing) config.onnx_runtime = dir / "missing" / "libonnxruntime.so.1";
    runtime = *ludmark::RenderRuntime::build(config, opener);
    write_take(dir / "take.wav");
    // The import reads through the runtime, so its opens land on the same counter as those of the
    // analyses.
    auto imported = ludmark::import_session_asset(session, dir / "take.wav", *runtime, cancel);
    EXPECT_TRUE(imported) << imported.error().text();
    asset = imported->first;
    // The edit is made on a copy of the state and takes effect only at commit. The import and this
    // commit bring the session to revision 2, which the stale-install test expects.
    ludmark::ProjectState placed = session.state();
    ludmark::Track track;
    track.id = ludmark::TrackId{base::Uuid{1, 1}};
    track.name = "Lead Vocal";
    track.clips.push_back(
        ludmark::Clip::create(*session.state().project().find_asset(asset), "Take 1", 0));
    clip = track.clips[0].id;
    placed.project_mut().tracks.push_back(track);
    EXPECT_TRUE(session.commit(std::move(placed), ludmark::EditOrigin{}));
  }
  // The second field set to true asks for YIN directly; with false the request goes to the
  // detector held in the registry.
  ludmark::AnalysisThresholds yin() const { return {ludmark::kCapturedVocalThresholds, true}; }
};

// MIDI 69 is 440 Hz and an octave is 12 steps, so 220 Hz gives 69 - 12 = 57.
double midi_of(const pitch::Note& note) {
  return 69.0 + 12.0 * std::log2(note.center.hz() / 440.0);
}

TEST(VocalAnalysis, ACapturedTakeWithoutTheRuntimeIsAnalysedByYin) {
  Session s;
  std::atomic<std::uint64_t> changes{0};
  vst3::JobProgress progress(changes);
  auto captured =
      ludmark::analyze_captured_vocal(*s.runtime, s.session, s.asset, s.cancel, &progress);
  ASSERT_TRUE(captured) << captured.error().text();
  EXPECT_TRUE(captured->used_fallback);
  EXPECT_NE(captured->outcome.before, captured->outcome.after);
  EXPECT_EQ(captured->outcome.changes.analyses, std::vector<ludmark::AssetId>{s.asset});
  // Analysis ends at 0.8 of the progress range and not at 1; an answer from the cache is expected
  // at the same mark.
  EXPECT_NEAR(progress.snapshot().fraction, 0.8f, 1e-3f);

  const auto& installed = s.session.state().analyses().at(s.asset);
  EXPECT_EQ(installed->pitch.detector, pitch::PitchDetector::Yin);
  const std::vector<pitch::Note>& notes = installed->notes.notes;
  // At least two, because a held vowel may be split into several notes; the loop then demands that
  // every one lies near a sung pitch.
  ASSERT_GE(notes.size(), 2u);
  bool low = false, high = false;
  for (const pitch::Note& n : notes) {
    const double midi = midi_of(n);
    SCOPED_TRACE(midi);
    EXPECT_TRUE(std::abs(midi - 57.0) < 0.3 || std::abs(midi - 59.0) < 0.3);
    // The change is at sample 72000; 8000 samples of leeway either way give 80000 as the latest
    // end of a low note and 64000 as the earliest start of a high one.
    low = low || (std::abs(midi - 57.0) < 0.3 && n.range.end <= 80000);
    high = high || (std::abs(midi - 59.0) < 0.3 && n.range.start >= 64000);
  }
  EXPECT_TRUE(low && high);
}

TEST(VocalAnalysis, ASecondAnalysisDetectsAndDecodesNothing) {
  Session s;
  const auto counted = std::make_shared<const CountingDetector>();
  s.runtime->detectors().set(counted);
  const ludmark::AnalysisThresholds neural{ludmark::kCapturedVocalThresholds, false};
  // One job context serves all the requests below. What they share lies in the runtime's caches,
  // so a repeated request can be answered without new work.
  const ludmark::JobContext job = s.session.job_context();

  auto first = ludmark::analyze_vocal_asset(*s.runtime, job, s.asset, neural,
                                            ludmark::kAnalysisNoteSplit, s.cancel);
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(counted->runs, 1);
  // This single open covers the import in Session and the analysis together.
  EXPECT_EQ(s.opener->opens, 1);
  // The cache charges 56 bytes for each pitch frame and nothing more for the track, so the sum
  // also shows that exactly one track is held.
  EXPECT_EQ(s.runtime->pitch_tracks.used_bytes(), 56 * first->pitch.frames.size());

  std::atomic<std::uint64_t> changes{0};
  vst3::JobProgress progress(changes);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
  // The progress sink comes in two forms, a JobProgress and a plain callback, and both have to
  // reach the cache and return an equal result.
  for (int form = 0; form < 2; ++form) {
    auto again = form == 0
                     ? ludmark::analyze_vocal_asset(*s.runtime, job, s.asset, neural,
                                                    ludmark::kAnalysisNoteSplit, s.cancel, progress)
                     : ludmark::analyze_vocal_asset(*s.runtime, job, s.asset, neural,
                                                    ludmark::kAnalysisNoteSplit, s.cancel,
                                                    [&](std::uint64_t d, std::uint64_t t) {
                                                      reports.push_back({d, t});
                                                    });
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_EQ(*again, *first);
  }
  EXPECT_EQ(counted->runs, 1);
  EXPECT_EQ(s.opener->opens, 1);
  EXPECT_TRUE(progress.snapshot().fraction_known);
  EXPECT_EQ(progress.snapshot().fraction, 0.8f);
  // A cached answer still reports that it is done: one step of one, with no detection steps before
  // it.
  EXPECT_EQ(reports, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, 1}}));

  // Other thresholds: a new pitch track from the PCM already decoded.
  ludmark::AnalysisThresholds lower = neural;
  // The threshold is part of what identifies a pitch track, so changing it forces a detection,
  // while the decoded samples serve again and the file stays closed.
  lower.contour.confidence_threshold = 0.4f;
  ASSERT_TRUE(ludmark::analyze_vocal_asset(*s.runtime, job, s.asset, lower,
                                           ludmark::kAnalysisNoteSplit, s.cancel));
  EXPECT_EQ(counted->runs, 2);
  EXPECT_EQ(s.opener->opens, 1);
  // YIN itself is never the registry's: its track has its own key.
  ASSERT_TRUE(ludmark::analyze_vocal_asset(*s.runtime, job, s.asset, s.yin(),
                                           ludmark::kAnalysisNoteSplit, s.cancel));
  EXPECT_EQ(counted->runs, 2);
}

TEST(VocalAnalysis, AnAnalysisMadeBeforeAnEditIsRefusedAtInstall) {
  Session s;
  // Taken before the edit, so the result computed from it belongs to revision 2.
  const ludmark::JobContext job = s.session.job_context();
  auto result = ludmark::analyze_vocal_asset(*s.runtime, job, s.asset, s.yin(),
                                             ludmark::kAnalysisNoteSplit, s.cancel);
  ASSERT_TRUE(result) << result.error().text();
  ludmark::ProjectState edited = s.session.state();
  // The gain has no bearing on the analysed audio, yet the install is refused: the check compares
  // revisions, not what the edit touched.
  edited.project_mut().tracks[0].gain_db = -3.0f;
  ASSERT_TRUE(s.session.commit(std::move(edited), ludmark::EditOrigin{}));

  // Read after the edit and before the install, so that equality further down proves the refused
  // install left both the state and the generation as they were.
  const auto before = s.session.state_handle();
  const auto token = s.session.generation();
  auto stale = s.session.install_analysis(*result, job.snapshot.revision);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().text(),
            "project edit expected revision " + ludmark::debug_text(job.snapshot.revision) +
                ", current revision is " + ludmark::debug_text(s.session.revision()));
  EXPECT_EQ(job.snapshot.revision, Revision{2});
  EXPECT_EQ(s.session.state_handle(), before);
  EXPECT_EQ(s.session.generation(), token);
  EXPECT_TRUE(s.session.state().analyses().empty());
}

TEST(VocalAnalysis, MissingInputsFailWithTheirTexts) {
  Session s;
  const std::string asset_text = base::to_string(s.asset.uuid);
  const ludmark::JobContext job = s.session.job_context();
  auto unknown = ludmark::analyze_vocal_asset(*s.runtime, job, ludmark::AssetId{base::Uuid{4, 4}},
                                              s.yin(), ludmark::kAnalysisNoteSplit, s.cancel);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text(), "invalid input: unknown project asset");

  ludmark::AnalysisThresholds bad = s.yin();
  // NaN makes every ordered comparison false, so a range check written as "too low or too high"
  // would let it through. The request has to fail as an Analysis error.
  bad.contour.min_hz = NAN;
  auto refused = ludmark::analyze_vocal_asset(*s.runtime, job, s.asset, bad,
                                              ludmark::kAnalysisNoteSplit, s.cancel);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), EngineError::Kind::Analysis);

  // The clip's asset not in the project, and not analysed.
  ludmark::JobContext orphan = job;
  // The snapshot's project is copied before its assets are cleared, so `job`, used by the other
  // rows, keeps its asset.
  auto project = std::make_shared<ludmark::Project>(*job.snapshot.project);
  project->assets.clear();
  orphan.snapshot.project = project;
  struct Case {
    const char* what;
    const ludmark::JobContext* job;
    ludmark::ClipId clip;
    std::string text;
  };
  // The rows follow the order of lookup. The orphan lacks both the asset and an analysis, and its
  // text names the asset, so the asset is looked up before the analysis.
  const Case cases[] = {
      {"no such clip", &job, ludmark::ClipId{base::Uuid{0, 0xc}},
       "project object does not exist: clip ClipId(00000000-0000-0000-0000-00000000000c)"},
      {"no such asset", &orphan, s.clip, "project object does not exist: " + asset_text},
      {"no analysis", &job, s.clip, "project object does not exist: analysis for " + asset_text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = ludmark::reanalyze_clip_notes(*s.runtime, *c.job, c.clip, {0, 48000}, s.cancel);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), EngineError::Kind::Project);
    EXPECT_EQ(r.error().text(), c.text);
  }
}

TEST(VocalAnalysis, ACancelledAnalysisEndsCancelledAndLeavesNothing) {
  Session s;
  // Cancelled before any analysis is asked for, so nothing may reach the session or the two
  // caches.
  s.cancel.cancel();
  const auto before = s.session.state_handle();
  auto captured =
      ludmark::analyze_captured_vocal(*s.runtime, s.session, s.asset, s.cancel, nullptr);
  ASSERT_FALSE(captured);
  EXPECT_EQ(captured.error().kind(), EngineError::Kind::Cancelled);
  EXPECT_EQ(s.session.state_handle(), before);
  EXPECT_EQ(s.runtime->pitch_tracks.used_bytes(), 0u);
  EXPECT_EQ(s.runtime->note_sequences.used_bytes(), 0u);
  auto again = ludmark::reanalyze_clip_notes(*s.runtime, s.session.job_context(), s.clip,
                                             {0, 48000}, s.cancel);
  ASSERT_FALSE(again);
  // The clip has no analysis, which alone would give a Project error as in the test above.
  // Cancelled here means that the token is consulted before that lookup ends the call.
  EXPECT_EQ(again.error().kind(), EngineError::Kind::Cancelled);

  // Cancelled while the detector runs: its own cancellation becomes the engine's.
  pcm::CancelToken later;
  // The detector calls this while it works, so the cancellation arrives in mid-run without a
  // second thread. It needs a token of its own, since the session's is already cancelled.
  const pitch::PitchProgress stop = [&](std::uint64_t, std::uint64_t) { later.cancel(); };
  auto stopped = ludmark::analyze_vocal_asset(*s.runtime, s.session.job_context(), s.asset, s.yin(),
                                              ludmark::kAnalysisNoteSplit, later, stop);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind(), EngineError::Kind::Cancelled);
  // A track cut short must not be stored, or a later request would be served the unfinished one.
  EXPECT_EQ(s.runtime->pitch_tracks.used_bytes(), 0u);
}

// The clip keeps only its first note; a selection across the change of pitch is
// analysed again: the region's notes come back beside it, the cache serves the
// second request, and the result installs into the session it came from.
TEST(VocalAnalysis, ASelectionIsSegmentedAgainAndSplicedIntoTheClip) {
  Session s;
  ASSERT_TRUE(
      ludmark::analyze_and_install(*s.runtime, s.session, s.asset, s.yin(), s.cancel, nullptr));
  pitch::NoteSequence own = s.session.state().analyses().at(s.asset)->notes;
  ASSERT_GE(own.notes.size(), 2u);
  own.notes.erase(own.notes.begin() + 1, own.notes.end());
  ludmark::ProjectState trimmed = s.session.state();
  // Gives the clip a note list of its own, so it no longer matches the asset's analysis, which
  // still holds all the notes.
  trimmed.project_mut().tracks[0].clips[0].notes = own;
  ASSERT_TRUE(s.session.commit(std::move(trimmed), ludmark::EditOrigin{}));

  const ludmark::JobContext job = s.session.job_context();
  // From about 42 ms before the end of the kept note to about 188 ms after it (2000 and 9000
  // samples at 48 kHz), so the selection spans the change and takes in part of the second pitch.
  const pcm::SampleSpan selection{own.notes[0].range.end - 2000, own.notes[0].range.end + 9000};
  auto first = ludmark::reanalyze_clip_notes(*s.runtime, job, s.clip, selection, s.cancel);
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(first->clip, s.clip);
  EXPECT_EQ(first->revision, job.snapshot.revision);
  EXPECT_EQ(first->session, s.session.session_id());
  EXPECT_TRUE(first->notes.validate());
  ASSERT_GE(first->notes.notes.size(), 2u);
  // The clip held only its first note, so a last note near MIDI 59 can only come from the new
  // segmentation.
  EXPECT_NEAR(midi_of(first->notes.notes.back()), 59.0, 0.3);
  // The vowel goes on to sample 144000, but a new note may not reach beyond the selection.
  EXPECT_LE(first->notes.notes.back().range.end, selection.end);
  const std::uint64_t held = s.runtime->note_sequences.used_bytes();
  auto second = ludmark::reanalyze_clip_notes(*s.runtime, job, s.clip, selection, s.cancel);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->notes, first->notes);
  // The same number of bytes means that the repeat added no second entry.
  EXPECT_EQ(s.runtime->note_sequences.used_bytes(), held);
  EXPECT_EQ(s.opener->opens, 1);

  // The result carries its clip, revision and session. Nothing was committed since the job context
  // was taken, so the revision still matches and the install is accepted.
  auto installed = s.session.install_note_analysis(*first);
  ASSERT_TRUE(installed) << installed.error().text();
  EXPECT_EQ(installed->changes.clips, std::vector<ludmark::ClipId>{s.clip});
  EXPECT_EQ(s.session.state().project().tracks[0].clips[0].notes, first->notes);
}

// The canvas view of the analysed take, from a job context: its two notes where
// they were sung; without an analysis or a clip it names what is missing.
TEST(VocalAnalysis, TheClipContourOfAnAnalysedTake) {
  Session s;
  auto none = ludmark::render_clip_contour(s.session.job_context(), s.clip, s.cancel);
  // Session places the clip but analyses nothing, so the clip is found and only its analysis is
  // missing.
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text(), "invalid input: clip asset has not been analyzed yet");
  ASSERT_TRUE(
      ludmark::analyze_and_install(*s.runtime, s.session, s.asset, s.yin(), s.cancel, nullptr));
  auto unknown = ludmark::render_clip_contour(s.session.job_context(),
                                              ludmark::ClipId{base::Uuid{8, 8}}, s.cancel);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text(), "invalid input: clip not found in project");

  auto view = ludmark::render_clip_contour(s.session.job_context(), s.clip, s.cancel);
  ASSERT_TRUE(view) << view.error().text();
  // 144000 samples at 48 kHz are 3 s.
  EXPECT_DOUBLE_EQ(view->duration, 3.0);
  ASSERT_GE(view->notes.size(), 2u);
  EXPECT_NEAR(view->notes.front().measured, 57.0f, 0.3f);
  EXPECT_NEAR(view->notes.back().measured, 59.0f, 0.3f);
  // 1.5 s is where the pitch changes: the first note starts before it and the last one ends after
  // it.
  EXPECT_LT(view->notes.front().start, 1.5);
  EXPECT_GT(view->notes.back().end, 1.5);
  EXPECT_GT(view->original.size(), 100u);
}

// The stand-in model through the real runtime: the neural road is taken and
// the fallback flag stays clear.
void expect_the_neural_detector_to_analyse_a_take() {
  const char* library = std::getenv("ORT_DYLIB_PATH");
  // The null test comes first because a path cannot be built from a null pointer.
  if (library == nullptr || !fs::is_regular_file(library))
    SUITE_MISSING_SETUP_TOOL("the ONNX Runtime library (ORT_DYLIB_PATH)");
  // False leaves the library path in the configuration unset, so the search below is not sent to
  // the missing file that the other tests use.
  Session s(false);
  onnx::RuntimeBinding& binding = onnx::RuntimeBinding::process();
  auto resolved = ludmark::resolve_pitch_runtime(s.runtime->config(),
                                                 ludmark::RuntimeSearchPlaces::current(), binding);
  // A library another binding of this process loaded first cannot be bound
  // again here (the whole binary run in one process; ctest runs each alone).
  if (!resolved && resolved.error().find("initialized outside") != std::string::npos)
    GTEST_SKIP() << resolved.error();
  ASSERT_TRUE(resolved) << resolved.error();
  // binding.runtime() is dereferenced here, which is why the runtime has to be resolved
  // successfully first. The model's path and digest are macros set by the build.
  auto stand_in = pitch::detail::create_swift_f0_detector(
      *binding.runtime(), fs::path(LUDMARK_STAND_IN_MODEL), 1, {{}, LUDMARK_STAND_IN_SHA256});
  ASSERT_TRUE(stand_in) << stand_in.error().text;
  // The detector must be in the registry before the analysis starts; otherwise the request would
  // find no neural detector there and could not show the road this test is about.
  s.runtime->detectors().set(*stand_in);

  auto captured =
      ludmark::analyze_captured_vocal(*s.runtime, s.session, s.asset, s.cancel, nullptr);
  ASSERT_TRUE(captured) << captured.error().text();
  EXPECT_FALSE(captured->used_fallback);
  EXPECT_EQ(s.session.state().analyses().at(s.asset)->pitch.detector,
            pitch::PitchDetector::SwiftF0);
}

// The body is a separate function because the next test runs the same analysis while watching the
// home folder.
TEST(VocalAnalysis, WithTheRuntimeTheNeuralDetectorAnalysesACapturedTake) {
  expect_the_neural_detector_to_analyse_a_take();
}

// On a user's machine that analysis leaves nothing in the home folder: no device
// id or usage record of the runtime, nothing of the product's own.
TEST(VocalAnalysis, AnAnalysisOnTheRuntimeWritesNothingAtHome) {
  testing_support::expect_nothing_written_at_home(
      [](const fs::path&) { expect_the_neural_detector_to_analyse_a_take(); });
}

}  // namespace
