#pragma once
// Where a captured take is kept before it is imported: the user's own cache
// folder, private to the user, since the take becomes the project's only audio
// (its asset path) and must survive a reboot and stay out of other users'
// reach. [worker, blocking I/O]

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "ludmark/api/pluginproc/vocal_import.h"
#include "ludmark/api/render_runtime.h"
#include "pcm/cancel_token.h"
#include "vst3/audio_capture.h"
#include "vst3/job_progress.h"

namespace ludmark {

// The cache folder's "orvath-ludmark-plugin", created with its missing parents
// and mode 0700; refused when it is owned by someone else or writable by the
// group or others. Failure: "Failed creating plugin cache dir: {}".
std::expected<std::filesystem::path, std::string> captured_vocal_dir();

// The mono capture written, duplicated to stereo, as a 32-bit float WAV at its
// own rate named "captured-vocal-{process id}-{n}.wav", n counting the captures
// of the process from 0. "Captured vocal track is empty" writes nothing; the
// writer's failure is its text.
std::expected<std::filesystem::path, std::string> write_captured_vocal(
    const RenderRuntime& runtime, std::span<const float> samples, std::uint32_t rate,
    const pcm::CancelToken& cancel);

// A finished capture imported: stage 0, the take written as above, then
// `import_vocal` on that file as "Captured Vocal". A failed import leaves the
// file in the folder.
std::expected<VocalImport, std::string> import_captured_vocal(RenderRuntime& runtime,
                                                              const vst3::CapturedAudio& captured,
                                                              std::uint32_t processing_rate,
                                                              const pcm::CancelToken& cancel,
                                                              vst3::JobProgress& progress);

}  // namespace ludmark
