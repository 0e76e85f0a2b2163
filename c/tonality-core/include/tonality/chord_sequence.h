#pragma once
// Viterbi decoding of the per-frame chord candidate lists: one candidate per frame
// so that emissions plus chord-to-chord transition scores sum to the best path.

#include <cstddef>
#include <span>
#include <vector>

#include "tonality/chord_candidate.h"

namespace tonality {

// Transition score from one chord to the next (same chord +0.65, same root -0.03,
// other root -0.026 * distance / 6, into or out of NoChord -0.08). [any thread]
float chord_transition(const ChordCandidate& from, const ChordCandidate& to) noexcept;

// One chosen index per frame; empty when there are no frames or any list is empty.
// Each step compares a candidate with at most 14 group maxima of the previous
// frame, so a step costs time linear in the two lists. [worker]
std::vector<std::size_t> decode_chord_sequence(std::span<const std::vector<ChordCandidate>> frames);

}  // namespace tonality
