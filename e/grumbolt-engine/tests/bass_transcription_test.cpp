/*
 * Runs transcribe_bass from audio to fingered notes with the model passes replaced by FakePasses,
 * so no model file or runtime is needed. The fake ignores the sound it is given and answers from
 * its fields, and it logs the steps in the order they are asked for. Tests can therefore tell what
 * comes from the models (the grid and the CREPE activations) from what comes from the audio
 * itself, such as level, strike time and duration. They run the path without CREPE, the path with
 * it, or both, and also cover progress, errors and cancellation.
 */
#include "grumbolt/service/transcribe/bass_transcription.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "grumbolt/service/transcribe/crepe/crepe_frames.h"
#include "pitch/transcription/basic_pitch_decode.h"
#include "testing/signals.h"

namespace grumbolt {
namespace {

// A Basic Pitch grid of `frames` frames holding one note at `pitch`: an onset
// at frame 10 and note activation over frames 10..50.
pitch::BasicPitchOutput one_note_grid(std::size_t frames, std::uint8_t pitch) {
  // Both grids are flat, one row of 88 values per frame, so a cell is found at frame * 88 + (pitch
  // - 21).
  pitch::BasicPitchOutput g{std::vector<float>(frames * 88, 0.0f),
                            std::vector<float>(frames * 88, 0.0f)};
  // Pitches outside 21..108 have no column, and indexing with them would write into another row or
  // outside the vector.
  if (pitch < 21 || pitch > 108) return g;
  // This write has no frame check of its own, so callers must ask for more than 10 frames.
  g.onsets[10 * 88 + (pitch - 21)] = 0.9f;
  for (std::size_t f = 10; f <= 50 && f < frames; ++f) g.notes[f * 88 + (pitch - 21)] = 0.8f;
  return g;
}

// Passes that answer from fixed grids and report progress 0, 0.5 and 1.
class FakePasses final : public BassModelPasses {
 public:
  std::uint8_t pitch = 40;
  // Set apart so that a test can make the two grids disagree in length.
  std::size_t raw_frames = 90, enhanced_frames = 90;
  std::optional<double> crepe_pitch;  // CREPE's answer in every frame
  std::string fail;                   // the pass that fails: "bind", "load", "raw", ...
  // Step names in call order, including the step that failed.
  std::vector<std::string> calls;
  // Tells the two Basic Pitch passes apart, because both come through the same method.
  std::size_t basic_pitch_runs = 0;
  // A copy of the window mask from the last CREPE run, kept for the size checks.
  std::vector<std::uint8_t> mask;

  std::expected<void, std::string> bind_runtime() override { return step("bind"); }
  std::expected<void, std::string> load_basic_pitch() override { return step("load"); }
  std::expected<pitch::BasicPitchOutput, std::string> run_basic_pitch(
      const pcm::AudioBuffer&, const pcm::CancelToken&,
      const pitch::ProgressSink& progress) override {
    // The first run on an instance counts as the raw pass and later ones as the enhanced pass, so
    // a FakePasses object serves one transcription only.
    const bool raw = basic_pitch_runs++ == 0;
    // Failing before the progress reports and the grid means that a broken pass leaves nothing
    // behind but its name in the log.
    if (auto s = step(raw ? "raw" : "enhanced"); !s) return std::unexpected(s.error());
    report(progress);
    return one_note_grid(raw ? raw_frames : enhanced_frames, pitch);
  }
  std::expected<void, std::string> load_crepe() override { return step("crepe load"); }
  std::expected<std::vector<float>, std::string> run_crepe(
      const pcm::AudioBuffer&, std::span<const std::uint8_t> m, float rms_gate,
      const pcm::CancelToken&, const pitch::ProgressSink& progress) override {
    if (auto s = step("crepe"); !s) return std::unexpected(s.error());
    // Checked inside the fake, so each run that reaches CREPE also confirms the gate value.
    EXPECT_EQ(rms_gate, 0.001f);
    // The span only borrows the caller's memory, so the mask is copied to outlive the call.
    mask.assign(m.begin(), m.end());
    report(progress);
    // One row of kCrepeBins activations per mask slot. The number of frames thus follows from the
    // mask, not from the audio.
    std::vector<float> activations(m.size() * kCrepeBins, 0.0f);
    // Linear search for the bin closest to the wanted pitch. crepe_pitch must hold a value by now,
    // as reading an empty optional is undefined.
    std::size_t bin = 0;
    for (std::size_t b = 0; b < kCrepeBins; ++b)
      if (std::fabs(crepe_bin_to_midi(b) - *crepe_pitch) <
          std::fabs(crepe_bin_to_midi(bin) - *crepe_pitch))
        bin = b;
    // The same strong bin in all frames, masked or not, gives a steady pitch with a confidence of
    // 0.95.
    for (std::size_t f = 0; f < m.size(); ++f) activations[f * kCrepeBins + bin] = 0.95f;
    return activations;
  }

 private:
  std::expected<void, std::string> step(const std::string& name) {
    // Logged before the failure check, so a failing step is the last entry in calls.
    calls.push_back(name);
    if (fail == name) return std::unexpected(name + " broke");
    return {};
  }
  static void report(const pitch::ProgressSink& progress) {
    for (float x : {0.0f, 0.5f, 1.0f}) progress(x);
  }
};

// One second of a steady 55 Hz line at 22050 Hz: loud enough for every gate.
pcm::AudioBuffer take(std::uint32_t rate = 22050) {
  // 55 Hz is MIDI pitch 33, while the fake answers 40 by default, so an expected pitch of 40 can't
  // have come from the audio. The rate is passed twice because one second holds as many samples as
  // the rate.
  return pcm::AudioBuffer(pcm::ChannelLayout::mono(), testing_support::sine(55.0, rate, rate, 0.5),
                          rate);
}

TEST(BassTranscription, PitchRangeOfEachTuning) {
  struct Case {
    Tuning tuning;
    std::uint8_t lowest, highest;
  };
  // Only the lower limit follows the tuning: drop D reaches two semitones below 28 and five
  // strings reach five below it. The top stays at 60.
  for (const Case& c : {Case{Tuning::Standard4, 28, 60}, Case{Tuning::DropD4, 26, 60},
                        Case{Tuning::Standard5, 23, 60}}) {
    const BassPitchRange r = transcription_pitch_range(c.tuning);
    EXPECT_EQ(r.lowest, c.lowest);
    EXPECT_EQ(r.highest, c.highest);
  }
}

TEST(BassTranscription, ProgressCoversEachPassesShare) {
  struct Case {
    bool crepe;
    std::vector<float> fractions;
  };
  // A pass's own 0..1 is scaled into its share of the whole. Without CREPE both Basic Pitch passes
  // take 0.48. With it they take 0.35 each and CREPE 0.28, so its halfway report is 0.70 + 0.5 *
  // 0.28 = 0.84. Boundaries appear twice, as the end of one pass and the start of the next, and
  // the passes stop short of 1.
  const Case cases[] = {
      {false, {0.0f, 0.24f, 0.48f, 0.48f, 0.72f, 0.96f}},
      {true, {0.0f, 0.175f, 0.35f, 0.35f, 0.525f, 0.70f, 0.70f, 0.84f, 0.98f}},
  };
  for (const Case& c : cases) {
    FakePasses passes;
    passes.crepe_pitch = 40.0;
    std::vector<float> seen;
    auto notes = transcribe_bass(take(), Tuning::Standard4, c.crepe, passes, pcm::CancelToken(),
                                 [&](float x) { seen.push_back(x); });
    ASSERT_TRUE(notes.has_value()) << notes.error();
    ASSERT_EQ(seen.size(), c.fractions.size()) << c.crepe;
    for (std::size_t i = 0; i < seen.size(); ++i)
      EXPECT_NEAR(seen[i], c.fractions[i], 1e-6f) << c.crepe << " report " << i;
  }
}

// The decoded note is the grid's; the CREPE path re-votes its pitch from the
// frames, the other path keeps it.
TEST(BassTranscription, EachPathDeliversFingeredNotes) {
  struct Case {
    bool crepe;
    std::vector<std::string> calls;
    std::int32_t pitch;
  };
  const Case cases[] = {
      {false, {"bind", "load", "raw", "enhanced"}, 40},
      {true, {"bind", "load", "raw", "enhanced", "crepe load", "crepe"}, 43},
  };
  for (const Case& c : cases) {
    FakePasses passes;
    // CREPE disagrees with the grid's 40 on purpose, so the resulting pitch shows which of the two
    // decided.
    passes.crepe_pitch = 43.0;
    auto notes =
        transcribe_bass(take(), Tuning::Standard4, c.crepe, passes, pcm::CancelToken(), {});
    ASSERT_TRUE(notes.has_value()) << notes.error();
    EXPECT_EQ(passes.calls, c.calls);
    ASSERT_EQ(notes->size(), 1u) << c.crepe;
    const EditorNote& n = notes->front();
    EXPECT_EQ(n.pitch, c.pitch) << c.crepe;
    EXPECT_EQ(n.startMs, pitch::basic_pitch_frame_ms(10));
    EXPECT_EQ(n.id, "note-2");
    // String and fret must lead back to the sounding pitch, otherwise the tab would show a
    // different note from the one heard.
    EXPECT_EQ(n.pitch, Tuning(Tuning::Standard4).fret_pitch(n.string, n.fret));
  }
  // The CREPE mask covers the take's 1000 ms plus four slots.
  FakePasses passes;
  passes.crepe_pitch = 40.0;
  ASSERT_TRUE(transcribe_bass(take(), Tuning::Standard4, true, passes, pcm::CancelToken(), {}));
  EXPECT_EQ(passes.mask.size(), 104u);
}

// A note at B0 (23) lies below four-string standard but inside five-string.
// A 55 Hz note struck at `peak` and fading by 43 dB a second: a bass played into a
// quiet input.
pcm::AudioBuffer struck_take(float peak) {
  std::vector<float> x = testing_support::sine(55.0, 22050, 22050, 1.0);
  // The sine has amplitude 1, so peak sets the level at the strike. After half a second the factor
  // exp(-2.5) leaves about 8 percent of it.
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] *= peak * static_cast<float>(std::exp(-5.0 * static_cast<double>(i) / 22050.0));
  return pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::move(x), 22050);
}

// The same note recorded at -12 dBFS and down to -40 dBFS gives the same note; a take
// of input noise alone gives none.
TEST(BassTranscription, AQuietTakeGivesTheNotesOfALoudOne) {
  const auto notes_at = [](float peak) {
    FakePasses passes;
    auto notes = transcribe_bass(struck_take(peak), Tuning::Standard4, false, passes,
                                 pcm::CancelToken(), [](float) {});
    EXPECT_TRUE(notes.has_value());
    return notes.value_or(std::vector<EditorNote>{});
  };
  const auto loud = notes_at(0.25f);
  ASSERT_EQ(loud.size(), 1u);
  for (const float db : {-24.0f, -30.0f, -40.0f}) {
    // 0.25 is about -12 dBFS, hence the + 12. For -30 dBFS the factor is 10^(-18/20), about 0.126,
    // which gives a peak near 0.0315.
    const auto quiet = notes_at(0.25f * std::pow(10.0f, (db + 12.0f) / 20.0f));
    ASSERT_EQ(quiet.size(), 1u) << db << " dBFS";
    EXPECT_EQ(quiet[0].pitch, loud[0].pitch);
    EXPECT_EQ(quiet[0].startMs, loud[0].startMs);
  }
  // The fake still returns a grid with a note for this take, so the empty result comes from how
  // the audio's level is judged.
  EXPECT_TRUE(notes_at(0.0005f).empty());  // -66 dBFS

  // A peak of 0.01 is -40 dBFS and gets raised to -30. The take at 0.05, about -26 dBFS, is
  // already above that and must come back sample for sample.
  const pcm::AudioBuffer raised = at_recording_level(struck_take(0.01f));
  float peak = 0.0f;
  for (float x : raised.samples) peak = std::max(peak, std::fabs(x));
  EXPECT_NEAR(peak, 0.0316f, 1e-6f);  // -30 dBFS
  EXPECT_EQ(at_recording_level(struck_take(0.05f)).samples, struck_take(0.05f).samples);
}

// A string struck 60 ms before the note model's onset (frame 10, 116 ms): on both
// paths the note starts at the strike, where the take's level rises.
TEST(BassTranscription, ANoteStartsAtItsPluck) {
  constexpr std::uint32_t kRate = 22050;
  constexpr double kStrikeS = 0.056;
  const pcm::AudioBuffer decaying = struck_take(0.25f);
  // Leading silence of 0.056 * 22050 samples, cut to 1234, moves the strike to just under 56 ms.
  std::vector<float> x(static_cast<std::size_t>(kStrikeS * kRate), 0.0f);
  x.insert(x.end(), decaying.samples.begin(), decaying.samples.end());
  const pcm::AudioBuffer late(pcm::ChannelLayout::mono(), std::move(x), kRate);
  for (const bool crepe : {false, true}) {
    FakePasses passes;
    passes.crepe_pitch = 40.0;
    auto notes = transcribe_bass(late, Tuning::Standard4, crepe, passes, pcm::CancelToken(), {});
    ASSERT_TRUE(notes.has_value()) << notes.error();
    ASSERT_EQ(notes->size(), 1u) << crepe;
    EXPECT_NEAR(static_cast<double>(notes->front().startMs), kStrikeS * 1000.0, 3.0) << crepe;
    // Only the start moves. The last active frame is 50, so the note still ends where frame 51
    // begins.
    EXPECT_EQ(notes->front().endMs, pitch::basic_pitch_frame_ms(51)) << crepe;
  }
}

TEST(BassTranscription, FiveStringTuningLowersTheRange) {
  for (const bool crepe : {false, true}) {
    struct Case {
      Tuning tuning;
      std::size_t notes;
    };
    for (const Case& c : {Case{Tuning::Standard4, 0}, Case{Tuning::Standard5, 1}}) {
      FakePasses passes;
      // Pitch 24 is below the 28 where four-string standard starts, but above the 23 of five
      // strings. CREPE is given the same pitch, so both paths must apply the range.
      passes.pitch = 24;
      passes.crepe_pitch = 24.0;
      auto notes = transcribe_bass(take(), c.tuning, crepe, passes, pcm::CancelToken(), {});
      ASSERT_TRUE(notes.has_value()) << notes.error();
      EXPECT_EQ(notes->size(), c.notes) << crepe << " " << int(c.tuning.byte());
    }
  }
}

TEST(BassTranscription, EveryFailureEndsTheRunWithItsText) {
  struct Case {
    std::string fail;
    bool crepe;
    std::string text;
  };
  // The error is a prefix naming the stage followed by the pass's own text, which is the step name
  // plus " broke".
  const Case cases[] = {
      {"bind", false, "ONNX Runtime init failed: bind broke"},
      {"load", false, "Basic Pitch ONNX load failed: load broke"},
      {"raw", false, "Basic Pitch raw inference failed: raw broke"},
      {"enhanced", true, "Basic Pitch enhanced inference failed: enhanced broke"},
      {"crepe load", true, "CREPE ONNX load failed: crepe load broke"},
      {"crepe", true, "CREPE ONNX inference failed: crepe broke"},
  };
  for (const Case& c : cases) {
    FakePasses passes;
    passes.fail = c.fail;
    passes.crepe_pitch = 40.0;
    auto notes =
        transcribe_bass(take(), Tuning::Standard4, c.crepe, passes, pcm::CancelToken(), {});
    ASSERT_FALSE(notes.has_value()) << c.fail;
    EXPECT_EQ(notes.error(), c.text);
    // Nothing is called after the failing step.
    EXPECT_EQ(passes.calls.back(), c.fail);
  }
  // Without CREPE its load is never asked for.
  FakePasses single;
  single.fail = "crepe load";
  EXPECT_TRUE(transcribe_bass(take(), Tuning::Standard4, false, single, pcm::CancelToken(), {}));

  FakePasses shapes;
  // Both passes succeed here. It is the comparison of their grids that has to end the run, with
  // both shapes in the message.
  shapes.raw_frames = 412;
  shapes.enhanced_frames = 410;
  auto mismatch = transcribe_bass(take(), Tuning::Standard4, false, shapes, pcm::CancelToken(), {});
  ASSERT_FALSE(mismatch.has_value());
  EXPECT_EQ(mismatch.error(), "Basic Pitch raw/enhanced shapes differ: 412x88 vs 410x88");
}

TEST(BassTranscription, CancelledBeforeTheCallLoadsNothing) {
  FakePasses passes;
  pcm::CancelToken cancel;
  cancel.cancel();
  auto notes = transcribe_bass(take(), Tuning::Standard4, true, passes, cancel, {});
  ASSERT_FALSE(notes.has_value());
  EXPECT_EQ(notes.error(), "operation cancelled");
  // Not even bind_runtime is reached, so the token is looked at before the first step.
  EXPECT_TRUE(passes.calls.empty());
}

// Rate 0: the chain passes the take through, the gate is skipped and the
// take's duration is 0, so the mask has only its four spare slots.
TEST(BassTranscription, RateZeroTakeRunsWithoutGateOrDuration) {
  auto silent_rate = take();
  // The rate is cleared afterwards because take(0) would also ask for zero samples, and the test
  // needs real audio under a rate of 0.
  silent_rate.sample_rate = 0;
  for (const bool crepe : {false, true}) {
    FakePasses passes;
    passes.crepe_pitch = 40.0;
    auto notes =
        transcribe_bass(silent_rate, Tuning::Standard4, crepe, passes, pcm::CancelToken(), {});
    ASSERT_TRUE(notes.has_value()) << notes.error();
    // With four slots of 10 ms the CREPE frames end long before the note's onset at 116 ms, yet
    // the note is kept.
    EXPECT_EQ(notes->size(), 1u) << crepe;
    if (crepe) {
      EXPECT_EQ(passes.mask.size(), 4u);
    }
  }
}

}  // namespace
}  // namespace grumbolt
