#pragma once
// Links between the project and its audio files: a file's byte identity read
// under the project's resource limit, importing an audio file as a new asset
// (decoded once to learn its geometry and to refuse unusable audio, nothing
// kept), and (AudioAsset::verify_file) checking that a linked file is unchanged.
// Every failure is a ProjectError; handles close on every path. [worker]

#include <cstdint>
#include <expected>
#include <filesystem>

#include "codec/decode.h"
#include "ludmark/domain/audio_asset.h"
#include "ludmark/domain/project_error.h"
#include "pcm/cancel_token.h"

namespace ludmark {

// SHA-256 and length of the file at `path`, read in 64 KiB chunks (one buffer)
// with the token tested before each. A directory or symbolic link is Invalid
// "file is not a regular source"; anything but a regular file, or one longer than
// `byte_limit`, Invalid "file is not a regular source or exceeds the project
// resource limit"; a file that grows or shrinks while read AssetChanged. The file
// is opened without following a link and without waiting on a FIFO, and the
// handle checked is the handle read.
std::expected<AssetFingerprint, ProjectError> fingerprint_file(const std::filesystem::path& path,
                                                               std::uint64_t byte_limit,
                                                               const pcm::CancelToken& cancel);

// A new, validated asset for the audio file at `path` (resolved to its canonical
// absolute form): fingerprinted, decoded packet by packet under `limits` (WAV,
// FLAC, MP3, AIFF or Ogg; every sample finite) and fingerprinted again. The token
// is tested before every packet.
std::expected<AudioAsset, ProjectError> import_audio_asset(const std::filesystem::path& path,
                                                           std::uint64_t byte_limit,
                                                           const codec::AudioDecodeLimits& limits,
                                                           std::uint64_t packet_frames,
                                                           const pcm::CancelToken& cancel);

}  // namespace ludmark
