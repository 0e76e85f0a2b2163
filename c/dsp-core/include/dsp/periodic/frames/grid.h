#pragma once
// A wavetable held as its frames, each frame one period of cells (one cell polynomial per
// table interval, in table order), and the small layout utilities of the same code: the
// shape of a cell grid, a checked span count and the reset of a slot record.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "dsp/enclosure.h"
#include "dsp/memory/resources.h"
#include "dsp/periodic/harmonic/certificate.h"
#include "dsp/periodic/table.h"

namespace dsp {

// Immutable once built; any thread may read it. A frame index at or past the frame count
// is a caller bug and aborts.
class FrameGrid {
 public:
  explicit FrameGrid(std::vector<std::vector<CellPolynomial>> frames)
      : frames_(std::move(frames)) {}

  std::size_t size() const noexcept { return frames_.size(); }
  std::span<const CellPolynomial> frame(std::size_t i) const noexcept;

  // The harmonic certificate of frame i for harmonics 1..count (absent unless 0 < count <
  // half the frame's cells, and whenever HarmonicCertificate::build is). [any thread]
  std::optional<HarmonicCertificate> spectrum(std::size_t i, std::uint64_t count) const;

  // (lower, upper) enclosing frame i's periodic interpolant over phases [t0, t1] (cycles);
  // the fallback, unchanged, when that range is not available (more than one wrap of the
  // period, more than four cells in one period, a NaN or infinite end). [any thread]
  std::pair<double, double> range_or(std::size_t i, double t0, double t1,
                                     std::pair<double, double> fallback) const noexcept;

  // The hull of frame i's cell enclosures over the whole period, by comparisons only; a
  // frame without cells aborts. Allocates nothing. [any thread]
  std::pair<double, double> frame_hull(std::size_t i) const noexcept;

 private:
  std::vector<std::vector<CellPolynomial>> frames_;
};

// The byte sizes of a grid of `count` frames of `size` cells: `count` 16-byte records and
// `size` 64-byte cells.
struct FramesGridShape {
  std::uint64_t frames = 0;
  std::uint64_t frame_bytes = 0;
  std::uint64_t cells = 0;
  std::uint64_t cell_bytes = 0;
  friend bool operator==(const FramesGridShape&, const FramesGridShape&) = default;
};

// InvalidShape for no frames or a cell count that is not a power of two in 8..65536,
// CapacityOverflow for more than 2^59 - 1 frames. [any thread]
std::expected<FramesGridShape, StorageLayoutError> cell_layout(std::uint64_t count,
                                                               std::uint64_t size) noexcept;

// a whole blocks of b samples and a remainder of c: the total length a b + c and the
// number of blocks counting a partial one; CapacityOverflow when either wraps. [any thread]
struct SpanCount {
  std::uint64_t length = 0;
  std::uint64_t blocks = 0;
  friend bool operator==(const SpanCount&, const SpanCount&) = default;
};
std::expected<SpanCount, StorageLayoutError> checked_span(std::uint64_t a, std::uint64_t b,
                                                          std::uint64_t c) noexcept;

// A leading word and 31 slots of three words, the first of each its tag (0: empty).
struct SlotRecord {
  struct Slot {
    std::uint64_t tag = 0;
    std::uint64_t first = 0;
    std::uint64_t second = 0;
  };
  std::uint64_t lead = 0;
  std::array<Slot, 31> slots{};
};

// Empties every slot: the leading word and the tags become 0, nothing else changes.
void clear_slots(SlotRecord& record) noexcept;

}  // namespace dsp
