/*
 * Loads the source audio at a path through the codec under fixed limits, and turns a decode
 * failure into one readable message.
 */
#include "zephyne/infra/source_audio.h"

#include <fmt/format.h>

namespace zephyne {

std::expected<pcm::AudioBuffer, std::string> load_source_audio(const std::filesystem::path& path) {
  auto decoded = codec::decode_audio_file_with_limits(path, kSourceAudioLimits);
  if (!decoded)
    return std::unexpected(fmt::format("Audio decode failed: {}", decoded.error().message()));
  return std::move(*decoded);
}

}  // namespace zephyne
