#pragma once
// The export formats named by an export request.

#include <cstdint>
#include <string_view>

namespace tamblin {

enum class AudioExportFormat : std::uint8_t { Wav = 0, Mp3 = 1, Unknown = 2 };

// Blanks around, leading dots and case ignored: " .MP3", "..wav", "Wav". [any thread]
AudioExportFormat parse_audio_export_format(std::string_view text) noexcept;

}  // namespace tamblin
