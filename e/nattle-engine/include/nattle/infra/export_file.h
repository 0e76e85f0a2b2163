#pragma once
// The last step of an export: the rendered mix written as a WAV file that appears
// at the target only when it is complete. It is written to ".output-….part" beside
// the target and renamed over it at the end, so a cancel or a failure never leaves
// a partial file and never harms the file that was there.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>

#include "nattle/api/engine_error.h"
#include "nattle/service/tracks/track_audio.h"
#include "nattle/service/tracks/track_progress.h"

namespace nattle {

// The byte the editor stores for the export choice.
enum class ExportFormat : std::uint8_t {
  Int16 = 0,    // dithered, fixed seed
  Int24 = 1,    // dithered, fixed seed
  Float32 = 2,  // no dither
};

// "16-bit", "24-bit" or "32-bit float".
std::string_view export_format_label(ExportFormat format) noexcept;

// Writes `track` to `target` in `format`. Progress runs 0.88..1 over the frames
// and ends at exactly 1; a set cancel flag (seen at every report, and once more
// before the rename) gives Cancelled, any file-system failure Write. [worker]
std::expected<void, FailureKind> write_export_file(const TrackAudio& track,
                                                   const std::filesystem::path& target,
                                                   ExportFormat format, ProgressCell& cell,
                                                   ProgressThrottle& throttle);

}  // namespace nattle
