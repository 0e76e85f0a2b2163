#pragma once
// The scored chord candidates of one analysis frame, and the song-level pass that
// favours the chord colour a song keeps using on a root.

#include <span>
#include <vector>

#include "tonality/chord_candidate.h"
#include "tonality/key_estimation.h"

namespace tonality {

// All 252 chords by raw score, highest first, then one NoChord candidate; a frame
// that carries no chord (quiet, single note, no bass and thin chroma) yields the
// NoChord candidate alone. [worker]
std::vector<ChordCandidate> score_frame_candidates(const FrameAnalysis& frame,
                                                   const SpectralChordConfig& config,
                                                   std::span<const KeySegment> key_segments);

// Counts the confidently detected (root, type) pairs over the song and raises, in
// every list, the types that dominate their root (scores only; order unchanged).
// [worker]
void apply_chord_type_prior(std::span<const FrameAnalysis> frames,
                            std::span<std::vector<ChordCandidate>> candidates);

}  // namespace tonality
