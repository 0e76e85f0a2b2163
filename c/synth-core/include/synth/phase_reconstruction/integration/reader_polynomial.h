#pragma once
// The reader-polynomial route's tables and closed-form cell solve. Over one panel the read
// phase is a polynomial of degree <= 19 in the panel variable t in [0, 1], a table cell is
// a degree-7 polynomial in its coordinate, and each channel is the integral of a Bernstein
// polynomial against their composition; the powers of the phase displacement and the
// basis rows turn that into packed multiply-adds, and a certified order-24 tail bound
// covers what the truncation drops.

#include <array>
#include <cstdint>
#include <optional>

#include "dsp/cauchy/cache.h"
#include "dsp/enclosure.h"
#include "dsp/memory/lazy_slot.h"
#include "dsp/periodic/cell_taylor/bounds.h"
#include "dsp/periodic/table.h"
#include "synth/phase_reconstruction/integration/panel_support.h"
#include "synth/phase_reconstruction/integration/reader_cells.h"
#include "synth/phase_reconstruction/integration/reader_powers.h"
#include "synth/phase_reconstruction/integration/taylor/accumulation.h"

namespace synth {

// Eight rows of 24: row j reduces a 24-coefficient series in t to channel j.
struct ReaderBasisTable {
  std::array<PowersRow, 8> rows{};

  // The table of the panel [start, start + length] of the interval: row j, entry n is
  // sum over k of beta_jk s^k / (n + k + 1) x s, with beta_jk the coefficients of B_j about
  // the panel start; absent when the Bernstein expansion is refused or a bound is not
  // finite. [any thread]
  static std::optional<ReaderBasisTable> for_subpanel(double start, double length) noexcept;
};

// The whole-interval table, built on first use and then shared; absent holds the refusal.
using ReaderBasisCell = dsp::LazySlot<std::optional<ReaderBasisTable>>;

// What a panel's read looks like to the route.
struct PanelReadGeometry {
  std::uint64_t interval = 0;
  double begin = 0.0;
  double end = 1.0;
  double start = 0.0;   // the basis table's panel start
  double length = 1.0;  // and length
  std::array<dsp::Enclosure, 20> phase{};  // turns, powers of t
  // |t| over the panel is at most the larger magnitude of these two.
  std::array<dsp::Enclosure, 2> magnitudes{dsp::Enclosure{0.0, 0.0}, dsp::Enclosure{1.0, 1.0}};
  Channels weights{};  // the panel's Bernstein masses
  bool vector_kernels = false;
  ReaderBasisCell* whole_interval_basis = nullptr;
};

// The basis table of the geometry's panel: from the cell for a panel beginning at +0.0
// (bit pattern) and ending at 1.0, otherwise built into `storage`. [audio thread]
std::optional<const ReaderBasisTable*> choose_basis_table(const PanelReadGeometry& geometry,
                                                          std::optional<ReaderBasisTable>& storage) noexcept;

struct ReaderPolynomialView {
  const PanelReadGeometry* geometry = nullptr;
  const PowersRow* powers = nullptr;  // rows 0..7 for the reader, 0..23 for the full table
  const ReaderBasisTable* basis = nullptr;
};

struct ReaderViewScratch {
  std::array<PowersRow, 8> powers{};
  std::optional<ReaderBasisTable> basis;
};
struct ReaderFullScratch {
  std::array<PowersRow, 24> powers{};
  std::optional<ReaderBasisTable> basis;
};

// Absent for a refused or non-finite table. [audio thread]
std::optional<ReaderPolynomialView> reader_polynomial_basis_view(const PanelReadGeometry& geometry,
                                                                 ReaderViewScratch& scratch) noexcept;
std::optional<ReaderPolynomialView> reader_polynomial_tables(const PanelReadGeometry& geometry,
                                                             ReaderFullScratch& scratch) noexcept;

// Channel j = sum over lanes i of lanes[i] x basis[j][i]. [any thread]
Channels basis_reduction(bool use_vector_kernels, const Series24& lanes,
                         const ReaderBasisTable& basis) noexcept;

// A component's amplitude over a panel as up to three factor polynomials in t.
struct ComponentWeight {
  std::array<dsp::TaylorFactor, 3> slices{};
  std::uint32_t count = 1;  // 1..3
};

// The product of the slices truncated to 25 coefficients; absent for a count outside
// 1..3 or a non-finite coefficient. [any thread]
std::optional<Series25> compose_component_weight(const ComponentWeight& weight) noexcept;

struct ReaderCellExpansion {
  const PanelReadGeometry* geometry = nullptr;
  dsp::CellPolynomial cell{};
  dsp::Enclosure u0{};
  dsp::Enclosure scale{};
  dsp::TaylorFactor displacement{};  // cell units, the first the exact zero
  Series25 weight{};
  ComponentWeight factors{};
};

struct ComponentSolve {
  bool ok = false;
  Channels channels{};
  std::uint32_t evaluations = 0;
};

// What a truncation bound's caller states about its signal: the amplitude scale, the
// harmonic number and its control polynomial (25 coefficients in t).
struct ReaderControlRecord {
  double scale = 0.0;
  std::uint64_t harmonic = 0;
  Series25 polynomial{};
};

// Up to three amplitude slices of 20 coefficients.
struct ReaderChannelSlices {
  std::array<dsp::TaylorFactor, 3> slices{};
  std::uint32_t count = 0;
};

struct ReaderCell {
  // Absent when the table size is not an exactly representable power of two, a bound is
  // not finite or the weight does not compose. [audio thread]
  static std::optional<ReaderCellExpansion> expand(const PanelReadGeometry& geometry,
                                                   const dsp::CellPolynomial& cell,
                                                   std::uint64_t table_size, std::int64_t cell_index,
                                                   const ComponentWeight& weight) noexcept;

  // The panel's eight channels of this cell's read times its weight, each widened by its
  // mass's share of the order-24 tail. [audio thread]
  static ComponentSolve solve_amplitude(const PanelReadGeometry& geometry,
                                        const ReaderCellExpansion& expansion,
                                        const ReaderPolynomialView& view,
                                        dsp::TailPowerCache* cache) noexcept;

  // An upper bound of the first term dropped when the composed signal of the panel is cut
  // after t^23. The Cauchy bound answers first (through the power cache, else the phase
  // plan, else directly); otherwise the entry's composed weight times the control
  // polynomial composed with the phase majorant, times rho^24. More than three slices
  // abort. [audio thread]
  static TruncationBound truncation_bound(const PanelReadGeometry& geometry,
                                          const ReaderControlRecord& control,
                                          const ReaderChannelSlices& view,
                                          const ComponentWeight& entry, std::uint32_t modes,
                                          dsp::CauchyPhasePlan* context,
                                          dsp::TailPowerCache* cache) noexcept;
};

}  // namespace synth
