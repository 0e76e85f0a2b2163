#pragma once
// Plain quantization: each onset and duration moves a fraction (the strength) of
// the way to the nearest multiple of a grid step that starts at 0 ms. [any thread]

#include <cstdint>
#include <expected>
#include <string>

#include "onset/drum_score.h"
#include "zephyne/domain/analysis_options.h"

namespace zephyne {

enum class QuantizeError : std::uint8_t { subdivisions_out_of_range };
// "quantization subdivisions must be between 1 and 16"
std::string_view error_text(QuantizeError error) noexcept;

// A quantized, normalised copy at `subdivisions` steps per quarter-note beat
// (1..16); strength not finite -> 1, else clamped to 0..1 (0 leaves every hit).
std::expected<onset::DrumScore, QuantizeError> quantized(const onset::DrumScore& score,
                                                         std::uint8_t subdivisions, float strength);

// The editor's quantize command on a grid; a failure as its text.
std::expected<onset::DrumScore, std::string> quantize_score(const onset::DrumScore& score,
                                                            QuantizeGrid grid, float strength);

}  // namespace zephyne
