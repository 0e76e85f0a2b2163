#pragma once
// The streaming six-stem backend: the song in overlapping model segments,
// cross-faded and written straight into six 16-bit stereo 44.1 kHz WAV files,
// in memory bounded by one segment per stem.

#include <expected>
#include <filesystem>
#include <vector>

#include "demix/model_spec.h"
#include "demix/separation_error.h"
#include "demix/separation_progress.h"
#include "demix/stem_sink.h"
#include "pcm/audio_buffer.h"

namespace demix {

// Refuses input that is not 44100 Hz stereo, then runs the separation. On an
// error or cancellation the files already opened stay behind, closed with
// headers that match what was written. [worker]
std::expected<std::vector<StemFile>, SeparationError> separate_stream(
    const SixStemSeparator& separator, const pcm::AudioBuffer& input,
    const std::filesystem::path& output_folder, const SeparationRequest& request);

// The run itself, on input already checked. [worker]
std::expected<std::vector<StemFile>, SeparationError> run_streaming_separation(
    const SixStemSeparator& separator, const pcm::AudioBuffer& input,
    const std::filesystem::path& output_folder, const SeparationRequest& request);

}  // namespace demix
