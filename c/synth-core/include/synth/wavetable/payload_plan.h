#pragma once
// Exact payload counting: every table of a patch's banks is counted in bytes and
// allocations, so that the total can be taken from the pool in one piece before each
// item is built under a reservation of exactly its planned size (reserved_build.h).

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "dsp/memory/resources.h"
#include "dsp/periodic/harmonic/certificate.h"
#include "synth/wavetable/reconstruction.h"

namespace synth {

using dsp::StorageSize;

// Each step adds one item's storage to the caller's running total (bytes, then
// allocations, both checked) and leaves the total unchanged on failure. An empty array
// adds no allocation. [any thread]
std::expected<void, LayoutError> count_value_table(StorageSize& total, std::uint64_t n) noexcept;
std::expected<void, LayoutError> count_pair_table(StorageSize& total, std::uint64_t n) noexcept;
std::expected<void, LayoutError> count_cell_table(StorageSize& total, std::uint64_t n) noexcept;
std::expected<void, LayoutError> count_entry_table(StorageSize& total, std::uint64_t n) noexcept;
// n 24-byte entries, each then counted as a pair table of its own length, and m 16-byte
// values.
std::expected<void, LayoutError> count_nested_table(StorageSize& total,
                                                    std::span<const std::uint64_t> entries,
                                                    std::uint64_t m) noexcept;
// A tagged item of which only the variant carrying n 40-byte entries is counted (present
// `entries`); other variants pass through unchanged.
std::expected<void, LayoutError> count_optional_entry_table(
    StorageSize& total, std::optional<std::uint64_t> entries) noexcept;
// n values of 4 bytes (binary32, n below 2^61) or 8 bytes (binary64, n below 2^60), k
// 32-byte cells and a storage block sized by the patch compiler.
enum class TableWidth : std::uint8_t { Binary32 = 0, Binary64 = 1 };
std::expected<void, LayoutError> count_table_with_cells(StorageSize& total, TableWidth width,
                                                        std::uint64_t n, std::uint64_t k,
                                                        StorageSize block) noexcept;
// F frames of one mixture level: 256 F + F x (the enclosure rows of h coefficients).
std::expected<void, LayoutError> count_mixture_frame_items(StorageSize& total, std::uint64_t h,
                                                           std::uint64_t f) noexcept;
// F moment trees over 32 h + 32 cells: 40 F + F x (one tree's bytes).
std::expected<void, LayoutError> count_moment_tree_items(StorageSize& total, std::uint64_t h,
                                                         std::uint64_t f) noexcept;

// The harmonic certificate of every frame of a level, or none when one cannot be made.
// [builder's thread]
std::optional<std::vector<dsp::HarmonicCertificate>> collect_certificates(
    const ReconstructionLevel& level);

}  // namespace synth
