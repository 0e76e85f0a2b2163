#pragma once
// Positioned writes for the file writers that patch their headers in place.

#include <cstddef>
#include <cstdint>

namespace codec::io {

// Writes all `size` bytes at `offset`, retrying after signals; false with errno
// set on failure.
bool write_all_at(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t offset);

}  // namespace codec::io
