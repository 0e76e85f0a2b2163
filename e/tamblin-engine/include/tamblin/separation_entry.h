#pragma once
// The engine's entry to the six-stem separation: a separator opened on a
// verified model and the bound runtime, and a guarded run that checks the
// request, the scratch space, the input and the result around the model run.
// [worker]

#include <expected>
#include <filesystem>
#include <string_view>
#include <vector>

#include "demix/model_spec.h"
#include "demix/separation_error.h"
#include "demix/separation_progress.h"
#include "demix/stem_sink.h"
#include "onnx/exact_runtime.h"
#include "pcm/audio_buffer.h"

namespace tamblin {

// Verifies the model against `spec`'s digest (no progress, no cancellation),
// then binds the runtime. A spec without a digest (a build that names no
// separation model) trusts no file: ModelNotFound.
std::expected<demix::SixStemSeparator, demix::SeparationError> open_separator(
    std::string_view model_path, const onnx::ExactRuntime& runtime,
    const demix::SeparationModelSpec& spec = demix::HTDEMUCS_6S);

// The six stem files, or the first error. A failure escaping the model run
// becomes InferenceFailed. A failed run leaves no stem file of its own behind,
// so a folder never holds a partial set that looks finished.
std::expected<std::vector<demix::StemFile>, demix::SeparationError> run_separator(
    const demix::SixStemSeparator& separator, const demix::SeparationRequest& request,
    const pcm::AudioBuffer& song, const std::filesystem::path& output_folder);

}  // namespace tamblin
