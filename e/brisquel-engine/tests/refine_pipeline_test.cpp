/*
 * Covers the refinement passes as a group and then the driver that turns a pipeline's notes into a
 * graded score. A table gives the passes one signature, so the rules they share on cancellation
 * and on unsuitable audio are checked in a loop. The finishing tests replace the real pipeline
 * with a scripted one that reports progress, cancels, fails or returns notes. They then check how
 * finish_transcription cleans, counts, grades and reports errors. The remaining tests call the
 * audio and score classifiers directly.
 */
#include <gtest/gtest.h>

#include <functional>

#include "brisquel/service/refinement.h"
#include "brisquel/service/transcription_finish.h"
#include "refine_fixtures.h"
#include "testing/signals.h"

namespace {

using namespace brisquel;
using refine_test::note;
using refine_test::Take;

using Pass = std::function<RefineResult(std::vector<DetectedNote>, const pcm::AudioBuffer&,
                                        const pcm::CancelToken&)>;

const PitchDetector kDetector = refine_test::crossing_detector;

// The name goes into failure messages, because a loop over the table would otherwise not tell
// which pass failed.
struct NamedPass {
  const char* name;
  Pass run;
};

// Passes with the common three arguments are listed as they are; the two that need a detector are
// wrapped in lambdas that supply it. A pass has to be listed here to be covered by the shared
// cancellation and precondition tests.
std::vector<NamedPass> all_passes() {
  return {
      {"split_harmonic_reattacks", split_harmonic_reattacks},
      {"trim_release_tails", trim_release_tails},
      {"gate_and_join", gate_and_join},
      {"consolidate_vibrato",
       [](auto n, const auto& a, const auto& c) {
         return consolidate_vibrato(std::move(n), a, c, kDetector);
       }},
      {"merge_sustained",
       [](auto n, const auto& a, const auto& c) {
         return merge_sustained(std::move(n), a, c, kDetector);
       }},
      {"remove_harmonic_ghosts", remove_harmonic_ghosts},
  };
}

// Holds a softer note following at the same pitch and a softer octave, the kinds of notes that
// trimming and ghost removal look for. Each call builds a new list, so one pass cannot affect the
// input of the next.
std::vector<DetectedNote> three_notes() {
  return {note(0, 300, 60, 100), note(300, 600, 60, 80), note(100, 500, 72, 60)};
}

TEST(RefinePipeline, CancelledTokenFailsEveryPassWithNothingLeft) {
  Take t(800);
  t.sine(0, 800, 60, 0.4);
  pcm::CancelToken cancel;
  // Cancelled before any pass starts. A pass must then return the error and not a partly processed
  // list.
  cancel.cancel();
  for (const NamedPass& p : all_passes()) {
    const RefineResult r = p.run(three_notes(), t.mono(), cancel);
    ASSERT_FALSE(r) << p.name;
    EXPECT_EQ(r.error(), RefineError::Cancelled) << p.name;
  }
  const auto all =
      refine_transcription(three_notes(), t.mono(), cancel, kDetector, {}, 0.5f, nullptr);
  ASSERT_FALSE(all);
  EXPECT_EQ(all.error(), RefineError::Cancelled);
}

TEST(RefinePipeline, StereoOrRatelessAudioPassesUnchanged) {
  Take t(800);
  t.sine(0, 800, 60, 0.4);
  // Both channels carry the same usable tone, so only the layout can be the reason for leaving the
  // notes alone. The second take is mono but has a sample rate of 0.
  const std::vector<float> both = testing_support::interleave({t.samples, t.samples});
  const pcm::AudioBuffer takes[] = {
      pcm::AudioBuffer(pcm::ChannelLayout::stereo(), both, refine_test::kRate),
      pcm::AudioBuffer(pcm::ChannelLayout::mono(), t.samples, 0),
  };
  pcm::CancelToken cancel;
  cancel.cancel();  // preconditions come before the first cancellation check
  for (const pcm::AudioBuffer& audio : takes)
    for (const NamedPass& p : all_passes()) {
      const RefineResult r = p.run(three_notes(), audio, cancel);
      ASSERT_TRUE(r) << p.name;
      EXPECT_EQ(*r, three_notes()) << p.name;
    }
}

TEST(RefinePipeline, ReportsProgressThenMakesScoreNotes) {
  Take t(800);
  t.sine(0, 800, 60, 0.4);
  std::vector<float> reported;
  // Progress starts at 0.97 and exactly one report, 0.98, is expected. The note's 100 and 500 ms
  // come out as 0.1 and 0.5 seconds.
  const auto out =
      refine_transcription({note(100, 500, 60, 90)}, t.mono(), pcm::CancelToken(), kDetector, {},
                           0.97f, [&](float f) { reported.push_back(f); });
  ASSERT_TRUE(out);
  EXPECT_EQ(reported, std::vector<float>{0.98f});
  ASSERT_EQ(out->size(), 1u);
  EXPECT_DOUBLE_EQ((*out)[0].startS, 0.1);
  EXPECT_DOUBLE_EQ((*out)[0].endS, 0.5);
}

// --- Finishing driver ----------------------------------------------------------

MidiNote score_note(double start, double end, std::uint8_t pitch,
                    std::vector<PitchPoint> bend = {}) {
  // Times are in seconds here, while note() in the fixtures takes milliseconds.
  MidiNote n;
  n.startS = start;
  n.endS = end;
  n.midiPitch = pitch;
  n.velocity = 90;
  n.bend = std::move(bend);
  return n;
}

// Stands in for a transcription pipeline and plays back what its fields say.
struct FakePipeline {
  std::vector<MidiNote> notes;
  std::optional<std::uint8_t> failure;
  // Not owned; the token must outlive the run. It is the same token the test hands to the driver,
  // so cancelling it here acts like a user who cancels while the pipeline is busy.
  pcm::CancelToken* cancel_during_run = nullptr;
  std::vector<float> progress_to_report;

  TranscriptionPipeline make() const {
    TranscriptionPipeline p;
    p.version_text = [] { return std::string("fake-1"); };
    // Captures this, so the FakePipeline must outlive the pipeline made from it. The fields are
    // read when it runs, not when make() is called.
    p.run = [this](const pcm::AudioBuffer&, const pcm::CancelToken&,
                   const TranscriptionProgress& progress)
        -> std::expected<std::vector<MidiNote>, std::uint8_t> {
      for (float f : progress_to_report) progress(f);
      // Cancelling does not end the run: the notes are still returned, so the driver has to look
      // at the token itself afterwards.
      if (cancel_during_run) cancel_during_run->cancel();
      if (failure) return std::unexpected(*failure);
      return notes;
    };
    return p;
  }
};

pcm::AudioBuffer melody_audio() {
  Take t(2000);
  t.sine(0, 2000, 69, 0.4);
  return t.mono();
}

// White noise in bursts of two 1024-frame blocks every four blocks: a flat spectrum
// and an onset at every burst but the first (the first block has no predecessor).
pcm::AudioBuffer noise_bursts() {
  // 65536 samples, 4.096 s at 16 kHz. The 16 bursts of 2048 samples start every 4096, with zeros
  // between them, and each has its own seed so that no two share a noise sequence.
  std::vector<float> s(64 * 1024, 0.0f);
  for (std::size_t k = 0; k < 16; ++k) {
    const auto burst = testing_support::noise(2048, 11 + k, 0.5);
    std::copy(burst.begin(), burst.end(), s.begin() + static_cast<std::ptrdiff_t>(k * 4096));
  }
  return pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::move(s), refine_test::kRate);
}

TEST(FinishTranscription, CleansAndGradesAMelody) {
  FakePipeline fake;
  // The notes are deliberately out of order, and one lasts only 10 ms.
  fake.notes = {score_note(0.5, 1.0, 69, {{0.6, 3.0f}}), score_note(0.0, 0.5, 67),
                score_note(1.2, 1.21, 60)};
  // Values outside 0 to 1 test the limiting: 1.5 is passed on as 1.0 and -1.0 as 0.0. The reports
  // are not forced to rise, so stage 2 ends on 0.0 before stage 3 begins.
  fake.progress_to_report = {0.5f, 1.5f, -1.0f};
  std::vector<std::pair<int, float>> progress;
  const auto out =
      finish_transcription(melody_audio(), {2.0, "abcd"}, fake.make(), true, 0, pcm::CancelToken(),
                           [&](std::uint8_t stage, float f) { progress.emplace_back(stage, f); });
  ASSERT_TRUE(out);
  EXPECT_EQ(progress, (std::vector<std::pair<int, float>>{
                          {2, 0.0f}, {2, 0.5f}, {2, 1.0f}, {2, 0.0f}, {3, 0.0f}, {3, 1.0f}}));
  const SingleTrackScore& s = out->score;
  EXPECT_EQ(s.transcriptionVersion, "fake-1");
  EXPECT_EQ(s.sourceFingerprint, "abcd");
  EXPECT_DOUBLE_EQ(s.sourceDurationS, 2.0);
  EXPECT_FALSE(s.tempoBpm);
  ASSERT_EQ(s.notes.size(), 2u);  // the 10 ms note is pruned
  // Pitch 67 was given second but starts at 0.0, so it comes first in the score.
  EXPECT_EQ(s.notes[0].midiPitch, 67);
  EXPECT_EQ(out->prune_counts, (PruneCounts{1, 0}));
  EXPECT_EQ(out->bend_counts.points_clamped, 1u);  // the bend of 3 st is limited to 2
  EXPECT_EQ(out->quality, 0);
}

TEST(FinishTranscription, WithoutKeptBendsEveryCurveIsEmptiedAndCounted) {
  FakePipeline fake;
  // Two points on the first note and one on the second make the 3 removed points expected below.
  fake.notes = {score_note(0.0, 0.5, 67, {{0.1, 0.5f}, {0.2, 0.25f}}),
                score_note(0.5, 1.0, 69, {{0.6, 1.0f}})};
  const auto out = finish_transcription(melody_audio(), {2.0, ""}, fake.make(), false, 0,
                                        pcm::CancelToken(), nullptr);
  ASSERT_TRUE(out);
  for (const MidiNote& n : out->score.notes) EXPECT_TRUE(n.bend.empty());
  EXPECT_EQ(out->bend_counts, (BendRepairStats{3, 0, 0}));
}

TEST(FinishTranscription, FailureKinds) {
  // Not const, since the fake pipeline cancels it during the run. Once cancelled it stays so,
  // which is why the other cases use a separate token.
  pcm::CancelToken late_cancel;
  FakePipeline cancelled_after;
  cancelled_after.notes = {score_note(0.0, 0.5, 67)};
  cancelled_after.cancel_during_run = &late_cancel;
  FakePipeline only_short;
  only_short.notes = {score_note(0.0, 0.01, 67), score_note(0.5, 0.51, 69)};
  FakePipeline model_failure;
  model_failure.failure = 4;
  // Pipelines and tokens are held by reference, so they are declared ahead of the table and
  // outlive it.
  struct Case {
    const char* name;
    const FakePipeline& pipeline;
    pcm::AudioBuffer audio;
    const pcm::CancelToken& cancel;
    std::uint8_t kind;
  };
  const pcm::CancelToken fresh;
  // With every note pruned, the audio chooses the kind: 2 for a tone, 3 for noise. Cancellation
  // gives 0 although notes were returned, and the pipeline's own 4 passes through unchanged. The
  // last case has one sample for two channels, which is not a complete frame, and ends as 2.
  const Case cases[] = {
      {"cancelled after the pipeline", cancelled_after, melody_audio(), late_cancel, 0},
      {"every note cleaned away", only_short, melody_audio(), fresh, 2},
      {"every note cleaned away from noise", only_short, noise_bursts(), fresh, 3},
      {"the pipeline's own kind", model_failure, melody_audio(), fresh, 4},
      {"no frames", only_short, pcm::AudioBuffer(pcm::ChannelLayout::stereo(), {0.5f}, 16000),
       fresh, 2},
  };
  for (const Case& c : cases) {
    const auto out =
        finish_transcription(c.audio, {1.0, ""}, c.pipeline.make(), true, 0, c.cancel, nullptr);
    ASSERT_FALSE(out) << c.name;
    EXPECT_EQ(out.error(), c.kind) << c.name;
  }
}

TEST(FinishTranscription, AudioCharacterTellsNoiseFromATone) {
  const AudioCharacter tone = audio_character(melody_audio());
  EXPECT_LT(tone.median_flatness, 0.1f);
  EXPECT_EQ(tone.onset_rate, 0.0);
  const AudioCharacter hiss = audio_character(noise_bursts());
  EXPECT_GT(hiss.median_flatness, 0.45f);
  // Of the 16 bursts 15 count as onsets, over 65536 / 16000 = 4.096 s, or about 3.66 per second.
  EXPECT_DOUBLE_EQ(hiss.onset_rate, 15.0 / (64.0 * 1024.0 / 16000.0));
  EXPECT_TRUE(noise_like(hiss));
  // A default buffer has no audio to measure, and the rate must still come out as 0.
  EXPECT_EQ(audio_character(pcm::AudioBuffer()).onset_rate, 0.0);
}

TEST(FinishTranscription, ScoreClasses) {
  std::vector<MidiNote> chords;
  // Five notes sound together and span 72 - 40 = 32 semitones, against two overlapping notes in
  // the next list.
  for (std::uint8_t p : {40, 50, 60, 65, 72}) chords.push_back(score_note(0.0, 1.0, p));
  const std::vector<MidiNote> two_voices = {score_note(0.0, 1.0, 60), score_note(0.2, 0.9, 64)};
  const std::vector<MidiNote> melody = {score_note(0.0, 0.5, 60), score_note(0.5, 1.0, 62),
                                        score_note(1.0, 1.5, 64)};
  // Two of the three notes last only 50 ms, and none of them overlap, so length is what sets this
  // list apart from the melody.
  const std::vector<MidiNote> fragments = {score_note(0.0, 0.05, 60), score_note(0.1, 0.15, 62),
                                           score_note(0.2, 1.0, 64)};
  // The melody appears twice with only the repaired flag changed, which moves its class from 0 to
  // 2.
  struct Case {
    const char* name;
    const std::vector<MidiNote>& notes;
    bool repaired;
    std::uint8_t expected;
  } cases[] = {
      {"wide chords", chords, false, 3},  {"two voices", two_voices, false, 1},
      {"fragments", fragments, false, 2}, {"repaired melody", melody, true, 2},
      {"clean melody", melody, false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(classify_transcription(c.notes, c.repaired), c.expected) << c.name;
}

}  // namespace
