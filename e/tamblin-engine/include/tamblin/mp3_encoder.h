#pragma once
// MP3 files through the external "ffmpeg" program (found through PATH): the audio
// goes to an intermediate 16-bit WAV beside the target, the encoder turns it into
// the target at 256 kb/s. There is no encoder in the program and no fallback.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "pcm/audio_buffer.h"

namespace tamblin {

inline constexpr std::string_view kMp3EncoderMissing =
    "MP3 export requires ffmpeg on PATH; export WAV for zero-dependency lossless output.";
inline constexpr std::string_view kMp3EncoderFailed =
    "MP3 encoder exited with an error; export WAV instead.";

// Writes `audio` (mono or stereo) as MP3 over `target`, which the encoder
// overwrites. The intermediate ".wendra-mp3-src-XXXXXX.wav" in the target's folder
// ("." without one) is removed in every case. Blocks until the encoder exits.
// [worker]
std::expected<void, std::string> encode_mp3(const std::filesystem::path& target,
                                            const pcm::AudioBuffer& audio);

}  // namespace tamblin
