/*
 * Adds the sizes of various tables to a running storage total, and gathers the harmonic
 * certificates of a level. The counting functions go through two checked helpers, and those with
 * several parts sum them in a local item first. A caller's total therefore changes only when the
 * whole addition succeeds.
 */
#include "synth/wavetable/payload_plan.h"

#include "dsp/periodic/cell_taylor/bounds.h"
#include "dsp/periodic/moment_tree/tree.h"

namespace synth {

namespace {

using Result = std::expected<void, LayoutError>;

Result overflow() noexcept {
  return std::unexpected(LayoutError::CapacityOverflow);
}

// Adds `item` to `total` when both sums fit.
Result add(StorageSize& total, StorageSize item) noexcept {
  // Both sums go to a separate value, so an overflow in the second does not leave the first one
  // applied.
  StorageSize next;
  if (__builtin_add_overflow(total.bytes, item.bytes, &next.bytes) ||
      __builtin_add_overflow(total.allocations, item.allocations, &next.allocations)) {
    return overflow();
  }
  total = next;
  return {};
}

// Counts n entries of the given width as one allocation, or none when n is zero. Five entries of
// 40 bytes add 200 bytes and 1 allocation.
Result count_table(StorageSize& total, std::uint64_t n, std::uint64_t width) noexcept {
  std::uint64_t bytes = 0;
  if (__builtin_mul_overflow(n, width, &bytes)) return overflow();
  return add(total, {bytes, n > 0 ? 1u : 0u});
}

}  // namespace

Result count_value_table(StorageSize& total, std::uint64_t n) noexcept {
  return count_table(total, n, 8);
}
Result count_pair_table(StorageSize& total, std::uint64_t n) noexcept {
  return count_table(total, n, 16);
}
Result count_cell_table(StorageSize& total, std::uint64_t n) noexcept {
  return count_table(total, n, 32);
}
Result count_entry_table(StorageSize& total, std::uint64_t n) noexcept {
  return count_table(total, n, 40);
}

// A missing count is a success that adds nothing.
Result count_optional_entry_table(StorageSize& total,
                                  std::optional<std::uint64_t> entries) noexcept {
  if (!entries) return {};
  return count_entry_table(total, *entries);
}

// Adds n values of 8 or 4 bytes, k cells of 32 bytes and a block that was sized elsewhere. With
// Binary64, n = 10 and k = 3 this is 80 + 96 = 176 bytes in 2 allocations, plus the block.
Result count_table_with_cells(StorageSize& total, TableWidth width, std::uint64_t n,
                              std::uint64_t k, StorageSize block) noexcept {
  const bool wide = width == TableWidth::Binary64;
  // Either limit keeps the value table below 2^63 bytes: 2^60 * 8 and 2^61 * 4 are both 2^63.
  if (n >= (std::uint64_t{1} << (wide ? 60 : 61))) return overflow();
  StorageSize item;
  if (auto r = count_table(item, n, wide ? 8 : 4); !r) return r;
  if (auto r = count_table(item, k, 32); !r) return r;
  if (auto r = add(item, block); !r) return r;
  return add(total, item);
}

// Counts 24 bytes per inner table, m further pairs, and each inner table's own pairs. Entries {2,
// 0, 3} with m = 4 give 72 + 64 + 32 + 0 + 48 = 216 bytes in 4 allocations, as the empty table
// needs none.
Result count_nested_table(StorageSize& total, std::span<const std::uint64_t> entries,
                          std::uint64_t m) noexcept {
  // This is (2^63 - 1) / 24 rounded down, the most 24-byte headers that stay below 2^63 bytes.
  if (entries.size() > 384307168202282325ull) return overflow();
  StorageSize item;
  if (auto r = count_table(item, entries.size(), 24); !r) return r;
  if (auto r = count_table(item, m, 16); !r) return r;
  for (const std::uint64_t n : entries) {
    if (auto r = count_pair_table(item, n); !r) return r;
  }
  return add(total, item);
}

Result count_mixture_frame_items(StorageSize& total, std::uint64_t h, std::uint64_t f) noexcept {
  if (f == 0) return std::unexpected(LayoutError::InvalidShape);
  // Keeps 256 * f below 2^63, so the unchecked product further down cannot wrap.
  if (f > (std::uint64_t{1} << 55) - 1) return overflow();
  const auto layout = dsp::enclosure_row_layout(h);
  if (!layout) return std::unexpected(layout.error());
  std::uint64_t rows = 0;
  if (__builtin_mul_overflow(f, layout->bytes, &rows)) return overflow();
  StorageSize item{256 * f, 1};
  if (auto r = add(item, {rows, layout->bytes > 0 ? f : 0}); !r) return r;
  return add(total, item);
}

Result count_moment_tree_items(StorageSize& total, std::uint64_t h, std::uint64_t f) noexcept {
  if (f == 0) return std::unexpected(LayoutError::InvalidShape);
  std::uint64_t entries = 0;
  // This test must come before the layout call, where 32 * h + 32 would wrap for a larger h.
  if (h == ~std::uint64_t{0} || h >= (std::uint64_t{1} << 59) - 1 ||
      __builtin_mul_overflow(std::uint64_t{40}, f, &entries) ||
      entries > (std::uint64_t{1} << 63) - 1) {
    return overflow();
  }
  const auto layout = dsp::MomentTree::layout(32 * h + 32);
  if (!layout) return std::unexpected(layout.error());
  std::uint64_t trees = 0;
  if (__builtin_mul_overflow(f, layout->bytes, &trees)) return overflow();
  StorageSize item{entries, 1};
  if (auto r = add(item, {trees, layout->bytes > 0 ? f : 0}); !r) return r;
  return add(total, item);
}

// Certificates come out in frame order, so an index means the same frame here as in the level. The
// first failure discards the whole row, while a level without frames gives an empty row and not
// nullopt.
std::optional<std::vector<dsp::HarmonicCertificate>> collect_certificates(
    const ReconstructionLevel& level) {
  std::vector<dsp::HarmonicCertificate> out;
  out.reserve(level.frames.size());
  for (const dsp::PeriodicTable& frame : level.frames) {
    auto certificate = dsp::HarmonicCertificate::build(frame.cells(), level.harmonics);
    if (!certificate) return std::nullopt;
    out.push_back(std::move(*certificate));
  }
  return out;
}

}  // namespace synth
