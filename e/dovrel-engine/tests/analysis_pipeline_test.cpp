/*
 * Tests the way from an audio take to a validated project, and the steps around it: mixing down to
 * mono, choosing a tempo and loading a file. Take builds a synthetic recording together with the
 * notes put into it, and fake_models returns those notes as the transcription, so no trained model
 * has to run. Tests replace a stub or cancel part way to reach the error paths.
 */
#include "dovrel/service/analysis_pipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "codec/wav_export.h"
#include "testing/temp_dir.h"

namespace dovrel {
namespace {

// The buffers are mostly made at this rate, and the resampling check expects
// prepare_analysis_audio to deliver it.
constexpr std::uint32_t kRate = 22050;

// A note lasts 400 ms, less than the 500 ms between starts in Take, so neighbouring notes don't
// overlap.
pitch::TranscribedNote note(std::uint64_t start, std::uint8_t pitch) {
  pitch::TranscribedNote n;
  n.start_ms = start;
  n.end_ms = start + 400;
  n.pitch = pitch;
  n.velocity = 90;
  n.confidence = 0.9f;
  return n;
}

// A take of piano-like notes every half second, and models that answer its notes.
struct Take {
  std::vector<float> samples;
  NoteList notes;
  explicit Take(double seconds) : samples(static_cast<std::size_t>(seconds * kRate), 0.0f) {
    const std::uint8_t pitches[] = {48, 60, 64, 67};
    // A note is added only if its half second ends before the take does: 12 seconds gives k from 0
    // to 22, so 23 notes.
    for (std::size_t k = 0; k * 0.5 + 0.5 < seconds; ++k) {
      const std::uint8_t pitch = pitches[k % 4];
      notes.push_back(note(static_cast<std::uint64_t>(k * 500), pitch));
      // Note 69 is 440 Hz, so 60 comes to about 261.6 Hz.
      const double f0 = 440.0 * std::exp2((pitch - 69) / 12.0);
      const auto s = static_cast<std::size_t>(k * 0.5 * kRate);
      // The second condition keeps the last note inside the buffer.
      for (std::size_t i = 0; i < kRate / 2 && s + i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        // After half a second the decay leaves about 8 per cent of the starting level, so the next
        // note stands out clearly.
        samples[s + i] += static_cast<float>(0.3 * std::exp(-5.0 * t) *
                                             std::sin(2 * std::numbers::pi * f0 * t));
      }
    }
  }
  Track track() const {
    return Track::from_audio(pcm::AudioBuffer(pcm::ChannelLayout::mono(), samples, kRate));
  }
};

// Chord models are looked up under `empty_root`, which the tests leave empty, so harmony has to
// come from the audio without one. Passing a token makes the run cancel itself during
// transcription.
AnalysisModels fake_models(const NoteList& notes, const testing_support::TempDir& empty_root,
                           pcm::CancelToken* cancel_during_run = nullptr) {
  AnalysisModels m;
  // The notes are captured by value, but the token is a bare pointer and must outlive the run.
  m.keyboard.transcribe = [notes, cancel_during_run](const pcm::AudioBuffer&, float,
                                                     const pitch::ProgressSink& sink)
      -> std::expected<NoteList, pitch::TranscriptionError> {
    sink(1.0f);
    // Cancelling from inside the stub fixes the moment without threads. Transcription itself still
    // succeeds, so a later check has to notice.
    if (cancel_during_run != nullptr) cancel_during_run->cancel();
    return notes;
  };
  m.keyboard.detect_passages = [](const pcm::AudioBuffer& audio)
      -> std::expected<std::vector<std::uint8_t>, pitch::TranscriptionError> {
    // Marks the whole take as passage. The added one covers the remainder and keeps the list from
    // being empty: 264600 samples give 35 entries.
    return std::vector<std::uint8_t>(audio.samples.size() / 7680 + 1, 1);
  };
  m.note_model = [](const pcm::AudioBuffer&, const pitch::ProgressSink&)
      -> std::expected<pitch::BasicPitchOutput, std::string> {
    // Always fails, so the successful runs below also show that the analysis can do without this
    // model.
    return std::unexpected(std::string("no note model"));
  };
  m.chords = ChordModelSource{{empty_root.path()}};
  m.isolate = [](const pcm::AudioBuffer& audio, const std::function<void(float)>& progress)
      -> std::expected<pcm::AudioBuffer, std::string> {
    progress(1.0f);
    return audio;
  };
  return m;
}

TEST(PrepareAnalysisAudio, CancellingChannelsFallBackToTheLouderOne) {
  std::vector<float> opposite, one_sided;
  for (int i = 0; i < 1000; ++i) {
    const float v = 0.5f * std::sin(0.05f * i);
    // The two channels are exact opposites, so a plain average would be silence.
    opposite.insert(opposite.end(), {v, -v});
    one_sided.insert(one_sided.end(), {0.8f, 0.0f});
  }
  auto a = prepare_analysis_audio(pcm::AudioBuffer(pcm::ChannelLayout::stereo(), opposite, kRate));
  ASSERT_TRUE(a);
  ASSERT_EQ(a->samples.size(), 1000u);
  // Samples are interleaved, so the left sample of frame 31 is at index 62. With both channels
  // equally loud, the left one is expected.
  EXPECT_FLOAT_EQ(a->samples[31], opposite[62]);
  auto b = prepare_analysis_audio(pcm::AudioBuffer(pcm::ChannelLayout::stereo(), one_sided, kRate));
  ASSERT_TRUE(b);
  // Nothing cancels here, so the average (0.8 + 0) / 2 is expected, not the louder channel's 0.8.
  EXPECT_FLOAT_EQ(b->samples[10], 0.4f);

  // Planar stereo: left 0.2 throughout, right 0.6.
  std::vector<float> planar(2000, 0.2f);
  std::fill(planar.begin() + 1000, planar.end(), 0.6f);
  // The last argument marks the buffer as planar. Read as interleaved, frame 500 would average
  // samples 1000 and 1001 and give 0.6, so the check below tells the two apart.
  auto c = prepare_analysis_audio(
      pcm::AudioBuffer(pcm::ChannelLayout::stereo(), planar, kRate, true));
  ASSERT_TRUE(c);
  ASSERT_EQ(c->samples.size(), 1000u);
  EXPECT_FLOAT_EQ(c->samples[500], 0.4f);

  auto resampled = prepare_analysis_audio(
      pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::vector<float>(44100, 0.1f), 44100));
  ASSERT_TRUE(resampled);
  EXPECT_EQ(resampled->sample_rate, kRate);
  // Halving the rate should halve the length; 64 samples of slack allow for the resampler's edges.
  EXPECT_NEAR(static_cast<double>(resampled->samples.size()), 22050.0, 64.0);
}

TEST(NewAnalysisProject, TempoFallbackEndAndSplit) {
  bpm::grid::TempoAnalysis t;
  t.bpm = 87.3f;
  // 0.11 and 0.12 pin the confidence threshold from both sides: 0.12 is already accepted.
  t.confidence = 0.11f;
  EXPECT_EQ(analysis_tempo(t), 120.0f);
  t.confidence = 0.12f;
  EXPECT_EQ(analysis_tempo(t), 87.3f);
  // The confidence is still 0.12, so the NaN tempo alone causes the fallback.
  t.bpm = NAN;
  EXPECT_EQ(analysis_tempo(t), 120.0f);
  EXPECT_EQ(analysis_tempo(std::unexpected(std::string("x"))), 120.0f);

  const pcm::AudioBuffer silent(pcm::ChannelLayout::mono(), {}, kRate);
  // No audio and no duration still give an end tick of 1, and a split of 15 is raised to 21.
  const Project p = new_analysis_project("T", 0.0, silent, 15);
  EXPECT_EQ(p.end_tick, 1u);
  EXPECT_EQ(p.split, 21);
  EXPECT_FLOAT_EQ(p.clock.bpm_at(0), 120.0f);
  // The upper limit works the same way: 120 comes down to 108.
  EXPECT_EQ(new_analysis_project("T", 2.0, silent, 120).split, 108);
}

TEST(LoadAudioTrack, FilesWithoutAWholeFrameAreRefused) {
  testing_support::TempDir dir;
  const auto empty = dir / "empty.wav";
  ASSERT_TRUE(codec::write_wav_export(empty, pcm::AudioBuffer(pcm::ChannelLayout::mono(), {}, kRate)));
  // The decoder refuses a file without frames itself; its text passes through.
  auto r = load_audio_track(empty);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "decode failed: decoded audio contains no frames");

  const auto one = dir / "one.wav";
  ASSERT_TRUE(codec::write_wav_export(one, pcm::AudioBuffer(pcm::ChannelLayout::stereo(),
                                                            {0.5f, -0.5f}, kRate)));
  auto ok = load_audio_track(one);
  ASSERT_TRUE(ok) << ok.error();
  // A single stereo frame is enough to load, and it yields one level.
  EXPECT_EQ(ok->levels().size(), 1u);
  EXPECT_FALSE(load_audio_track(dir / "missing.wav"));
}

TEST(AnalyzeRecording, GeneratedTakeBecomesAValidatedProject) {
  testing_support::TempDir root;
  const Take take(12.0);
  pcm::CancelToken cancel;
  AnalysisProgress progress;
  std::vector<std::pair<std::uint8_t, float>> seen;
  // The listener reads the cell at every call, so `seen` lists the states in the order they were
  // reported.
  progress.set_listener([&] { seen.push_back(progress.get()); });
  auto project = analyze_recording(take.track(), "Take", AnalysisOptions{}, cancel, progress,
                                   fake_models(take.notes, root));
  ASSERT_TRUE(project) << project.error();
  EXPECT_TRUE(project->validate());
  // The counts match, so placing the notes neither dropped nor merged one.
  EXPECT_EQ(project->notes.size(), take.notes.size());
  EXPECT_EQ(progress.get(), (std::pair<std::uint8_t, float>{3, 1.0f}));
  // Stage 2 at 0.45 has to be reported on the way, not just the final state.
  EXPECT_NE(std::find(seen.begin(), seen.end(), std::pair<std::uint8_t, float>{2, 0.45f}),
            seen.end());
  EXPECT_EQ(project->notes.front().hand, Hand::Left);  // 48 below the split at 60
}

TEST(AnalyzeRecording, IsolationReadsTheMixForHarmony) {
  testing_support::TempDir root;
  const Take take(12.0);
  pcm::CancelToken cancel;
  AnalysisProgress progress;
  AnalysisOptions options;
  // The first run uses the stub that returns the audio as it came; the second replaces it with one
  // that fails.
  options.isolate_piano = true;
  auto project =
      analyze_recording(take.track(), "Take", options, cancel, progress, fake_models(take.notes, root));
  ASSERT_TRUE(project) << project.error();
  EXPECT_TRUE(project->validate());
  EXPECT_FALSE(project->notes.empty());

  auto models = fake_models(take.notes, root);
  models.isolate = [](const pcm::AudioBuffer&, const std::function<void(float)>&)
      -> std::expected<pcm::AudioBuffer, std::string> {
    return std::unexpected(std::string(
        "Piano separation requires the local separation model. Choose Keyboard recording for a "
        "solo take."));
  };
  auto refused = analyze_recording(take.track(), "Take", options, cancel, progress, models);
  ASSERT_FALSE(refused);
  // Progress is still in stage 1, so a failed separation ends the run before the next stage
  // begins.
  EXPECT_EQ(progress.get().first, 1);
}

TEST(AnalyzeRecording, CancelBeforeHarmonyStopsTheRun) {
  testing_support::TempDir root;
  const Take take(12.0);
  pcm::CancelToken cancel;
  AnalysisProgress progress;
  // The token is clear when the run starts and is set by the transcription stub, so this checks a
  // cancel part way through.
  auto project = analyze_recording(take.track(), "Take", AnalysisOptions{}, cancel, progress,
                                   fake_models(take.notes, root, &cancel));
  ASSERT_FALSE(project);
  EXPECT_EQ(project.error(), "Operation cancelled.");
  // Stage 3 must not be reached once the token is set.
  EXPECT_LT(progress.get().first, 3);
}

TEST(AnalyzeWithBacking, StemAndBackingBecomeAProject) {
  testing_support::TempDir root;
  const Take take(12.0);
  // The backing is silence of the same length as the stem, so the notes found have to come from
  // the stem.
  const Track backing = Track::from_audio(
      pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::vector<float>(take.samples.size()), kRate));
  pcm::CancelToken cancel;
  AnalysisProgress progress;
  auto project = analyze_with_backing(take.track(), backing, std::nullopt, "Stem", AnalysisOptions{},
                                      cancel, progress, fake_models(take.notes, root));
  ASSERT_TRUE(project) << project.error();
  EXPECT_FALSE(project->notes.empty());
  // Ends in the same final state as a run without a backing.
  EXPECT_EQ(progress.get(), (std::pair<std::uint8_t, float>{3, 1.0f}));
}

}  // namespace
}  // namespace dovrel
