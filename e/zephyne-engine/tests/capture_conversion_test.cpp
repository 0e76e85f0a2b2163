/*
 * Checks the way from a captured take or a stem file to a drum score, and from a score to preview
 * notes. The gate tests use buffers of constant level whose window levels can be worked out by
 * hand. The audio tests transcribe generated takes that play at 120 BPM and check tempo, metre,
 * error text and the progress left behind. The MIDI and schedule tests use hand-written notes with
 * exact expected times. Table cases that report progress build a new Job each time, so neither
 * progress nor a cancelled token carries over.
 */
#include "zephyne/service/capture_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "codec/wav_export.h"
#include "drum_takes.h"
#include "onset/gm_drum_map.h"
#include "testing/temp_dir.h"
#include "zephyne/infra/source_audio.h"
#include "zephyne/service/transcription.h"

namespace zephyne {
namespace {

using onset::Articulation;
using onset::DrumKeyHit;
using onset::DrumPiece;
using onset::DrumScore;
using onset::DrumScoreEvent;
using onset::hit_for_drum_key;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The counter is declared before progress because members are built in order and progress is
// constructed from it.
struct Job {
  std::atomic<std::uint64_t> changes{0};
  vst3::JobProgress progress{changes};
  pcm::CancelToken token;
  float fraction() const { return progress.snapshot().fraction; }
};

pcm::AudioBuffer mono(std::vector<float> samples, std::uint32_t rate) {
  return pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::move(samples), rate);
}

// Level of the window of `hop`-frame segments i and i + 1 is what a test reads off.
std::vector<float> segments(std::uint32_t hop, const std::vector<float>& dc_levels) {
  std::vector<float> out;
  for (float v : dc_levels) out.insert(out.end(), hop, v);
  return out;
}

TEST(NoiseGate, WindowsAndReference) {
  // 8 kHz: 200-frame windows every 100 frames.
  const auto plan = plan_noise_gate(mono(std::vector<float>(1000, 0.1f), 8000));
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->window, 200u);
  EXPECT_EQ(plan->hop, 100u);
  // Windows start every 100 frames as long as a frame is left: starts 0 to 900 give ten, and the
  // last reaches past the end, so its level is taken over the 100 frames it has.
  ASSERT_EQ(plan->levels.size(), 10u);
  EXPECT_NEAR(plan->levels[9], 0.1f, 1e-6);  // the last window holds 100 frames
  EXPECT_NEAR(plan->reference, 0.1f, 1e-6);
  EXPECT_FLOAT_EQ(plan->threshold, 0.0042f);  // 0.1 x 0.032 is below the floor
  // In proportion to 200 frames at 8 kHz this window would be 25 frames, so the lower limit of 64
  // applies.
  EXPECT_EQ(plan_noise_gate(mono(std::vector<float>(100, 0.5f), 1000))->window, 64u);

  const auto loud = plan_noise_gate(mono(std::vector<float>(1000, 0.5f), 8000));
  // 0.5 x 0.032 = 0.016 lies above the 0.0042 floor, so here the threshold follows the reference.
  EXPECT_FLOAT_EQ(loud->threshold, 0.016f);

  // A stereo frame's level is that of its channel mean: opposite channels cancel.
  const auto cancelling = plan_noise_gate(pcm::AudioBuffer(
      pcm::ChannelLayout::stereo(), std::vector<float>{0.5f, -0.5f, 0.5f, -0.5f}, 8000));
  EXPECT_EQ(cancelling->levels[0], 0.0f);

  // No samples, a zero rate and a layout of zero channels each give no plan, so callers must test
  // the result before they use it.
  EXPECT_FALSE(plan_noise_gate(mono({}, 8000)));
  EXPECT_FALSE(plan_noise_gate(mono({0.5f}, 0)));
  EXPECT_FALSE(plan_noise_gate(pcm::AudioBuffer(pcm::ChannelLayout::multi(0), {0.5f}, 8000)));
}

TEST(NoiseGate, OneLoudWindowInAHundredSilencesTheTake) {
  // 100 windows; one loud hop touches two of them, index 97 of the sorted levels is quiet.
  std::vector<float> levels(100, 0.001f);
  // Hop 50 is covered by windows 49 and 50. Sorted, they take indices 98 and 99, which leaves
  // index 97 at 0.001.
  levels[50] = 0.8f;
  pcm::AudioBuffer take = mono(segments(100, levels), 8000);
  const auto plan = plan_noise_gate(take);
  ASSERT_EQ(plan->levels.size(), 100u);
  EXPECT_TRUE(plan->silence_all);
  apply_noise_gate(take);
  EXPECT_EQ(take.samples, std::vector<float>(10000, 0.0f));

  levels[51] = levels[52] = 0.8f;  // three loud hops: the reference is loud
  pcm::AudioBuffer opened = mono(segments(100, levels), 8000);
  // Hops 50 to 52 touch windows 49 to 52. These four take sorted indices 96 to 99, so index 97 now
  // reads a loud level.
  EXPECT_FALSE(plan_noise_gate(opened)->silence_all);
  apply_noise_gate(opened);
  // Frame 5000 is the first of hop 50 and must come through unchanged: an open gate does not scale
  // or ramp the samples. Frames 0 and 9999 lie far outside the opening and its hold.
  EXPECT_EQ(opened.samples[5000], 0.8f);
  EXPECT_EQ(opened.samples[0], 0.0f);
  EXPECT_EQ(opened.samples[9999], 0.0f);
}

TEST(NoiseGate, HoldsOpenAfterALoudWindow) {
  // The levels sit on the sides of two limits: loud is above the threshold t, half lies between t
  // / 2 = 0.005 and t, and low is under both.
  const float t = 0.01f, loud = 0.02f, half = 0.006f, low = 0.001f;
  struct Case {
    const char* what;
    std::vector<float> levels;
    std::vector<bool> passes;
  };
  const auto quiet = [&](int n) { return std::vector<float>(n, low); };
  const auto join = [](std::vector<float> a, const std::vector<float>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const auto flags = [](std::vector<int> v) { return std::vector<bool>(v.begin(), v.end()); };
  // A window at or above t sets the hold to ten, and one at half level sets it to five, even if
  // more was left. In the second case the loud window alone would carry the gate to index 10, but
  // the half-level window at index 3 resets the hold, so it ends at index 8. In the last case a
  // level equal to t opens the gate, and index 1 passes because it comes just before.
  const Case cases[] = {
      {"ten quiet windows pass after a loud one", join({low, loud}, quiet(12)),
       flags({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0})},
      {"half-level windows hold for five more", join({loud, half, half, half}, quiet(7)),
       flags({1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0})},
      {"half level does not open a closed gate", {low, half, half, low}, flags({0, 0, 0, 0})},
      {"the window before an opening passes", {low, low, t, low}, flags({0, 1, 1, 1})},
  };
  for (const Case& c : cases) EXPECT_EQ(gate_passes(c.levels, t), c.passes) << c.what;
}

TEST(NoiseGate, ClearsEveryChannelOfAClosedFrame) {
  // Stereo at 8 kHz: a loud hop at frames 2000..2099, a quiet far tail.
  std::vector<float> left(8000, 0.001f);
  for (int f = 2000; f < 2100; ++f) left[f] = 0.5f;
  // Without this start the burst would make just windows 19 and 20 loud out of 80; with it,
  // windows 0 to 4 are loud as well.
  for (int f = 0; f < 500; ++f) left[f] = 0.5f;  // and a loud start so the reference is loud
  std::vector<float> interleaved;
  for (float v : left) {
    interleaved.push_back(v);
    interleaved.push_back(v);
  }
  pcm::AudioBuffer take(pcm::ChannelLayout::stereo(), interleaved, 8000);
  apply_noise_gate(take);
  // Samples are interleaved, so frame f has its left sample at 2f and its right one at 2f + 1.
  EXPECT_EQ(take.samples[2 * 2050], 0.5f);
  EXPECT_EQ(take.samples[2 * 2050 + 1], 0.5f);
  EXPECT_EQ(take.samples[2 * 7000], 0.0f);
  EXPECT_EQ(take.samples[2 * 7000 + 1], 0.0f);
  // Window 20, frames 2000 to 2199, is the last loud one. The ten windows held after it end with
  // window 30, which starts at this very frame.
  EXPECT_EQ(take.samples[2 * 3000], 0.001f);  // within the hold after the burst
}

// The last fraction shown tells whether a second run took place: 0.72 + 0.2 x 0.6 = 0.84 after a
// retry, 0.72 x 0.6 = 0.432 without one. A sensitivity of 0.88 already counts as high enough to
// skip the retry.
TEST(CaptureConversion, SilenceFailsAfterOneRetryUnlessAlreadySensitive) {
  struct Case {
    float sensitivity;
    float fraction;  // last fraction shown
  };
  // A first run reports 0.72 x 0.6; a retry 0.72 + 0.2 x 0.6.
  const Case cases[] = {{0.62f, 0.84f}, {0.9f, 0.432f}, {0.88f, 0.432f}};
  for (const Case& c : cases) {
    Job job;
    AnalysisOptions options;
    options.sensitivity = c.sensitivity;
    const auto out = transcribe_gated(mono(std::vector<float>(44100, 0.0f), 44100), "T", options,
                                      job.token, job.progress);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), kNoOnsetsText);
    EXPECT_NEAR(job.fraction(), c.fraction, 0.0011) << c.sensitivity;
  }
}

TEST(CaptureConversion, AFirstRunThatFindsHitsShowsAtMost072) {
  const testing::DrumTake take = testing::make_drum_take(8);
  Job job;
  const auto out = transcribe_gated(mono(take.mono, take.rate), "T", {}, job.token, job.progress);
  ASSERT_TRUE(out) << out.error();
  // The first run owns the range up to 0.72. When it finds hits there is no retry, so progress
  // stops exactly at the end of that range.
  EXPECT_NEAR(job.fraction(), 0.72f, 1e-3);
}

TEST(CaptureConversion, AQuietTakeKeepsEveryHitOfTheSameTakeAtFullLevel) {
  // The generated take at half scale with a ghost noise burst, a tenth as loud, after
  // every beat; then the same take 24 dB down.
  testing::DrumTake take = testing::make_drum_take(8, 44100, 0.5f);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  for (double ms : take.onsets_ms) {
    // Frames are milliseconds times 44.1: an onset at 500 ms puts its burst at 750 x 44.1 = frame
    // 33075. The take must run at least 4000 frames past that point, or the loop below writes
    // outside it.
    const auto start = static_cast<std::size_t>((ms + 250.0) * 44.1);
    for (std::size_t i = 0; i < 4000; ++i)
      take.mono[start + i] += 0.05f * std::exp(-static_cast<float>(i) / 600.0f) * noise(rng);
  }
  std::vector<float> quiet = take.mono;
  // A burst that peaks at 0.05 comes down to 0.05 x 0.063 = 0.00315, under the 0.0042 floor of the
  // gate threshold. A gate that compared this take with the floor as it stands could therefore
  // lose the ghost notes.
  for (float& v : quiet) v *= 0.063f;
  Job loud_job, quiet_job;
  const auto loud =
      transcribe_gated(mono(take.mono, 44100), "T", {}, loud_job.token, loud_job.progress);
  const auto soft =
      transcribe_gated(mono(quiet, 44100), "T", {}, quiet_job.token, quiet_job.progress);
  ASSERT_TRUE(loud && soft);
  // Two events per onset, the beat and its ghost. Without this line the comparison below would
  // also hold if both runs had lost the ghosts.
  ASSERT_GE(loud->events.size(), 2 * take.onsets_ms.size());
  ASSERT_EQ(soft->events.size(), loud->events.size());
  for (std::size_t i = 0; i < loud->events.size(); ++i) {
    EXPECT_EQ(soft->events[i].piece, loud->events[i].piece) << i;
    EXPECT_EQ(soft->events[i].timestampMs, loud->events[i].timestampMs) << i;
  }
}

TEST(CaptureConversion, CapturedAudioTakesTheHostTempoAndMetre) {
  const testing::DrumTake take = testing::make_drum_take(8);
  struct Case {
    double tempo;
    std::uint16_t num, den;
    float expected_tempo;  // 0: the estimate (120)
    onset::TimeSignature meter;
  };
  // Tempos of 310, 19 and NaN are refused in favour of the estimate, not clamped, while 300 is
  // still taken as given. The numerator is clamped to 1 to 16, so 0 gives 1 and 20 gives 16.
  // Denominators 3 and 32 both fall back to 4.
  const Case cases[] = {
      {310.0, 4, 4, 0.0f, {4, 4}}, {300.0, 0, 3, 300.0f, {1, 4}}, {19.0, 20, 8, 0.0f, {16, 8}},
      {kNaN, 3, 32, 0.0f, {3, 4}}, {96.5, 7, 8, 96.5f, {7, 8}},
  };
  for (const Case& c : cases) {
    Job job;
    const vst3::CapturedAudio captured{take.mono, take.rate, 2.0, c.tempo, c.num, c.den};
    const auto out = convert_captured_audio(captured, {}, job.token, job.progress);
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->title, "Captured Drum Take");
    if (c.expected_tempo == 0.0f)
      EXPECT_NEAR(out->tempoBpm, 120.0f, 1.0f) << c.tempo;
    else
      EXPECT_EQ(out->tempoBpm, c.expected_tempo);
    EXPECT_EQ(out->timeSignature, c.meter) << c.num << "/" << c.den;
    const auto snap = job.progress.snapshot();
    // A successful conversion leaves progress at 0.94 of the third stage, not at 1.
    EXPECT_EQ(snap.stage, 3);
    EXPECT_NEAR(snap.fraction, 0.94f, 1e-3);
  }
}

TEST(CaptureConversion, ATakeAtTheHostsTempoIsSnappedToTheHostsGrid) {
  // The take plays 120 BPM; the host runs at 96 and the take began at its beat 2.1,
  // so the host's sixteenths lie at 93.75 + 156.25 k ms of the take. The score is the
  // host's: its tempo, and every hit on one of those lines.
  const testing::DrumTake take = testing::make_drum_take(8);
  AnalysisOptions options;
  // Full strength puts each hit right on its grid line; the check below relies on that.
  options.quantizeStrength = 1.0f;
  Job job;
  const vst3::CapturedAudio captured{take.mono, take.rate, 2.1, 96.0, 4, 4};
  const auto out = convert_captured_audio(captured, options, job.token, job.progress);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->tempoBpm, 96.0f);
  // Keeps the loop below from passing on an empty or thinned-out score.
  ASSERT_GE(out->events.size(), take.onsets_ms.size());
  for (const DrumScoreEvent& e : out->events) {
    // At 96 BPM a beat lasts 625 ms and a sixteenth 156.25 ms. From beat 2.1 to the next line at
    // 2.25 is 0.15 x 625 = 93.75 ms. The tolerance of 1 / 156.25 step is one millisecond, which
    // covers timestamps held in whole milliseconds.
    const double steps = (static_cast<double>(e.timestampMs) - 93.75) / 156.25;
    EXPECT_NEAR(steps, std::round(steps), 1.0 / 156.25) << e.id << " at " << e.timestampMs;
  }
}

TEST(CaptureConversion, EmptyOrCancelledTakesFail) {
  struct Case {
    vst3::CapturedAudio take;
    bool cancel;
    std::string_view text;
  };
  // The second case has samples but a zero rate and must read as no audio. The third is a good
  // take whose token is cancelled before the call, so its failure can come from the token alone.
  const Case cases[] = {
      {{{}, 48000}, false, kNoAudioCapturedText},
      {{{0.5f, 0.5f}, 0}, false, kNoAudioCapturedText},
      {{testing::make_drum_take(4).mono, 44100}, true, kCancelledText},
  };
  for (const Case& c : cases) {
    Job job;
    if (c.cancel) job.token.cancel();
    const auto out = convert_captured_audio(c.take, {}, job.token, job.progress);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), c.text);
  }
}

TEST(CaptureConversion, StemFilesAreTitledAndTakeTheHandedOverTempo) {
  testing_support::TempDir dir;
  const testing::DrumTake take = testing::make_drum_take(8);
  std::vector<float> stereo;
  for (float v : take.mono) {
    stereo.push_back(v);
    stereo.push_back(v * 0.5f);
  }
  const auto path = dir / "Drums.wav";
  ASSERT_TRUE(
      codec::write_wav_export(path, pcm::AudioBuffer(pcm::ChannelLayout::stereo(), stereo, 44100)));

  const auto loaded = load_source_audio(path);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->layout.is_stereo());
  EXPECT_EQ(loaded->sample_rate, 44100u);

  struct Case {
    std::optional<double> tempo;
    float expected;  // 0: the estimate
  };
  // Two limits apply in turn. 15, 301 and NaN are refused and leave the estimate, while 280 and 30
  // are accepted and then limited to 240 and 40. A captured take differs: there a host tempo of
  // 300 reaches the score unchanged.
  const Case cases[] = {{280.0, 240.0f}, {30.0, 40.0f},   {15.0, 0.0f},        {301.0, 0.0f},
                        {kNaN, 0.0f},    {100.0, 100.0f}, {std::nullopt, 0.0f}};
  for (const Case& c : cases) {
    Job job;
    const auto out = convert_audio_file(path, {}, c.tempo, job.token, job.progress);
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->title, "Drums");
    if (c.expected == 0.0f)
      EXPECT_NEAR(out->tempoBpm, 120.0f, 1.0f);
    else
      EXPECT_EQ(out->tempoBpm, c.expected);
  }

  // The bytes ff fe are not valid UTF-8, so the file name cannot serve as a title and the fixed
  // one is used. The test needs a file system that accepts such names.
  const auto odd_name = dir / "\xff\xfe.wav";
  std::filesystem::copy_file(path, odd_name);
  Job job;
  EXPECT_EQ(convert_audio_file(odd_name, {}, std::nullopt, job.token, job.progress)->title,
            "Imported Drum Stem");
}

TEST(CaptureConversion, UndecodableFilesGiveTheDecoderText) {
  testing_support::TempDir dir;
  // The file exists but holds plain text, so it fails in decoding, whereas the missing one fails
  // on opening. Both must give the same prefix.
  const auto garbage = dir / "noise.wav";
  {
    std::FILE* f = std::fopen(garbage.c_str(), "wb");
    std::fputs("not audio at all", f);
    std::fclose(f);
  }
  for (const auto& path : {dir / "missing.wav", garbage}) {
    const auto loaded = load_source_audio(path);
    ASSERT_FALSE(loaded);
    EXPECT_TRUE(loaded.error().starts_with("Audio decode failed: ")) << loaded.error();
    Job job;
    const auto out = convert_audio_file(path, {}, 120.0, job.token, job.progress);
    ASSERT_FALSE(out);
    // The loader's text must reach the caller unchanged, and progress must stay at the first stage
    // because nothing was analysed.
    EXPECT_EQ(out.error(), loaded.error());
    EXPECT_EQ(job.progress.snapshot().stage, 1);
  }
}

TEST(CaptureConversion, DrumKeysMapToPieces) {
  struct Case {
    std::uint8_t key;
    DrumPiece piece;
    Articulation art;
  };
  // Keys 34 and 60, just outside the drum keys listed before them, fall back to a normal snare
  // instead of being dropped.
  const Case cases[] = {
      {35, DrumPiece::kick, Articulation::normal},
      {36, DrumPiece::kick, Articulation::normal},
      {37, DrumPiece::snare, Articulation::rimshot},
      {38, DrumPiece::snare, Articulation::normal},
      {41, DrumPiece::low_tom, Articulation::normal},
      {42, DrumPiece::closed_hat, Articulation::normal},
      {43, DrumPiece::low_tom, Articulation::normal},
      {44, DrumPiece::pedal_hat, Articulation::normal},
      {45, DrumPiece::low_tom, Articulation::normal},
      {46, DrumPiece::open_hat, Articulation::normal},
      {47, DrumPiece::mid_tom, Articulation::normal},
      {48, DrumPiece::high_tom, Articulation::normal},
      {49, DrumPiece::crash, Articulation::normal},
      {50, DrumPiece::high_tom, Articulation::normal},
      {51, DrumPiece::ride, Articulation::normal},
      {52, DrumPiece::crash, Articulation::normal},
      {53, DrumPiece::ride, Articulation::bell},
      {55, DrumPiece::crash, Articulation::normal},
      {57, DrumPiece::crash, Articulation::normal},
      {59, DrumPiece::ride, Articulation::normal},
      {34, DrumPiece::snare, Articulation::normal},
      {60, DrumPiece::snare, Articulation::normal},
  };
  for (const Case& c : cases) {
    const DrumKeyHit h = hit_for_drum_key(c.key);
    EXPECT_EQ(h.piece, c.piece) << int(c.key);
    EXPECT_EQ(h.articulation, c.art) << int(c.key);
  }
}

TEST(CaptureConversion, CapturedMidiBecomesHits) {
  vst3::CapturedMidi take;
  take.tempo = 300.0;
  take.numerator = 20;
  take.denominator = 8;
  // After two zeros, a note gives its time, its length, a 9, the key and the velocity. The times
  // are out of order on purpose: ids count the order of capture, so the first event in the score,
  // at 500 ms, is number 2.
  take.notes = {
      {0, 0, 900, 10, 9, 36, 0}, {0, 0, 500, 100, 9, 37, 200}, {0, 0, 700, 5000, 9, 60, 90}};
  const auto out = convert_captured_midi(take, "Captured MIDI Drums");
  ASSERT_TRUE(out);
  EXPECT_EQ(out->title, "Captured MIDI Drums");
  EXPECT_EQ(out->tempoBpm, 240.0f);
  EXPECT_EQ(out->timeSignature, (onset::TimeSignature{16, 8}));
  ASSERT_EQ(out->events.size(), 3u);  // in time order, ids by capture order
  const auto& rim = out->events[0];
  EXPECT_EQ(rim.id, "midi-cap-2");
  EXPECT_EQ(rim.piece, DrumPiece::snare);
  EXPECT_EQ(rim.articulation, Articulation::rimshot);
  EXPECT_EQ(rim.velocity, 127);
  EXPECT_EQ(rim.durationMs, 100u);
  EXPECT_EQ(rim.source, onset::HitSource::midi);
  // Event lengths are limited to 40 to 2000 ms: 5000 becomes 2000 here and 10 becomes 40 below.
  // Velocities are limited to 1 to 127 in the same way.
  EXPECT_EQ(out->events[1].durationMs, 2000u);
  EXPECT_EQ(out->events[2].id, "midi-cap-1");
  EXPECT_EQ(out->events[2].durationMs, 40u);
  EXPECT_EQ(out->events[2].velocity, 1);
  // The score's length uses the length as captured, before the 2000 ms limit: 700 + 5000 = 5700.
  EXPECT_EQ(out->durationMs, 5700u);

  struct TempoCase {
    double tempo;
    float expected;
  };
  for (const TempoCase& c :
       {TempoCase{kNaN, 120.0f}, TempoCase{20.0, 40.0f}, TempoCase{97.0, 97.0f}}) {
    vst3::CapturedMidi one;
    one.tempo = c.tempo;
    one.notes = {{0, 0, 500, 100, 9, 38, 100}};
    const auto s = convert_captured_midi(one, "M");
    EXPECT_EQ(s->tempoBpm, c.expected);
    // The note ends at 600 ms, so the shortest score length of 2000 ms applies.
    EXPECT_EQ(s->durationMs, 2000u);
  }
  vst3::CapturedMidi far;
  // The end would pass the largest 64-bit value, so the sum must stop there instead of wrapping to
  // a small duration.
  far.notes = {{0, 0, std::numeric_limits<std::uint64_t>::max() - 5, 100, 9, 38, 100}};
  EXPECT_EQ(convert_captured_midi(far, "M")->durationMs, std::numeric_limits<std::uint64_t>::max());

  const auto empty = convert_captured_midi({}, "M");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), kNoMidiCapturedText);
}

TEST(CaptureConversion, ScheduleNotesInBeats) {
  DrumScore score;
  score.tempoBpm = 120.0f;
  const auto add = [&](std::uint64_t ms, std::uint64_t length, DrumPiece p, Articulation a,
                       std::uint8_t velocity) {
    onset::DrumScoreEvent e;
    e.timestampMs = ms;
    e.durationMs = length;
    e.piece = p;
    e.articulation = a;
    e.velocity = velocity;
    score.events.push_back(e);
  };
  add(500, 20, DrumPiece::kick, Articulation::normal, 100);
  add(1000, 5000, DrumPiece::snare, Articulation::side_stick, 0);
  add(1500, 300, DrumPiece::ride, Articulation::bell, 200);
  // The origin is carried along and not added to the notes: the hit at 500 ms starts at beat 1.0,
  // not 5.0.
  const vst3::PreviewSequence s = build_schedule_notes(score, 7, 4.0);
  EXPECT_EQ(s.revision, 7u);
  EXPECT_EQ(s.origin, 4.0);
  EXPECT_EQ(s.tempo, 120.0);
  ASSERT_EQ(s.notes.size(), 3u);
  struct Expected {
    double start, end;
    std::uint8_t pitch, velocity;
  };
  // One beat is 500 ms. The 20 ms kick is raised to 60 ms, or 0.12 beats, and the 5000 ms snare,
  // which would be 10 beats, is cut to 3. The ride keeps its 300 ms as 0.6 beats. Velocities 0 and
  // 200 become 1 and 127.
  const Expected expected[] = {{1.0, 1.12, 36, 100}, {2.0, 5.0, 37, 1}, {3.0, 3.6, 53, 127}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(s.notes[i].start, expected[i].start) << i;
    EXPECT_DOUBLE_EQ(s.notes[i].end, expected[i].end) << i;
    EXPECT_EQ(s.notes[i].channel, 9);
    EXPECT_EQ(s.notes[i].pitch, expected[i].pitch) << i;
    EXPECT_EQ(s.notes[i].velocity, expected[i].velocity) << i;
  }
  struct TempoCase {
    float tempo;
    double schedule_tempo;
  };
  // NaN gives 120, while finite tempos are limited to 20 to 300.
  for (const TempoCase& c :
       {TempoCase{std::nanf(""), 120.0}, TempoCase{400.0f, 300.0}, TempoCase{10.0f, 20.0}}) {
    score.tempoBpm = c.tempo;
    EXPECT_EQ(build_schedule_notes(score, 1, -3.0).tempo, c.schedule_tempo);
  }
  // At 20 BPM a 60 ms note is 0.02 beats: the 0.08-beat floor holds.
  score.tempoBpm = 20.0f;
  const vst3::PreviewSequence slow = build_schedule_notes(score, 1, 0.0);
  EXPECT_DOUBLE_EQ(slow.notes[0].end - slow.notes[0].start, 0.08);
}

}  // namespace
}  // namespace zephyne
