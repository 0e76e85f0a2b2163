#pragma once
// Small POSIX file helpers shared by the model loader and the runtime identity.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/read_file.h"

namespace onnx::detail {

using UniqueFd = base::UniqueFd;

std::error_code last_error() noexcept;

// Opens a regular file for reading (close-on-exec) without waiting on a FIFO or
// device; anything that is not a regular file is EINVAL.
std::expected<UniqueFd, std::error_code> open_read(const std::filesystem::path& path);

// Lowercase hexadecimal SHA-256 of everything from offset 0 to end of file,
// read in 64 KiB chunks with pread (the descriptor's offset is untouched).
std::expected<std::string, std::error_code> hash_fd_sha256(int fd);

}  // namespace onnx::detail
