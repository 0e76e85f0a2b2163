#pragma once
// Fusing the two Basic Pitch runs of a take (the gated take and the enhanced
// one) into the grids that note decoding reads: the enhanced run may raise a
// note activation but never lower it, and an onset needs both runs.

#include <expected>
#include <string>

#include "pitch/transcription/basic_pitch.h"

namespace grumbolt {

// Both runs are consumed; the fused grids reuse the raw run's buffers. Fails
// with "Basic Pitch raw/enhanced shapes differ: {raw}x88 vs {enhanced}x88" when
// the note grids hold different frame counts, or with "Basic Pitch activation
// fusion failed: " and the pairing's text. A NaN in the enhanced note grid
// keeps the raw value; a NaN in the raw one stays. [worker]
std::expected<pitch::BasicPitchOutput, std::string> fuse_activations(
    pitch::BasicPitchOutput raw, pitch::BasicPitchOutput enhanced);

}  // namespace grumbolt
