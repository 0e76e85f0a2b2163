#pragma once
// Decoding a drum stem handed over as a file. [worker]

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "codec/decode.h"
#include "pcm/audio_buffer.h"
#include "vst3/transport.h"

namespace zephyne {

// What a stem file is decoded under: at most 768 MiB of file, eight channels (every
// layout is mixed down for the analysis), half an hour and 180,000,000 samples (720
// MB of float samples: half an hour of stereo at 48 kHz fits), at the rates the
// plug-in itself runs at. Beyond them the file is refused with the decoder's
// typed error, before decoding when its container states its rate and length:
// a small file claiming hours (or 8 Hz, whose every second the analysis would
// resample to thousands of frames) would otherwise take the machine's memory.
inline constexpr codec::AudioDecodeLimits kSourceAudioLimits{
    .max_encoded_bytes = 805'306'368,
    .max_channels = 8,
    .max_duration_seconds = 30 * 60,
    .max_frames = 180'000'000,
    .max_samples = 180'000'000,
    .min_sample_rate = vst3::kLowestSampleRate,
    .max_sample_rate = vst3::kHighestSampleRate,
};

// The file's audio as the decoder returns it (layout, rate, samples unchanged) under
// kSourceAudioLimits, or "Audio decode failed: {}" around the decoder's text. [worker]
std::expected<pcm::AudioBuffer, std::string> load_source_audio(const std::filesystem::path& path);

}  // namespace zephyne
