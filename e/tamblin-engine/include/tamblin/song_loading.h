#pragma once
// Loading a song for a session: decoding, its metadata and its waveform overview.
// Runs on the calling thread from start to end. [worker]

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "codec/decode.h"
#include "pcm/audio_buffer.h"
#include "tamblin/audio_metadata.h"
#include "tamblin/waveform_overview.h"

namespace tamblin {

// What a song (and each stem) is decoded under: at most three hours, 32 channels
// and 2^30 samples (4 GiB of float samples: three hours of stereo at 48 kHz fit),
// at 8000 Hz or more, the lowest rate the player renders at. Beyond them the file
// is refused, before decoding when its container states its rate and length,
// instead of taking the memory of the machine: a small file at a few hertz would
// be resampled to thousands of frames a second for playback and separation.
inline constexpr codec::AudioDecodeLimits kSongDecodeLimits{
    .max_encoded_bytes = UINT64_MAX,
    .max_channels = 32,
    .max_duration_seconds = 3 * 60 * 60,
    .max_frames = UINT64_MAX,
    .max_samples = std::uint64_t{1} << 30,
    .min_sample_rate = 8000,
    .max_sample_rate = UINT32_MAX,
};

struct LoadedAudio {
  // The path as given, which opens the file again this run; the metadata holds
  // it as text (each ill-formed piece a U+FFFD), as projects save it.
  std::string path;
  AudioMetadata audioMetadata;
  WaveformPoints waveform;  // shared with overviewLevels' level 0
  OverviewLevels overviewLevels;
  std::shared_ptr<const pcm::AudioBuffer> decodedAudio;
};

// The decoded song under kSongDecodeLimits, or "Could not find audio file: <path>" /
// "Could not read <name>. Choose a valid MP3, WAV, or FLAC file. (<decoder message>)".
std::expected<pcm::AudioBuffer, std::string> decode_song_file(std::string_view path);

// decode_song_file, then the file's size, the metadata and the overview.
std::expected<LoadedAudio, std::string> load_song_file(std::string_view path);

// The metadata of a decoded song (path as text, durationMs truncated, saturated;
// format the lower-case extension or "unknown").
AudioMetadata song_metadata(std::string_view path, const pcm::AudioBuffer& audio,
                            std::uint64_t file_size);

}  // namespace tamblin
