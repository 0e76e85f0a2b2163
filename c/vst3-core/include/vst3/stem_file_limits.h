#pragma once
// The limits a plug-in decodes a stem file under, whether it was handed over by the
// stem player or opened by the user. [any thread]

#include "codec/decode.h"
#include "vst3/transport.h"

namespace vst3 {

// At most 768 MiB of file, eight channels (every layout is mixed down for the
// analysis), half an hour and 180,000,000 samples (720 MB of float samples: half an
// hour of stereo at 48 kHz fits), at the rates the plug-in itself runs at. Beyond them
// the file is refused with the decoder's typed error, before decoding when its
// container states its rate and length: a small file claiming hours (or 8 Hz, whose
// every second the analysis would resample to thousands of frames) would otherwise
// take the machine's memory.
inline constexpr codec::AudioDecodeLimits kStemFileLimits{
    .max_encoded_bytes = 768ull << 20,
    .max_channels = 8,
    .max_duration_seconds = 30 * 60,
    .max_frames = 180'000'000,
    .max_samples = 180'000'000,
    .min_sample_rate = kLowestSampleRate,
    .max_sample_rate = kHighestSampleRate,
};

}  // namespace vst3
