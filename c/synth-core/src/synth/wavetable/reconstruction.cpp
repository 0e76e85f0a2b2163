/*
 * Turns a wavetable bank into band-limited levels of periodic tables and bounds their error and
 * value range. ReconstructionShape::plan fixes the levels and their storage, and
 * PreparedReconstruction::build fills them by transforming each frame once and resynthesising it
 * for each level. ReconstructionBound and FrameRangeTable then read the finished levels and share
 * ownership of them. A shape keeps a pointer to its bank, so the bank must live until build has
 * run.
 */
#include "synth/wavetable/reconstruction.h"

#include <bit>
#include <cmath>
#include <limits>

#include "base/cpu_features.h"
#include "dsp/invariant.h"
#include "dsp/periodic/cell_taylor/bounds.h"
#include "fft/prepared_fft.h"
#include "synth/wavetable/mips.h"
#include "synth/wavetable/payload_plan.h"

namespace synth {

namespace {

using dsp::Enclosure;

bool add_size(dsp::StorageSize& total, dsp::StorageSize item) noexcept {
  return !__builtin_add_overflow(total.bytes, item.bytes, &total.bytes) &&
         !__builtin_add_overflow(total.allocations, item.allocations, &total.allocations);
}

bool finite(Enclosure e) noexcept {
  return std::isfinite(e.lower) && std::isfinite(e.upper);
}

}  // namespace

// Harmonic counts start at n / 2 - 1 and halve down to 1, with 32 * (h + 1) cells per level. For n
// = 16 the levels have 7, 3 and 1 harmonics and 256, 128 and 64 cells, and the level table adds 3
// * 24 = 72 bytes.
std::expected<ReconstructionShape, LayoutError> ReconstructionShape::plan(
    const WavetableBank& bank) {
  if (!WavetableFrames::validate(bank)) return std::unexpected(LayoutError::InvalidShape);
  const std::uint64_t n = bank.frames[0].size();
  const std::uint64_t f = bank.frames.size();
  ReconstructionShape shape;
  shape.bank = &bank;
  for (std::uint64_t h = n / 2 - 1;; h /= 2) {
    const std::uint64_t w = 32 * (h + 1);
    const auto grid = dsp::cell_layout(f, w);
    if (!grid) return std::unexpected(grid.error());
    shape.levels.push_back({*grid, h, w});
    // The test comes after the push, so the level with one harmonic is included and the loop ends
    // before h reaches zero.
    if (h <= 1) break;
  }
  for (const MipLevelShape& level : shape.levels) {
    const auto size = dsp::grid_storage_size(level.grid);
    if (!size) return std::unexpected(size.error());
    if (!add_size(shape.total, *size)) return std::unexpected(LayoutError::CapacityOverflow);
  }
  shape.level_count = shape.levels.size();
  if (__builtin_mul_overflow(std::uint64_t{24}, shape.level_count, &shape.level_table_bytes) ||
      !add_size(shape.total, {shape.level_table_bytes, shape.level_count >= 1 ? 1u : 0u})) {
    return std::unexpected(LayoutError::CapacityOverflow);
  }
  return shape;
}

// Plans one row of 16-byte ranges per level and a 16-byte header for each row. Counts {4, 4, 4}
// give 48 + 3 * 64 = 240 bytes in 4 allocations. An empty list or a zero count is an invalid
// shape.
std::expected<EnclosureRowsShape, LayoutError> EnclosureRowsShape::plan(
    std::span<const std::uint64_t> counts) {
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 59;
  if (counts.empty()) return std::unexpected(LayoutError::InvalidShape);
  for (const std::uint64_t c : counts) {
    if (c == 0) return std::unexpected(LayoutError::InvalidShape);
  }
  // Below 2^59 rows, 16 * row_count stays under 2^63 and needs no checked product. The limit on c
  // in the loop does the same for each row.
  if (counts.size() >= kLimit) return std::unexpected(LayoutError::CapacityOverflow);
  EnclosureRowsShape shape;
  shape.row_count = counts.size();
  shape.header_bytes = 16 * shape.row_count;
  shape.total = {shape.header_bytes, 1};
  for (const std::uint64_t c : counts) {
    if (c > kLimit - 1) return std::unexpected(LayoutError::CapacityOverflow);
    const Row row{c, 16 * c};
    if (!add_size(shape.total, {row.bytes, row.bytes != 0 ? 1u : 0u})) {
      return std::unexpected(LayoutError::CapacityOverflow);
    }
    shape.rows.push_back(row);
  }
  return shape;
}

// Level 2 needs both AVX2 and AVX-512F. With just one of them the result depends on the AVX bit
// alone.
std::uint8_t reconstruction_simd_level(std::uint32_t features) noexcept {
  if ((features & base::kCpuAvx2) != 0 && (features & base::kCpuAvx512f) != 0) return 2;
  return (features & base::kCpuAvx) != 0 ? 1 : 0;
}

// A lease is optional, but one that is given must match the planned total. A mismatch counts as a
// broken invariant and not as an ordinary error, so callers must size the lease from shape.total.
std::shared_ptr<const PreparedReconstruction> PreparedReconstruction::build(
    ReconstructionShape shape, std::optional<dsp::SynthesisReservation> lease) {
  if (lease && !(lease->size() == shape.total)) {
    dsp::invariant_failure("a reconstruction lease covers exactly its planned storage");
  }
  const WavetableBank& bank = *shape.bank;
  if (bank.frames.empty()) dsp::invariant_failure("validated wavetable construction shape");
  const std::size_t n = bank.frames[0].size();

  // Every frame's spectrum, from its binary32 samples widened to binary64.
  const fft::PreparedFft64 analysis(n);
  std::vector<FrameSpectrum64> spectra(bank.frames.size());
  for (std::size_t i = 0; i < bank.frames.size(); ++i) {
    spectra[i].re.assign(bank.frames[i].begin(), bank.frames[i].end());
    // The samples are real, so the imaginary input is zero throughout.
    spectra[i].im.assign(n, 0.0);
    analysis.forward(spectra[i].re, spectra[i].im);
  }

  auto prepared = std::make_shared<PreparedReconstruction>();
  for (const MipLevelShape& level : shape.levels) {
    // For n = 16 and w = 256 the scale passed below is 16. Together with the inverse's 1 / 256
    // this divides the spectrum by 16, which is n, whatever the level's width.
    const std::size_t w = level.cells;
    ReconstructionLevel out;
    out.frame_count = bank.frames.size();
    out.harmonics = level.harmonics;
    // The inverse's 1 / W and the ratio W / N give the frame's own amplitude.
    out.frames =
        resynthesise(spectra, w, level.harmonics, static_cast<double>(w) / static_cast<double>(n),
                     n, fft::PreparedFft64(w));
    prepared->levels_.push_back(std::move(out));
  }
  // The plan counts just level_count table entries, so spare capacity left by push_back is asked
  // to be dropped.
  prepared->levels_.shrink_to_fit();
  prepared->lease_ = std::move(lease);
  prepared->identity_ = bank.id;
  prepared->simd_ = reconstruction_simd_level(base::cpu_features());
  return prepared;
}

// Bounds the rounding error of forming 3x as x + 2x in three rounded steps. Each step adds u times
// its result plus eta, and the inflated result feeds the next step. For x = 1 the terms are about
// 2u, 2u and 3u, so the allowance is about 7u, or 7.8e-16.
Enclosure rounding_allowance(Enclosure x) noexcept {
  constexpr double u = 0x1p-53;
  // A relative bound fails for results in the subnormal range, so each step also adds the smallest
  // subnormal.
  const Enclosure eta{std::numeric_limits<double>::denorm_min(),
                      std::numeric_limits<double>::denorm_min()};
  const auto scaled = [&](Enclosure e) { return Enclosure::add(Enclosure::mul(e, {u, u}), eta); };
  const Enclosure x2 = Enclosure::mul(x, {2.0, 2.0});
  const Enclosure e1 = scaled(x2);
  const Enclosure r1 = Enclosure::add(x2, e1);
  const Enclosure e2 = scaled(r1);
  const Enclosure b = Enclosure::add(x, Enclosure::add(r1, e2));
  const Enclosure e3 = scaled(b);
  return Enclosure::add(Enclosure::add(e1, e2), e3);
}

// Takes the largest total error m0 and the largest amplitude m1 over all frames, and returns m0
// plus two rounding allowances for values up to m0 + m1. With m0 = 0.001 and m1 = 1 the allowances
// add only about 1.6e-15. The caller must pass a non-null pointer.
std::optional<ReconstructionBound> ReconstructionBound::compute(
    std::shared_ptr<const PreparedReconstruction> prepared) {
  ReconstructionBound result;
  double m0 = 0.0, m1 = 0.0;
  for (const ReconstructionLevel& level : prepared->levels()) {
    std::optional<std::vector<dsp::HarmonicCertificate>> row = collect_certificates(level);
    if (!row) return std::nullopt;
    for (const dsp::HarmonicCertificate& certificate : *row) {
      // A NaN never passes the comparison, so it is skipped.
      if (certificate.total_error > m0) m0 = certificate.total_error;
      if (certificate.amplitude_bound > m1) m1 = certificate.amplitude_bound;
    }
    result.certificates.push_back(std::move(*row));
  }
  const Enclosure g = Enclosure::add(Enclosure::point(m0), Enclosure::point(m1));
  const Enclosure e1 = rounding_allowance(g);
  // The second allowance starts from the sum already enlarged by the first, so it covers rounding
  // on top of rounding.
  const Enclosure e2 = rounding_allowance(Enclosure::add(g, e1));
  const double t = Enclosure::add(Enclosure::add(Enclosure::point(m0), e1), e2).upper;
  if (!std::isfinite(t)) return std::nullopt;
  result.prepared = std::move(prepared);
  result.error_bound = t;
  return result;
}

// Stores for each frame a range that covers all its cell polynomials on [0, 1]. The planned rows
// must agree with the levels in number and frame count, otherwise nothing is built.
std::optional<FrameRangeTable> FrameRangeTable::build(
    std::shared_ptr<const PreparedReconstruction> prepared, EnclosureRowsShape rows) {
  const auto& levels = prepared->levels();
  if (rows.rows.size() != levels.size()) return std::nullopt;
  for (std::size_t l = 0; l < levels.size(); ++l) {
    if (rows.rows[l].count != levels[l].frame_count) return std::nullopt;
  }
  FrameRangeTable table;
  for (const ReconstructionLevel& level : levels) {
    std::vector<Enclosure> ranges;
    ranges.reserve(level.frames.size());
    for (const dsp::PeriodicTable& frame : level.frames) {
      // The range starts inverted, so the first cell replaces both ends. A frame without cells
      // keeps the infinities and is rejected by the check after the loop.
      Enclosure hull{std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()};
      for (const dsp::CellPolynomial& cell : frame.cells()) {
        const Enclosure e = dsp::cell_polynomial_enclosure(cell, {0.0, 1.0});
        // Each cell is checked before merging, because a NaN end would fail both comparisons below
        // and go unnoticed.
        if (!finite(e)) return std::nullopt;
        if (e.lower < hull.lower) hull.lower = e.lower;
        if (e.upper > hull.upper) hull.upper = e.upper;
      }
      if (!finite(hull)) return std::nullopt;
      ranges.push_back(hull);
    }
    table.ranges.push_back(std::move(ranges));
  }
  table.level_count = levels.size();
  table.prepared = std::move(prepared);
  return table;
}

const char* kind_name(MixturePreparationKind kind) noexcept {
  switch (kind) {
    case MixturePreparationKind::InvalidRate:
      return "InvalidRate";
    case MixturePreparationKind::UnsupportedArithmetic:
      return "UnsupportedArithmetic";
    case MixturePreparationKind::HarmonicPreparation:
      return "HarmonicPreparation";
    case MixturePreparationKind::TaylorPreparation:
      return "TaylorPreparation";
    case MixturePreparationKind::ReaderPreparation:
      return "ReaderPreparation";
    case MixturePreparationKind::NonfiniteBounds:
      return "NonfiniteBounds";
  }
  // Reached for a value outside the listed kinds, so the function returns a valid string in that
  // case too.
  return "InvalidRate";
}

std::string mixture_preparation_message(MixturePreparationKind kind) {
  return std::string("wavetable mixture preparation: ") + kind_name(kind);
}

std::string harmonic_preparation_message() {
  return mixture_preparation_message(MixturePreparationKind::HarmonicPreparation);
}

}  // namespace synth
