// Rendering a project as a user hears it: a generated take imported into a
// session, placed on a track and mixed; the corrected lead moves the sung pitch
// onto the scale; windows come from the cache when nothing they depend on
// moved; the up-front checks fail before anything is decoded.

#include "ludmark/api/rendering/rendering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <span>
#include <vector>

#include "codec/wav_writer.h"
#include "ludmark/api/delivery/delivery.h"
#include "ludmark/api/pluginoutput/render_steps.h"
#include "ludmark/api/vocal_analysis.h"
#include "ludmark/service/render/voice_block.h"
#include "mix/mixdown.h"
#include "pitch/voices/voice_render.h"
#include "testing/signals.h"
#include "testing/temp_dir.h"

namespace ludmark {
namespace {

namespace fs = std::filesystem;
// Rate of the generated takes and of a new session's project. Many frame counts below assume it,
// such as 4800 for 0.1 s.
constexpr std::uint32_t kRate = 48000;

class CountingOpener final : public MediaOpener {
 public:
  // Mutable because `open` is const, atomic so that opens from different threads are all counted.
  // It rises before the real open, so failed attempts count too.
  mutable std::atomic<int> opens{0};
  std::expected<codec::StreamingDecoder, EngineError> open(
      const fs::path& path, const RenderRuntime& runtime) const override {
    ++opens;
    return default_media_opener()->open(path, runtime);
  }
};

// The takes the tests sing: two steady notes 53 cents sharp of A3 and B3, 1.5 s
// each; or four vibrato notes A3 B3 C#4 D4, detached (0.6 s, 0.1 s apart) or
// legato (0.7 s each, one phrase gliding 30 ms from note to note).
enum class Take { TwoNotes, Detached, Legato };

// A sung vowel whose pitch follows `f0_at(frame)`: harmonics up to 11 kHz under
// three formants and a floor, a 5.5 Hz vibrato of ±25 cents, 30 ms fades.
template <class F>
std::vector<float> sung_vowel(F&& f0_at, std::size_t frames) {
  std::vector<float> x(frames);
  // The phase is summed frame by frame instead of computed from time, so a changing pitch bends
  // the wave without a jump.
  double phase = 0.0;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double f0 = f0_at(i);
    // The factor swings between 2^(-25/1200) and 2^(25/1200), so a 220 Hz note moves between about
    // 216.9 and 223.2 Hz.
    phase += 2.0 * std::numbers::pi * f0 *
             std::exp2(25.0 / 1200.0 * std::sin(2.0 * std::numbers::pi * 5.5 * t)) / kRate;
    double v = 0.0;
    // The limit uses f0 without the vibrato, so the number of harmonics does not flicker inside a
    // steady note. At 225.1 Hz, which is A3 raised by 40 cents, 48 harmonics fit.
    for (int h = 1; h * f0 < 11000.0; ++h) {
      const double fh = h * f0;
      // Each fraction is a resonance that peaks where the harmonic meets its centre at 700, 1200
      // or 2600 Hz. The constant 0.03 keeps the high harmonics audible, which the brightness test
      // measures above 5 kHz.
      const double a = 1.0 / (1.0 + std::pow((fh - 700.0) / 150.0, 2)) +
                       0.6 / (1.0 + std::pow((fh - 1200.0) / 150.0, 2)) +
                       0.3 / (1.0 + std::pow((fh - 2600.0) / 300.0, 2)) + 0.03;
      v += a * std::sin(h * phase);
    }
    // Whichever limit is smallest wins: full level, the rise over the first 1440 frames or the
    // fall over the last 1440. Frame 0 is therefore exactly silent.
    const double fade = std::min({1.0, t / 0.03, static_cast<double>(frames - i) / kRate / 0.03});
    x[i] = static_cast<float>(0.1 * v * fade);
  }
  return x;
}

void write_take(const fs::path& file, double detune_cents, Take take) {
  // Detuning is a ratio: 53 cents give 1.0311, which takes 220 Hz to about 226.8 Hz.
  const double f = std::pow(2.0, detune_cents / 1200.0);
  constexpr std::array<double, 4> kMelody = {220.0, 246.94, 277.18, 293.66};
  // Both four-note takes open with 0.1 s of silence; the two-note take replaces this vector and
  // starts singing at frame 0.
  std::vector<float> samples(4800, 0.0f);
  if (take == Take::Detached) {
    for (const double hz : kMelody) {
      const std::vector<float> note = sung_vowel([&](std::size_t) { return hz * f; }, 28800);
      samples.insert(samples.end(), note.begin(), note.end());
      // A note of 28800 frames and its gap of 4800 make 33600, the same spacing as the legato
      // notes, so one formula finds note n in either take.
      samples.insert(samples.end(), 4800, 0.0f);
    }
  } else if (take == Take::Legato) {
    constexpr std::size_t kNote = 33600, kGlide = 1440;
    const std::vector<float> phrase = sung_vowel(
        [&](std::size_t i) {
          const std::size_t n = std::min<std::size_t>(i / kNote, 3);
          const std::size_t into = i - n * kNote;
          // The first note has nothing to glide from; the others reach their own pitch 1440 frames
          // after they begin.
          if (n == 0 || into >= kGlide) return kMelody[n] * f;
          const double u = static_cast<double>(into) / kGlide;
          // Raising the ratio to u moves evenly in cents rather than in Hz. Halfway from 220 to
          // 246.94 Hz this gives 233.08, half the interval.
          return kMelody[n - 1] * f * std::pow(kMelody[n] / kMelody[n - 1], u);
        },
        4 * kNote);
    samples.insert(samples.end(), phrase.begin(), phrase.end());
    samples.insert(samples.end(), 4800, 0.0f);
  } else {
    // Two notes of 72000 frames make a take of 144000, the length that clip spans and time maps
    // below rely on.
    samples = testing_support::vowel(kRate, 72000, 220.0 * f);
    const std::vector<float> second = testing_support::vowel(kRate, 72000, 246.94 * f);
    samples.insert(samples.end(), second.begin(), second.end());
  }
  auto wav = codec::WavWriter::create(file, {1, kRate, 32, true});
  ASSERT_TRUE(wav);
  // The floats go out as they lie in memory. WAV data is little-endian, so this relies on a
  // little-endian host.
  ASSERT_TRUE(wav->write_bytes(reinterpret_cast<const std::uint8_t*>(samples.data()),
                               samples.size() * sizeof(float)));
  ASSERT_TRUE(wav->finalize());
}

struct Session {
  // Members are destroyed in reverse order, so the folder declared first goes last, after the
  // runtime and the session that work with files in it.
  testing_support::TempDir dir;
  // Shared by each runtime this session builds, so the count covers the cold ones as well.
  std::shared_ptr<CountingOpener> opener = std::make_shared<CountingOpener>();
  std::shared_ptr<RenderRuntime> runtime;
  PitchEngine session = *PitchEngine::new_project("song", kRate);
  AssetId asset;
  ClipId clip, other;
  // A fixed id lets requests name the lead track without searching for it.
  TrackId track{base::Uuid{1, 1}};
  pcm::CancelToken cancel;

  EngineConfig config;

  explicit Session(std::uint64_t budget = std::uint64_t{1} << 30, double detune = 53.0,
                   Take take = Take::TwoNotes) {
    // Names a library that does not exist in the new folder; the runtime is built and the takes
    // are analysed all the same.
    config.onnx_runtime = dir / "missing" / "libonnxruntime.so.1";
    // A limit in bytes. Some tests set it just under what a render needs in order to see the
    // refusal.
    config.render_budget = budget;
    runtime = *RenderRuntime::build(config, opener);
    write_take(dir / "take.wav", detune, take);
    auto imported = import_session_asset(session, dir / "take.wav", *runtime, cancel);
    EXPECT_TRUE(imported) << imported.error().text();
    asset = imported->first;
    edit([&](Project& p) {
      Track lead;
      lead.id = track;
      lead.name = "Lead Vocal";
      lead.gain_db = 6.0f;
      // The lead clip starts one second into the project, while the double starts at frame 0. Both
      // play the same asset.
      lead.clips.push_back(Clip::create(*p.find_asset(asset), "Take 1", kRate));
      clip = lead.clips[0].id;
      Track double_track;
      double_track.id = TrackId{base::Uuid{2, 2}};
      double_track.name = "Double";
      double_track.clips.push_back(Clip::create(*p.find_asset(asset), "Take 2", 0));
      other = double_track.clips[0].id;
      // The order matters: tests reach the lead as tracks[0] and the double as tracks[1].
      p.tracks.push_back(lead);
      p.tracks.push_back(double_track);
    });
  }
  // A runtime with empty caches, so that a decode opens the file.
  std::shared_ptr<RenderRuntime> cold_runtime() const {
    return *RenderRuntime::build(config, opener);
  }
  template <class F>
  void edit(F&& change) {
    // Works on a copy of the state and commits it whole. A job context taken earlier still
    // describes the project before the edit, so tests take a new one to see the change.
    ProjectState next = session.state();
    change(next.project_mut());
    auto committed = session.commit(std::move(next), EditOrigin{});
    EXPECT_TRUE(committed) << committed.error();
  }
  void analyse() {
    // Leaves its result in the session, where a job context taken afterwards finds it through
    // analysis_of. Corrected renders and voices below depend on this step.
    auto analysed = analyze_captured_vocal(*runtime, session, asset, cancel, nullptr);
    ASSERT_TRUE(analysed) << analysed.error().text();
  }
  ProjectRenderRequest lead_only(bool corrected = false) const {
    ProjectRenderRequest request;
    request.plan.track = track;
    request.plan.corrected = corrected;
    // Keeps the double out of the mix, so that what is measured comes from one take.
    request.plan.lead_only = true;
    return request;
  }
  // The lead clip's harmony voice `voice` as it sounds corrected.
  ProjectRenderRequest voice_of_lead(std::uint64_t voice) const {
    ProjectRenderRequest request;
    request.plan.track = track;
    request.plan.clip = clip;
    // Voice ids are chosen by the tests. The preview test also passes 0, which mixes the whole
    // selection instead of one voice.
    request.plan.voice = voice;
    request.plan.corrected = true;
    return request;
  }
  // The audio `request` mixes to through `through`; a failed render fails the test.
  pcm::AudioBuffer mix(RenderRuntime& through, const ProjectRenderRequest& request) {
    auto mixed =
        render_project_mix(through, session.job_context(), request, std::nullopt, 0, cancel);
    EXPECT_TRUE(mixed) << mixed.error().text();
    return std::move(mixed->audio);
  }
};

// The strongest period between 2 and 8 ms by autocorrelation, as a frequency.
double pitch_of(const pcm::AudioBuffer& stereo, std::uint64_t from) {
  // About 85 ms, or some 19 periods of the lowest note sung here.
  constexpr std::size_t kLength = 4096;
  std::vector<double> x(kLength);
  // Samples are interleaved, so even indices are the left channel. `from` counts frames of the
  // mix, not of the clip.
  for (std::size_t i = 0; i < kLength; ++i) x[i] = stereo.samples[2 * (from + i)];
  double best = -1.0;
  std::size_t lag = 0;
  // Lags run from 96 to 384 frames, which is 500 down to 125 Hz. Near 227 Hz one lag step is about
  // 8 cents, so callers must allow for that error.
  for (std::size_t l = kRate / 500; l <= kRate / 125; ++l) {
    double sum = 0.0;
    // Longer lags add up fewer products, which favours the true period over its double when both
    // lie in range, as 178 and 356 do for a note near 270 Hz.
    for (std::size_t i = 0; i + l < kLength; ++i) sum += x[i] * x[i + l];
    // The strict comparison keeps the shorter lag on a tie.
    if (sum > best) best = sum, lag = l;
  }
  return static_cast<double>(kRate) / static_cast<double>(lag);
}

double cents_off_semitone(double hz) {
  // Semitones counted with 440 Hz as 69. The distance to the nearest whole one is at most 50
  // cents, so a note 53 cents sharp reads as 47, measured from the semitone above it.
  const double midi = 69.0 + 12.0 * std::log2(hz / 440.0);
  return 100.0 * std::abs(midi - std::round(midi));
}

TEST(Rendering, AnUncorrectedIdentityClipMixesToItsSourceTimesTheTrackGain) {
  Session s;
  const JobContext job = s.session.job_context();
  auto mixed = render_project_mix(*s.runtime, job, s.lead_only(), std::nullopt, 0, s.cancel);
  ASSERT_TRUE(mixed) << mixed.error().text();
  EXPECT_EQ(mixed->start, 0u);
  // The mix runs from project frame 0 through the silent first second to the clip's end: 48000 +
  // 144000 = 192000 frames.
  EXPECT_EQ(mixed->audio.frames(), kRate + 144000u);

  auto pcm = decode_asset(*s.runtime, *job.snapshot.project,
                          *job.snapshot.project->find_asset(s.asset), s.cancel);
  ASSERT_TRUE(pcm);
  // The same mix built by hand: the decoded take placed at frame 48000 with 6 dB turned into a
  // factor of about 1.995.
  const std::vector<mix::MixdownStem> stems = {
      {**pcm, kRate, {std::pow(10.0f, 6.0f / 20.0f), 0.0f}}};
  auto expected =
      mix::render_mixdown({stems, 0, kRate + 144000, kRate, std::nullopt, 1u << 30}, s.cancel);
  ASSERT_TRUE(expected);
  // Exact equality holds only if an untouched clip passes through with no resampling, stretching
  // or shifting on the way.
  EXPECT_EQ(mixed->audio, expected->audio);
  EXPECT_EQ(mixed->peak, expected->peak);
}

TEST(Rendering, TheCorrectedLeadMovesThePitchOntoTheScale) {
  Session s;
  s.analyse();
  s.edit([](Project& p) {
    p.correction.center = 1.0f;
    p.tuning.rules = harmony::TargetRules::defaults();
  });
  // Both renders use one snapshot. The correction settings are in the project either way, and the
  // request's flag decides whether they are heard.
  const JobContext job = s.session.job_context();
  auto dry = render_project_mix(*s.runtime, job, s.lead_only(false), std::nullopt, 0, s.cancel);
  auto wet = render_project_mix(*s.runtime, job, s.lead_only(true), std::nullopt, 0, s.cancel);
  ASSERT_TRUE(dry && wet) << (dry ? wet.error().text() : dry.error().text());
  ASSERT_EQ(dry->audio.frames(), wet->audio.frames());
  // One point in each note: the clip's first 72000 frames hold the first note, the next 72000 the
  // second.
  for (std::uint64_t at : {kRate + 30000u, kRate + 100000u}) {
    SCOPED_TRACE(at);
    // The dry notes lie 47 cents from the nearest semitone, so 35 leaves room for the lag step of
    // pitch_of. The bound of 15 for the corrected take does the same from the other side.
    EXPECT_GT(cents_off_semitone(pitch_of(dry->audio, at)), 35.0);
    EXPECT_LT(cents_off_semitone(pitch_of(wet->audio, at)), 15.0);
  }
  // Nothing clicks: no sample-to-sample jump larger than the take's own.
  auto largest_step = [](const pcm::AudioBuffer& b) {
    float step = 0.0f;
    // Steps by two to compare neighbours within the left channel; neighbouring indices would
    // compare left with right.
    for (std::size_t i = 2; i < b.samples.size(); i += 2)
      step = std::max(step, std::abs(b.samples[i] - b.samples[i - 2]));
    return step;
  };
  // The corrected take may step up to twice as far as the dry one, since moving the pitch changes
  // the waveform a little even without clicks.
  EXPECT_LT(largest_step(wet->audio), 2.0f * largest_step(dry->audio));
}

// Mean square of the left channel above 5 kHz over [from, to): a windowed-sinc
// high-pass of 401 taps (Blackman).
double energy_above_5k(const pcm::AudioBuffer& stereo, std::uint64_t from, std::uint64_t to) {
  constexpr int kTaps = 401;
  std::array<double, kTaps> h{};
  const double fc = 5000.0 / kRate;
  for (int k = 0; k < kTaps; ++k) {
    // Distance from the middle tap, -200 to 200, which makes the filter symmetric.
    const int m = k - kTaps / 2;
    const double w = 0.42 - 0.5 * std::cos(2.0 * std::numbers::pi * k / (kTaps - 1)) +
                     0.08 * std::cos(4.0 * std::numbers::pi * k / (kTaps - 1));
    // At the middle tap the sinc formula divides zero by zero, so its limit, 2 * fc, stands in.
    const double low =
        m == 0 ? 2.0 * fc : std::sin(2.0 * std::numbers::pi * fc * m) / (std::numbers::pi * m);
    // A unit impulse minus a low-pass leaves the part above the cutoff. The window then fades the
    // ends to limit ripple.
    h[k] = ((m == 0 ? 1.0 : 0.0) - low) * w;
  }
  double sum = 0.0;
  for (std::uint64_t i = from; i < to; ++i) {
    double y = 0.0;
    // Reads up to 400 frames back, so `from` must be at least 400 or the unsigned index wraps
    // round. The callers start at 55200 or later.
    for (int k = 0; k < kTaps; ++k) y += h[k] * stereo.samples[2 * (i - k)];
    sum += y * y;
  }
  return sum / static_cast<double>(to - from);
}

TEST(Rendering, EveryCorrectedNoteKeepsItsBrightnessTheLastAlike) {
  // A voiced stretch of the analysis opens a little before each note sounds;
  // where the pitch marks took their phase from that silence, the whole note
  // rendered dull (the last detached one here by 4.7 dB above 5 kHz).
  for (const Take take : {Take::Detached, Take::Legato}) {
    SCOPED_TRACE(take == Take::Detached ? "detached" : "legato");
    // At 40 cents sharp the correction has a clear distance to move each note, so the resynthesis
    // is really at work.
    Session s(std::uint64_t{1} << 30, 40.0, take);
    s.analyse();
    s.edit([](Project& p) {
      p.correction.center = 1.0f;
      p.tuning.rules = harmony::TargetRules::defaults();
    });
    const pcm::AudioBuffer dry = s.mix(*s.runtime, s.lead_only(false));
    const pcm::AudioBuffer wet = s.mix(*s.runtime, s.lead_only(true));
    ASSERT_EQ(dry.frames(), wet.frames());
    std::vector<double> change;
    for (std::uint64_t n = 0; n < 4; ++n) {
      // Skips 2400 frames, beyond the 1440-frame fade or glide. The 24000 frames measured then end
      // at 26400 inside the note, before a detached note starts its fade-out at 27360.
      const std::uint64_t from = kRate + 4800 + 33600 * n + 2400;  // past the note's onset
      // Wet over dry as an energy ratio, so 10 * log10 gives decibels. Negative values mean that
      // the corrected note is duller.
      change.push_back(10.0 * std::log10(energy_above_5k(wet, from, from + 24000) /
                                         energy_above_5k(dry, from, from + 24000)));
    }
    // Two limits work together: no note may lose more than 1.5 dB, and the four changes may differ
    // by less than 0.5 dB. The second catches a single dull note that the first would let pass.
    const auto [low, high] = std::ranges::minmax(change);
    for (std::size_t n = 0; n < change.size(); ++n) EXPECT_GT(change[n], -1.5) << n;
    EXPECT_LT(high - low, 0.5) << change[0] << " " << change[1] << " " << change[2] << " "
                               << change[3];
  }
}

TEST(Rendering, LeadWindowsOverlapTheirClipAndComeFromTheCache) {
  Session s;
  // Keeps the first snapshot alive. The pointers in `scope` and `clip` lead into it and are used
  // again at the end, after the session has moved on to a new state.
  const JobContext job = s.session.job_context();
  const Project& project = *job.snapshot.project;
  const Track& track = *project.find_track(s.track);
  const AudioAsset& asset = *project.find_asset(s.asset);
  auto pcm = decode_asset(*s.runtime, project, asset, s.cancel);
  ASSERT_TRUE(pcm);
  const RenderScope scope{s.runtime.get(), &project, project.render, false, &s.cancel};
  const ClipRenderInput clip{&track, &track.clips[0],        &asset, nullptr,
                             *pcm,   {kRate, kRate + 144000}};

  // This window ends on the frame where the clip begins. Ranges leave out their end, so nothing
  // overlaps and the answer is a success holding no audio, not an error.
  auto before = render_lead_window(scope, clip, 0, kRate);
  ASSERT_TRUE(before);
  EXPECT_FALSE(*before);
  auto first = render_lead_window(scope, clip, kRate + 100, kRate + 1100);
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((*first)->position, kRate + 100);
  EXPECT_EQ((*first)->audio->frames(), 1000u);
  // Project frame 48100 minus the clip's start at 48000 is source frame 100. The uncorrected clip
  // passes that sample through unchanged.
  EXPECT_EQ((*first)->audio->samples[0], (*pcm)->samples[100]);
  const std::size_t cached = s.runtime->rendered.size();

  // Moving the other clip changes nothing this window depends on.
  s.edit([&](Project& p) { p.tracks[1].clips[0].position = 4800; });
  const JobContext moved = s.session.job_context();
  const Project& after = *moved.snapshot.project;
  const Track& same_track = *after.find_track(s.track);
  const RenderScope again{s.runtime.get(), &after, after.render, false, &s.cancel};
  const ClipRenderInput same{
      &same_track, &same_track.clips[0], after.find_asset(s.asset), nullptr, *pcm, clip.span};
  auto second = render_lead_window(again, same, kRate + 100, kRate + 1100);
  ASSERT_TRUE(second && *second);
  EXPECT_EQ((*second)->audio, (*first)->audio);
  // The equal audio and the unchanged count together show that the second window was answered from
  // what the first one left.
  EXPECT_EQ(s.runtime->rendered.size(), cached);

  // A cancelled render caches nothing.
  pcm::CancelToken stopped;
  stopped.cancel();
  const RenderScope cancelled{s.runtime.get(), &project, project.render, false, &stopped};
  (void)render_lead_window(cancelled, clip, kRate + 2000, kRate + 3000);
  // The range asked for under the stopped token had not been rendered before, so a stored result
  // would have raised the count.
  EXPECT_EQ(s.runtime->rendered.size(), cached);
}

TEST(Rendering, UpFrontChecksFailBeforeAnythingIsDecoded) {
  {
    Session s;
    const JobContext job = s.session.job_context();
    auto cold = s.cold_runtime();
    // The import has already opened the file, so the test compares with a starting count instead
    // of zero.
    const int opens = s.opener->opens;
    auto outside =
        render_project_mix(*cold, job, s.lead_only(), std::pair{0ull, 500000ull}, 0, s.cancel);
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error().text(), "invalid input: metering range is outside the render");
    EXPECT_EQ(s.opener->opens, opens);
    auto request = s.lead_only();
    // A window of two seconds that includes the clip's first second, so this render does have to
    // decode the take.
    request.plan.range = std::pair{std::uint64_t{0}, std::uint64_t{2 * kRate}};
    auto metered = render_project_mix(*cold, job, request, std::pair{0ull, 1000ull}, 0, s.cancel);
    ASSERT_TRUE(metered) << metered.error().text();
    EXPECT_EQ(metered->audio.frames(), 2 * kRate);
    EXPECT_EQ(metered->peak, 0.0);  // the clip starts after the metered range
    // One open for the whole render, in contrast to the refused request, which made none.
    EXPECT_EQ(s.opener->opens, opens + 1);
  }
  // One byte short of the extent at 8 bytes a frame.
  Session s((kRate + 144000u) * 8 - 1);
  // The mix needs (48000 + 144000) * 8 = 1,536,000 bytes and the budget is 1,535,999. The mono
  // take itself, 576,000 bytes, still fits, so the import in the session's constructor succeeds.
  auto cold = s.cold_runtime();
  const int opens = s.opener->opens;
  auto refused =
      render_project_mix(*cold, s.session.job_context(), s.lead_only(), std::nullopt, 0, s.cancel);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), EngineError::Kind::ImportLimit);
  EXPECT_EQ(s.opener->opens, opens);
}

TEST(Rendering, AHarmonyVoiceSingsItsIntervalAndIsCached) {
  Session s;
  pitch::VoiceSpec voice;
  voice.id = 7;
  voice.asset = s.asset.uuid;
  // Three semitones above the lead, which the end of the test measures as 300 cents.
  voice.mode.rule = pitch::VoiceMode::Fixed{3};
  s.edit([&](Project& p) { p.tracks[0].clips[0].voices.push_back(voice); });
  const ProjectRenderRequest request = s.voice_of_lead(7);

  {
    const JobContext job = s.session.job_context();
    const Project& project = *job.snapshot.project;
    const Track& track = *project.find_track(s.track);
    const AudioAsset& asset = *project.find_asset(s.asset);
    auto pcm = decode_asset(*s.runtime, project, asset, s.cancel);
    ASSERT_TRUE(pcm);
    const RenderScope scope{s.runtime.get(), &project, project.render, true, &s.cancel};
    // The null pointer is the place of the analysis, which has not been made yet. The voice must
    // refuse with a message the user can act on.
    const ClipRenderInput clip{&track, &track.clips[0],        &asset, nullptr,
                               *pcm,   {kRate, kRate + 144000}};
    auto unanalysed = render_harmony_voice(scope, clip, voice, 1.0f, 0.0f, 0, 10 * kRate);
    ASSERT_FALSE(unanalysed);
    EXPECT_EQ(unanalysed.error().text(),
              "invalid input: analyze the clip asset before rendering harmonies");
  }

  // Runs after the block above, which needs a session without analysis. The job context has to be
  // taken again to see it.
  s.analyse();
  const JobContext job = s.session.job_context();
  auto sung = render_project_mix(*s.runtime, job, request, std::nullopt, 0, s.cancel);
  ASSERT_TRUE(sung) << sung.error().text();
  // The project leaves its correction settings at their defaults, and the voice is expected over
  // the pitch as sung, about 226.8 Hz.
  const double lead_hz = 220.0 * std::pow(2.0, 53.0 / 1200.0);
  // The mix may begin at project frame 0 or at the clip, so the offset is chosen to hear the
  // clip's frame 30000 in both cases.
  const double voice_hz = pitch_of(sung->audio, sung->start == 0 ? kRate + 30000 : 30000);
  // The tolerance of 30 cents covers the lag step of pitch_of, nearly 10 cents at this pitch.
  EXPECT_NEAR(1200.0 * std::log2(voice_hz / lead_hz), 300.0, 30.0);
  const std::size_t cached = s.runtime->rendered.size();
  EXPECT_EQ(s.runtime->harmony_plans.size(), 1u);
  auto again = render_project_mix(*s.runtime, job, request, std::nullopt, 0, s.cancel);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->audio, sung->audio);
  // The second mix adds neither a rendered window nor a harmony plan, so both steps were answered
  // from the caches.
  EXPECT_EQ(s.runtime->rendered.size(), cached);
  EXPECT_EQ(s.runtime->harmony_plans.size(), 1u);
}

TEST(Rendering, AVoiceIsPreparedOnceThroughTheRequestCacheUntilTheLeadIsEdited) {
  Session s;
  s.analyse();
  const auto analysis = s.session.job_context().analysis_of(s.asset);
  ASSERT_TRUE(analysis);
  pitch::VoiceSpec voice;
  voice.id = 8;
  voice.asset = s.asset.uuid;
  voice.mode.rule = pitch::VoiceMode::Fixed{3};
  auto set_cents = [&](float cents) {
    s.edit([&](Project& p) {
      p.correction.center = 1.0f;
      p.tuning.rules = harmony::TargetRules::defaults();
      Clip& clip = p.tracks[0].clips[0];
      clip.notes = analysis->notes;
      // Replaces the voices and edits rather than adding to them, so repeated calls differ in
      // nothing but the cents.
      clip.voices = {voice};
      pitch::NoteEdit edit;
      edit.id = analysis->notes.notes[0].id;
      edit.manual_cents = cents;
      clip.note_edits = {edit};
    });
  };
  // Whether the product's render of the voice is known to the request cache.
  auto cached = [&](const JobContext& job) {
    const Project& project = *job.snapshot.project;
    const Track& track = *project.find_track(s.track);
    const AudioAsset& asset = *project.find_asset(s.asset);
    auto pcm = decode_asset(*s.runtime, project, asset, s.cancel);
    EXPECT_TRUE(pcm);
    const RenderScope scope{s.runtime.get(), &project, project.render, true, &s.cancel};
    const ClipRenderInput clip{&track, &track.clips[0],        &asset, analysis,
                               *pcm,   {kRate, kRate + 144000}};
    // Builds the request that identifies this voice, from the lead's notes and edits among other
    // things, so the lookup below asks for the same key as a real render.
    auto request = voice_request_of(scope, clip, voice);
    EXPECT_TRUE(request);
    // The window is counted from the clip's start, hence 0 to 144000 and not the project frames in
    // `clip`.
    auto known = voice_render_cached(*s.runtime, *request, track.clips[0].time_map,
                                     track.clips[0].voice_warp_transients, kRate, 0, 144000);
    EXPECT_TRUE(known);
    // A request, plan and window all kept prepare nothing: they answer even
    // under a cancelled token.
    pcm::CancelToken cancelled;
    cancelled.cancel();
    const RenderScope stopped{s.runtime.get(), &project, project.render, true, &cancelled};
    const bool answered =
        render_harmony_voice(stopped, clip, voice, 1.0f, 0.0f, 0, 10 * kRate).has_value();
    // Tests the lookup in both directions: a known voice answers although the token is cancelled,
    // an unknown one has work to do and is stopped.
    EXPECT_EQ(answered, *known);
    return *known;
  };
  set_cents(0.0f);
  EXPECT_FALSE(cached(s.session.job_context()));
  s.mix(*s.runtime, s.voice_of_lead(voice.id));
  // One prepared input after one mix, and the lookup before it added none of its own.
  EXPECT_EQ(s.runtime->voice_inputs.size(), 1u);
  EXPECT_TRUE(cached(s.session.job_context()));
  // An edit of the lead the voice is planned from is a new request.
  set_cents(150.0f);
  EXPECT_FALSE(cached(s.session.job_context()));
  s.mix(*s.runtime, s.voice_of_lead(voice.id));
  // The input prepared before the edit stays beside the new one, so the count grows to two.
  EXPECT_EQ(s.runtime->voice_inputs.size(), 2u);
  EXPECT_TRUE(cached(s.session.job_context()));
}

TEST(Rendering, AVoiceIsPlannedFromTheLeadNotesMeasuredOnTheCorrectedContour) {
  Session s;
  s.analyse();
  pitch::VoiceSpec voice;
  voice.id = 3;
  voice.asset = s.asset.uuid;
  voice.mode.rule = pitch::VoiceMode::Fixed{4};
  s.edit([&](Project& p) {
    p.correction.center = 1.0f;
    p.tuning.rules = harmony::TargetRules::defaults();
    p.tracks[0].clips[0].voices.push_back(voice);
  });
  const JobContext job = s.session.job_context();
  const Project& project = *job.snapshot.project;
  const Track& track = *project.find_track(s.track);
  const auto analysis = job.analysis_of(s.asset);
  ASSERT_TRUE(analysis);
  ASSERT_FALSE(analysis->notes.notes.empty());
  // The last value is the `corrected` flag, off at first and switched on below. The two
  // preparations differ in nothing else.
  VoiceInputClip clip{&project,       &track, &track.clips[0], project.find_asset(s.asset),
                      analysis.get(), false};

  auto dry = prepare_voice_input(clip, voice, s.cancel);
  ASSERT_TRUE(dry) << dry.error().text();
  EXPECT_EQ(dry->notes, analysis->notes);  // the take as sung: 53 cents sharp
  for (const pitch::Note& n : dry->notes.notes) EXPECT_GT(cents_off_semitone(n.center.hz()), 35.0);

  clip.corrected = true;
  auto wet = prepare_voice_input(clip, voice, s.cancel);
  ASSERT_TRUE(wet) << wet.error().text();
  ASSERT_EQ(wet->notes.notes.size(), analysis->notes.notes.size());
  for (std::size_t i = 0; i < wet->notes.notes.size(); ++i) {
    // Corrected notes keep the ids of the analysed ones, since note edits refer to notes by id.
    EXPECT_EQ(wet->notes.notes[i].id, analysis->notes.notes[i].id);
    EXPECT_LT(cents_off_semitone(wet->notes.notes[i].center.hz()), 15.0) << i;
  }
  // The voice sounds a major third over the corrected notes.
  ASSERT_EQ(wet->plan.targets.size(), wet->notes.notes.size());
  // Compares planned frequencies with each other, not measured audio, so the tolerance can be 1
  // cent instead of the 15 to 30 used on rendered sound.
  for (std::size_t i = 0; i < wet->plan.targets.size(); ++i)
    EXPECT_NEAR(
        1200.0 * std::log2(wet->plan.targets[i].pitch.hz() / wet->notes.notes[i].center.hz()),
        400.0, 1.0);

  pcm::CancelToken cancelled;
  cancelled.cancel();
  auto stopped = prepare_voice_input(clip, voice, cancelled);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind(), EngineError::Kind::Cancelled);
}

TEST(Rendering, AVoiceStemInFormantBlocksEqualsOnePass) {
  Session s;
  s.analyse();
  pitch::VoiceSpec voice;
  voice.id = 4;
  voice.asset = s.asset.uuid;
  voice.mode.rule = pitch::VoiceMode::Fixed{3};
  // A formant shift makes a chunk depend on audio beyond its own edges, which is what could make
  // blocks differ from a single pass.
  voice.settings.formant_semitones = 3.0f;
  s.edit([&](Project& p) { p.tracks[0].clips[0].voices = {voice}; });
  const JobContext job = s.session.job_context();
  const Project& project = *job.snapshot.project;
  const Track& track = *project.find_track(s.track);
  const AudioAsset& asset = *project.find_asset(s.asset);
  const auto analysis = job.analysis_of(s.asset);
  ASSERT_TRUE(analysis);
  auto input = prepare_voice_input(
      {&project, &track, &track.clips[0], &asset, analysis.get(), true}, voice, s.cancel);
  ASSERT_TRUE(input) << input.error().text();
  auto pcm = decode_asset(*s.runtime, project, asset, s.cancel);
  ASSERT_TRUE(pcm);
  auto prepared = prepare_source(*s.runtime, *pcm, asset, analysis, std::nullopt, s.cancel);
  ASSERT_TRUE(prepared) << prepared.error().text();
  const pitch::RenderProfile profile(project.render.engine);
  // Chunks call the stem from several threads at once.
  std::atomic<int> calls{0};
  const ChunkRender stem = [&](std::uint64_t a,
                               std::uint64_t b) -> std::expected<pcm::AudioBuffer, EngineError> {
    ++calls;
    // Renders frames a to b from the prepared source and plan without changing either, so chunks
    // can run in any order.
    auto dry = pitch::render_voice_stem(**prepared, input->plan, profile, a, b, s.cancel);
    if (!dry) return std::unexpected(EngineError(dry.error()));
    return std::move(dry->audio);
  };
  RenderWorkers workers(4, std::uint64_t{1} << 30);
  // Whole and unaligned ranges: every chunk resynthesises and shifts its own
  // formant reach, and the chunks splice to the one-pass bits.
  for (const auto& [a, b] : {std::pair<std::uint64_t, std::uint64_t>{0, 144000}, {1000, 131017}}) {
    SCOPED_TRACE(testing::Message() << a << ".." << b);
    // Reset for each range, so the check for more than one call applies to that range alone.
    calls = 0;
    auto blocks = render_voice_block({kRate, (*pcm)->channels(), 3.0f, false}, a, b, stem, {},
                                     workers, s.cancel);
    ASSERT_TRUE(blocks) << blocks.error().text();
    EXPECT_GT(calls.load(), 1);
    // The same stem over the whole range in one call. It raises the counter too, so it comes after
    // the count has been checked.
    auto whole = stem(a, b);
    ASSERT_TRUE(whole);
    EXPECT_TRUE(*blocks == *whole);
  }
}

TEST(Rendering, TheCorrectedLeadSoundsItsNoteGainsAndNoteFormants) {
  Session s;
  s.analyse();
  const auto analysis = s.session.job_context().analysis_of(s.asset);
  ASSERT_TRUE(analysis);
  ASSERT_GE(analysis->notes.notes.size(), 2u);
  const pitch::Note first = analysis->notes.notes[0];
  const pitch::Note second = analysis->notes.notes[1];
  auto render = [&](float gain_db, std::optional<float> formant) {
    s.edit([&](Project& p) {
      Clip& clip = p.tracks[0].clips[0];
      clip.notes = analysis->notes;
      pitch::NoteEdit edit;
      edit.id = first.id;
      edit.gain_db = gain_db;
      clip.note_edits = {edit};
      // Each call edits the state the last one left, so formants from an earlier call are cleared
      // before new ones are added.
      clip.note_formants.clear();
      if (formant) clip.note_formants.push_back({second.id, {*formant, 0.0f, 0.0f}});
    });
    return s.mix(*s.runtime, s.lead_only(true));
  };
  const pcm::AudioBuffer level = render(0.0f, std::nullopt);
  // -6.0206 dB is a factor of 0.5, which makes the expected ratio easy to read.
  const pcm::AudioBuffer halved = render(-6.0206f, std::nullopt);
  const pcm::AudioBuffer shifted = render(-6.0206f, 4.0f);
  ASSERT_EQ(level.frames(), halved.frames());
  ASSERT_EQ(level.frames(), shifted.frames());
  // Inside the first note, past its 6 ms ramps, every sample is halved; after
  // it, before the second note, nothing changed.
  const std::uint64_t at = kRate;  // the clip's start on the project clock
  // The margin of 300 frames is 6.25 ms, just past the 288-frame ramps. Writing `f + 300 < end`
  // avoids subtracting from an unsigned end.
  for (std::uint64_t f = first.range.start + 300; f + 300 < first.range.end; f += 101) {
    const float a = level.samples[2 * (at + f)];
    // Near zero crossings the quotient is mostly rounding error, so quiet samples are left out.
    if (std::abs(a) > 1e-3f) {
      EXPECT_NEAR(halved.samples[2 * (at + f)] / a, 0.5f, 1e-3f) << f;
    }
  }
  for (std::uint64_t f = first.range.end + 300; f + 300 < second.range.start; f += 101)
    EXPECT_EQ(halved.samples[2 * (at + f)], level.samples[2 * (at + f)]) << f;
  // The second note's formants move; the first note stays bit for bit.
  double moved = 0.0;
  for (std::uint64_t f = second.range.start; f < second.range.end; ++f)
    moved += std::abs(shifted.samples[2 * (at + f)] - halved.samples[2 * (at + f)]);
  // A sum over the whole second note. Unchanged audio would give exactly 0, as the next check
  // demands of the first note.
  EXPECT_GT(moved, 1.0);
  for (std::uint64_t f = first.range.start; f < first.range.end; f += 7)
    EXPECT_EQ(shifted.samples[2 * (at + f)], halved.samples[2 * (at + f)]) << f;
}

// Project rates: the take's own, and one the render converts to.
constexpr std::uint32_t kProjectRates[] = {kRate, 44100};

TEST(Rendering, AStretchedCorrectedLeadReprofilesAfterAnEditAsACleanRenderWould) {
  for (const std::uint32_t rate : kProjectRates) {
    SCOPED_TRACE(rate);
    Session s;
    s.analyse();
    const auto analysis = s.session.job_context().analysis_of(s.asset);
    ASSERT_TRUE(analysis);
    ASSERT_GE(analysis->notes.notes.size(), 2u);
    auto set_gains = [&](float first_db, float second_db) {
      s.edit([&](Project& p) {
        p.render.sample_rate = rate;
        p.correction.center = 1.0f;
        p.tuning.rules = harmony::TargetRules::defaults();
        Clip& clip = p.tracks[0].clips[0];
        // The first note is stretched by 90000 / 72000 = 1.25, the second by 80000 / 72000, about
        // 1.11, so the warp changes speed where the notes meet.
        clip.time_map = *resample::TimeMap::from_points({{0, 0}, {72000, 90000}, {144000, 170000}});
        clip.notes = analysis->notes;
        pitch::NoteEdit a, b;
        a.id = analysis->notes.notes[0].id;
        a.gain_db = first_db;
        b.id = analysis->notes.notes[1].id;
        b.gain_db = second_db;
        clip.note_edits = {a, b};
      });
    };
    auto render = [&](RenderRuntime& runtime) { return s.mix(runtime, s.lead_only(true)); };
    set_gains(-3.0f, 0.0f);
    // Fills the caches of the session's runtime. The render after the edit then starts from this
    // state, which is the situation under test.
    const pcm::AudioBuffer before = render(*s.runtime);
    EXPECT_EQ(s.runtime->lead_attacks.size(), 2u);  // the clip's stretch and window states
    // Only the second note's gain moves, so the kept state is still right for part of the clip and
    // stale for the rest.
    set_gains(-3.0f, -6.0f);
    const pcm::AudioBuffer after = render(*s.runtime);
    EXPECT_EQ(s.runtime->lead_attacks.size(), 2u);  // both refreshed in place
    EXPECT_NE(after.samples, before.samples);
    // A runtime with empty caches has nothing to reuse, so its result is the yardstick for the
    // partial render.
    const pcm::AudioBuffer clean = render(*s.cold_runtime());
    ASSERT_EQ(after.frames(), clean.frames());
    // Compares each sample exactly: reusing kept audio may save time but must not change a bit.
    EXPECT_EQ(after.samples, clean.samples);
  }
}

TEST(Rendering, AfterANoteEditTheLeadRendersOnlyWhatMovedAsACleanRenderWould) {
  for (const std::uint32_t rate : kProjectRates) {
    SCOPED_TRACE(rate);
    Session s;
    s.analyse();
    const auto analysis = s.session.job_context().analysis_of(s.asset);
    ASSERT_TRUE(analysis);
    ASSERT_GE(analysis->notes.notes.size(), 2u);
    // One state of the second note. The first note is never edited, so its share of the render can
    // be reused.
    struct Edit {
      float cents, gain_db, formant;
    };
    auto set = [&](Edit e) {
      s.edit([&](Project& p) {
        p.render.sample_rate = rate;
        p.correction.center = 1.0f;
        p.tuning.rules = harmony::TargetRules::defaults();
        Clip& clip = p.tracks[0].clips[0];
        clip.notes = analysis->notes;
        pitch::NoteEdit edit;
        edit.id = analysis->notes.notes[1].id;
        edit.manual_cents = e.cents;
        edit.gain_db = e.gain_db;
        clip.note_edits = {edit};
        // The formant entry is present in each step, also with the value 0 in the last one, so
        // turning the shift off is itself tested as an edit.
        clip.note_formants = {{analysis->notes.notes[1].id, {e.formant, 0.0f, 0.0f}}};
      });
    };
    auto render = [&](RenderRuntime& runtime) { return s.mix(runtime, s.lead_only(true)); };
    // Each edit of the second note, from the state the one before left: its
    // pitch, its gain, its formants; the last one leaves no formant stage.
    const Edit edits[] = {{0, 0, 2}, {150, 0, 2}, {150, -4, 2}, {150, -4, 5}, {150, -4, 0}};
    set(edits[0]);
    // This first render leaves the state that the first edit starts from.
    pcm::AudioBuffer before = render(*s.runtime);
    for (std::size_t i = 1; i < std::size(edits); ++i) {
      SCOPED_TRACE(i);
      set(edits[i]);
      const pcm::AudioBuffer after = render(*s.runtime);
      ASSERT_EQ(after.frames(), before.frames());
      // Guards against a stale cache from the other side: each edit has to change the sound.
      EXPECT_NE(after.samples, before.samples);
      const pcm::AudioBuffer clean = render(*s.cold_runtime());
      ASSERT_EQ(after.frames(), clean.frames());
      EXPECT_EQ(after.samples, clean.samples);
      // The next edit is compared with this one and not with the first state, just as the warm
      // runtime carries its state from step to step.
      before = after;
    }
  }
}

TEST(Rendering, AfterALeadNoteEditAVoiceRendersOnlyWhatMovedAsACleanRenderWould) {
  // As recorded, and stretched through a warp that follows the recording's
  // transients or the voice's own; at the take's rate and converted.
  struct Case {
    bool stretched;
    TransientSource transients;
    std::size_t states_before, states_after;  // voice states and attack lists kept
  };
  const Case cases[] = {{false, TransientSource::Recording, 1, 1},
                        {true, TransientSource::Recording, 1, 1},
                        // The voice's attacks are kept per voice input: a new one after the edit.
                        {true, TransientSource::Corrected, 2, 3}};
  for (const std::uint32_t rate : kProjectRates)
    for (const Case& c : cases) {
      // Two rates times three cases, each with a session of its own, so the counts below start
      // from empty caches.
      const bool stretched = c.stretched;
      SCOPED_TRACE(testing::Message()
                   << rate << (stretched ? " stretched" : "")
                   << (c.transients == TransientSource::Corrected ? " own" : ""));
      Session s;
      s.analyse();
      const auto analysis = s.session.job_context().analysis_of(s.asset);
      ASSERT_TRUE(analysis);
      ASSERT_GE(analysis->notes.notes.size(), 2u);
      pitch::VoiceSpec voice;
      voice.id = 5;
      voice.asset = s.asset.uuid;
      voice.mode.rule = pitch::VoiceMode::Fixed{3};
      auto set_cents = [&](float cents) {
        s.edit([&](Project& p) {
          p.render.sample_rate = rate;
          p.correction.center = 1.0f;
          p.tuning.rules = harmony::TargetRules::defaults();
          Clip& clip = p.tracks[0].clips[0];
          if (stretched)
            clip.time_map =
                *resample::TimeMap::from_points({{0, 0}, {72000, 90000}, {144000, 170000}});
          clip.voice_warp_transients = c.transients;
          clip.notes = analysis->notes;
          clip.voices = {voice};
          pitch::NoteEdit edit;
          // The edit goes to the lead's second note. The voice is planned from the lead, so its
          // harmony over that note has to follow.
          edit.id = analysis->notes.notes[1].id;
          edit.manual_cents = cents;
          clip.note_edits = {edit};
        });
      };
      const ProjectRenderRequest request = s.voice_of_lead(voice.id);
      auto render = [&](RenderRuntime& runtime) { return s.mix(runtime, request); };
      set_cents(0.0f);
      const pcm::AudioBuffer before = render(*s.runtime);
      EXPECT_EQ(s.runtime->voice_attacks.size(), c.states_before);
      set_cents(200.0f);
      const pcm::AudioBuffer after = render(*s.runtime);
      EXPECT_EQ(s.runtime->voice_attacks.size(), c.states_after);  // the voice's one state, renewed
      ASSERT_EQ(after.frames(), before.frames());
      // The first note's harmony is untouched, the second's moved.
      const std::uint64_t at = kRate;
      const pitch::Note& first = analysis->notes.notes[0];
      // The clip's position counts project frames and stays 48000 at either rate; only lengths
      // inside the clip are scaled. At 44100 Hz, 72000 source frames become 66150.
      const std::uint64_t from = at + first.range.start * rate / kRate;
      // Stops 2000 source frames before the first note ends, clear of the passage into the edited
      // one. The unstretched range also serves the stretched cases, where that note lasts longer
      // and still covers it.
      const std::uint64_t to = at + (first.range.end - 2000) * rate / kRate;
      EXPECT_TRUE(std::equal(before.samples.begin() + 2 * from, before.samples.begin() + 2 * to,
                             after.samples.begin() + 2 * from));
      EXPECT_NE(after.samples, before.samples);
      // Rendered by a runtime that has not seen the earlier state, to show that the partial update
      // gives the same bits.
      const pcm::AudioBuffer clean = render(*s.cold_runtime());
      ASSERT_EQ(after.frames(), clean.frames());
      EXPECT_EQ(after.samples, clean.samples);
      if (c.transients == TransientSource::Corrected) {
        // Another window of the same voice plans over the attacks kept for
        // its input and sounds as the same frames of the whole render.
        ProjectRenderRequest part = request;
        // A window strictly inside the clip, from 30000 to 90000 frames after its start.
        part.plan.range = std::pair<std::uint64_t, std::uint64_t>{at + 30000, at + 90000};
        const std::size_t kept = s.runtime->voice_attacks.size();
        const pcm::AudioBuffer window = s.mix(*s.runtime, part);
        // One more entry for the new window itself; the attacks already found for this voice input
        // are not kept twice.
        EXPECT_EQ(s.runtime->voice_attacks.size(), kept + 1);  // its own state only
        ASSERT_EQ(window.frames(), 60000u);
        // The window's frame 0 is the whole render's frame at + 30000, and the factor 2 turns
        // frames into interleaved samples.
        EXPECT_TRUE(std::equal(window.samples.begin(), window.samples.end(),
                               after.samples.begin() + 2 * (at + 30000)));
      }
    }
}

TEST(Rendering, ADeletedLeadNoteIsSilentInItsVoiceAsACleanRenderWould) {
  // As recorded, and stretched over the recording's transients or the voice's own
  // (whose attacks are then profiled on the silenced dry voice); at the take's
  // rate and converted.
  struct Case {
    bool stretched;
    TransientSource transients;
  };
  const Case cases[] = {{false, TransientSource::Recording},
                        {true, TransientSource::Recording},
                        {true, TransientSource::Corrected}};
  const resample::TimeMap warp =
      *resample::TimeMap::from_points({{0, 0}, {72000, 90000}, {144000, 170000}});
  for (const std::uint32_t rate : kProjectRates)
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << rate << (c.stretched ? " stretched" : "")
                   << (c.transients == TransientSource::Corrected ? " own" : ""));
      Session s;
      s.analyse();
      const auto analysis = s.session.job_context().analysis_of(s.asset);
      ASSERT_TRUE(analysis);
      // Exactly two, because the test removes the last note and expects the first to be the one
      // that remains.
      ASSERT_EQ(analysis->notes.notes.size(), 2u);
      pitch::VoiceSpec voice;
      voice.id = 6;
      voice.asset = s.asset.uuid;
      voice.mode.rule = pitch::VoiceMode::Fixed{3};
      auto set_notes = [&](pitch::NoteSequence notes) {
        s.edit([&](Project& p) {
          p.render.sample_rate = rate;
          p.correction.center = 1.0f;
          p.tuning.rules = harmony::TargetRules::defaults();
          Clip& clip = p.tracks[0].clips[0];
          if (c.stretched) clip.time_map = warp;
          clip.voice_warp_transients = c.transients;
          // No note edits are set here: deleting a note means that it is missing from the clip's
          // own sequence, while the analysis still has it.
          clip.notes = std::move(notes);
          clip.voices = {voice};
        });
      };
      const ProjectRenderRequest request = s.voice_of_lead(voice.id);
      set_notes(analysis->notes);
      const pcm::AudioBuffer before = s.mix(*s.runtime, request);
      pitch::NoteSequence kept = analysis->notes;
      // Copied before pop_back, since its range is needed later to find where the silence should
      // be.
      const pitch::Note deleted = kept.notes[1];
      kept.notes.pop_back();
      set_notes(kept);
      const pcm::AudioBuffer after = s.mix(*s.runtime, request);
      const pcm::AudioBuffer clean = s.mix(*s.cold_runtime(), request);
      ASSERT_EQ(after.frames(), clean.frames());
      EXPECT_EQ(after.samples, clean.samples);
      // The middle half of the deleted note, placed and converted: sung before,
      // silent now; the kept note still sings.
      auto placed = [&](std::uint64_t source) {
        // Goes through the warp first and converts the rate afterwards, the order in which the
        // clip is laid out. Stretched, source frame 72000 becomes 90000, then 82687 at 44100 Hz,
        // plus the clip's start at 48000.
        const std::uint64_t render = c.stretched ? *warp.render_position(source) : source;
        return kRate + render * rate / kRate;
      };
      const std::uint64_t length = deleted.range.end - deleted.range.start;
      // A quarter of the note is left out at each end, so fades and the neighbouring note cannot
      // touch the measured part.
      const std::uint64_t from = placed(deleted.range.start + length / 4);
      const std::uint64_t to = placed(deleted.range.end - length / 4);
      auto peak = [](const pcm::AudioBuffer& b, std::uint64_t a, std::uint64_t e) {
        float m = 0.0f;
        // Runs over both channels, unlike the left-only helpers above.
        for (std::uint64_t i = 2 * a; i < 2 * e; ++i) m = std::max(m, std::abs(b.samples[i]));
        return m;
      };
      EXPECT_GT(peak(before, from, to), 0.01f);
      // Exactly zero: the voice has to be absent there, not merely quiet. The peak before the
      // deletion shows that this place did sound.
      EXPECT_EQ(peak(after, from, to), 0.0f);
      const pitch::Note& first = analysis->notes.notes[0];
      EXPECT_GT(peak(after, placed(first.range.start + 4800), placed(first.range.end - 4800)),
                0.01f);
    }
}

TEST(Rendering, AVoiceFollowsTheEditedLeadNotesEvenWhereTheContourStaysTheSame) {
  Session s;
  s.analyse();
  const auto analysis = s.session.job_context().analysis_of(s.asset);
  ASSERT_TRUE(analysis);
  ASSERT_GE(analysis->notes.notes.size(), 2u);
  pitch::VoiceSpec voice;
  voice.id = 9;
  voice.asset = s.asset.uuid;
  voice.mode.rule = pitch::VoiceMode::Fixed{3};
  voice.settings.pitch_jitter_cents = 60.0f;  // seeded per lead note id
  auto set_notes = [&](pitch::NoteSequence notes) {
    s.edit([&](Project& p) {
      p.correction.center = 1.0f;
      p.tuning.rules = harmony::TargetRules::defaults();
      Clip& clip = p.tracks[0].clips[0];
      clip.notes = std::move(notes);
      clip.voices = {voice};
    });
  };
  const ProjectRenderRequest request = s.voice_of_lead(voice.id);
  auto render = [&](RenderRuntime& runtime) { return s.mix(runtime, request); };
  set_notes(analysis->notes);
  const pcm::AudioBuffer before = render(*s.runtime);
  // The same notes over the same frames, the second under a new id: the lead
  // sounds as before, the voice's variation of that note does not.
  pitch::NoteSequence renumbered = analysis->notes;
  // Takes the next free id and moves the counter on, so the sequence stays valid and no later note
  // can receive the same id.
  renumbered.notes[1].id = pitch::NoteId{renumbered.next_id++};
  set_notes(renumbered);
  const pcm::AudioBuffer after = render(*s.runtime);
  const pcm::AudioBuffer clean = render(*s.cold_runtime());
  // Same frames and same pitch, yet the voice differs, because its jitter depends on the id.
  EXPECT_NE(clean.samples, before.samples);
  // The warm runtime must notice the new id. A cache that looked at the lead's contour alone would
  // play the old jitter.
  EXPECT_EQ(after.samples, clean.samples);
}

TEST(Rendering, AWarpEditKeepingTheRenderEndRendersAVoiceAgainAsACleanRenderWould) {
  for (const std::uint32_t rate : kProjectRates)
    for (const TransientSource transients :
         {TransientSource::Recording, TransientSource::Corrected}) {
      SCOPED_TRACE(testing::Message()
                   << rate << (transients == TransientSource::Corrected ? " own" : ""));
      Session s;
      s.analyse();
      pitch::VoiceSpec voice;
      voice.id = 4;
      voice.asset = s.asset.uuid;
      voice.mode.rule = pitch::VoiceMode::Fixed{-5};
      auto set_middle = [&](std::uint64_t render) {
        s.edit([&](Project& p) {
          p.render.sample_rate = rate;
          p.correction.center = 1.0f;
          p.tuning.rules = harmony::TargetRules::defaults();
          Clip& clip = p.tracks[0].clips[0];
          // Moving the middle marker from 90000 to 95000 lengthens the second segment from 50000
          // to 55000 frames and shortens the third from 40000 to 35000. The others and the total
          // length stay the same, so a check of the length alone would miss the edit.
          clip.time_map = *resample::TimeMap::from_points(
              {{0, 0}, {36000, 40000}, {72000, render}, {108000, 130000}, {144000, 170000}});
          clip.voice_warp_transients = transients;
          clip.voices = {voice};
        });
      };
      const ProjectRenderRequest request = s.voice_of_lead(voice.id);
      set_middle(90000);
      const pcm::AudioBuffer before = s.mix(*s.runtime, request);
      set_middle(95000);  // the third marker moves, the map's end stays
      const pcm::AudioBuffer after = s.mix(*s.runtime, request);
      ASSERT_EQ(after.frames(), before.frames());
      EXPECT_NE(after.samples, before.samples);
      // The first segment of the warp plays as before.
      const std::uint64_t from = kRate * rate / kRate;
      // Compares 30000 render frames, converted to the project rate, which ends short of the first
      // marker at 40000 and leaves room for sound that reaches across it.
      const std::uint64_t to = from + 30000 * rate / kRate;
      EXPECT_TRUE(std::equal(before.samples.begin() + 2 * from, before.samples.begin() + 2 * to,
                             after.samples.begin() + 2 * from));
      const pcm::AudioBuffer clean = s.mix(*s.cold_runtime(), request);
      ASSERT_EQ(after.frames(), clean.frames());
      EXPECT_EQ(after.samples, clean.samples);
    }
}

TEST(Rendering, PreviewingOneVoiceOfASelectionKeepsItsLeadRenderedForTheWholeMix) {
  Session s;
  s.analyse();
  pitch::VoiceSpec voice;
  voice.id = 3;
  voice.asset = s.asset.uuid;
  voice.mode.rule = pitch::VoiceMode::Fixed{7};
  s.edit([&](Project& p) {
    p.correction.center = 1.0f;
    p.tuning.rules = harmony::TargetRules::defaults();
    p.tracks[0].clips[0].voices = {voice};
  });
  auto request = [&](std::uint64_t voice_id, std::uint8_t quality) {
    ProjectRenderRequest r = s.voice_of_lead(voice_id);
    // Frames 72000 to 168000, so both of the lead's notes are partly inside and the window is
    // 96000 frames long.
    r.plan.range = std::pair<std::uint64_t, std::uint64_t>{kRate + 24000, kRate + 120000};
    r.quality = quality;
    return r;
  };
  // Final quality renders the voice alone; preview its lead as well.
  struct Case {
    std::uint8_t quality;
    std::size_t rendered;
  };
  for (const Case c : {Case{kQualityFinal, 1}, Case{kQualityPreview, 2}}) {
    SCOPED_TRACE(static_cast<int>(c.quality));
    // A new runtime for each quality, so `rendered` counts the windows of this case alone.
    auto runtime = s.cold_runtime();
    // Asks for the voice by itself. In preview the lead is rendered along with it, although this
    // mix does not play it.
    s.mix(*runtime, request(voice.id, c.quality));
    EXPECT_EQ(runtime->rendered.size(), c.rendered);
    if (c.quality != kQualityPreview) continue;
    // The whole mix of the selection then renders nothing new.
    const pcm::AudioBuffer whole = s.mix(*runtime, request(0, kQualityPreview));
    // Still two: the voice and the lead were both there already, so hearing the whole selection
    // costs no new render.
    EXPECT_EQ(runtime->rendered.size(), 2u);
    EXPECT_EQ(whole.frames(), 96000u);
  }
  // Without the room for it, the lead is left for later.
  Session tight(std::uint64_t{24} * 144000);
  tight.analyse();
  // The second session imported the take itself and gave it a new asset id, which the voice has to
  // name.
  voice.asset = tight.asset.uuid;
  tight.edit([&](Project& p) {
    p.correction.center = 1.0f;
    p.tuning.rules = harmony::TargetRules::defaults();
    p.tracks[0].clips[0].voices = {voice};
  });
  ProjectRenderRequest r = tight.voice_of_lead(voice.id);
  r.plan.range = std::pair<std::uint64_t, std::uint64_t>{kRate + 24000, kRate + 120000};
  r.quality = kQualityPreview;
  tight.mix(*tight.runtime, r);
  // The budget of 24 * 144000 = 3,456,000 bytes covers the voice that was asked for. The extra
  // lead is skipped quietly and the mix still succeeds.
  EXPECT_EQ(tight.runtime->rendered.size(), 1u);
}

TEST(Rendering, TheLeadsAndTheVoicesRenderAsTwoHalvesAndALeadErrorWins) {
  // The take decoded and the first clip's lead fit; the second clip's lead does
  // not. The first clip's voice fails on its own (no analysis) before the second
  // lead is rendered in plan order; the lead half's error still wins.
  Session s(1600000);
  pitch::VoiceSpec voice;
  voice.id = 2;
  voice.asset = s.asset.uuid;
  voice.mode.rule = pitch::VoiceMode::Fixed{3};
  s.edit([&](Project& p) { p.tracks[0].clips[0].voices = {voice}; });
  // Names no track or clip, so the whole project is rendered and both clips' leads are needed.
  ProjectRenderRequest request;
  request.plan.corrected = true;
  auto mixed =
      render_project_mix(*s.runtime, s.session.job_context(), request, std::nullopt, 0, s.cancel);
  ASSERT_FALSE(mixed);
  EXPECT_EQ(mixed.error().kind(), EngineError::Kind::ImportLimit) << mixed.error().text();
  // A take or a lead is 144000 * 4 = 576,000 bytes. Two make 1,152,000 and fit into 1,600,000; the
  // third makes 1,728,000, which is the size in the message.
  EXPECT_EQ(mixed.error().text(), EngineError::import_limit(3 * 576000, 1600000).text());
}

TEST(Rendering, TheWorkerPlaysTheProjectMixAsRecordedAndCorrected) {
  Session s;
  s.analyse();
  s.edit([](Project& p) {
    p.correction.center = 1.0f;
    p.tuning.rules = harmony::TargetRules::defaults();
  });
  WorkerSteps steps;
  // Puts just one step in place; the playback pair below is made with it alone.
  steps.render_project_vocal = project_vocal_step(s.runtime);
  const RenderInputs inputs = render_inputs(s.session.job_context());
  EXPECT_EQ(inputs.sample_rate, kRate);
  auto pair = render_playback_pair(steps, inputs, 44100, s.cancel);
  ASSERT_TRUE(pair) << pair.error();
  // Both tracks play; the corrected lead sits on the scale at the host rate.
  const std::uint64_t frames = std::uint64_t{kRate + 144000u} * 44100u / kRate;
  EXPECT_NEAR(static_cast<double>(pair->original->frames()), frames, 1.0);
  EXPECT_EQ(pair->original->sample_rate, 44100u);
  // Both buffers come from one set of inputs, so a difference shows that the second really was
  // rendered with correction.
  EXPECT_NE(pair->original->samples, pair->corrected->samples);

  // The same project without its job context. The step must refuse it with an error instead of
  // following the null pointer.
  const RenderInputs foreign{inputs.project, nullptr, kRate};
  auto refused = steps.render_project_vocal(foreign, true, s.cancel);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "invalid input: render inputs carry no job context");
}

// The frames of a PCM WAV file read from its header: data bytes over the block
// alignment.
std::uint64_t wav_frames(const fs::path& file, std::uint16_t* bits = nullptr) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  auto u32 = [&](std::size_t at) {
    // Builds the number byte by byte, lowest first, so the result does not depend on the host's
    // byte order.
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
           std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
  };
  std::uint16_t align = 0;
  // Chunks start after the 12 bytes of "RIFF", size and "WAVE". Each has a 4-byte name and a
  // 4-byte size before its content.
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id(bytes.begin() + at, bytes.begin() + at + 4);
    const std::uint32_t size = u32(at + 4);
    if (id == "fmt ") {
      // The content starts at `at + 8`. Block alignment is at offset 12 in it and bits per sample
      // at offset 14, hence 20 and 22.
      align = static_cast<std::uint16_t>(bytes[at + 20] | bytes[at + 21] << 8);
      if (bits) *bits = static_cast<std::uint16_t>(bytes[at + 22] | bytes[at + 23] << 8);
    }
    // Gives 0 when the format chunk has not come yet, which avoids a division by zero. In 24-bit
    // stereo a frame has 6 bytes.
    if (id == "data") return align ? size / align : 0;
    // Chunks are padded to an even length, and the pad byte is not part of the stored size.
    at += 8 + size + (size & 1);
  }
  return 0;
}

TEST(Rendering, TheCorrectedProjectExportsAtAnotherRate) {
  Session s;
  s.analyse();
  s.edit([](Project& p) {
    p.correction.center = 1.0f;
    p.tuning.rules = harmony::TargetRules::defaults();
  });
  const JobContext job = s.session.job_context();
  const std::uint64_t n = kRate + 144000u;
  ExportOutputSpec spec;
  spec.destination = s.dir / "mix.wav";
  spec.encoding = ExportAudioEncoding::Wav24;
  spec.dither = codec::Dither::tpdf(9);
  spec.sample_rate = 44100;
  auto exported = export_audio_file(*s.runtime, job, std::nullopt, spec, false, s.cancel);
  ASSERT_TRUE(exported) << exported.error().text();
  std::uint16_t bits = 0;
  // Rounded to the nearest frame by adding half of 48000 before dividing: 192000 frames become
  // 176400.
  EXPECT_EQ(wav_frames(spec.destination, &bits), (n * 44100 + 24000) / kRate);
  EXPECT_EQ(bits, 24u);

  // Without overwrite the file stays; a cancelled export leaves nothing behind.
  auto again = export_audio_file(*s.runtime, job, std::nullopt, spec, false, s.cancel);
  EXPECT_FALSE(again);
  pcm::CancelToken stopped;
  stopped.cancel();
  spec.destination = s.dir / "stopped.wav";
  // Overwriting is allowed and the name is new, so the cancelled token is the one reason left to
  // fail.
  auto cancelled = export_audio_file(*s.runtime, job, std::nullopt, spec, true, stopped);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().kind(), EngineError::Kind::Cancelled);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(s.dir.path()))
    names.push_back(entry.path().filename());
  std::ranges::sort(names);
  // The full listing also catches temporary or partly written files, not just a stray
  // "stopped.wav".
  EXPECT_EQ(names, (std::vector<std::string>{"mix.wav", "take.wav"}));

  // Out-of-range rates are refused before anything renders.
  for (std::uint32_t rate : {7999u, 192001u}) {
    spec.sample_rate = rate;
    auto refused = export_audio_file(*s.runtime, job, std::nullopt, spec, true, s.cancel);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(),
              "invalid input: output sample rate must be between 8000 and 192000 Hz");
  }

  // The worker's own export step writes the project at its rate.
  const WorkerSteps steps = engine_worker_steps(s.runtime);
  AudioExportJob worker_job{
      s.dir / "worker.wav", ExportAudioEncoding::Wav16, true, render_inputs(job), {}};
  ASSERT_TRUE(steps.export_audio(AudioExportRequest{&worker_job, true}));
  // No rate is given in this job, so the file has the project's own 192000 frames.
  EXPECT_EQ(wav_frames(worker_job.path), n);
  auto overview = steps.waveform_overview(
      pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::vector<float>(10, 0.5f), kRate),
      kOverviewBins);
  ASSERT_TRUE(overview);
  EXPECT_EQ(overview->size(), 10u);

  // The editor's chosen rate reaches the writer; the MIDI step writes its file.
  AudioExportJob converted{
      s.dir / "half.wav", ExportAudioEncoding::Wav16, false, render_inputs(job), {}, kRate / 2};
  ASSERT_TRUE(steps.export_audio(AudioExportRequest{&converted, false}));
  // Half the project rate gives half the frames, 96000.
  EXPECT_EQ(wav_frames(converted.path), n / 2);
  MidiExportJob midi{s.dir / "notes.mid", render_inputs(job), {}};
  const auto written = steps.export_outputs(MidiExportRequest{&midi, 500'000, 480, kRate});
  ASSERT_TRUE(written) << written.error().text();
  EXPECT_TRUE(fs::exists(midi.path));
}

// The interleaved samples of a 32-bit float WAV file, and its channel count.
std::vector<float> wav_float_samples(const fs::path& file, std::uint16_t* channels) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  auto u32 = [&](std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
           std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
  };
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id(bytes.begin() + at, bytes.begin() + at + 4);
    const std::uint32_t size = u32(at + 4);
    // The channel count lies at offset 2 of the format chunk. It is written only when that chunk
    // is met, so callers set a starting value.
    if (id == "fmt ") *channels = static_cast<std::uint16_t>(bytes[at + 10] | bytes[at + 11] << 8);
    if (id == "data") {
      std::vector<float> out(size / 4);
      // Copied instead of cast, as the bytes need not be aligned for floats. Like write_take, this
      // expects a little-endian host.
      std::memcpy(out.data(), bytes.data() + at + 8, out.size() * 4);
      return out;
    }
    at += 8 + size + (size & 1);
  }
  return {};
}

TEST(Rendering, AWarpedTakeWithAVoiceExportsAtAnotherRateFiniteAndInPlace) {
  // The take sung at 48 kHz in a 44.1 kHz project, its clip warped with a
  // voice following its own transients, the double muted; exported, edited
  // and exported again as a user would.
  Session s;
  s.analyse();
  const auto analysis = s.session.job_context().analysis_of(s.asset);
  ASSERT_TRUE(analysis);
  ASSERT_GE(analysis->notes.notes.size(), 2u);
  constexpr std::uint32_t kProject = 44100;
  auto set_cents = [&](float cents) {
    s.edit([&](Project& p) {
      p.render.sample_rate = kProject;
      p.correction.center = 1.0f;
      p.tuning.rules = harmony::TargetRules::defaults();
      // The double would otherwise sound from frame 0 and hide both the silence before the clip
      // and where the clip begins.
      p.tracks[1].mute = true;
      Clip& clip = p.tracks[0].clips[0];
      clip.time_map = *resample::TimeMap::from_points({{0, 0}, {72000, 90000}, {144000, 170000}});
      clip.voice_warp_transients = TransientSource::Corrected;
      clip.notes = analysis->notes;
      pitch::VoiceSpec voice;
      voice.id = 7;
      voice.asset = s.asset.uuid;
      voice.mode.rule = pitch::VoiceMode::Fixed{4};
      clip.voices = {voice};
      pitch::NoteEdit edit;
      edit.id = analysis->notes.notes[0].id;
      edit.manual_cents = cents;
      clip.note_edits = {edit};
    });
  };
  ExportOutputSpec spec;
  spec.encoding = ExportAudioEncoding::WavFloat;
  auto exported = [&](const char* name) {
    spec.destination = s.dir / name;
    // Overwriting is off, so each call needs a name of its own.
    auto written =
        export_audio_file(*s.runtime, s.session.job_context(), std::nullopt, spec, false, s.cancel);
    EXPECT_TRUE(written) << written.error().text();
    std::uint16_t channels = 0;
    std::vector<float> samples = wav_float_samples(spec.destination, &channels);
    EXPECT_EQ(channels, 2u);
    return samples;
  };
  set_cents(0.0f);
  const std::vector<float> first = exported("first.wav");
  set_cents(-100.0f);
  const std::vector<float> second = exported("second.wav");
  // The clip at project frame 48000 plays its 170000 warped frames at 44.1 kHz.
  const std::uint64_t start = kRate;
  // 170000 * 44100 is 7,497,000,000, too large for 32 bits, hence the `ull`. Adding half of 48000
  // rounds 156187.5 up to 156188.
  const std::uint64_t length = (170000ull * kProject + kRate / 2) / kRate;
  for (const std::vector<float>* mix : {&first, &second}) {
    // Two samples a frame, so 2 * (48000 + 156188) = 408,376 values. A wrong clip position or
    // length would show here.
    ASSERT_EQ(mix->size(), 2 * (start + length));
    EXPECT_TRUE(std::ranges::all_of(*mix, [](float x) { return std::isfinite(x); }));
    // Silent before the clip, sounding from its start on.
    const float before = std::ranges::max(std::span(mix->data(), 2 * (start - 300)), {},
                                          [](float x) { return std::abs(x); });
    EXPECT_LT(std::abs(before), 1e-4f);
    double energy = 0.0;
    // Measures 4500 frames in both channels, which are the 9000 samples in the mean below. The
    // first 500 frames are skipped to get past the onset.
    for (std::uint64_t i = 2 * (start + 500); i < 2 * (start + 5000); ++i)
      energy += double{(*mix)[i]} * (*mix)[i];
    EXPECT_GT(std::sqrt(energy / 9000.0), 0.01);
  }
  EXPECT_NE(first, second);  // the edit is heard
}

std::vector<std::string> folder_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  // A directory is listed in no fixed order, so names are sorted to make two listings comparable.
  std::ranges::sort(names);
  return names;
}

TEST(Rendering, ExportBatchesAreCheckedWholeBeforeAnyFileIsWritten) {
  Session s;
  const JobContext job = s.session.job_context();
  const fs::path folder = s.dir.path();
  const fs::path previous = fs::current_path();
  // Relative export paths are resolved against the working directory. That setting belongs to the
  // whole process, so the old folder is remembered and put back below.
  fs::current_path(folder);
  const std::vector<std::string> before = folder_names(folder);
  auto settings = [](std::uint32_t rate, ExportAudioEncoding encoding, bool dither) {
    ExportSettings out;
    out.sample_rate = rate;
    out.format = ExportFormat::audio(encoding);
    if (dither) out.dither = codec::Dither::tpdf(1);
    return out;
  };
  // Reused 129 times in the table. All copies share one path, so the expected text also shows that
  // the count is checked before the paths are compared.
  const ExportFileRequest plain{std::nullopt, std::nullopt, "a.wav"};
  struct Case {
    std::vector<ExportFileRequest> requests;
    std::string text;
  };
  // Each row breaks one rule. "./a.wav" and "a.wav" are spelled differently but name one file, so
  // paths have to be resolved before they are compared; the message about the existing file shows
  // the resolved path.
  const Case cases[] = {
      {{}, "invalid input: export needs 1 to 128 output files"},
      {std::vector<ExportFileRequest>(129, plain),
       "invalid input: export needs 1 to 128 output files"},
      {{{std::nullopt, std::nullopt, "./a.wav"}, {std::nullopt, std::nullopt, "a.wav"}},
       "invalid input: export paths must be distinct"},
      {{{std::nullopt, std::nullopt, "take.wav"}},
       "export destination already exists: " + (fs::canonical(folder) / "take.wav").string()},
      {{{std::nullopt, settings(7999, ExportAudioEncoding::Wav16, false), "b.wav"}}, ""},
      {{{std::nullopt, settings(192001, ExportAudioEncoding::Wav16, false), "b.wav"}}, ""},
      {{{std::nullopt, settings(48000, ExportAudioEncoding::WavFloat, true), "b.wav"}},
       "invalid project: dither applies to integer PCM exports"},
      {{{std::pair{std::uint64_t{5}, std::uint64_t{5}}, std::nullopt, "b.wav"}},
       "invalid input: export selection must have positive length"},
      {{{std::nullopt, std::nullopt, "sub/"}}, "invalid input: export path needs a filename"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto refused = export_files(*s.runtime, job, c.requests, false, s.cancel);
    ASSERT_FALSE(refused);
    // Rows with an empty text check the refusal alone and leave the wording open.
    if (!c.text.empty()) {
      EXPECT_EQ(refused.error().text(), c.text);
    }
    // The folder must look as it did before the first row, so no refused batch has left a file
    // behind.
    EXPECT_EQ(folder_names(folder), before);
  }

  // A good batch writes both files and reports them as asked.
  const std::vector<ExportFileRequest> good = {
      {std::pair{std::uint64_t{0}, std::uint64_t{kRate}},
       settings(44100, ExportAudioEncoding::Wav16, true), "./first.wav", 3},
      {std::nullopt, settings(48000, ExportAudioEncoding::Flac24, false), "second.flac", 4}};
  auto written = export_files(*s.runtime, job, good, false, s.cancel);
  // Restored before the assertions, since a failing ASSERT returns at once and would leave later
  // tests in this folder.
  fs::current_path(previous);
  ASSERT_TRUE(written) << written.error().text();
  ASSERT_EQ(written->size(), 2u);
  // The path comes back as the caller wrote it, not in its resolved form, and the tag tells which
  // request the file belongs to.
  EXPECT_EQ((*written)[0].destination, "./first.wav");
  EXPECT_EQ((*written)[1].tag, 4);
  // The selection is one second of the project, 48000 frames, which is 44100 at the requested
  // rate.
  EXPECT_EQ(wav_frames(folder / "first.wav"), 44100u);
  EXPECT_TRUE(fs::exists(folder / "second.flac"));
}

}  // namespace
}  // namespace ludmark
