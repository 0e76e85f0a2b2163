#pragma once
// A wavetable bank resynthesised into a ladder of band-limited mip levels, each frame a
// table of degree-7 cells over one period, for reads under certified error bounds. The
// exact storage is planned first (without building anything) so that it can be admitted
// against a resource pool; the prepared object then carries the lease that paid for it.
//
// Releasing a lease locks its pool: the last reference to a prepared reconstruction must
// never be dropped on the audio thread (old programs go back to the install thread).

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dsp/enclosure.h"
#include "dsp/memory/resources.h"
#include "dsp/periodic/frames/grid.h"
#include "dsp/periodic/harmonic/certificate.h"
#include "dsp/periodic/table.h"
#include "synth/wavetable/bank.h"

namespace synth {

using LayoutError = dsp::StorageLayoutError;

// One mip level: its grid of F frames by W = 32 (h + 1) cells, keeping harmonics 1..h.
struct MipLevelShape {
  dsp::FramesGridShape grid;
  std::uint64_t harmonics = 0;
  std::uint64_t cells = 0;
  friend bool operator==(const MipLevelShape&, const MipLevelShape&) = default;
};

// The level ladder of a validated bank (most harmonics first) and its whole storage.
struct ReconstructionShape {
  std::vector<MipLevelShape> levels;
  const WavetableBank* bank = nullptr;  // not owned; outlives the shape
  std::uint64_t level_count = 0;
  std::uint64_t level_table_bytes = 0;  // 24 per level
  dsp::StorageSize total;

  // Validates the bank on its own (any failure is InvalidShape) and plans h = N/2 - 1,
  // halving down to 1. CapacityOverflow when a sum leaves 64 bits. [any thread]
  static std::expected<ReconstructionShape, LayoutError> plan(const WavetableBank& bank);
};

// A ragged table of enclosures (16 bytes each): a header of R rows and one array per row.
struct EnclosureRowsShape {
  struct Row {
    std::uint64_t count = 0;
    std::uint64_t bytes = 0;  // 16 count
    friend bool operator==(const Row&, const Row&) = default;
  };
  std::vector<Row> rows;
  std::uint64_t row_count = 0;
  std::uint64_t header_bytes = 0;  // 16 R
  dsp::StorageSize total;

  // InvalidShape for no rows or a zero count anywhere; CapacityOverflow for 2^59 rows or
  // more, a count above 2^59 - 1, or a total that leaves 64 bits. [any thread]
  static std::expected<EnclosureRowsShape, LayoutError> plan(std::span<const std::uint64_t> counts);
};

// One level of a prepared reconstruction: a cell table per frame, in bank order.
struct ReconstructionLevel {
  std::vector<dsp::PeriodicTable> frames;
  std::uint64_t frame_count = 0;
  std::uint64_t harmonics = 0;
};

// 2 with AVX2 and AVX-512F, 1 with AVX, else 0. [any thread]
std::uint8_t reconstruction_simd_level(std::uint32_t cpu_features) noexcept;

// The prepared ladder; immutable, shared by reference count.
class PreparedReconstruction {
 public:
  // Resynthesises every frame at every level of the shape: the level spectrum keeps the
  // frame's bins 1..h (and their mirrors) scaled by W / N, the mean and all else zero. A
  // lease must be exactly the shape's total (a broken invariant aborts). [builder's thread]
  static std::shared_ptr<const PreparedReconstruction> build(
      ReconstructionShape shape, std::optional<dsp::SynthesisReservation> lease);

  const std::vector<ReconstructionLevel>& levels() const noexcept { return levels_; }
  WavetableBankId identity() const noexcept { return identity_; }
  std::uint8_t simd() const noexcept { return simd_; }
  const std::optional<dsp::SynthesisReservation>& lease() const noexcept { return lease_; }

 private:
  std::optional<dsp::SynthesisReservation> lease_;
  std::vector<ReconstructionLevel> levels_;
  WavetableBankId identity_ = 0;
  std::uint8_t simd_ = 0;
};

// An enclosure widened by the rounding error of forming 2x, adding it and adding x back,
// each step with a relative 2^-53 and an absolute smallest subnormal. [any thread]
dsp::Enclosure rounding_allowance(dsp::Enclosure x) noexcept;

// The certified distance of every level's cells from their harmonic series, plus
// rounding, over all levels and frames.
struct ReconstructionBound {
  std::shared_ptr<const PreparedReconstruction> prepared;
  std::vector<std::vector<dsp::HarmonicCertificate>> certificates;  // per level, per frame
  double error_bound = 0.0;

  // None when a certificate cannot be made or the bound is not finite. [builder's thread]
  static std::optional<ReconstructionBound> compute(
      std::shared_ptr<const PreparedReconstruction> prepared);
};

// Each frame's value range over its period, per level.
struct FrameRangeTable {
  std::shared_ptr<const PreparedReconstruction> prepared;
  std::vector<std::vector<dsp::Enclosure>> ranges;  // per level, one per frame
  std::uint64_t level_count = 0;

  // None when the rows do not match the levels and their frame counts, or a range is not
  // finite. [builder's thread]
  static std::optional<FrameRangeTable> build(
      std::shared_ptr<const PreparedReconstruction> prepared, EnclosureRowsShape rows);
};

enum class MixturePreparationKind : std::uint8_t {
  InvalidRate = 0,
  UnsupportedArithmetic = 1,
  HarmonicPreparation = 2,
  TaylorPreparation = 3,
  ReaderPreparation = 4,
  NonfiniteBounds = 5,
};

// "InvalidRate", "UnsupportedArithmetic", ...
const char* kind_name(MixturePreparationKind kind) noexcept;
// "wavetable mixture preparation: " + the kind's name.
std::string mixture_preparation_message(MixturePreparationKind kind);
std::string harmonic_preparation_message();

}  // namespace synth
