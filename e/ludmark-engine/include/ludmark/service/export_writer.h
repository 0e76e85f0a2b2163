#pragma once
// The pitch engine's export writers: the encoded file goes to a temporary file
// beside the destination and is renamed over it only when complete. A failed or
// cancelled export leaves the destination as it was and no temporary behind.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>

#include "codec/dither.h"
#include "ludmark/api/engine_error.h"
#include "ludmark/domain/export_settings.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"

namespace ludmark {

using AudioEncoding = ExportAudioEncoding;

struct AudioExportRequest {
  std::optional<codec::Dither> dither;  // handed to the encoder unchanged
  std::filesystem::path path;
  std::uint32_t sample_rate = 0;  // 0: the buffer's rate (applied before the writer)
  AudioEncoding encoding = AudioEncoding::WavFloat;
};

// `overwrite` false refuses an existing destination (Io, "File exists") before
// anything is written. Cancelled before and after encoding, Codec for the
// encoder's error, Io for the file steps. [worker, blocking I/O]
std::expected<void, EngineError> write_audio_export(const AudioExportRequest& request,
                                                    const pcm::AudioBuffer& buffer, bool overwrite,
                                                    const pcm::CancelToken& cancel);
std::expected<void, EngineError> write_bytes_export(const std::filesystem::path& path,
                                                    std::span<const std::uint8_t> bytes,
                                                    bool overwrite, const pcm::CancelToken& cancel);

}  // namespace ludmark
