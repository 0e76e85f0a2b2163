#pragma once
// A 16-bit PCM WAV file whose header states `frames` frames of `channels` channels at
// `rate` Hz, with the data left as a hole of that size (a sparse file: no disk space,
// reads as silence). What a hostile file claiming hours or gigabytes looks like.

#include <cstdint>
#include <filesystem>

namespace testing_support {

// Fails the current test when the file cannot be written; the data chunk's size
// field saturates at 4 GiB - 1, the file's size does not.
void write_sparse_wav(const std::filesystem::path& path, std::uint16_t channels, std::uint32_t rate,
                      std::uint64_t frames);

}  // namespace testing_support
