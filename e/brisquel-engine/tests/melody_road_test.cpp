// The model-free pieces of the audio road: gate, onset check, direct pitch.

#include "brisquel/service/pluginconvert/melody_road.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <string>

namespace brisquel {
namespace {

constexpr std::uint32_t kRate = 22050;

std::vector<float> sine(std::size_t samples, double hz, float amplitude,
                        std::uint32_t rate = kRate) {
  std::vector<float> x(samples);
  for (std::size_t i = 0; i < samples; ++i)
    x[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / rate));
  return x;
}

TEST(MelodyGate, OneLoudFrameHoldsTenAndOpensTheTwoBefore) {
  std::vector<float> levels(30, 0.0f);
  levels[8] = 1.0f;
  const std::vector<std::uint8_t> mask = gate_mask(levels, 0.5f);
  for (std::size_t f = 0; f < levels.size(); ++f) {
    const bool open = f >= 6 && f <= 18;
    EXPECT_EQ(mask[f], open ? 1 : 0) << f;
  }
  // A level between 0.55 x and 1 x the threshold holds the gate 5 frames more.
  levels[12] = 0.3f;
  const std::vector<std::uint8_t> held = gate_mask(levels, 0.5f);
  EXPECT_EQ(held[17], 1);
  EXPECT_EQ(held[18], 0);
  // It cannot open a closed gate.
  std::vector<float> soft(10, 0.0f);
  soft[4] = 0.3f;
  for (std::uint8_t m : gate_mask(soft, 0.5f)) EXPECT_EQ(m, 0);
}

TEST(MelodyGate, BackgroundLevelAndThreshold) {
  const pcm::CancelToken token;
  // Sound in too few frames to reach the 98th percentile: no level.
  std::vector<float> click(kRate * 4, 0.0f);
  for (std::size_t i = 0; i < 220; ++i) click[kRate + i] = 0.3f;
  auto faint = noise_gate(click, kRate, token);
  ASSERT_TRUE(faint.has_value());
  EXPECT_FALSE(faint->has_value());
  auto audible = noise_gate(sine(kRate, 440.0, 0.2f), kRate, token);
  ASSERT_TRUE(audible.has_value() && audible->has_value());
  const GatedSignal& g = **audible;
  EXPECT_NEAR(g.gate_threshold, 0.045f * 0.2f / std::numbers::sqrt2_v<float>, 1e-4f);
  ASSERT_EQ(g.samples.size(), static_cast<std::size_t>(kRate));
  EXPECT_EQ(g.samples[0], 0.0f);  // the gain starts at 0 and rises over 10 ms
  const std::vector<float> x = sine(kRate, 440.0, 0.2f);
  EXPECT_EQ(g.samples[kRate / 2], x[kRate / 2]);
  EXPECT_FALSE(noise_gate({}, kRate, token)->has_value());
  EXPECT_EQ(g.level_gain, 1.0f);

  // A quiet take (RMS 0.004, -48 dBFS) is raised to the level the floors are
  // set for and gated as its loud copy: the threshold and the gated samples
  // scale with it, and nothing is refused.
  const float quiet_rms = 0.004f;
  auto quiet =
      noise_gate(sine(kRate, 440.0, quiet_rms * std::numbers::sqrt2_v<float>), kRate, token);
  ASSERT_TRUE(quiet.has_value() && quiet->has_value());
  const GatedSignal& q = **quiet;
  EXPECT_NEAR(q.level_gain, (0.0055f / 0.045f) / quiet_rms, 0.01f);
  EXPECT_NEAR(q.gate_threshold, 0.0055f, 1e-5f);
  const std::vector<float> xq = sine(kRate, 440.0, quiet_rms * std::numbers::sqrt2_v<float>);
  EXPECT_NEAR(q.samples[kRate / 2], xq[kRate / 2] * q.level_gain, 1e-6f);

  pcm::CancelToken cancelled;
  cancelled.cancel();
  EXPECT_EQ(noise_gate(x, kRate, cancelled).error(), "Cancelled");
}

TEST(MelodyGate, OnsetEnergyWindow) {
  std::vector<float> gated(kRate, 0.0f);
  for (std::size_t i = kRate / 2; i < kRate / 2 + 500; ++i) gated[i] = 0.1f;
  EXPECT_TRUE(onset_has_energy(gated, kRate, 0.5, 0.01f));
  EXPECT_FALSE(onset_has_energy(gated, kRate, 0.2, 0.01f));
  EXPECT_FALSE(onset_has_energy(gated, kRate, 1.5, 0.0f));  // starts past the end
  EXPECT_TRUE(onset_has_energy(gated, kRate, 0.2, 0.0f));
  GatedSignal g{gated, 0.05f};
  std::vector<MidiNote> notes(2);
  notes[0].id = 1;
  notes[0].startS = 0.2;
  notes[1].id = 2;
  notes[1].startS = 0.5;
  const std::vector<MidiNote> kept = keep_notes_with_onset(notes, g, kRate);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].id, 2u);
}

TEST(MelodyDirectPitch, ToneBecomesOneNote) {
  const pcm::CancelToken token;
  std::vector<float> x = sine(kRate / 2, 440.0, 0.5f);
  const std::vector<float> high = sine(kRate / 2, 880.0, 0.5f);
  x.insert(x.end(), high.begin(), high.end());
  auto notes = direct_pitch_notes(x, kRate, token);
  ASSERT_TRUE(notes.has_value());
  ASSERT_GE(notes->size(), 2u);
  EXPECT_EQ((*notes)[0].id, 1u);
  EXPECT_EQ((*notes)[0].midiPitch, 69);
  EXPECT_EQ((*notes)[0].startS, 0.0);
  EXPECT_EQ((*notes)[0].velocity, 85);  // 0.354 x 240
  EXPECT_EQ(notes->back().midiPitch, 81);
  EXPECT_EQ(notes->back().id, notes->size());
  EXPECT_TRUE((*notes)[0].bend.empty());
}

TEST(MelodyDirectPitch, AHarmonicRichNoteIsNotReadOctavesLow) {
  // Middle C with eight harmonics: its period of 84.3 samples is matched more
  // closely by four periods (337 samples) than by one.
  std::vector<float> x(kRate, 0.0f);
  for (int h = 1; h <= 8; ++h) {
    const std::vector<float> partial = sine(kRate, 261.6256 * h, 0.3f / h);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += partial[i];
  }
  auto notes = direct_pitch_notes(x, kRate, pcm::CancelToken{});
  ASSERT_TRUE(notes.has_value());
  ASSERT_EQ(notes->size(), 1u);
  EXPECT_EQ((*notes)[0].midiPitch, 60);
}

TEST(MelodyDirectPitch, ThreeHopsSurviveTwoDoNot) {
  const pcm::CancelToken token;
  // Windows of 1102 samples every 551: a tone of 1550 samples voices three
  // frames (0.075 s), one of 1000 samples two (0.05 s, below 0.06 s).
  std::vector<float> three = sine(1550, 440.0, 0.05f);
  three.resize(kRate, 0.0f);
  auto kept = direct_pitch_notes(three, kRate, token);
  ASSERT_TRUE(kept.has_value());
  ASSERT_EQ(kept->size(), 1u);
  EXPECT_NEAR((*kept)[0].endS - (*kept)[0].startS, 3 * 551.0 / kRate, 1e-12);
  std::vector<float> two = sine(1000, 440.0, 0.05f);
  two.resize(kRate, 0.0f);
  EXPECT_TRUE(direct_pitch_notes(two, kRate, token)->empty());
}

TEST(MelodyDirectPitch, EdgesAndCancel) {
  const pcm::CancelToken token;
  EXPECT_TRUE(direct_pitch_notes(std::vector<float>(1101, 0.5f), kRate, token)->empty());
  EXPECT_TRUE(direct_pitch_notes(std::vector<float>(kRate, 0.0f), kRate, token)->empty());
  pcm::CancelToken cancelled;
  cancelled.cancel();
  EXPECT_EQ(direct_pitch_notes(sine(kRate, 440.0, 0.5f), kRate, cancelled).error(), "Cancelled");
}

// One sung or played note of a synthetic melody.
struct Sung {
  double start, end;  // seconds
  double midi;        // the note's centre, fractional for a note sung off pitch
};

// A vowel-like voice (eight harmonics falling off as 1/h) or a flute (a strong
// fundamental and a weak octave), with a 5.5 Hz vibrato of `vibrato_cents` and
// raised-cosine attacks of `attack_s`; `glide_s` > 0 joins touching notes with
// a pitch glide of that length (legato) instead of a new attack.
std::vector<float> melody(std::span<const Sung> notes, bool flute, double vibrato_cents,
                          double attack_s, double glide_s = 0.0) {
  const double total = notes.back().end + 0.3;
  std::vector<float> x(static_cast<std::size_t>(total * kRate), 0.0f);
  double phase = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    double amp = 0.0, midi = 0.0;
    for (std::size_t k = 0; k < notes.size(); ++k) {
      const Sung& n = notes[k];
      if (t < n.start || t >= n.end) continue;
      midi = n.midi;
      const bool joined = glide_s > 0.0 && k > 0 && std::fabs(notes[k - 1].end - n.start) < 1e-9;
      if (joined && t - n.start < glide_s)
        midi = notes[k - 1].midi + (n.midi - notes[k - 1].midi) * (t - n.start) / glide_s;
      const double in = t - n.start, out = n.end - t;
      amp = 0.3;
      if (!joined && in < attack_s) amp *= 0.5 - 0.5 * std::cos(std::numbers::pi * in / attack_s);
      const bool next_joined =
          glide_s > 0.0 && k + 1 < notes.size() && std::fabs(notes[k + 1].start - n.end) < 1e-9;
      if (!next_joined && out < 0.02) amp *= out / 0.02;
    }
    if (amp == 0.0) continue;
    midi += vibrato_cents / 100.0 * std::sin(2.0 * std::numbers::pi * 5.5 * t);
    phase += 2.0 * std::numbers::pi * 440.0 * std::exp2((midi - 69.0) / 12.0) / kRate;
    double v = 0.0;
    if (flute) {
      v = std::sin(phase) + 0.15 * std::sin(2.0 * phase);
    } else {
      for (int h = 1; h <= 8; ++h) v += std::sin(h * phase) / h;
      v *= 0.6;
    }
    x[i] = static_cast<float>(amp * v);
  }
  return x;
}

// How the found notes match the sung ones: a match has the same pitch and an
// onset within 50 ms, each note found and sung matched once at most.
struct Match {
  double precision, recall;
  std::string found;
};
Match match(std::span<const Sung> sung, const std::vector<MidiNote>& found) {
  std::vector<bool> used(found.size(), false);
  std::size_t hits = 0;
  for (const Sung& n : sung) {
    for (std::size_t j = 0; j < found.size(); ++j) {
      if (used[j] || found[j].midiPitch != std::lround(n.midi) ||
          std::fabs(found[j].startS - n.start) > 0.05)
        continue;
      used[j] = true;
      ++hits;
      break;
    }
  }
  Match m{found.empty() ? 0.0 : double(hits) / double(found.size()),
          double(hits) / double(sung.size()),
          {}};
  for (const MidiNote& n : found)
    m.found += std::to_string(n.midiPitch) + "@" + std::to_string(n.startS) + " ";
  return m;
}

TEST(MelodyDirectPitch, SungVibratoStaysOneNoteAndOnsetsFollowTheLevelRise) {
  // Sung up to 35 cents off pitch as singers do, ±25 cents of vibrato on top:
  // the swings cross into the neighbouring semitone. The flute starts softly.
  const Sung detached[] = {
      {0.3, 0.8, 57.3}, {0.95, 1.45, 59.65}, {1.6, 2.1, 64.35}, {2.25, 2.9, 61.7}};
  const Sung legato[] = {{0.3, 0.8, 57.3}, {0.8, 1.3, 59.65}, {1.3, 1.8, 64.35}, {1.8, 2.5, 61.7}};
  const Sung flute[] = {{0.2, 0.55, 67.0}, {0.6, 0.95, 65.0}, {1.0, 1.35, 64.0}, {1.4, 1.75, 62.0},
                        {1.8, 2.15, 60.0}, {2.2, 2.55, 62.0}, {2.6, 2.95, 64.0}, {3.0, 3.6, 65.0}};
  struct Case {
    const char* name;
    std::span<const Sung> notes;
    bool flute;
    double vibrato, attack, glide;
  };
  const Case cases[] = {
      {"detached vocal", detached, false, 25.0, 0.04, 0.0},
      {"legato vocal", legato, false, 25.0, 0.04, 0.03},
      {"soft flute", flute, true, 0.0, 0.12, 0.0},
  };
  for (const Case& c : cases) {
    const std::vector<float> x = melody(c.notes, c.flute, c.vibrato, c.attack, c.glide);
    auto notes = direct_pitch_notes(x, kRate, pcm::CancelToken{});
    ASSERT_TRUE(notes.has_value()) << c.name;
    const Match m = match(c.notes, *notes);
    EXPECT_GE(m.precision, 0.9) << c.name << ": " << m.found;
    EXPECT_GE(m.recall, 0.9) << c.name << ": " << m.found;
  }
}

TEST(MelodyDirectPitch, AShortOctaveSlipAtANoteBoundaryIsNoNote) {
  // G4 to F4 with 75 ms of F3 between them, as a tracker reads a soft
  // re-attack an octave low.
  const Sung slip[] = {{0.2, 0.7, 67.0}, {0.7, 0.775, 53.0}, {0.775, 1.3, 65.0}};
  const std::vector<float> x = melody(slip, true, 0.0, 0.03, 0.005);
  auto notes = direct_pitch_notes(x, kRate, pcm::CancelToken{});
  ASSERT_TRUE(notes.has_value());
  std::string seen;
  for (const MidiNote& n : *notes) seen += std::to_string(n.midiPitch) + " ";
  ASSERT_EQ(notes->size(), 2u) << seen;
  EXPECT_EQ((*notes)[0].midiPitch, 67);
  EXPECT_EQ((*notes)[1].midiPitch, 65);
}

TEST(MelodyNotes, AnOvertoneNoteMuchSofterThanItsSoundingNoteIsNone) {
  auto note = [](double start, double end, int pitch, int velocity) {
    MidiNote n;
    n.startS = start;
    n.endS = end;
    n.midiPitch = static_cast<std::uint8_t>(pitch);
    n.velocity = static_cast<std::uint8_t>(velocity);
    return n;
  };
  struct Case {
    const char* name;
    MidiNote high;
    bool kept;
  };
  const MidiNote low = note(1.0, 1.5, 64, 100);
  const Case cases[] = {
      {"9th partial (38 semitones), soft", note(1.02, 1.4, 102, 40), false},
      {"8th partial (36), soft", note(1.02, 1.4, 100, 45), false},
      {"octave, soft", note(1.0, 1.5, 76, 60), false},
      {"11th partial named a semitone off (41 semitones), soft", note(1.02, 1.4, 105, 40), false},
      {"octave heard as the note begins, soft", note(0.93, 1.05, 76, 50), false},
      {"no partial (37 semitones)", note(1.02, 1.4, 101, 40), true},
      {"partial as loud as the note", note(1.02, 1.4, 100, 90), true},
      {"partial mostly after the note", note(1.3, 1.9, 100, 40), true},
  };
  for (const Case& c : cases) {
    const std::vector<MidiNote> got = drop_overtone_notes({low, c.high});
    EXPECT_EQ(got.size(), c.kept ? 2u : 1u) << c.name;
    EXPECT_EQ(got.front(), low) << c.name;
  }
}

TEST(MelodyNotes, ASecondVoiceBegunOverAHeldNoteIsNoOvertone) {
  // F2 held from 0.1 s; D5, 33 semitones up (its 7th partial), begins at 0.8 s
  // with an attack of its own, as a tune over a held bass. F4 (its 4th partial)
  // softer still, beginning there too, is the louder tune note's attack.
  auto note = [](double start, double end, int pitch, int velocity) {
    MidiNote n;
    n.startS = start;
    n.endS = end;
    n.midiPitch = static_cast<std::uint8_t>(pitch);
    n.velocity = static_cast<std::uint8_t>(velocity);
    return n;
  };
  const double bass_hz = 440.0 * std::exp2((41 - 69) / 12.0);
  const double tune_hz = 440.0 * std::exp2((74 - 69) / 12.0);
  std::vector<float> x(static_cast<std::size_t>(1.6 * kRate), 0.0f);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    double v = 0.0;
    if (t >= 0.1 && t < 1.5)
      for (int h = 1; h <= 8; ++h)
        v += 0.1 / h * std::sin(2.0 * std::numbers::pi * h * bass_hz * t);
    if (t >= 0.8 && t < 1.4)
      v += 0.2 * std::min((t - 0.8) / 0.01, 1.0) * std::sin(2.0 * std::numbers::pi * tune_hz * t);
    x[i] = static_cast<float>(v);
  }
  const MidiNote bass = note(0.1, 1.5, 41, 97);
  const MidiNote tune = note(0.8, 1.4, 74, 67);
  const MidiNote ghost = note(0.8, 1.0, 65, 40);
  const std::vector<MidiNote> got = drop_overtone_notes({bass, tune, ghost}, x, kRate);
  EXPECT_EQ(got, (std::vector<MidiNote>{bass, tune}));
  // Without the audio nothing shows the tune's attack.
  EXPECT_EQ(drop_overtone_notes({bass, tune, ghost}), (std::vector<MidiNote>{bass}));
}

TEST(MelodyNotes, ASplitInTheHeldNotesAttackOrReleaseIsNoNewNote) {
  // A transcriber ends a note found at an onset after its shortest length while
  // the attack still rises, and cuts the release off a note's end; a re-struck
  // note dips and comes back.
  struct Case {
    const char* name;
    double first_start, split;
    double attack_s;     // linear rise from the first start
    double release_at;   // the level falls to 0 over 40 ms from here
    double restrike_at;  // a 20 ms dip to 0.2 ending here (0: none)
    std::size_t notes;
  };
  const Case cases[] = {
      {"split while the attack rises", 0.43, 0.5, 0.08, 0.9, 0.0, 1},
      {"split 120 ms into a slow attack", 0.38, 0.5, 0.14, 0.9, 0.0, 1},
      {"split as the release begins", 0.1, 0.5, 0.01, 0.49, 0.0, 1},
      {"a re-struck note", 0.1, 0.5, 0.01, 0.9, 0.5, 2},
  };
  for (const Case& c : cases) {
    std::vector<float> x = sine(kRate, 440.0, 0.2f);
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      double gain = std::clamp((t - c.first_start) / c.attack_s, 0.0, 1.0);
      gain *= std::clamp(1.0 - (t - c.release_at) / 0.04, 0.0, 1.0);
      if (c.restrike_at > 0.0 && t >= c.restrike_at - 0.02 && t < c.restrike_at) gain *= 0.2;
      x[i] *= static_cast<float>(gain);
    }
    MidiNote a, b;
    a.id = 1, a.startS = c.first_start, a.endS = c.split, a.midiPitch = 69, a.velocity = 90;
    b.id = 2, b.startS = c.split, b.endS = std::min(c.release_at + 0.04, 0.9), b.midiPitch = 69,
    b.velocity = 80;
    EXPECT_EQ(join_split_notes({a, b}, x, kRate).size(), c.notes) << c.name;
  }
}

TEST(MelodyNotes, TouchingNotesOfOnePitchJoinUnlessTheSoundBeginsAgain) {
  // A 0.8 s tone split at 0.5 s by a transcriber; the audio at the split is
  // steady, dips out, or rises as a re-attack.
  auto split = [] {
    MidiNote a, b;
    a.id = 1, a.startS = 0.1, a.endS = 0.5, a.midiPitch = 69, a.velocity = 90;
    b.id = 2, b.startS = 0.5, b.endS = 0.9, b.midiPitch = 69, b.velocity = 100;
    return std::vector<MidiNote>{a, b};
  };
  struct Case {
    const char* name;
    double dip_gain, after_gain;
    std::size_t notes;
  };
  const Case cases[] = {
      {"steady", 1.0, 1.0, 1},
      {"a dip between them", 0.2, 1.0, 2},
      {"a new rise", 1.0, 2.5, 2},
  };
  for (const Case& c : cases) {
    std::vector<float> x = sine(kRate, 440.0, 0.2f);
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      if (t < 0.1 || t > 0.9) x[i] = 0.0f;
      if (t >= 0.48 && t < 0.5) x[i] *= static_cast<float>(c.dip_gain);
      if (t >= 0.5) x[i] *= static_cast<float>(c.after_gain);
    }
    const std::vector<MidiNote> got = join_split_notes(split(), x, kRate);
    ASSERT_EQ(got.size(), c.notes) << c.name;
    if (c.notes == 1) {
      EXPECT_EQ(got[0].id, 1u);
      EXPECT_EQ(got[0].startS, 0.1);
      EXPECT_EQ(got[0].endS, 0.9);
      EXPECT_EQ(got[0].velocity, 100);
    }
  }
  // Apart by more than 30 ms they stay two.
  std::vector<MidiNote> apart = split();
  apart[1].startS = 0.54;
  EXPECT_EQ(join_split_notes(apart, sine(kRate, 440.0, 0.2f), kRate).size(), 2u);
}

TEST(MelodyNotes, AVibratoSwingIntoTheNextSemitoneIsPartOfItsNote) {
  // A transcriber names the part of a deep vibrato that crosses into the next
  // semitone as a note of its own, or names most of a note sung a little flat
  // by the semitone below; a real step or a short neighbour note stays.
  auto note = [](double start, double end, int pitch) {
    MidiNote n;
    n.startS = start;
    n.endS = end;
    n.midiPitch = static_cast<std::uint8_t>(pitch);
    n.velocity = 80;
    return n;
  };
  struct Case {
    const char* name;
    std::vector<Sung> sung;
    double vibrato_cents, glide_s;
    std::vector<MidiNote> found, expected;
  };
  // The swing peaks (5.5 Hz) lie at 0.045 s + n x 0.182 s.
  const Case cases[] = {
      {"a swing inside the note",
       {{0.2, 1.2, 64.25}},
       45.0,
       0.0,
       {note(0.2, 1.2, 64), note(0.55, 0.63, 65)},
       {note(0.2, 1.2, 64)}},
      {"a swing at its end",
       {{0.2, 1.0, 64.25}},
       45.0,
       0.0,
       {note(0.2, 0.92, 64), note(0.92, 1.0, 65)},
       {note(0.2, 1.0, 64)}},
      {"mostly named a semitone low",
       {{0.2, 1.0, 50.85}},
       45.0,
       0.0,
       {note(0.2, 0.6, 50), note(0.6, 0.7, 51), note(0.7, 1.0, 50)},
       {note(0.2, 1.0, 51)}},
      {"a legato step",
       {{0.2, 0.7, 64.0}, {0.7, 1.2, 65.0}},
       45.0,
       0.03,
       {note(0.2, 0.7, 64), note(0.7, 1.2, 65)},
       {note(0.2, 0.7, 64), note(0.7, 1.2, 65)}},
      {"a neighbour note",
       {{0.2, 0.6, 64.0}, {0.6, 0.75, 65.0}, {0.75, 1.2, 64.0}},
       25.0,
       0.02,
       {note(0.2, 0.6, 64), note(0.6, 0.75, 65), note(0.75, 1.2, 64)},
       {note(0.2, 0.6, 64), note(0.6, 0.75, 65), note(0.75, 1.2, 64)}},
  };
  for (const Case& c : cases) {
    const std::vector<float> x = melody(c.sung, false, c.vibrato_cents, 0.04, c.glide_s);
    const std::vector<MidiNote> got = join_vibrato_swings(c.found, x, kRate);
    std::string seen;
    for (const MidiNote& n : got)
      seen += std::to_string(n.midiPitch) + "@" + std::to_string(n.startS) + "-" +
              std::to_string(n.endS) + " ";
    EXPECT_EQ(got, c.expected) << c.name << ": " << seen;
  }
}

TEST(MelodyFingerprint, ThreeDecimals) {
  EXPECT_EQ(source_fingerprint(7.0), "plugin-7.000");
  EXPECT_EQ(source_fingerprint(12.3456), "plugin-12.346");
}

}  // namespace
}  // namespace brisquel
