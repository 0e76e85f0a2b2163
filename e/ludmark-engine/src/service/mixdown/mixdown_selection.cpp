/*
 * Copies the chosen stems into a mixdown request and renders it, looking for cancellation before
 * and after.
 */
#include "ludmark/service/mixdown_selection.h"

#include <vector>

namespace ludmark {

std::expected<mix::MixdownOutput, EngineError> render_mixdown_selection(
    const MixSelectionParams& params, std::span<const mix::MixdownStem> stems,
    const pcm::CancelToken& cancel) {
  const std::vector<mix::MixdownStem> selection(stems.begin(), stems.end());
  if (cancel.is_cancelled()) return std::unexpected(EngineError::cancelled());
  const mix::MixdownRequest request{selection,          params.start_frame,  params.end_frame,
                                    params.sample_rate, params.peak_ceiling, params.memory_budget};
  auto mixed = mix::render_mixdown(request, cancel);
  // Looked at before the mix result, so a cancelled render is reported as cancelled, not as a mix
  // error, and a mix that did finish is dropped.
  if (cancel.is_cancelled()) return std::unexpected(EngineError::cancelled());
  if (!mixed) return std::unexpected(EngineError(mixed.error()));
  return mixed;
}

}  // namespace ludmark
