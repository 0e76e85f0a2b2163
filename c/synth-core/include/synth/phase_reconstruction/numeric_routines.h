#pragma once
// Small numeric routines shared by the oscillator integration, the storage planner and the
// comb node: tables of integers scaled by 5040 as binary64 values and certified
// enclosures, the NaN-safe hull form of enclosures, cubic re-expansion, the saturating
// narrowing of a binary64 record and checked storage totals. None allocates.

#include <array>
#include <cstdint>
#include <expected>
#include <span>

#include "dsp/enclosure.h"
#include "dsp/memory/resources.h"

namespace synth {

// Each n becomes n / 5040 (converted, then divided), pairs in order. [any thread]
std::array<std::array<double, 2>, 32> scaled_table_to_f64(
    const std::array<std::int64_t, 64>& table) noexcept;

// 0 gives [0, 0]; any other n the outward-rounded enclosure of n / 5040. [any thread]
std::array<dsp::Enclosure, 8> scaled_table_to_enclosures(
    const std::array<std::int64_t, 8>& table) noexcept;

// Per enclosure: lower (NaN -> -inf), lower (NaN -> +inf), upper (NaN -> -inf), upper
// (NaN -> +inf); then the value as a pair (NaN -> the whole line). [audio thread]
std::array<double, 50> enclosures_to_hull(const std::array<dsp::Enclosure, 12>& enclosures,
                                          double value) noexcept;

// a0 + a1 x + a2 x^2 + a3 x^3 rewritten in u with x = x0 + s u. [audio thread]
using Cubic = std::array<double, 4>;
std::array<Cubic, 4> reexpand_cubics(const std::array<Cubic, 4>& cubics, double x0,
                                     double s) noexcept;

// Non-finite -> 0, else clamped to the largest binary32 magnitude and rounded. [audio thread]
std::array<float, 10> narrow_record_to_f32(const std::array<double, 10>& record) noexcept;

// Bytes and allocations summed in order; the first carry out of 64 bits is a Layout error
// with CapacityOverflow. [any thread]
std::expected<dsp::StorageSize, dsp::ResourceError> storage_total(
    std::span<const dsp::StorageSize> sizes) noexcept;
inline std::expected<dsp::StorageSize, dsp::ResourceError> storage_total4(
    const std::array<dsp::StorageSize, 4>& sizes) noexcept {
  return storage_total(sizes);
}
inline std::expected<dsp::StorageSize, dsp::ResourceError> storage_total9(
    const std::array<dsp::StorageSize, 9>& sizes) noexcept {
  return storage_total(sizes);
}

}  // namespace synth
