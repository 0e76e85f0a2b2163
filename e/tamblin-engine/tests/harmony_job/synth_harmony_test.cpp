// The harmony job without a chord model pair on songs synthesised in the test
// and decoded by the engine's own loader: decaying chords over a held root bass
// keep their label to the end whatever the channel arrangement, plain triads stay
// plain, and the key does not depend on the file's rate.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "base/bounded_channel.h"
#include "synth_songs.h"
#include "tamblin/harmony_job.h"
#include "tamblin/song_loading.h"
#include "testing/temp_dir.h"

namespace tamblin {
namespace {

namespace fs = std::filesystem;
using namespace harmony_test;

constexpr double kSeconds = 2.0;  // per chord

// C, G, Am, F in close position, each over its root two or three octaves down.
const std::vector<SynthChord> kFourChords = {
    {{60, 64, 67}, 36}, {{55, 59, 62}, 43}, {{57, 60, 64}, 45}, {{53, 57, 60}, 41}};

struct Expected {
  const char* root;
  bool minor;
};
constexpr Expected kFourChordNames[] = {{"C", false}, {"G", false}, {"A", true}, {"F", false}};

HarmonyResult analyse(const fs::path& song) {
  auto audio = decode_song_file(song.string());
  EXPECT_TRUE(audio) << audio.error();
  if (!audio) return {};
  auto [tx, rx] = base::make_bounded_channel<WorkerEvent>(256);
  ProgressSink sink(tx, {}, JobTicket{1, 1});
  auto result = analyze_harmony(*audio, std::nullopt, sink);
  EXPECT_TRUE(result) << result.error();
  return result ? std::move(*result) : HarmonyResult{};
}

const ChordTimelineEvent* chord_at(const HarmonyResult& result, double t) {
  if (!result.chordTimeline) return nullptr;
  for (const auto& e : *result.chordTimeline) {
    if (e.is_no_chord() || !e.root || !e.endTimestamp) continue;
    if (e.timestamp <= t && t < *e.endTimestamp) return &e;
  }
  return nullptr;
}

bool is_minor(const ChordTimelineEvent& e) {
  const std::string q = e.quality.value_or("");
  return q.starts_with("m") && !q.starts_with("maj");
}

struct Reading {
  double right = 0.0;     // share of the song's chord time labelled with root and third
  double no_chord = 0.0;  // share of the time a chord sounds above -40 dBFS left without one
};

// Read in 10 ms steps against the mix's own level over the 100 ms around each step.
Reading read_song(const HarmonyResult& result, const std::vector<float>& mix, std::uint32_t rate) {
  Reading r;
  double steps = 0.0, sounding = 0.0;
  const auto half = static_cast<std::size_t>(0.05 * rate);
  for (double t = 0.005; t < kSeconds * 4; t += 0.01) {
    const auto centre = static_cast<std::size_t>(t * rate);
    double energy = 0.0;
    const std::size_t lo = centre > half ? centre - half : 0,
                      hi = std::min(mix.size(), centre + half);
    for (std::size_t i = lo; i < hi; ++i) energy += static_cast<double>(mix[i]) * mix[i];
    const bool loud = hi > lo && std::sqrt(energy / static_cast<double>(hi - lo)) > 0.01;
    const ChordTimelineEvent* e = chord_at(result, t);
    const Expected& want = kFourChordNames[static_cast<std::size_t>(t / kSeconds)];
    steps += 1.0;
    if (e && *e->root == want.root && is_minor(*e) == want.minor) r.right += 1.0;
    if (loud) {
      sounding += 1.0;
      if (!e) r.no_chord += 1.0;
    }
  }
  r.right /= steps;
  r.no_chord = sounding > 0.0 ? r.no_chord / sounding : 0.0;
  return r;
}

// The sustained bass under a decayed pluck sounds as one harmonic series; the
// chord must neither end there nor read differently when the two channels are
// equal (no side signal to blend in) or when there is only one.
TEST(SynthesisedHarmony, PluckChordsReadAlikeInEveryChannelArrangement) {
  testing_support::TempDir dir;
  const std::uint32_t rate = 44100;
  const auto lr = synth_chords(kFourChords, kSeconds, rate, Voice::Pluck);
  std::vector<float> mix(lr[0].size());
  for (std::size_t i = 0; i < mix.size(); ++i) mix[i] = 0.5f * (lr[0][i] + lr[1][i]);
  struct Case {
    Channels channels;
    const char* name;
  };
  double lowest = 1.0, highest = 0.0;
  for (const Case& c : {Case{Channels::SpreadStereo, "stereo"}, Case{Channels::Mono, "mono"},
                        Case{Channels::DualMono, "dual-mono"}}) {
    const auto song = write_synth_song(dir.path() / (std::string(c.name) + ".wav"), kFourChords,
                                       kSeconds, rate, Voice::Pluck, c.channels);
    const Reading r = read_song(analyse(song), mix, rate);
    EXPECT_LT(r.no_chord, 0.05) << c.name;
    EXPECT_GT(r.right, 0.85) << c.name;
    lowest = std::min(lowest, r.right);
    highest = std::max(highest, r.right);
  }
  EXPECT_LE(highest - lowest, 0.05);
}

// The level a song was recorded at changes nothing: decaying plucked chords read the
// same at -1 and at -40 dBFS peak, and the quiet one keeps its chords to the end.
TEST(SynthesisedHarmony, TheRecordingLevelChangesNothing) {
  const std::uint32_t rate = 44100;
  std::vector<SynthChord> plucked = kFourChords;
  for (SynthChord& c : plucked) c.bass = 0;  // nothing held: every chord decays
  const auto lr = synth_chords(plucked, kSeconds, rate, Voice::Pluck);
  float peak = 0.0f;
  for (const auto& c : lr)
    for (const float v : c) peak = std::max(peak, std::abs(v));
  const auto at_peak = [&](double dbfs) {
    const float g = static_cast<float>(std::pow(10.0, dbfs / 20.0)) / peak;
    std::vector<float> interleaved(2 * lr[0].size());
    for (std::size_t i = 0; i < lr[0].size(); ++i) {
      interleaved[2 * i] = g * lr[0][i];
      interleaved[2 * i + 1] = g * lr[1][i];
    }
    auto [tx, rx] = base::make_bounded_channel<WorkerEvent>(256);
    ProgressSink sink(tx, {}, JobTicket{1, 1});
    auto result = analyze_harmony(
        pcm::AudioBuffer(pcm::ChannelLayout::stereo(), std::move(interleaved), rate), std::nullopt,
        sink);
    EXPECT_TRUE(result) << result.error();
    return result ? std::move(*result) : HarmonyResult{};
  };
  const HarmonyResult loud = at_peak(-1.0), quiet = at_peak(-40.0);
  std::size_t steps = 0, same = 0, quiet_chord = 0;
  for (double t = 0.005; t < kSeconds * 4; t += 0.01, ++steps) {
    const ChordTimelineEvent *a = chord_at(loud, t), *b = chord_at(quiet, t);
    quiet_chord += b != nullptr;
    same += (a == nullptr) == (b == nullptr) &&
            (!a || (*a->root == *b->root && a->quality == b->quality));
  }
  EXPECT_EQ(same, steps);
  EXPECT_GT(static_cast<double>(quiet_chord) / static_cast<double>(steps), 0.9);
  EXPECT_FLOAT_EQ(analysis_level_gain(std::vector<float>{0.0f, -0.01f, NAN}), 89.1250938f);
  EXPECT_EQ(analysis_level_gain(std::vector<float>{0.0f, 0.95f}), 1.0f);
  EXPECT_EQ(analysis_level_gain(std::vector<float>{0.0f, 0.0f}), 1.0f);
  EXPECT_EQ(analysis_level_gain(std::vector<float>{1e-7f}), kMaxAnalysisGain);
}

// Lone plucked notes low enough to be read as bass notes, with no chord before
// them: a melody, never a chord.
TEST(SynthesisedHarmony, ALowMelodyAloneCarriesNoChord) {
  testing_support::TempDir dir;
  const std::vector<SynthChord> notes = {
      {{48, 48, 48}, 0}, {{52, 52, 52}, 0}, {{55, 55, 55}, 0}, {{45, 45, 45}, 0}};
  const auto song = write_synth_song(dir.path() / "melody.wav", notes, kSeconds, 44100,
                                     Voice::Pluck, Channels::Mono);
  const HarmonyResult result = analyse(song);
  ASSERT_TRUE(result.chordTimeline);
  for (const auto& e : *result.chordTimeline)
    EXPECT_TRUE(e.is_no_chord()) << e.chordName << " at " << e.timestamp;
}

// Fm, C#, C#m, A and E as plain sine triads, with and without a root bass.
TEST(SynthesisedHarmony, SineTriadsNeverGainAnExtension) {
  testing_support::TempDir dir;
  for (int bass_octaves : {0, 2}) {
    std::vector<SynthChord> chords = {{{53, 56, 60}, 53},
                                      {{61, 65, 68}, 61},
                                      {{61, 64, 68}, 61},
                                      {{57, 61, 64}, 57},
                                      {{52, 56, 59}, 52}};
    for (SynthChord& c : chords) c.bass = bass_octaves == 0 ? 0 : c.bass - 12 * bass_octaves;
    const auto song =
        write_synth_song(dir.path() / ("triads-" + std::to_string(bass_octaves) + ".wav"), chords,
                         kSeconds, 44100, Voice::Sine, Channels::Mono);
    const HarmonyResult result = analyse(song);
    ASSERT_TRUE(result.chordTimeline);
    EXPECT_GE(result.chordTimeline->size(), chords.size());
    for (const auto& e : *result.chordTimeline) {
      const std::string q = e.quality.value_or("");
      EXPECT_TRUE(q.empty() || q == "m") << e.chordName << " at " << e.timestamp;
    }
  }
}

// The key of a song does not move with its rate; C-G-Am-F back to C is in C
// major, G-C-D back to G in G major.
TEST(SynthesisedHarmony, KeysAreTheSameAtEveryRate) {
  testing_support::TempDir dir;
  struct Case {
    const char* name;
    std::vector<SynthChord> chords;
    const char* tonic;
  };
  const Case cases[] = {
      {"c-g-am-f-c",
       {{{60, 64, 67}, 36},
        {{55, 59, 62}, 43},
        {{57, 60, 64}, 45},
        {{53, 57, 60}, 41},
        {{60, 64, 67}, 36}},
       "C"},
      {"g-c-d-g",
       {{{55, 59, 62}, 43}, {{60, 64, 67}, 48}, {{62, 66, 69}, 50}, {{55, 59, 62}, 43}},
       "G"},
  };
  for (const Case& c : cases) {
    for (std::uint32_t rate : {44100u, 96000u}) {
      {
        const std::string label = std::string(c.name) + " " + std::to_string(rate);
        const auto song = write_synth_song(dir.path() / (label + ".wav"), c.chords, kSeconds, rate,
                                           Voice::Pluck, Channels::Mono);
        auto audio = decode_song_file(song.string());
        ASSERT_TRUE(audio) << audio.error();
        const pcm::AudioBuffer mono = audio->to_mono();
        const std::size_t frame = feature_frame_samples(rate);
        auto frames = extract_frame_features(mono.samples, rate, frame, frame);
        ASSERT_TRUE(frames) << frames.error();
        smooth_chroma(*frames);
        const float duration = static_cast<float>(static_cast<double>(mono.samples.size()) / rate);
        const auto key = key_signature_record(
            track_song_key(*frames, duration, static_cast<double>(frame) / rate).key);
        EXPECT_EQ(key.tonic, c.tonic) << label;
        EXPECT_EQ(key.mode, "major") << label;
      }
    }
  }
}

// Four-chord loops played three times through: every 4 s window holds a pair of
// chords (I-V, IV-I) that fits the key of its upper chord about as well, and a
// minor loop has the pitch classes of its relative major. The key is the one the
// loop opens on, never a fifth away.
TEST(SynthesisedHarmony, ALoopReadsTheKeyItOpensOn) {
  testing_support::TempDir dir;
  struct Case {
    const char* name;
    std::vector<SynthChord> loop;
    const char* tonic;
    const char* mode;
  };
  const SynthChord c{{60, 64, 67}, 36}, g{{55, 59, 62}, 43}, am{{57, 60, 64}, 45},
      f{{53, 57, 60}, 41}, d{{62, 66, 69}, 50}, em{{52, 55, 59}, 40};
  const Case cases[] = {
      {"c-g-am-f", {c, g, am, f}, "C", "major"},
      {"g-d-em-c", {g, d, em, c}, "G", "major"},
      {"am-f-c-g", {am, f, c, g}, "A", "minor"},
  };
  for (const Case& k : cases) {
    std::vector<SynthChord> chords;
    for (int i = 0; i < 3; ++i) chords.insert(chords.end(), k.loop.begin(), k.loop.end());
    const auto song = write_synth_song(dir.path() / (std::string(k.name) + ".wav"), chords,
                                       kSeconds, 44100, Voice::Pluck, Channels::Mono);
    auto audio = decode_song_file(song.string());
    ASSERT_TRUE(audio) << audio.error();
    const pcm::AudioBuffer mono = audio->to_mono();
    const std::size_t frame = feature_frame_samples(44100);
    auto frames = extract_frame_features(mono.samples, 44100, frame, frame);
    ASSERT_TRUE(frames) << frames.error();
    smooth_chroma(*frames);
    const float duration = static_cast<float>(static_cast<double>(mono.samples.size()) / 44100);
    const auto key = key_signature_record(
        track_song_key(*frames, duration, static_cast<double>(frame) / 44100).key);
    EXPECT_EQ(key.tonic, k.tonic) << k.name;
    EXPECT_EQ(key.mode, k.mode) << k.name;
  }
}

}  // namespace
}  // namespace tamblin
