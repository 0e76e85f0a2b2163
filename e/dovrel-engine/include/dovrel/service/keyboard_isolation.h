#pragma once
// The keyboard separated from a mix by the six-stem separator: its stems are
// streamed into a private scratch folder in the system's temporary folder,
// the piano stem is read back and the folder is removed on every exit. An
// exception escaping the separator is reported at this boundary. [worker]

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "demix/model_spec.h"
#include "demix/separation_error.h"
#include "demix/separation_progress.h"
#include "demix/stem_sink.h"
#include "onnx/runtime_identity.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"

namespace dovrel {

using SeparatorRun = std::function<std::expected<std::vector<demix::StemFile>, demix::SeparationError>(
    const demix::SixStemSeparator&, const pcm::AudioBuffer&, const std::filesystem::path&,
    const demix::SeparationRequest&)>;

// $TMPDIR when set, else the system's temporary folder.
std::filesystem::path temporary_folder();

// The model verified against the build's pinned identity and the runtime bound.
std::expected<demix::SixStemSeparator, std::string> open_keyboard_separator(
    const std::filesystem::path& model, const onnx::RuntimeIdentity& runtime);

// The piano stem of `recording` (44,100 Hz stereo as the separator writes it);
// `progress` hears the separator's fractions.
std::expected<pcm::AudioBuffer, std::string> separate_keyboard(
    const demix::SixStemSeparator& separator, const pcm::AudioBuffer& recording,
    const pcm::CancelToken& cancel, const std::function<void(float)>& progress,
    const SeparatorRun& run);

}  // namespace dovrel
