// End-to-end chord analysis of synthesised progressions, the event clean-up and the
// sample-rate guard.

#include "tonality/chord_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "tonality/evidence_smoothing.h"
#include "tonality/frame_scoring.h"
#include "tonality/key_estimation.h"
#include "tonality/spectral_frames.h"

namespace tonality {
namespace {

// Chord tones (MIDI numbers) as harmonic tones: a fundamental and three overtones.
std::vector<float> progression(const std::vector<std::vector<int>>& chords, float seconds,
                               std::uint32_t rate) {
  const std::size_t per = static_cast<std::size_t>(seconds * static_cast<float>(rate));
  std::vector<float> out(per * chords.size(), 0.0f);
  for (std::size_t c = 0; c < chords.size(); ++c) {
    for (int midi : chords[c]) {
      const double f = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
      for (int h = 1; h <= 4; ++h) {
        const double amp = 0.12 / h;
        for (std::size_t i = 0; i < per; ++i) {
          out[c * per + i] +=
              static_cast<float>(amp * std::sin(2.0 * std::numbers::pi * f * h * i / rate));
        }
      }
    }
  }
  return out;
}

// Key profiles from the analysis frames overlapping a range, as the engine builds them.
class FrameKeySource : public KeyProfileSource {
 public:
  FrameKeySource(std::vector<FrameAnalysis> frames, float duration)
      : frames_(std::move(frames)), duration_(duration) {}
  float duration() const override { return duration_; }
  KeyProfile profile(float start, float end) const override { return mean(start, end); }
  KeyProfile whole_song_profile() const override { return mean(-1.0f, duration_ + 1.0f); }

 private:
  KeyProfile mean(float start, float end) const {
    KeyProfile p;
    float n = 0.0f;
    for (const FrameAnalysis& f : frames_) {
      if (!(f.time < end && f.end_time > start)) continue;
      for (std::size_t i = 0; i < 12; ++i) p.weights[i] += f.chroma[i];
      p.strength += f.clarity;
      p.coverage += f.rms > 0.005f ? 1.0f : 0.0f;
      n += 1.0f;
    }
    if (n > 0.0f) {
      for (float& w : p.weights) w /= n;
      p.strength /= n;
      p.coverage /= n;
    }
    return p;
  }
  std::vector<FrameAnalysis> frames_;
  float duration_;
};

// C, G, Am, F and the cadence back to C, 2 s each: the 4 s key windows see C
// alone only at both ends, which is what lets the song settle on C major.
TEST(ChordAnalysis, RecognisesProgressionAndKeyOfHarmonicTones) {
  constexpr std::uint32_t kRate = 22050;
  // C major, G major, A minor, F major around middle C.
  const auto mono = progression(
      {{60, 64, 67}, {55, 59, 62}, {57, 60, 64}, {53, 57, 60}, {60, 64, 67}}, 2.0f, kRate);
  const float duration = static_cast<float>(mono.size()) / kRate;
  auto input = TonalSpectralInput::create(mono, std::nullopt, kRate, duration);
  ASSERT_TRUE(input);
  const SpectralChordConfig config;

  auto frames = spectral_frames(*input, config);
  ASSERT_TRUE(frames);
  const FrameKeySource source(*frames, duration);
  const KeyAnalysis key = analyze_key(source, KeyConfig{}, "key-tracker-v2");
  EXPECT_EQ(key.key.mode, KeyMode::Major);
  EXPECT_EQ(key.key.tonic, 0);
  EXPECT_EQ(key.key.label, "key-tracker-v2");

  auto analysis = analyze_chords(*input, config, key.segments, {});
  ASSERT_TRUE(analysis) << analysis.error();
  std::vector<ChordEvent> chords;
  for (const ChordEvent& e : analysis->events) {
    if (e.chord_type != ChordType::NoChord) chords.push_back(e);
  }
  struct Want {
    PitchClass root;
    ChordType type;
    float start;
  };
  const Want want[] = {{0, ChordType::Major, 0.0f},
                       {7, ChordType::Major, 2.0f},
                       {9, ChordType::Minor, 4.0f},
                       {5, ChordType::Major, 6.0f},
                       {0, ChordType::Major, 8.0f}};
  ASSERT_EQ(chords.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(chords[i].root, want[i].root);
    EXPECT_EQ(chords[i].chord_type, want[i].type);
    EXPECT_NEAR(chords[i].start, want[i].start, 0.3f);
    EXPECT_EQ(chords[i].label, "chord-nnls-hmm-v3");
    EXPECT_FALSE(chords[i].alternatives.empty());
    EXPECT_LE(chords[i].alternatives.size(), 8u);
  }
  EXPECT_FLOAT_EQ(analysis->events.back().end, duration);
  EXPECT_EQ(analysis->events.front().start, 0.0f);
  EXPECT_LE(analysis->leading_candidates.size(), 12u);
}

// A minor chord struck over a bright bass that rings on after the chord's upper
// tones have ended, with and without a lone bass note before it. The bass alone
// carries a major third on its 5th harmonic; a listener still hears the minor
// chord until the bass stops.
TEST(ChordAnalysis, AHeldBassKeepsTheQualityOfItsChord) {
  constexpr std::uint32_t kRate = 22050;
  const auto tone = [](std::vector<float>& out, double f, std::size_t from, std::size_t to,
                       std::initializer_list<double> partials) {
    int h = 1;
    for (double amp : partials) {
      for (std::size_t i = from; i < to && i < out.size(); ++i)
        out[i] += static_cast<float>(amp * std::sin(2.0 * std::numbers::pi * f * h * i / kRate));
      ++h;
    }
  };
  const auto hz = [](int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); };
  struct Case {
    const char* name;
    float lead_seconds;  // the bass alone before the chord comes in
  };
  for (const Case& c : {Case{"held after the chord", 0.0f}, Case{"struck before it", 0.6f}}) {
    const std::size_t lead = static_cast<std::size_t>(c.lead_seconds * kRate);
    const std::size_t chord_end = lead + kRate;     // upper tones for 1 s
    const std::size_t end = chord_end + 2 * kRate;  // the bass rings 2 s longer
    std::vector<float> mono(end, 0.0f);
    tone(mono, hz(36), 0, end, {0.3, 0.2, 0.12, 0.08, 0.1, 0.04});
    for (int midi : {60, 63, 67}) tone(mono, hz(midi), lead, chord_end, {0.2, 0.1, 0.05});
    const float duration = static_cast<float>(mono.size()) / kRate;
    auto input = TonalSpectralInput::create(mono, std::nullopt, kRate, duration);
    ASSERT_TRUE(input);
    auto analysis = analyze_chords(*input, SpectralChordConfig{}, {}, {});
    ASSERT_TRUE(analysis) << analysis.error();
    const float from = 0.2f, to = duration - 0.4f;
    for (const ChordEvent& e : analysis->events) {
      if (e.end <= from || e.start >= to) continue;
      EXPECT_EQ(e.root, 0) << c.name << " at " << e.start;
      EXPECT_EQ(e.chord_type, ChordType::Minor) << c.name << " at " << e.start;
    }
  }
}

TEST(ChordAnalysis, EmptyInputsGiveEmptyAnalysis) {
  const std::vector<float> none;
  auto input = TonalSpectralInput::create(none, std::nullopt, 44100, 0.0f);
  ASSERT_TRUE(input);
  auto analysis = analyze_chords(*input, SpectralChordConfig{}, {}, {});
  ASSERT_TRUE(analysis);
  EXPECT_TRUE(analysis->events.empty());
  EXPECT_TRUE(analysis->leading_candidates.empty());
}

TEST(ChordAnalysis, RefusesSampleRatesOutsideTheSupportedRange) {
  const std::vector<float> mono(1000, 0.1f);
  for (std::uint32_t rate : {0u, 7999u, 192001u, 4000000000u}) {
    auto input = TonalSpectralInput::create(mono, std::nullopt, rate, 1.0f);
    ASSERT_TRUE(input);
    auto analysis = analyze_chords(*input, SpectralChordConfig{}, {}, {});
    ASSERT_FALSE(analysis);
    EXPECT_EQ(analysis.error(), SpectralAnalysisError::unsupported_sample_rate(rate));
    EXPECT_FALSE(spectral_frames(*input, SpectralChordConfig{}));
  }
  EXPECT_EQ(error_text(SpectralAnalysisError::unsupported_sample_rate(7999)),
            "unsupported sample rate for chord analysis: 7999 Hz (8000 to 192000 Hz)");
}

TEST(ChordAnalysis, DegreesFollowTheSegmentMode) {
  const KeySegment c_major{"k", 0.0f, 10.0f, 1.0f, KeyMode::Major, 0};
  const KeySegment a_minor{"k", 0.0f, 10.0f, 1.0f, KeyMode::Minor, 9};
  const KeySegment keyless{"k", 0.0f, 10.0f, 0.0f, KeyMode::None, 0};
  struct Case {
    PitchClass root;
    ChordType type;
    const KeySegment* segment;
    std::optional<std::string> want;
  } cases[] = {
      {2, ChordType::Minor, &c_major, "2m"},
      {7, ChordType::Major, &c_major, "5"},
      {11, ChordType::Diminished7, &c_major, "7dim"},
      {5, ChordType::Major7, &c_major, "4maj7"},
      {7, ChordType::Major, &a_minor, "7"},
      {8, ChordType::Diminished, &a_minor, std::nullopt},
      {1, ChordType::Major, &c_major, std::nullopt},
      {0, ChordType::NoChord, &c_major, std::nullopt},
      {0, ChordType::Major, &keyless, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(analysis_degree(c.root, c.type, *c.segment), c.want)
        << int(c.root) << " " << int(c.type);
  }
}

// Frames of a C chord over its bass C whose upper tones die away until only the
// bass sounds, read as one note; the same note after silence, after a chord over
// another bass, or above no bass at all is not held. Under a sustain pedal the bass
// estimate wavers towards a tone still ringing, in the chord's frames as in the
// lone note's; the root stays held through it. A bass note struck alone just
// before a chord over it belongs to that chord.
TEST(ChordAnalysis, ABassNoteBesideItsChordIsHeld) {
  auto frame = [](int bass, bool single, int dominant = 0, float rms = 0.1f) {
    FrameAnalysis f;
    f.rms = rms;
    f.single_note = single;
    f.chroma[static_cast<std::size_t>(dominant)] = single ? 0.95f : 0.5f;
    f.chroma[7] += 0.03f;
    f.chroma[4] += 0.02f;
    if (bass >= 0) f.bass[static_cast<std::size_t>(bass)] = 1.0f;
    return f;
  };
  const FrameAnalysis chord_c = frame(0, false), chord_g = frame(7, false, 7);
  const FrameAnalysis lone_c = frame(0, true), quiet = frame(-1, false, 0, 0.001f);
  FrameAnalysis wavering = lone_c;
  wavering.bass[0] = 0.45f;
  wavering.bass[4] = 0.55f;
  FrameAnalysis wavering_chord = chord_c;
  wavering_chord.bass = wavering.bass;
  struct Case {
    const char* name;
    std::vector<FrameAnalysis> frames;
    std::vector<bool> held;
  };
  const Case cases[] = {
      {"fading chord", {chord_c, chord_c, lone_c, lone_c}, {false, false, true, true}},
      {"a wavering bass under the pedal",
       {chord_c, lone_c, wavering, lone_c},
       {false, true, true, true}},
      {"after a chord frame whose bass wavers",
       {chord_c, wavering_chord, lone_c},
       {false, false, true}},
      {"after silence", {chord_c, quiet, lone_c}, {false, false, false}},
      {"after another bass", {chord_g, lone_c}, {false, false}},
      {"above no bass", {chord_c, frame(-1, true)}, {false, false}},
      {"another note than the bass", {chord_c, frame(0, true, 9)}, {false, false}},
      {"a melody note ends the chord",
       {chord_c, frame(-1, true, 9), lone_c},
       {false, false, false}},
      {"struck alone before the chord over it",
       {lone_c, lone_c, chord_c, chord_c},
       {true, true, false, false}},
      {"a chord's bass, then the next chord's bass before it",
       {chord_g, lone_c, chord_c, chord_c},
       {false, true, false, false}},
      {"a melody note into the next, overlapping for a frame",
       {lone_c, chord_c, frame(4, true, 4)},
       {false, false, false}},
      {"before a chord over another bass", {lone_c, chord_g}, {false, false}},
      {"before silence", {lone_c, quiet, chord_c, chord_c}, {false, false, false, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(held_bass_frames(c.frames, 0.005f), c.held) << c.name;
}

}  // namespace
}  // namespace tonality
