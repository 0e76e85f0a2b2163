// Melody audio to scores: the refusals, the direct pitch fallback, the model
// branch seam, files and their titles and tempos.

#include "brisquel/service/pluginconvert/audio_conversions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <numbers>
#include <random>
#include <span>
#include <string>
#include <utility>

#include "base/sha256.h"
#include "brisquel/infra/audio/silence.h"
#include "onnx/packed_model.h"
#include "testing/finish_within.h"
#include "testing/private_home.h"

namespace brisquel {
namespace {

// A plain sine without fades, so it begins and ends abruptly. The length is cut to whole samples.
std::vector<float> tone(double seconds, std::uint32_t rate, double hz, float amplitude) {
  std::vector<float> x(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / rate));
  return x;
}

// The size and digest of a model file, as a build trusts it.
pitch::ModelFileIdentity identity_of(const std::filesystem::path& model) {
  std::ifstream in(model, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration. A file that cannot be opened yields no bytes, and so the identity of an empty
  // file.
  const std::vector<char> chars((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) bytes[i] = std::byte(chars[i]);
  return {bytes.size(), base::lower_hex(onnx::sha256_digest(bytes))};
}

// The counter has to be declared before the progress object, since members are initialised in that
// order and the second is built on the first. An atomic cannot be copied, so the pair has to live
// and die together.
struct Progress {
  std::atomic<std::uint64_t> changes{0};
  vst3::JobProgress progress{changes};
};

vst3::CapturedAudio take_of(std::vector<float> samples, std::uint32_t rate = 44100) {
  vst3::CapturedAudio t;
  t.samples = std::move(samples);
  t.sample_rate = rate;
  // A tempo other than the 120 that a file without a usable tempo gets, so a test can tell that
  // the take's own value was carried into the score.
  t.tempo = 100.0;
  return t;
}

// Four seconds of silence with one 10 ms burst: audible, but in too few frames
// for a melody's level.
std::vector<float> click_take() {
  std::vector<float> x(4 * 44100, 0.0f);
  // The burst runs from 1.00 to 1.01 s, 441 of 176400 samples. It is enough to get past the
  // silence check, so the refusal has to come from the later check on the melody's level.
  for (std::size_t i = 0; i < 441; ++i) x[44100 + i] = 0.3f;
  return x;
}

// Silence means no deviation from a steady value, not a low level: a constant 0.3 is silent, and
// so are buffers without samples or without channels. A single moving channel is enough to make a
// buffer audible.
TEST(MelodySilence, DeviationDecides) {
  EXPECT_TRUE(is_silent(pcm::AudioBuffer(pcm::ChannelLayout::mono(), {}, 44100)));
  EXPECT_TRUE(is_silent(
      pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::vector<float>(100, 0.3f), 44100)));
  EXPECT_TRUE(is_silent(
      pcm::AudioBuffer(pcm::ChannelLayout::multi(0), std::vector<float>(4, 0.3f), 44100)));
  std::vector<float> stereo(200, 0.0f);
  // The samples are interleaved, so the odd indices are the right channel. Steps of 4 reach it in
  // every second frame, which makes it alternate between 0.01 and 0 instead of being a constant
  // offset.
  for (std::size_t i = 1; i < stereo.size(); i += 4) stereo[i] = 0.01f;  // right channel only
  EXPECT_FALSE(is_silent(pcm::AudioBuffer(pcm::ChannelLayout::stereo(), stereo, 44100)));
}

// The cases follow the order in which a take can fail: no samples, no deviation, then too little
// sound. The constant 0.25 must get the same text as digital silence, because an offset carries no
// melody.
TEST(MelodyAudioRoad, Refusals) {
  Progress p;
  const pcm::CancelToken token;
  const struct {
    const char* name;
    std::vector<float> samples;
    std::string text;
  } cases[] = {
      {"empty", {}, "Captured audio buffer is empty."},
      {"silence", std::vector<float>(44100, 0.0f),
       "Audio recording is silent; play a melody before stopping capture."},
      {"dc", std::vector<float>(44100, 0.25f),
       "Audio recording is silent; play a melody before stopping capture."},
      {"sound in too few frames", click_take(),
       "No audible melody signal found above background noise floor."},
  };
  for (const auto& c : cases) {
    auto r = convert_captured_audio(take_of(c.samples), token, p.progress);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error(), c.text) << c.name;
  }
  pcm::CancelToken cancelled;
  // The tone would give a score if the call ran through, so the error can only come from the
  // token, which is already cancelled when the call begins.
  cancelled.cancel();
  EXPECT_EQ(
      convert_captured_audio(take_of(tone(1.0, 44100, 440.0, 0.3f)), cancelled, p.progress).error(),
      "Cancelled");
}

// Without a model branch the pitch is read directly from the audio. The version text names that
// road, and the fingerprint carries the take's length in seconds with three decimals.
TEST(MelodyAudioRoad, DirectPitchWithoutAModel) {
  Progress p;
  const pcm::CancelToken token;
  auto score = convert_captured_audio(take_of(tone(7.0, 44100, 440.0, 0.3f)), token, p.progress);
  ASSERT_TRUE(score.has_value()) << score.error();
  EXPECT_EQ(score->transcriptionVersion, "direct-pitch");
  EXPECT_EQ(score->sourceFingerprint, "plugin-7.000");
  EXPECT_EQ(*score->tempoBpm, 100.0);  // the take's tempo
  ASSERT_FALSE(score->notes.empty());
  EXPECT_EQ(score->notes[0].midiPitch, 69);
  EXPECT_EQ(p.progress.snapshot().stage, 3);

  // The same take recorded 40 dB lower (peak -50 dBFS) gives the same notes.
  auto quiet = convert_captured_audio(take_of(tone(7.0, 44100, 440.0, 0.003f)), token, p.progress);
  ASSERT_TRUE(quiet.has_value()) << quiet.error();
  ASSERT_EQ(quiet->notes.size(), score->notes.size());
  for (std::size_t i = 0; i < quiet->notes.size(); ++i) {
    EXPECT_EQ(quiet->notes[i].midiPitch, score->notes[i].midiPitch);
    EXPECT_NEAR(quiet->notes[i].startS, score->notes[i].startS, 1e-3);
  }

  // A take shorter than half a second is not refused. Its 0.3 s of tone come back in a score whose
  // duration is 0.5 s.
  auto short_take =
      convert_captured_audio(take_of(tone(0.3, 44100, 440.0, 0.3f)), token, p.progress);
  ASSERT_TRUE(short_take.has_value()) << short_take.error();
  EXPECT_EQ(short_take->sourceDurationS, 0.5);
}

// The branch's score is used when it succeeds, after notes without sound under them are taken out.
// Failure kinds lead to the direct pitch road, except the one for cancelling, which ends the
// conversion.
TEST(MelodyAudioRoad, TheModelBranchWinsAndFallsBackOnFailure) {
  Progress p;
  const pcm::CancelToken token;
  const vst3::CapturedAudio take = take_of(tone(2.0, 44100, 440.0, 0.3f));
  TranscriptionRequest seen;
  ModelBranch melody = [&](const pcm::AudioBuffer& gated, const TranscriptionRequest& request,
                           const pcm::CancelToken&,
                           vst3::JobProgress&) -> std::expected<SingleTrackScore, std::uint8_t> {
    // The branch gets audio already resampled to 22050 Hz, while the request still tells the rate
    // of the take, 44100, as checked below.
    EXPECT_EQ(gated.sample_rate, 22050u);
    seen = request;
    SingleTrackScore s;
    s.transcriptionVersion = "basic-pitch@feed";
    MidiNote loud;
    loud.id = 1;
    loud.startS = 0.5;
    loud.endS = 1.0;
    loud.midiPitch = 70;
    MidiNote late = loud;  // starts after the tone: no onset energy
    late.id = 2;
    late.startS = 2.5;
    late.endS = 3.0;
    s.notes = {loud, late};
    return s;
  };
  auto score = convert_captured_audio(take, token, p.progress, melody);
  ASSERT_TRUE(score.has_value());
  EXPECT_EQ(score->transcriptionVersion, "basic-pitch@feed");
  // The tone lasts 2 s, so the note at 0.5 s has sound at its start and the one at 2.5 s lies
  // behind the end of the take. Checking the id shows that the right one was kept.
  ASSERT_EQ(score->notes.size(), 1u);
  EXPECT_EQ(score->notes[0].id, 1u);
  EXPECT_EQ(seen.title, "Captured Melody");
  EXPECT_EQ(seen.fingerprint, "plugin-2.000");
  EXPECT_EQ(seen.source_rate, 44100u);

  // None of these kinds may reach the caller as an error. Kind 0 is left out here because it
  // stands for a cancelled job, which the last check of this test covers.
  for (std::uint8_t kind : {1, 2, 3, 4, 6}) {
    ModelBranch failing =
        [kind](const pcm::AudioBuffer&, const TranscriptionRequest&, const pcm::CancelToken&,
               vst3::JobProgress&) -> std::expected<SingleTrackScore, std::uint8_t> {
      return std::unexpected(kind);
    };
    auto fallback = convert_captured_audio(take, token, p.progress, failing);
    ASSERT_TRUE(fallback.has_value()) << int(kind);
    EXPECT_EQ(fallback->transcriptionVersion, "direct-pitch") << int(kind);
  }
  ModelBranch cancelling = [](const pcm::AudioBuffer&, const TranscriptionRequest&,
                              const pcm::CancelToken&,
                              vst3::JobProgress&) -> std::expected<SingleTrackScore, std::uint8_t> {
    // Falling back on this kind would start new work for a job that was just cancelled, so the
    // caller must see the cancellation itself.
    return std::unexpected(0);
  };
  EXPECT_EQ(convert_captured_audio(take, token, p.progress, cancelling).error(), "Cancelled");
}

TEST(MelodyAudioRoad, ASwingIsJudgedAgainstTheWholeNoteItEnds) {
  // B3 sung 15 cents flat with a ±40-cent vibrato, then Bb3; the model ends B3
  // in two pieces, the last one in a downward swing that alone lies near Bb3.
  constexpr double kRate = 44100.0;
  std::vector<float> x(static_cast<std::size_t>(2.0 * kRate), 0.0f);
  // The phase is summed up sample by sample instead of being computed from t. The vibrato and the
  // step of the centre at 1.13 s then change the frequency without a jump in the wave, which could
  // pass for an attack.
  double phase = 0.0;
  for (std::size_t i = static_cast<std::size_t>(0.5 * kRate); i < x.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    if (t >= 1.8) break;
    // The first centre is pitch 60 less 15 cents. With the swing of 0.4 semitones it falls to
    // 59.45 at about 1.065 s, inside the short piece from 1.0 to 1.13 s and nearer to 59 than to
    // 60.
    const double centre = t < 1.13 ? 59.85 : 59.0;
    const double midi = centre + 0.4 * std::sin(2.0 * std::numbers::pi * 5.5 * t + 5.61);
    phase += 2.0 * std::numbers::pi * 440.0 * std::exp2((midi - 69.0) / 12.0) / kRate;
    double v = 0.0;
    for (int h = 1; h <= 6; ++h) v += std::sin(h * phase) / h;
    // The smallest of the three terms forms the envelope: a rise over 10 ms, a level stretch at 1
    // and a fall over 20 ms. The break at 1.8 s keeps the last term from going negative.
    x[i] = static_cast<float>(0.2 * v * std::min({1.0, (t - 0.5) / 0.01, (1.8 - t) / 0.02}));
  }
  auto note = [](std::uint64_t id, double start, double end, int pitch) {
    MidiNote n;
    n.id = id;
    n.startS = start;
    n.endS = end;
    n.midiPitch = static_cast<std::uint8_t>(pitch);
    n.velocity = 90;
    return n;
  };
  ModelBranch pieces = [&](const pcm::AudioBuffer&, const TranscriptionRequest&,
                           const pcm::CancelToken&,
                           vst3::JobProgress&) -> std::expected<SingleTrackScore, std::uint8_t> {
    SingleTrackScore s;
    // Notes 1 and 2 are one sung note cut at 1.0 s. Three notes go in and two must come out, the
    // first of them starting where piece 1 started.
    s.notes = {note(1, 0.5, 1.0, 60), note(2, 1.0, 1.13, 60), note(3, 1.13, 1.8, 59)};
    return s;
  };
  Progress p;
  auto score = convert_captured_audio(take_of(x, 44100), pcm::CancelToken{}, p.progress, pieces);
  ASSERT_TRUE(score.has_value()) << score.error();
  ASSERT_EQ(score->notes.size(), 2u);
  EXPECT_EQ(score->notes[0].midiPitch, 60);
  EXPECT_NEAR(score->notes[0].startS, 0.5, 0.02);
  EXPECT_EQ(score->notes[1].midiPitch, 59);
  // The tight tolerance demands that the start stays exactly as the branch gave it. A start near
  // 1.0 would mean that the short piece had been handed to the lower note.
  EXPECT_NEAR(score->notes[1].startS, 1.13, 1e-9);
}

// Covers the branch with a real runtime but a small model whose answer is known. A missing runtime
// fails this test, whereas the tests on the full model below are skipped without it.
TEST(MelodyAudioRoad, TheStandInNoteModelScoresAndAnUntrustedOneFallsBack) {
  const char* library = std::getenv("ORT_DYLIB_PATH");
  ASSERT_TRUE(library && *library) << "ORT_DYLIB_PATH unset: source scripts/test-env";
  const std::filesystem::path model =
      std::filesystem::path(BRISQUEL_TEST_MODELS_DIR) / "basic_pitch_melody.onnx";
  // The identity is computed from the file itself, so the model is accepted whatever its present
  // content, and the digest can be compared with the version text of the score.
  const pitch::ModelFileIdentity trusted = identity_of(model);

  Progress p;
  const pcm::CancelToken token;
  const vst3::CapturedAudio take = take_of(tone(3.0, 22050, 440.0, 0.3f), 22050);
  auto scored = convert_captured_audio(take, token, p.progress, basic_pitch_branch(model, trusted));
  ASSERT_TRUE(scored.has_value()) << scored.error();
  EXPECT_EQ(scored->transcriptionVersion, "basic-pitch@" + trusted.sha256);
  EXPECT_EQ(scored->sourceFingerprint, "plugin-3.000");
  ASSERT_FALSE(scored->notes.empty());
  EXPECT_EQ(scored->notes[0].midiPitch, 69);  // the stand-in's constant melody
  EXPECT_EQ(*scored->tempoBpm, 100.0);

  // The size still matches and just the digest differs, so this fallback depends on the digest
  // being compared. The missing file below must end the same way: a score from the direct road,
  // not an error.
  pitch::ModelFileIdentity other = trusted;
  other.sha256.assign(64, '0');
  auto fallback = convert_captured_audio(take, token, p.progress, basic_pitch_branch(model, other));
  ASSERT_TRUE(fallback.has_value()) << fallback.error();
  EXPECT_EQ(fallback->transcriptionVersion, "direct-pitch");
  auto missing = convert_captured_audio(
      take, token, p.progress,
      basic_pitch_branch(std::filesystem::path("/no/such/model.onnx"), trusted));
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->transcriptionVersion, "direct-pitch");
}

// On a user's machine a transcription on the note model leaves nothing in the
// home folder: no device id or usage record of the runtime, nothing of the
// product's own.
TEST(MelodyAudioRoad, ATranscriptionOnTheNoteModelWritesNothingAtHome) {
  // The identity, the take and the conversion all run inside the callback, so whatever they write
  // falls within the check. A failed ASSERT leaves just this lambda, not the test around it.
  testing_support::expect_nothing_written_at_home([](const std::filesystem::path&) {
    const std::filesystem::path model =
        std::filesystem::path(BRISQUEL_TEST_MODELS_DIR) / "basic_pitch_melody.onnx";
    const pitch::ModelFileIdentity trusted = identity_of(model);
    Progress p;
    const vst3::CapturedAudio take = take_of(tone(3.0, 22050, 440.0, 0.3f), 22050);
    auto scored = convert_captured_audio(take, pcm::CancelToken(), p.progress,
                                         basic_pitch_branch(model, trusted));
    ASSERT_TRUE(scored.has_value()) << scored.error();
    EXPECT_EQ(scored->transcriptionVersion, "basic-pitch@" + trusted.sha256);
  });
}

// One note of a synthetic take at 48 kHz.
struct TakeNote {
  double start, end;  // seconds
  int midi;
};

// A take as a capture holds it: harmonic notes (partials falling as 1/k, or a
// sung vowel's around 700 and 1200 Hz) with raised-cosine attacks of 40 ms,
// 50 ms releases and a sine vibrato of `vibrato_cents` at `vibrato_hz`.
std::vector<float> synthetic_take(std::span<const TakeNote> notes, bool vowel, double vibrato_cents,
                                  double vibrato_hz, float peak) {
  constexpr double kRate = 48000.0;
  // The last note sets the length, with half a second of silence after it. The notes must
  // therefore not be empty and none may end later than the last one, or the loop below would write
  // past the buffer.
  std::vector<float> x(static_cast<std::size_t>((notes.back().end + 0.5) * kRate), 0.0f);
  for (const TakeNote& n : notes) {
    const double f0 = 440.0 * std::exp2((n.midi - 69) / 12.0);
    double phase = 0.0;
    const auto from = static_cast<std::size_t>(n.start * kRate);
    const auto to = static_cast<std::size_t>(n.end * kRate);
    for (std::size_t i = from; i < to; ++i) {
      const double t = static_cast<double>(i - from) / kRate;
      const double left = n.end - n.start - t;
      // Summing the phase keeps the wave continuous while the vibrato bends it. A depth of 30
      // cents moves the frequency by a factor of up to 2^(30/1200), about 1.7 percent either way.
      phase +=
          2.0 * std::numbers::pi * f0 *
          std::exp2(vibrato_cents / 1200.0 * std::sin(2.0 * std::numbers::pi * vibrato_hz * t)) /
          kRate;
      double v = 0.0, norm = 0.0;
      for (int k = 1; k <= 12; ++k) {
        const double fk = k * f0;
        // The small 0.2 / k share keeps partials far from both peaks present instead of letting
        // them vanish. Without the vowel just the first eight partials sound, and the other four
        // get amplitude 0.
        const double a = vowel ? std::exp(-std::pow((fk - 700.0) / 400.0, 2.0)) +
                                     0.5 * std::exp(-std::pow((fk - 1200.0) / 500.0, 2.0)) + 0.2 / k
                               : (k <= 8 ? 1.0 / k : 0.0);
        v += a * std::sin(k * phase);
        norm += a;
      }
      double env = 1.0;
      if (t < 0.04) env = 0.5 - 0.5 * std::cos(std::numbers::pi * t / 0.04);
      if (left < 0.05) env *= left / 0.05;
      // Dividing by the sum of the amplitudes keeps each sample within `peak` whatever the
      // partials do. The sample is assigned, not added, so of two overlapping notes the later one
      // would replace the earlier.
      x[i] = static_cast<float>(peak * env * v / norm);
    }
  }
  return x;
}

// Precision and recall of found notes against the take's: same pitch, onset
// within 50 ms, each matched once.
std::pair<double, double> note_match(std::span<const TakeNote> truth,
                                     const std::vector<MidiNote>& found, std::string& seen) {
  std::vector<bool> used(found.size(), false);
  std::size_t hits = 0;
  for (const TakeNote& n : truth) {
    for (std::size_t j = 0; j < found.size(); ++j) {
      if (used[j] || found[j].midiPitch != n.midi || std::fabs(found[j].startS - n.start) > 0.05)
        continue;
      used[j] = true;
      ++hits;
      break;
    }
  }
  for (const MidiNote& n : found)
    seen += std::to_string(n.midiPitch) + "@" + std::to_string(n.startS) + "/v" +
            std::to_string(n.velocity) + " ";
  return {found.empty() ? 0.0 : double(hits) / double(found.size()),
          double(hits) / double(truth.size())};
}

TEST(MelodyAudioRoad, TheNoteModelKeepsOneNotePerPlayedOrSungNoteAtAnyLevel) {
  // The road a capture takes with the Basic Pitch model that ships: a clean
  // melody gives no note the take does not hold (the model hears the upper
  // partials as soft notes of their own), a sung vibrato stays one note, and a
  // take 30 dB lower gives the same notes.
  const char* library = std::getenv("ORT_DYLIB_PATH");
  const char* resources = std::getenv("SUITE_RESOURCES_DIR");
  const std::filesystem::path model =
      resources ? std::filesystem::path(resources) / "models/basic-pitch-onnx/model.onnx"
                : std::filesystem::path();
  // This model is not part of every setup, so its absence skips the test instead of failing it.
  // The null checks come first because the path is empty without the resource folder.
  if (!library || !*library || !resources || !std::filesystem::exists(model))
    GTEST_SKIP() << "needs the runtime and the Basic Pitch model: source scripts/test-env";
  const TakeNote played[] = {{0.5, 0.95, 60}, {1.0, 1.45, 62}, {1.5, 1.95, 64}, {2.0, 2.45, 65},
                             {2.5, 2.95, 67}, {3.0, 3.45, 65}, {3.5, 3.95, 64}, {4.0, 4.45, 62}};
  const TakeNote sung[] = {{0.5, 1.32, 57}, {1.4, 2.22, 60}, {2.3, 3.12, 62},
                           {3.2, 4.02, 64}, {4.1, 4.92, 62}, {5.0, 5.82, 60}};
  struct Case {
    const char* name;
    std::span<const TakeNote> notes;
    bool vowel;
    double vibrato_cents, vibrato_hz;
    float peak;
  };
  // The factor 0.0316 is 30 dB down. Each quiet case repeats a loud one with the same notes and
  // vibrato, so a failure in the quiet case alone points at the handling of level.
  const Case cases[] = {
      {"clean melody", played, false, 0.0, 5.0, 0.3f},
      {"clean melody 30 dB lower", played, false, 0.0, 5.0, 0.3f * 0.0316f},
      {"sung vibrato 5 Hz 30 cents", sung, true, 30.0, 5.0, 0.3f},
      {"sung vibrato 5.5 Hz 25 cents", sung, true, 25.0, 5.5, 0.3f},
      {"sung vibrato 30 dB lower", sung, true, 30.0, 5.0, 0.3f * 0.0316f},
  };
  for (const Case& c : cases) {
    Progress p;
    vst3::CapturedAudio take =
        take_of(synthetic_take(c.notes, c.vowel, c.vibrato_cents, c.vibrato_hz, c.peak), 48000);
    auto scored =
        convert_captured_audio(take, pcm::CancelToken{}, p.progress, basic_pitch_branch(model));
    if (!scored) {
      // A failure is recorded and the loop goes on, so one refused take does not hide the results
      // of the other cases.
      ADD_FAILURE() << c.name << ": " << scored.error();
      continue;
    }
    EXPECT_TRUE(scored->transcriptionVersion.starts_with("basic-pitch@")) << c.name;
    std::string seen;
    const auto [precision, recall] = note_match(c.notes, scored->notes, seen);
    // With takes this short, 0.9 leaves no room for a single error. Eight played notes plus one
    // stray give a precision of 8/9, about 0.89, and one of six sung notes missed gives a recall
    // of 0.83.
    EXPECT_GE(precision, 0.9) << c.name << ": " << seen;
    EXPECT_GE(recall, 0.9) << c.name << ": " << seen;
  }
}

// Uniform numbers in [0, 1) from the Mersenne twister's raw words, which the
// standard fixes (its distributions it does not).
struct Draw {
  std::mt19937 words;
  explicit Draw(std::uint32_t seed) : words(seed) {}
  double operator()(double low = 0.0, double high = 1.0) {
    // The divisor is 2^32, one more than the largest word, so the result stays below `high`. That
    // is why draw(0.0, 5.0) cut to an integer gives 0 to 4 and can serve as an index into five
    // entries.
    return low + (high - low) * static_cast<double>(words()) / 4294967296.0;
  }
};

// The gain of a vowel's formant (centre and bandwidth in Hz) at `hz`: a two-pole
// resonance, 1 well below it.
double formant_gain(double hz, double centre, double width) {
  const double x = hz / centre;
  return 1.0 / std::sqrt((1.0 - x * x) * (1.0 - x * x) +
                         (hz * width / (centre * centre)) * (hz * width / (centre * centre)));
}

struct SungTake {
  std::vector<float> samples;  // 44.1 kHz
  std::vector<TakeNote> notes;
};

// Six sung notes as a voice gives them: a glottal source (partials falling as
// 1/k) through the three formants of one of five vowels, a 5 to 5.5 Hz vibrato
// of `depth_cents` that sets in over up to 0.25 s with its own phase, each note
// up to 15 cents off its name with a slow pitch wander and a level that swells
// with the vibrato, attacks of 10 to 80 ms and 40 ms releases, detached or
// `legato` (each note starting where the last ends). A random walk of steps up
// to a fourth picks the notes.
SungTake sung_vibrato_take(std::uint32_t seed, double depth_cents, bool legato) {
  constexpr double kRate = 44100.0;
  constexpr double kTopPartialHz = 5000.0;
  const double vowels[5][3][2] = {{{730, 90}, {1090, 110}, {2440, 160}},
                                  {{530, 60}, {1840, 100}, {2480, 150}},
                                  {{570, 70}, {840, 80}, {2410, 150}},
                                  {{300, 60}, {870, 80}, {2240, 150}},
                                  {{660, 80}, {1720, 100}, {2410, 150}}};
  // The whole take comes from this one sequence of numbers. Adding, removing or reordering a draw
  // changes everything after it, and the seeds used in the test would then stand for other takes.
  Draw draw(seed);
  const auto& vowel = vowels[static_cast<int>(draw(0.0, 5.0))];
  SungTake take;
  int pitch = 48 + static_cast<int>(draw(0.0, 14.0));
  double t = 0.5;
  for (int i = 0; i < 6; ++i) {
    const double length = draw(0.5, 1.0);
    take.notes.push_back({t, t + length, pitch});
    // A legato take skips the draw for the pause, so the same seed gives different later notes
    // with and without `legato`, not the same melody played closer together.
    t += length + (legato ? 0.0 : draw(0.06, 0.25));
    // Steps are 1 to 5 semitones and never 0, so neighbouring notes differ in pitch unless the
    // walk already stands at a limit and is held there by the clamp.
    const int step = 1 + static_cast<int>(draw(0.0, 5.0));
    pitch = std::clamp(pitch + (draw() < 0.5 ? -step : step), 40, 76);
  }
  take.samples.assign(static_cast<std::size_t>((t + 0.5) * kRate), 0.0f);
  for (const TakeNote& n : take.notes) {
    const double f0 = 440.0 * std::exp2((n.midi - 69) / 12.0);
    const double rate = draw(5.0, 5.5), phase0 = draw(0.0, 2.0 * std::numbers::pi);
    const double onset = draw(0.01, 0.25), offset = draw(-0.15, 0.15), attack = draw(0.01, 0.08);
    const double wander_rate = draw(0.5, 1.5), wander_phase = draw(0.0, 2.0 * std::numbers::pi);
    std::vector<double> gains, phases;
    // The number of partials depends on the pitch, with 5000 Hz as the upper bound, far below half
    // the sample rate. Each partial gets a random phase, so the peaks of the partials do not line
    // up at one instant.
    for (int k = 1; k * f0 < kTopPartialHz; ++k) {
      double g = 1.0 / k;
      for (const auto& f : vowel) g *= formant_gain(k * f0, f[0], f[1]);
      gains.push_back(g);
      phases.push_back(draw(0.0, 2.0 * std::numbers::pi));
    }
    const auto from = static_cast<std::size_t>(n.start * kRate);
    const auto to = static_cast<std::size_t>(n.end * kRate);
    std::vector<double> v(to - from);
    double phase = 0.0, peak = 0.0;
    for (std::size_t i = from; i < to; ++i) {
      const double u = static_cast<double>(i - from) / kRate;
      const double swing = std::sin(2.0 * std::numbers::pi * rate * u + phase0);
      // The vibrato grows from nothing to full depth over `onset`. At a depth of 50 cents the
      // swing, the offset of 15 and the wander of 5 can add up to 70 cents, which is past the
      // halfway point to the next semitone.
      const double semitones =
          depth_cents / 100.0 * std::min(u / onset, 1.0) * swing + offset +
          0.05 * std::sin(2.0 * std::numbers::pi * wander_rate * u + wander_phase);
      phase += 2.0 * std::numbers::pi * f0 * std::exp2(semitones / 12.0) / kRate;
      double x = 0.0;
      for (std::size_t k = 0; k < gains.size(); ++k)
        x += gains[k] * std::sin(static_cast<double>(k + 1) * phase + phases[k]);
      const double envelope = std::min({1.0, u / attack, (n.end - n.start - u) / 0.04});
      v[i - from] = x * envelope * (1.0 + 0.08 * swing);
      // The peak of partials with random phases is not known beforehand, so the note is first
      // built in `v` and then scaled. Every note ends up with a peak of 0.3, whatever its vowel
      // and pitch do to its partials.
      peak = std::max(peak, std::fabs(v[i - from]));
    }
    for (std::size_t i = from; i < to; ++i)
      take.samples[i] += static_cast<float>(0.3 * v[i - from] / peak);
  }
  return take;
}

TEST(MelodyAudioRoad, SungVibratoGivesOneNotePerSungNoteAndNothingElse) {
  // A vibrato up to ±50 cents around a note sung a little off its name crosses
  // into the next semitone, and a vowel's formants make single partials loud:
  // neither is a note. Each note found must be a sung note of its pitch that
  // begins within 80 ms of it, and every sung note must be found once.
  const char* library = std::getenv("ORT_DYLIB_PATH");
  const char* resources = std::getenv("SUITE_RESOURCES_DIR");
  const std::filesystem::path model =
      resources ? std::filesystem::path(resources) / "models/basic-pitch-onnx/model.onnx"
                : std::filesystem::path();
  if (!library || !*library || !resources || !std::filesystem::exists(model))
    GTEST_SKIP() << "needs the runtime and the Basic Pitch model: source scripts/test-env";
  const struct {
    std::uint32_t seed;
    double depth_cents;
    bool legato;
  } cases[] = {
      {2, 35.0, false},  {3, 40.0, true},   {5, 50.0, false},
      {10, 45.0, false}, {11, 50.0, false}, {25, 30.0, false},
  };
  for (const auto& c : cases) {
    const SungTake sung = sung_vibrato_take(c.seed, c.depth_cents, c.legato);
    Progress p;
    auto scored = convert_captured_audio(take_of(sung.samples, 44100), pcm::CancelToken{},
                                         p.progress, basic_pitch_branch(model));
    const std::string name = "seed " + std::to_string(c.seed) + ", " +
                             std::to_string(static_cast<int>(c.depth_cents)) + " cents" +
                             (c.legato ? ", legato" : "");
    ASSERT_TRUE(scored.has_value()) << name << ": " << scored.error();
    std::string seen = "sung ";
    for (const TakeNote& n : sung.notes)
      seen += std::to_string(n.midi) + "@" + std::to_string(n.start) + "-" + std::to_string(n.end) +
              " ";
    seen += "found ";
    std::vector<bool> found(sung.notes.size(), false);
    std::size_t strays = 0;
    for (const MidiNote& n : scored->notes) {
      seen += std::to_string(n.midiPitch) + "@" + std::to_string(n.startS) + "-" +
              std::to_string(n.endS) + " ";
      bool matched = false;
      for (std::size_t j = 0; j < sung.notes.size() && !matched; ++j) {
        // A sung note that is already matched cannot be matched again. If one sung note comes back
        // in two pieces of the same pitch, the second piece counts as a stray even when it starts
        // within the 80 ms.
        if (found[j] || n.midiPitch != sung.notes[j].midi ||
            std::fabs(n.startS - sung.notes[j].start) > 0.08)
          continue;
        found[j] = matched = true;
      }
      if (!matched) ++strays;
    }
    // Both checks are needed: the first catches extra notes, the second missing ones. A note given
    // the wrong pitch fails both, since it is a stray and leaves its sung note without a match.
    EXPECT_EQ(strays, 0u) << name << ": " << seen;
    EXPECT_EQ(std::ranges::count(found, true), static_cast<long>(sung.notes.size()))
        << name << ": " << seen;
  }
}

// Appends the lowest `bytes` bytes of `v`, least significant first, as RIFF files store numbers.
// 22050 in four bytes becomes 22 56 00 00 in hexadecimal.
void put(std::vector<std::uint8_t>& b, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Builds a 16-bit PCM file in memory, with the mono signal repeated in every channel. The samples
// must lie within -1 to 1, since anything beyond that does not fit the 16-bit value.
std::vector<std::uint8_t> wav(std::uint16_t channels, std::uint32_t rate,
                              const std::vector<float>& mono) {
  std::vector<std::uint8_t> b{'R', 'I', 'F', 'F'};
  const std::uint32_t data = static_cast<std::uint32_t>(mono.size() * channels * 2);
  // The RIFF size leaves out the first 8 bytes of the file. The 36 are the form name, the format
  // chunk with its header and the header of the data chunk; one second of stereo at 22050 Hz has
  // 88200 data bytes and a size of 88236.
  put(b, 36 + data, 4);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put(b, 16, 4);
  put(b, 1, 2);
  put(b, channels, 2);
  put(b, rate, 4);
  put(b, rate * channels * 2, 4);
  put(b, channels * 2, 2);
  put(b, 16, 2);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  put(b, data, 4);
  for (float s : mono) {
    const auto v = static_cast<std::int16_t>(std::lround(s * 32767.0f));
    // The cast to unsigned keeps the bit pattern of a negative sample, so -1 is written as FF FF.
    for (std::uint16_t c = 0; c < channels; ++c) put(b, static_cast<std::uint16_t>(v), 2);
  }
  return b;
}

class MelodyAudioFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counter separates the tests of one process and the process id separates test programs
    // running side by side, so no test can see or delete the files of another.
    static std::atomic<int> serial{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("brisquel-audio-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::filesystem::path p = dir_ / name;
    // The stream is a temporary that is closed at the end of this statement, so the bytes are in
    // the file before the path is returned. Writing to a name again replaces the earlier content.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  std::filesystem::path dir_;
  Progress p_;
  pcm::CancelToken token_;
};

TEST_F(MelodyAudioFiles, TitlesAndTempos) {
  const std::vector<std::uint8_t> file = wav(2, 22050, tone(1.0, 22050, 440.0, 0.4f));
  const struct {
    const char* name;
    std::optional<float> tempo;
    const char* title;
    double expect_tempo;
  } cases[] = {{"   .wav", std::nullopt, "Imported Melody", 120.0},
               {"Lead Line.wav", 310.0f, "Lead Line", 300.0},
               {"x.wav", 330.0f, "x", 120.0},
               {"y.wav", 96.0f, "y", 96.0}};
  for (const auto& c : cases) {
    auto r = convert_audio_file(write(c.name, file), c.tempo, token_, p_.progress);
    ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error();
    EXPECT_EQ(r->title, c.title);
    EXPECT_EQ(*r->score.tempoBpm, c.expect_tempo) << c.name;
    EXPECT_EQ(r->score.notes[0].midiPitch, 69) << c.name;
    EXPECT_EQ(r->score.sourceFingerprint, "plugin-1.000");
  }
}

TEST_F(MelodyAudioFiles, UnreadableAndTooLong) {
  const std::vector<std::uint8_t> good = wav(1, 22050, tone(0.5, 22050, 440.0, 0.4f));
  // Twenty bytes reach just past the header of the format chunk, which announces 16 more bytes
  // that are not there.
  const std::vector<std::uint8_t> cut(good.begin(), good.begin() + 20);
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* text;
  } cases[] = {
      {"three channels", wav(3, 22050, tone(0.5, 22050, 440.0, 0.4f)),
       "Cannot transcribe f.wav: audio decoded channel count exceeds its limit (3 > 2)"},
      {"truncated", cut, "Cannot read f.wav: decode failed: invalid or truncated RIFF chunk"},
      {"not audio", std::vector<std::uint8_t>(64, 'x'),
       "Cannot read f.wav: decode failed: Probe failed: Invalid data found when "
       "processing input"},
      {"empty", {}, "Cannot read f.wav: invalid input: audio bytes are empty"}};
  for (const auto& c : cases) {
    auto r = convert_audio_file(write("f.wav", c.bytes), std::nullopt, token_, p_.progress);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error(), c.text) << c.name;
  }
  pcm::CancelToken cancelled;
  cancelled.cancel();
  // The loader reports cancelling as a kind of its own, which lets the conversion below answer
  // with the plain word and without a sentence about the file.
  EXPECT_EQ(load_audio_file(write("g.wav", good), cancelled, melody_file_limits()).error().kind,
            AudioFileError::Kind::Cancelled);
  EXPECT_EQ(convert_audio_file(write("g.wav", good), std::nullopt, cancelled, p_.progress).error(),
            "Cancelled");
}

// What sits at an audio file's path is named with the reason it cannot be read: a
// folder, a FIFO without a writer, an endless device and a missing file each say
// so, instead of one word for all.
TEST_F(MelodyAudioFiles, FilesThatCannotBeReadAreNamedWithTheirReason) {
  namespace fs = std::filesystem;
  const fs::path folder = dir_ / "Folder.wav";
  const fs::path fifo = dir_ / "Pipe.wav";
  const fs::path zero = dir_ / "Zero.wav";
  fs::create_directory(folder);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A link to the device, so the check has to look at what the link leads to. Reading it would
  // never reach an end, and opening the FIFO for reading would wait for a writer.
  fs::create_symlink("/dev/zero", zero);
  const struct {
    fs::path path;
    const char* text;
  } cases[] = {
      {folder, "Cannot read Folder.wav: not a regular file"},
      {fifo, "Cannot read Pipe.wav: not a regular file"},
      {zero, "Cannot read Zero.wav: not a regular file"},
      {dir_ / "Missing.wav", "Cannot read Missing.wav: No such file or directory"},
  };
  for (const auto& c : cases) {
    // A newly made expected holds a value, so a call that did not deliver a result cannot pass for
    // a refusal below.
    std::expected<JobScore, std::string> r;
    // The time limit turns a blocked read into a failure instead of a test run that hangs; the
    // second callback is there to release a reader stuck on the FIFO.
    testing_support::finish_within(
        c.path.string(), std::chrono::seconds(5),
        [&] { r = convert_audio_file(c.path, std::nullopt, token_, p_.progress); },
        [&] { testing_support::unblock_fifo(fifo); });
    ASSERT_FALSE(r.has_value()) << c.path;
    EXPECT_EQ(r.error(), c.text) << c.path;
  }
}

}  // namespace
}  // namespace brisquel
