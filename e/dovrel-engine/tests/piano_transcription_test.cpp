/*
 * Tests the way from audio to piano notes: the level gate, the removal of harmonic ghosts, the
 * joining of split notes, and the three routes that choose and run a model for a keyboard stem, an
 * isolated keyboard and a whole recording. The audio is made of synthetic tones, and FakeModels
 * answers with fixed notes and passage marks while logging its calls. A test can therefore tell
 * which model ran, with which threshold, and what the route did to the notes afterwards. The gate
 * comes first in a route: audio it finds silent must yield an empty result without a model run.
 */
#include "dovrel/service/piano_transcription.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "dovrel/service/recording_transcription.h"

namespace dovrel {
namespace {

// Sample positions in the tests follow from this rate: a time in ms times 22.05 gives the sample.
constexpr std::uint32_t kRate = 22050;

pcm::AudioBuffer mono(std::vector<float> x) {
  return pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::move(x), kRate);
}

// A sine of this amplitude has an RMS of amp / sqrt(2), which is the figure the gate tests reckon
// with: 0.5 gives 0.3536 and 0.004 gives 0.0028.
pcm::AudioBuffer tone(float hz, float seconds, float amp) {
  std::vector<float> x(static_cast<std::size_t>(seconds * kRate));
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = amp * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / kRate));
  return mono(std::move(x));
}

// An end of 0 stands for the start plus 300 ms, so a test that doesn't care about lengths can
// leave it out.
pitch::TranscribedNote note(std::uint64_t start, std::uint8_t pitch, std::uint8_t velocity = 80,
                            float confidence = 0.9f, std::uint64_t end = 0) {
  pitch::TranscribedNote n;
  n.start_ms = start;
  n.end_ms = end == 0 ? start + 300 : end;
  n.pitch = pitch;
  n.velocity = velocity;
  n.confidence = confidence;
  return n;
}

// Models that record their calls and answer fixed lists.
struct FakeModels {
  // One entry per transcribe call, in call order, so the size also counts the runs of the piano
  // model.
  std::vector<float> thresholds;
  int passage_runs = 0;
  NoteList notes;
  std::vector<std::uint8_t> marks;
  // The returned functions capture this, so the FakeModels object must stay alive and in place
  // while they are in use. They read notes and marks when called, so a test may change those lists
  // between runs.
  KeyboardModels models() {
    KeyboardModels m;
    m.transcribe = [this](const pcm::AudioBuffer&, float tau, const pitch::ProgressSink& sink)
        -> std::expected<NoteList, pitch::TranscriptionError> {
      thresholds.push_back(tau);
      // The sink is called without a check, so a route must pass a callable one even when its
      // caller gave no progress object.
      sink(1.0f);
      return notes;
    };
    m.detect_passages = [this](const pcm::AudioBuffer&)
        -> std::expected<std::vector<std::uint8_t>, pitch::TranscriptionError> {
      ++passage_runs;
      return marks;
    };
    return m;
  }
};

// A level of 0 is how the gate reports silence, and the samples are zeroed with it. Empty input
// counts as silent as well. With the explicit 0.25 a tone of amplitude 0.004 is silent, whereas
// the next gate test expects notes struck at only 0.0025 to pass with the default.
TEST(GateKeyboardAudio, QuietStemIsSilencedAndLoudPassagesPass) {
  // Below -60 dBFS a take holds only the input's noise; a stem keeps full-scale floors.
  const auto quiet = gate_keyboard_audio(tone(440.0f, 1.0f, 0.0009f));
  EXPECT_EQ(quiet.level, 0.0f);
  for (float v : quiet.audio.samples) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(gate_keyboard_audio(tone(440.0f, 1.0f, 0.004f), 0.25f).level, 0.0f);  // RMS 0.0028
  EXPECT_EQ(gate_keyboard_audio(mono({})).level, 0.0f);

  auto x = tone(440.0f, 2.0f, 0.5f).samples;
  std::fill(x.begin() + kRate, x.end(), 0.0f);  // a second of sound, then silence
  const auto gated = gate_keyboard_audio(mono(x));
  // The level follows the sounding second, not the whole take: 0.06 * 0.3536 is 0.0212. An RMS
  // over both seconds would be 0.25 and give 0.015, well outside the tolerance.
  EXPECT_NEAR(gated.level, std::max(0.06f * 0.3536f, 0.0065f), 1e-3f);
  EXPECT_NEAR(gated.audio.samples[kRate / 2], x[kRate / 2], 1e-6f);  // fully open
  EXPECT_EQ(gated.audio.samples[0], 0.0f);                           // the attack starts at 0
  // 500 ms lies in the tone and 1500 ms in the silence. A start beyond the audio counts as not
  // loud even at threshold 0, so the lookup must check its range before it compares.
  EXPECT_TRUE(attack_is_loud(gated.audio, 500, 0.65f * gated.level));
  EXPECT_FALSE(attack_is_loud(gated.audio, 1500, 0.65f * gated.level));
  EXPECT_FALSE(attack_is_loud(gated.audio, 5000, 0.0f));  // starts past the end
}

// Four decaying notes, each struck at `peak` and fading by 60 dB a second, with
// gaps: a piano played softly into a quiet input.
pcm::AudioBuffer struck_notes(float peak) {
  std::vector<float> x(static_cast<std::size_t>(4.0 * kRate), 0.0f);
  const float hz[] = {262.0f, 330.0f, 392.0f, 523.0f};
  for (std::size_t k = 0; k < 4; ++k) {
    // Strikes are a second apart and last 0.8 s, which leaves 0.2 s of pure silence for the gate
    // to close in. The time restarts at 0 for each strike, so each begins at full peak; exp(-6.9)
    // is about 0.001, the 60 dB.
    const std::size_t from = k * kRate;
    for (std::size_t i = 0; i < static_cast<std::size_t>(0.8 * kRate); ++i) {
      const double t = static_cast<double>(i) / kRate;
      x[from + i] = peak * static_cast<float>(std::exp(-6.9 * t) *
                                              std::sin(2.0 * std::numbers::pi * hz[k] * t));
    }
  }
  return mono(std::move(x));
}

// The gate follows the take's level: the same notes recorded at -12 dBFS and 12,
// 24, 30 and 40 dB lower keep the same open stretches, and the level scales with
// the recording.
TEST(GateKeyboardAudio, TheSameNotesRecordedQuieterAreGatedAlike) {
  const GatedAudio full = gate_keyboard_audio(struck_notes(0.25f));
  ASSERT_GT(full.level, 0.0f);
  for (const float db : {-12.0f, -24.0f, -30.0f, -40.0f}) {
    // Decibels to a linear factor: -40 dB gives 0.01, so the quietest take peaks at 0.0025.
    const float g = std::pow(10.0f, db / 20.0f);
    const GatedAudio quiet = gate_keyboard_audio(struck_notes(0.25f * g));
    ASSERT_GT(quiet.level, 0.0f) << db;
    // An absolute floor that took over for quiet takes would push this ratio above g, so the check
    // holds the level to the recording alone. The tolerance shrinks with g to stay at 0.1 percent.
    EXPECT_NEAR(quiet.level / full.level, g, 1e-3f * g) << db;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < full.audio.samples.size(); ++i) {
      // A gate that opened or closed at another sample would leave a mismatch here. Counting the
      // mismatches gives one failure for a take instead of one for each of its 88200 samples.
      if (std::abs(quiet.audio.samples[i] - g * full.audio.samples[i]) > 1e-5f * g) ++differing;
    }
    EXPECT_EQ(differing, 0u) << db << " dB";
    // The starts match the four strikes of struck_notes.
    const NoteList notes{note(0, 60), note(1000, 64), note(2000, 67), note(3000, 72)};
    for (const auto& n : notes)
      EXPECT_TRUE(attack_is_loud(quiet.audio, n.start_ms, 0.65f * quiet.level)) << db;
  }
}

TEST(RemoveHarmonicGhosts, DropsOnlyQuietUncertainHarmonicsOfALouderNote) {
  struct Case {
    std::uint8_t upper;
    std::uint8_t velocity;
    float confidence;
    std::uint64_t gap;
    bool dropped;
  };
  const Case cases[] = {{72, 60, 0.3f, 20, true},  {72, 70, 0.3f, 20, false},
                        {67, 60, 0.3f, 35, true},  {67, 60, 0.3f, 36, false},
                        {72, 60, 0.48f, 0, false}, {71, 10, 0.1f, 0, false}};
  for (const Case& c : cases) {
    const NoteList in{note(100, 48, 100), note(100 + c.gap, c.upper, c.velocity, c.confidence)};
    EXPECT_EQ(remove_harmonic_ghosts(in).size(), c.dropped ? 1u : 2u)
        << int(c.upper) << " v" << int(c.velocity) << " +" << c.gap;
  }
  // 220 + 36 overflows a byte: the needed velocity is capped at 255.
  EXPECT_EQ(remove_harmonic_ghosts({note(0, 48, 255), note(0, 72, 220, 0.1f)}).size(), 1u);
}

// The time window includes both of its ends, and so does the confidence limit: 0.5 passes a
// minimum of 0.5. The note of pitch 62 at 100 ms must not match a query for pitch 60, however
// close in time.
TEST(HasMatchingNote, ToleranceIsInclusive) {
  const NoteList reference{note(65, 60, 80, 0.9f), note(100, 62), note(136, 60, 80, 0.5f)};
  EXPECT_TRUE(has_matching_note(reference, note(100, 60), 35, 0.0f));   // 65: 35 ms earlier
  EXPECT_FALSE(has_matching_note(reference, note(101, 60), 35, 0.6f));  // 66..136: 136 too weak
  EXPECT_TRUE(has_matching_note(reference, note(101, 60), 35, 0.5f));
  // The window is 0 to 64 ms, one short of the note at 65.
  EXPECT_FALSE(has_matching_note(reference, note(30, 60), 34, 0.0f));
  // 10 - 55 would wrap around in unsigned arithmetic and put the window's start far after its end,
  // hence the clipping.
  EXPECT_TRUE(has_matching_note(reference, note(10, 60), 55, 0.0f));  // window clipped at 0
}

// The stem's own level decides: the loud second buffer does not make up for a quiet stem. The
// result is an empty list, not an error.
TEST(KeyboardStemRoad, QuietStemRunsNoModel) {
  FakeModels fake;
  pcm::CancelToken cancel;
  auto out = transcribe_keyboard_stem(tone(440.0f, 1.0f, 0.004f), tone(220.0f, 1.0f, 0.5f),
                                      std::nullopt, fake.models(), 0.5f, cancel, nullptr);
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE(out->empty());
  EXPECT_TRUE(fake.thresholds.empty());
}

// The threshold drops by 0.3 for a full unit of sensitivity: 0.56 - 0.3 * 0.5 = 0.41. A
// sensitivity of 1.7 gives the same as 1.0, so values above 1 are capped.
TEST(KeyboardStemRoad, ThresholdFollowsTheSensitivity) {
  for (const auto& [sensitivity, tau] : {std::pair{0.5f, 0.56f}, {1.0f, 0.41f}, {1.7f, 0.41f}}) {
    FakeModels fake;
    pcm::CancelToken cancel;
    AnalysisProgress progress;
    ASSERT_TRUE(transcribe_keyboard_stem(tone(440.0f, 1.0f, 0.5f), mono({}), std::nullopt,
                                         fake.models(), sensitivity, cancel, &progress));
    ASSERT_EQ(fake.thresholds.size(), 1u);
    EXPECT_FLOAT_EQ(fake.thresholds[0], tau) << sensitivity;
    // The fake model reports 1.0, yet the route's progress stands at 0.85: the model's share is
    // scaled down to the route's own.
    EXPECT_FLOAT_EQ(progress.get().second, 0.85f);
  }
}

// Both late notes start at the same time, but only 85 goes, so the end rule spares pitch 84. The
// 93 is 24 semitones above the louder 69, 10 ms later and uncertain, hence a ghost.
TEST(KeyboardStemRoad, HighNoteAtTheVeryEndIsDroppedAndGhostsRemoved) {
  FakeModels fake;
  // 1998 ms is sample 44055, within the last 64 of 44100.
  fake.notes = {note(1998, 85), note(1998, 84), note(500, 69, 100), note(510, 93, 50, 0.2f)};
  pcm::CancelToken cancel;
  auto out = transcribe_keyboard_stem(tone(440.0f, 2.0f, 0.5f), mono({}), std::nullopt,
                                      fake.models(), 0.5f, cancel, nullptr);
  ASSERT_TRUE(out.has_value()) << out.error();
  ASSERT_EQ(out->size(), 2u);
  // The fake list is not in time order; the result is, with the note at 500 ms before the one at
  // 1998 ms.
  EXPECT_EQ((*out)[0].pitch, 69);
  EXPECT_EQ((*out)[1].pitch, 84);
}

// The two runs differ only in the guitar stem, so the note's removal can come from nothing else.
// Without a guitar the same note stays.
TEST(KeyboardStemRoad, GuitarThatExplainsTheNoteRemovesIt) {
  FakeModels fake;
  fake.notes = {note(500, 64)};
  pcm::CancelToken cancel;
  const auto keys = tone(440.0f, 1.0f, 0.5f);
  const auto guitar = tone(329.63f, 1.0f, 0.5f);  // E4, the note's pitch
  auto with =
      transcribe_keyboard_stem(keys, mono({}), guitar, fake.models(), 0.5f, cancel, nullptr);
  auto without =
      transcribe_keyboard_stem(keys, mono({}), std::nullopt, fake.models(), 0.5f, cancel, nullptr);
  ASSERT_TRUE(with && without);
  EXPECT_TRUE(with->empty());
  EXPECT_EQ(without->size(), 1u);
}

// The fakes do not look at the token, so the error has to come from the route's own check after
// the model has answered.
TEST(KeyboardStemRoad, CancelStopsTheNoteLoop) {
  FakeModels fake;
  fake.notes = {note(500, 69)};
  pcm::CancelToken cancel;
  cancel.cancel();
  auto out = transcribe_keyboard_stem(tone(440.0f, 1.0f, 0.5f), mono({}), std::nullopt,
                                      fake.models(), 0.5f, cancel, nullptr);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error(), "Operation cancelled.");
}

// The recording here is a second of zeros, so nothing backs up the stem. The passage detector
// still runs once, since its marks are part of the decision; it is the note transcription that is
// skipped.
TEST(IsolatedKeyboardRoad, WithoutMarksOrEvidenceNoModelRuns) {
  FakeModels fake;
  fake.marks = {0, 0, 0};
  pcm::CancelToken cancel;
  auto out = transcribe_isolated_keyboard(tone(440.0f, 1.0f, 0.5f), mono(std::vector<float>(kRate)),
                                          fake.models(), 0.5f, cancel, nullptr);
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE(out->empty());
  EXPECT_TRUE(fake.thresholds.empty());
  EXPECT_EQ(fake.passage_runs, 1);
}

// The stem is transcribed first with the stricter threshold, then the recording with the lower
// one. Two of the five marks are set, and at 480 ms each they cover 0 to 960 ms.
TEST(IsolatedKeyboardRoad, BothRunsUseTheirThresholdsAndPassagesTrustTheRecording) {
  for (const auto& [sensitivity, stem, mix] :
       {std::tuple{0.5f, 0.6f, 0.45f}, {1.0f, 0.42f, 0.3f}}) {
    FakeModels fake;
    fake.marks = {1, 1, 0, 0, 0};  // passages until 960 ms
    // Both runs answer with the same two notes, so a merge that took everything would return four.
    fake.notes = {note(100, 69), note(1500, 69)};
    pcm::CancelToken cancel;
    const auto s = tone(440.0f, 2.0f, 0.5f);
    auto out = transcribe_isolated_keyboard(s, s, fake.models(), sensitivity, cancel, nullptr);
    ASSERT_TRUE(out.has_value()) << out.error();
    ASSERT_EQ(fake.thresholds.size(), 2u);
    EXPECT_FLOAT_EQ(fake.thresholds[0], stem);
    EXPECT_FLOAT_EQ(fake.thresholds[1], mix);
    // 100 ms from the recording (in a passage), 1500 ms from the stem.
    ASSERT_EQ(out->size(), 2u);
    EXPECT_EQ((*out)[0].start_ms, 100u);
    EXPECT_EQ((*out)[1].start_ms, 1500u);
  }
}

// A silent recording skips even the passage detector. Otherwise marks of 0 lead to the note model,
// whose error must reach the caller unchanged, and a mark of 1 leads to the piano model with the
// thresholds the isolated route uses for the recording.
TEST(RecordingRoad, SilenceRunsNoModelAndPassagesTakeThePianoModel) {
  FakeModels fake;
  int note_runs = 0;
  const NoteModelRun note_model =
      [&](const pcm::AudioBuffer&,
          const pitch::ProgressSink&) -> std::expected<pitch::BasicPitchOutput, std::string> {
    ++note_runs;
    return std::unexpected(std::string(
        "Basic Pitch ONNX model is not available in the explicitly configured model paths."));
  };
  pcm::CancelToken cancel;
  auto silent = transcribe_recording(tone(440.0f, 1.0f, 0.001f), fake.models(), note_model, 0.5f,
                                     cancel, nullptr);
  ASSERT_TRUE(silent && silent->empty());
  EXPECT_EQ(fake.passage_runs + note_runs, 0);

  fake.marks = {0, 0};
  auto missing = transcribe_recording(tone(440.0f, 1.0f, 0.5f), fake.models(), note_model, 0.5f,
                                      cancel, nullptr);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(),
            "Basic Pitch ONNX model is not available in the explicitly configured model paths.");

  for (const auto& [sensitivity, tau] : {std::pair{0.5f, 0.45f}, {1.0f, 0.3f}}) {
    FakeModels piano;
    piano.marks = {1};
    piano.notes = {note(500, 69)};
    auto out = transcribe_recording(tone(440.0f, 1.0f, 0.5f), piano.models(), note_model,
                                    sensitivity, cancel, nullptr);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->size(), 1u);
    EXPECT_FLOAT_EQ(piano.thresholds.at(0), tau);
  }
  // The one run is the failed one above; the loop with marked passages must not have added to it.
  EXPECT_EQ(note_runs, 1);
}

// When the piano models are not present, the passage detector is not asked either, even though its
// marks would choose the piano. The two models answer with different pitches, 69 and 60, so the
// output shows which one was used.
TEST(RecordingRoad, ABuildWithoutPianoModelsTakesTheNoteModel) {
  // A held A4 in the note grid with its onset at frame 5.
  const NoteModelRun note_model =
      [](const pcm::AudioBuffer&,
         const pitch::ProgressSink&) -> std::expected<pitch::BasicPitchOutput, std::string> {
    std::vector<float> notes(60 * 88, 0.0f), onsets(60 * 88, 0.0f);
    // The grid is row by row, 88 keys to a frame with key 0 at pitch 21, so A4 is column 48. The
    // note sounds in frames 5 to 49.
    for (std::size_t f = 5; f < 50; ++f) notes[f * 88 + (69 - 21)] = 0.9f;
    onsets[5 * 88 + (69 - 21)] = 0.9f;
    return *pitch::BasicPitchOutput::from_activations(std::move(notes), std::move(onsets));
  };
  struct Case {
    bool present;
    std::vector<std::uint8_t> marks;
    RecordingTranscriber ran;
    int passage_runs;
  };
  const Case cases[] = {{false, {1}, RecordingTranscriber::NoteModel, 0},
                        {true, {0}, RecordingTranscriber::NoteModel, 1},
                        {true, {1}, RecordingTranscriber::PianoModel, 1}};
  pcm::CancelToken cancel;
  for (const Case& c : cases) {
    FakeModels fake;
    fake.marks = c.marks;
    fake.notes = {note(500, 60)};
    KeyboardModels models = fake.models();
    models.present = c.present;
    RecordingTranscriber ran = RecordingTranscriber::None;
    auto out = transcribe_recording(tone(440.0f, 1.0f, 0.5f), models, note_model, 0.5f, cancel,
                                    nullptr, &ran);
    ASSERT_TRUE(out.has_value()) << out.error();
    EXPECT_EQ(ran, c.ran) << c.present;
    EXPECT_EQ(fake.passage_runs, c.passage_runs) << c.present;
    ASSERT_EQ(out->size(), 1u);
    EXPECT_EQ((*out)[0].pitch, c.ran == RecordingTranscriber::NoteModel ? 69 : 60);
  }
  // Starts from a value other than None, so the check below proves that the call writes it even
  // when it stops early.
  RecordingTranscriber ran = RecordingTranscriber::NoteModel;
  FakeModels fake;
  ASSERT_TRUE(transcribe_recording(tone(440.0f, 1.0f, 0.001f), fake.models(), note_model, 0.5f,
                                   cancel, nullptr, &ran));
  EXPECT_EQ(ran, RecordingTranscriber::None) << "a silent recording runs no transcriber";
  EXPECT_EQ(transcriber_name(RecordingTranscriber::NoteModel), "Basic Pitch note model");
}

// Both thresholds fall in a straight line from sensitivity 0.5: the onset by 0.26 per unit and the
// frame by 0.16, so 0.6 gives 0.5 - 0.026 = 0.474 and 0.3 - 0.016 = 0.284. The switches come in at
// different points: inferred onsets are off at 0.58 and on at 0.6, while the energy search is
// still off at 0.6 and on at 0.75.
TEST(RecordingRoad, DecodeSettingsFollowTheSensitivity) {
  struct Case {
    float sensitivity, onset, frame;
    bool infer, search;
  };
  for (const Case c : {Case{0.5f, 0.5f, 0.3f, false, false},
                       {1.0f, 0.37f, 0.22f, true, true},
                       {0.6f, 0.474f, 0.284f, true, false},
                       {0.75f, 0.435f, 0.26f, true, true},
                       {0.58f, 0.4792f, 0.2872f, false, false}}) {
    const auto p = recording_decode_params(c.sensitivity);
    EXPECT_NEAR(p.onset_threshold, c.onset, 1e-5f) << c.sensitivity;
    EXPECT_NEAR(p.frame_threshold, c.frame, 1e-5f);
    EXPECT_EQ(p.infer_onsets, c.infer) << c.sensitivity;
    EXPECT_EQ(p.energy_search, c.search) << c.sensitivity;
    EXPECT_EQ(p.min_search_frames, 8u);
    EXPECT_EQ(p.min_onset_frames, 6u);
  }
}

// Puts one onset on pitch 60 at the given frame and a rival on pitch 64 one frame later, so frame
// + 1 must stay below 100. The rival sets the strength that the first one is measured against.
pitch::BasicPitchOutput onsets_at(std::size_t frame, float own, float other) {
  const std::size_t frames = 100;
  std::vector<float> notes(frames * 88, 0.0f), onsets(frames * 88, 0.0f);
  onsets[frame * 88 + (60 - 21)] = own;
  onsets[(frame + 1) * 88 + (64 - 21)] = other;
  return *pitch::BasicPitchOutput::from_activations(std::move(notes), std::move(onsets));
}

TEST(MergeReattacks, RepeatWithoutItsOwnOnsetJoinsTheNoteBefore) {
  // The second note starts 30 ms after the first ends, nearest frame 20.
  const NoteList notes{note(0, 60, 80, 0.9f, 200), note(230, 60, 80, 0.9f, 400)};
  // An onset of its own has to reach 0.85 of the strongest one nearby: 0.85 * 0.9 = 0.765, so 0.5
  // is too weak. The joined note keeps the first start and takes the later end.
  const auto merged = merge_reattacks(notes, onsets_at(20, 0.5f, 0.9f));
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0].end_ms, 400u);
  EXPECT_EQ(merge_reattacks(notes, onsets_at(20, 0.8f, 0.9f)).size(), 2u);  // 0.8 >= 0.765
  // With no onsets at all, 0 >= 0.85 * 0 would hold, so a zero must not count as an onset.
  EXPECT_EQ(merge_reattacks(notes, onsets_at(20, 0.0f, 0.0f)).size(), 1u);
  // A gap of 36 ms is too long to join, whatever the onsets say; the 30 ms above is not.
  const NoteList later{note(0, 60, 80, 0.9f, 200), note(236, 60, 80, 0.9f, 400)};
  EXPECT_EQ(merge_reattacks(later, onsets_at(20, 0.0f, 0.0f)).size(), 2u);
}

}  // namespace
}  // namespace dovrel
