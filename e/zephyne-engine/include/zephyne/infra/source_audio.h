#pragma once
// Decoding a drum stem handed over as a file. [worker]

#include <expected>
#include <filesystem>
#include <string>

#include "pcm/audio_buffer.h"

namespace zephyne {

// The file's audio as the decoder returns it (layout, rate, samples unchanged), or
// "Audio decode failed: {}" around the decoder's text. [worker]
std::expected<pcm::AudioBuffer, std::string> load_source_audio(const std::filesystem::path& path);

}  // namespace zephyne
