#pragma once
// The older eight-byte saved state that names one factory sound: "VOVA", a
// 16-bit little-endian format version (1), the sound's index (0..71) and the
// index with every bit inverted. It is only read; the state reader tries it
// before the JSON envelope.

#include <cstdint>
#include <optional>
#include <span>

#include "nattle/model/program.h"

namespace nattle {

inline constexpr std::size_t kLegacyStateBytes = 8;

// The program the blob stands for (the factory sound in A, the default scene
// in B, A selected, morph 0), or none when `bytes` is not exactly such a blob.
// [any thread]
std::optional<Program> read_legacy_state(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace nattle
