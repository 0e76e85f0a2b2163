#pragma once
// The options of one separation call and the progress records it reports.

#include <cstdint>
#include <functional>
#include <optional>

#include "pcm/cancel_token.h"

namespace demix {

enum class SeparationStage : std::uint8_t {
  Decoding,
  Preparing,
  Verifying,
  LoadingModel,
  Separating,
  WritingStems,
  Finished,
};

// One-byte mode code; the six-stem separator accepts only SixStemExperimental.
enum class SeparationMode : std::uint8_t { SixStemExperimental = 2 };

struct SeparationProgress {
  std::optional<std::uint64_t> completed;  // separating stage only: chunks done
  std::optional<std::uint64_t> total;      // separating stage only: chunks in total
  float fraction = 0.0f;                   // overall progress 0..1
  SeparationStage stage = SeparationStage::Decoding;
};

struct SeparationRequest {
  std::optional<std::uint32_t> output_sample_rate;  // only absent or 44100 is accepted
  std::function<void(const SeparationProgress&)> progress;  // called on the separating thread
  std::optional<pcm::CancelToken> cancel;
  SeparationMode mode = SeparationMode::SixStemExperimental;

  bool cancelled() const noexcept { return cancel && cancel->is_cancelled(); }
};

// Sends {stage, clamped fraction} unless the request is cancelled or has no callback. [worker]
void report_progress(const SeparationRequest& request, SeparationStage stage, float fraction);
// Sends a record as it is, under the same two conditions. [worker]
void send_progress(const SeparationRequest& request, const SeparationProgress& progress);

}  // namespace demix
