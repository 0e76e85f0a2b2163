/*
 * Merges the activations of a raw and an enhanced pass into one output. Notes keep at least their
 * clamped raw strength, while onsets need support from both passes.
 */
#include "grumbolt/service/transcribe/postprocess/activation_fusion.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace grumbolt {

namespace {

// Clamped to 0..1 with NaN kept, so the rules below decide what NaN becomes.
float unit(float x) noexcept {
  return std::isnan(x) ? x : std::clamp(x, 0.0f, 1.0f);
}

}  // namespace

std::expected<pitch::BasicPitchOutput, std::string> fuse_activations(
    pitch::BasicPitchOutput raw, pitch::BasicPitchOutput enhanced) {
  const std::size_t raw_frames = raw.notes.size() / pitch::kPianoKeys;
  const std::size_t enhanced_frames = enhanced.notes.size() / pitch::kPianoKeys;
  if (raw_frames != enhanced_frames)
    return std::unexpected(fmt::format("Basic Pitch raw/enhanced shapes differ: {}x{} vs {}x{}",
                                       raw_frames, pitch::kPianoKeys, enhanced_frames,
                                       pitch::kPianoKeys));

  std::vector<float> notes = std::move(raw.notes);
  // The frame counts match, but they come from whole division, so a partial last row may still
  // differ; cutting to the shorter size keeps the index valid in both.
  notes.resize(std::min(notes.size(), enhanced.notes.size()));
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const float r = unit(notes[i]);
    const float e = unit(enhanced.notes[i]);
    if (std::isnan(r) || std::isnan(e)) {
      // A NaN in the enhanced pass leaves the raw value standing; a raw NaN stays NaN.
      notes[i] = r;
    } else {
      // Enhancement can only lift a note: 0.25 with 1.0 gives 0.5, while 0.64 with 0.01 stays
      // 0.64.
      notes[i] = std::max(r, std::sqrt(r * e));
    }
  }
  std::vector<float> onsets = std::move(raw.onsets);
  onsets.resize(std::min(onsets.size(), enhanced.onsets.size()));
  // The plain geometric mean: 0.81 with 0 gives 0.
  for (std::size_t i = 0; i < onsets.size(); ++i)
    onsets[i] = std::sqrt(unit(onsets[i]) * unit(enhanced.onsets[i]));
  enhanced = {};

  auto fused = pitch::BasicPitchOutput::from_activations(std::move(notes), std::move(onsets));
  if (!fused) return std::unexpected("Basic Pitch activation fusion failed: " + fused.error());
  return std::move(*fused);
}

}  // namespace grumbolt
