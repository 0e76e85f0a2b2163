#pragma once
// 16-bit WAV export of a mono or stereo buffer at its own rate, written in place
// (writing to a temporary name and renaming is the caller's business).

#include <expected>
#include <filesystem>

#include "codec/audio_decode_error.h"
#include "pcm/audio_buffer.h"

namespace codec {

// [worker]
std::expected<void, AudioDecodeError> write_wav_export(const std::filesystem::path& path,
                                                       const pcm::AudioBuffer& buffer);

}  // namespace codec
