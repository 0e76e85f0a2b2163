#pragma once
// Chords and key derived from a project's notes: the key from how long each pitch
// class sounds, the chords from half-beat windows, a chord broken into single tones
// named over its bass, one caption per harmony (its inversions, a moving bass and
// added tones held in it, the release of the chord before left out), equal neighbours
// joined and short interruptions absorbed. [worker, allocates]

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "dovrel/domain/project.h"
#include "harmony/chord_type.h"
#include "tonality/key_estimation.h"

namespace dovrel {

// Replaces the project's chords and key by those its notes sound.
void estimate_harmony(Project& project);

// No key for an estimate without a mode or with a confidence below 0.03; otherwise
// the key with the signature of its major tonic (the relative major for minor).
std::optional<TonalKey> key_from_estimate(const tonality::KeyEstimate& estimate);

// Appends `chord` unless it joins the last chord (equal label, touching or
// overlapping: the last is extended and keeps the lower confidence) or vanishes
// behind it (its start raised to the last one's end leaves nothing).
void push_chord_merged(std::vector<Chord>& chords, Chord chord);

// The best of the 252 chords (12 roots x qualities 0..20) on the normalised weights,
// by the recognizer's candidate score; NoChord when the best scores below `threshold`.
struct ChordMatch {
  std::uint8_t root = 0;
  harmony::ChordType quality = harmony::ChordType::NoChord;
  float score = 0.0f;
};
ChordMatch match_chord_template(const std::array<float, 12>& weights, float threshold);

}  // namespace dovrel
