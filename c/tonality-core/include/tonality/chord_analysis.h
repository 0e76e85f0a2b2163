#pragma once
// Entry point of chord recognition: a song's tonal input, its key segments and, when
// the chord model ran, its posterior frames become timed chord events with
// alternatives, confidence, bass and scale degree.

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tonality/chord_candidate.h"
#include "tonality/key_estimation.h"
#include "tonality/posterior.h"
#include "tonality/spectral_chord_config.h"
#include "tonality/spectral_frames.h"
#include "tonality/tonal_spectral_input.h"

namespace tonality {

inline constexpr std::string_view kSpectralChordLabel = "chord-nnls-hmm-v3";
inline constexpr std::string_view kHybridChordLabel = "chord-btc-170-hybrid-v1";

// One decoded chord span; fields in this order.
struct ChordEvent {
  std::vector<ChordCandidate> alternatives;  // best first, no NoChord
  std::string label;                         // the algorithm label
  std::optional<std::string> degree;         // scale degree in the event's key segment
  float start = 0.0f;                        // seconds
  float end = 0.0f;                          // seconds
  float confidence = 0.0f;
  PitchClass root = 0;
  PitchClass bass = harmony::kNoPitchClass;  // 12 = no bass (always for NoChord)
  ChordType chord_type = ChordType::NoChord;
  bool operator==(const ChordEvent&) const = default;
};

struct ChordAnalysis {
  std::vector<ChordEvent> events;                  // in time order
  std::vector<ChordCandidate> leading_candidates;  // at most max_alternatives
};

// Rewrites the bass of runs of one chord so that bass notes shorter than
// max(min_seconds, 0.4) s take the neighbouring accepted bass. NoChord events are
// left alone. [worker]
void stabilize_bass(std::span<ChordEvent> events, float min_seconds);

// Which frames sound as one note only because a chord's root is held in the bass
// under its decayed tones: flagged single-note frames whose dominant pitch class
// carries most of the bass profile, following or leading into (with no quiet
// frame between) a frame that carries a chord over the same bass note. The chord
// analysis scores them as chord frames, with that chord frame's pitch evidence,
// rather than giving them no chord. [any thread]
std::vector<bool> held_bass_frames(std::span<const FrameAnalysis> frames, float min_rms);

// "1" .. "7" plus the type's degree suffix ("2m", "5", "7dim"); nothing for NoChord,
// a keyless segment or an interval outside the mode's scale. [any thread]
std::optional<std::string> analysis_degree(PitchClass root, ChordType chord_type,
                                           const KeySegment& segment);

// The chord events of a song, labelled "chord-btc-170-hybrid-v1" when posterior
// frames are given (validated by the caller) and "chord-nnls-hmm-v3" otherwise.
// [worker]
std::expected<ChordAnalysis, SpectralAnalysisError> analyze_chords(
    const TonalSpectralInput& input, const SpectralChordConfig& config,
    std::span<const KeySegment> key_segments, std::span<const PosteriorFrame> posterior);

}  // namespace tonality
