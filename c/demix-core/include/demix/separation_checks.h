#pragma once
// The guards around a six-stem separation: the request, the scratch space for
// six full-length stems, the input (non-empty, finite, converted to 44.1 kHz
// stereo) and the returned stem set.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>

#include "demix/separation_error.h"
#include "demix/separation_progress.h"
#include "demix/stem_sink.h"
#include "pcm/audio_buffer.h"

namespace demix {

// Mode SixStemExperimental, output rate absent or 44100. [any thread]
std::expected<void, SeparationError> check_request(const SeparationRequest& request);

struct StemStorageEstimate {
  std::uint64_t bytes = 0;     // the six stem files exactly
  std::uint64_t required = 0;  // bytes + 12.5 % + 16 MiB
  friend bool operator==(const StemStorageEstimate&, const StemStorageEstimate&) = default;
};

// Six 16-bit stereo files of `frames` converted from `sample_rate` to 44100 Hz. [any thread]
std::expected<StemStorageEstimate, SeparationError> estimate_stem_storage(
    std::uint64_t frames, std::uint32_t sample_rate);

// Creates the folder and refuses a volume with fewer free bytes than required. [worker]
std::expected<void, SeparationError> ensure_scratch_storage(const std::filesystem::path& folder,
                                                            std::uint64_t required);

// A converted copy at 44100 Hz stereo; the caller's buffer is untouched. Reports
// Preparing 0.1 and 0.2. [worker]
std::expected<pcm::AudioBuffer, SeparationError> prepare_separation_input(
    const pcm::AudioBuffer& buffer, const SeparationRequest& request);

// Each of the six stems exactly once, every file present, confidences in 0..1. [worker]
std::expected<void, SeparationError> check_separation_result(std::span<const StemFile> files);

}  // namespace demix
