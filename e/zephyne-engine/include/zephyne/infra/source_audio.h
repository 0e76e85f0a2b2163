#pragma once
// Decoding a drum stem handed over as a file. [worker]

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "codec/decode.h"
#include "pcm/audio_buffer.h"
#include "vst3/stem_file_limits.h"
#include "vst3/transport.h"

namespace zephyne {

// A stem file is decoded under the plug-ins' stem-file limits.
inline constexpr const codec::AudioDecodeLimits& kSourceAudioLimits = vst3::kStemFileLimits;

// The file's audio as the decoder returns it (layout, rate, samples unchanged) under
// kSourceAudioLimits, or "Audio decode failed: {}" around the decoder's text. [worker]
std::expected<pcm::AudioBuffer, std::string> load_source_audio(const std::filesystem::path& path);

}  // namespace zephyne
