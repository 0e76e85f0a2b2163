#pragma once
// A selection's stems mixed to stereo for the pitch engine's renders.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "ludmark/api/engine_error.h"
#include "mix/mixdown.h"
#include "pcm/cancel_token.h"

namespace ludmark {

// Everything of a mixdown request but its stems.
struct MixSelectionParams {
  std::uint64_t start_frame = 0;
  std::uint64_t end_frame = 0;
  std::uint32_t sample_rate = 0;
  std::optional<float> peak_ceiling;
  std::uint64_t memory_budget = 0;
};

// The stems are copied (their audio stays borrowed for the call). A cancelled
// token, before or after the mix, is Cancelled even when the mixdown noticed it
// first; any other mixdown failure is Mix. [worker]
std::expected<mix::MixdownOutput, EngineError> render_mixdown_selection(
    const MixSelectionParams& params, std::span<const mix::MixdownStem> stems,
    const pcm::CancelToken& cancel);

}  // namespace ludmark
