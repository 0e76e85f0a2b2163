/*
 * Integrates up to four weighted cell readers over one affine step, adding their enclosed moments
 * into eight channels. For each reader it walks the grid's cells in order of travel, taking a
 * whole run from the reader's tree where the fast route allows and single cells elsewhere. The
 * step fraction s0 marks how far the walk has come, and each piece starts at the border where the
 * previous one ended. Budget counters are raised before the work they count.
 */
#include <algorithm>
#include <cmath>

#include "dsp/enclosure/packed.h"
#include "synth/phase_reconstruction/integration/affine/cell_grid.h"
#include "synth/phase_reconstruction/integration/affine/reader_moments.h"

namespace synth {

using dsp::Enclosure;

// Works on a copy and commits it only if the eight lanes are finite, so a false return leaves the
// accumulator as it was. The tree route needs this to retry the same cells one by one.
bool AffineMoments::accumulate(std::array<Enclosure, 8>& accumulator, Enclosure weight,
                               const dsp::Lanes8& moments) noexcept {
  if (weight.is_exact_zero()) return true;
  // The packed step is the zero-aware sum of the zero-aware product lane by lane, with the
  // same bits on either kernel (the processor's kernel is taken once). It leaves a lane
  // alone where the moment is exactly zero; the zero-aware sum of an exactly zero lane and
  // that zero product is +0, so such a lane (a -0 bound) is set to it.
  static const bool avx2 = dsp::processor_has_avx2();
  std::array<Enclosure, 8> next = accumulator;
  dsp::packed_enclosure_eval(avx2, weight, moments, next);
  for (std::size_t k = 0; k < 8; ++k) {
    if (moments[k].is_exact_zero() && next[k].is_exact_zero()) next[k] = {0.0, 0.0};
    if (!std::isfinite(next[k].lower) || !std::isfinite(next[k].upper)) return false;
  }
  accumulator = next;
  return true;
}

namespace {

// +1 on a counter, or false when it already holds the largest value.
bool bump(std::uint32_t& counter) noexcept {
  if (counter == UINT32_MAX) return false;
  counter += 1;
  return true;
}

// The step fraction at which the path reaches cell border `border`, clamped to [0, 1].
std::optional<Enclosure> fraction_at(double border, double d, double e) noexcept {
  // Solves d + e s = border for s, so e must not be zero. With d = 2.5, e = 1 and border 3 the
  // fraction is 0.5.
  const Enclosure s = Enclosure::clamp_to(
      Enclosure::div(Enclosure::sub(Enclosure::point(border), Enclosure::point(d)),
                     Enclosure::point(e)),
      {0.0, 1.0});
  if (!std::isfinite(s.lower) || !std::isfinite(s.upper)) return std::nullopt;
  return s;
}

}  // namespace

// An empty value means the moments could not be formed; an error means that a counter is full.
// AffineReaderCells::build() asks for the fast route first and calls again without it if the
// result is missing or too wide.
AffineReaderOutcome read_affine_moments(AffineMomentTableHolder& tables,
                                        const std::array<AffineReaderSlot, 4>& slots,
                                        const AffineStep& step, std::uint64_t interval, bool packed,
                                        bool fast_route, PhaseMixtureWork& work) noexcept {
  const std::optional<std::array<Enclosure, 8>> declined;
  auto saturated = [&] {
    return std::unexpected(PhaseMixtureIntegrationError{PhaseMixtureFailure::WorkBudgetExceeded,
                                                        interval, 0.0, 1.0, work});
  };
  std::array<Enclosure, 8> channels{};
  for (const AffineReaderSlot& slot : slots) {
    if (slot.cells.empty() || slot.weight.is_exact_zero()) continue;
    const std::uint64_t W = slot.cells.size();
    const std::optional<AffineCellGrid> grid = AffineCellGrid::make(step.start, step.advance, W);
    if (!grid) return declined;
    const auto cells = static_cast<std::int64_t>(W);
    Enclosure s0{0.0, 0.0};
    std::uint64_t i = 0;
    while (i < grid->count) {
      const std::int64_t t = grid->first + static_cast<std::int64_t>(i) * grid->direction;
      // The remainder of a negative index is negative in C++, so the cell count is added before
      // the second modulo: t = -1 with 8 cells gives cell 7.
      const auto u = static_cast<std::uint64_t>(((t % cells) + cells) % cells);
      const std::uint64_t remaining = grid->count - 1 - i;
      // The path may cover the first and last cells only in part, so a run starts after the first
      // one and its limit, remaining, leaves out the last.
      if (i > 0 && remaining > 7 && fast_route && slot.tree != nullptr) {
        std::optional<std::pair<std::size_t, std::uint64_t>> run;
        if (grid->direction > 0) {
          // The limit W - u stops the run at the end of the table, where the index wraps to 0.
          run = slot.tree->find_run(u, std::min(W - u, remaining));
        } else {
          // Going down, the run must end with cell u, so it covers [o - size, o). With o = 48 and
          // 10 cells remaining, size starts at 16 and is halved to 8, giving cells 40 to 47.
          const std::uint64_t o = u + 1;
          const std::uint64_t limit = std::min(o, remaining);
          std::uint64_t size = o & (~o + 1);  // the largest power of two dividing o
          while (size > limit) size >>= 1;
          if (size > 4) {
            run = slot.tree->find_run(o - size, size);
            // A run of another length would not end at cell u, so it is dropped and the cell is
            // handled alone.
            if (run && run->second != size) run.reset();
          }
        }
        if (run) {
          const std::uint64_t length = run->second;
          if (!bump(work.reader_cell_boundaries)) return saturated();
          // The far border of the run: going up from t = 16 by 8 cells it is 24, and going down
          // from t = 23 it is 16.
          const double border = grid->direction > 0
                                    ? static_cast<double>(t) + static_cast<double>(length)
                                    : static_cast<double>(t) + 1.0 - static_cast<double>(length);
          const std::optional<Enclosure> s1 = fraction_at(border, grid->d, grid->e);
          if (!s1) return declined;
          if (!bump(work.reader_moment_blocks)) return saturated();
          const dsp::MomentsResult m =
              dsp::piece_moments(slot.tree->nodes()[run->first], s0, *s1, grid->direction < 0);
          if (m) {
            const std::uint64_t total = std::uint64_t{work.reader_moment_cells} + length;
            if (total > UINT32_MAX) return saturated();
            work.reader_moment_cells = static_cast<std::uint32_t>(total);
            if (AffineMoments::accumulate(channels, slot.weight, *m)) {
              i += length;
              s0 = *s1;
              continue;
            }
          }
          // Reached when the run gave no moments or could not be added. Since i and s0 have not
          // moved, the code below handles the current cell alone.
          if (!bump(work.reader_moment_fallbacks)) return saturated();
        }
      }
      // The last piece ends at exactly 1, so no border is solved for it.
      Enclosure s1{1.0, 1.0};
      if (i + 1 < grid->count) {
        if (!bump(work.reader_cell_boundaries)) return saturated();
        const std::optional<Enclosure> f = fraction_at(
            static_cast<double>(t) + (grid->direction > 0 ? 1.0 : 0.0), grid->d, grid->e);
        if (!f) return declined;
        s1 = *f;
      }
      const std::optional<Enclosure> x0 = grid->local(t, s0);
      const std::optional<Enclosure> x1 = grid->local(t, s1);
      if (!x0 || !x1) return declined;
      if (!bump(work.reader_cell_pieces)) return saturated();
      const dsp::CellPolynomial& cell = slot.cells[u];
      dsp::AffineMoments m;
      if (fast_route && slot.estimate)
        m = dsp::affine_cell_moments_estimate(cell, *slot.estimate, *x0, *x1, s0, s1, packed);
      // The table-based moments are the fallback when the estimate is skipped or gives nothing.
      if (!m) m = dsp::affine_cell_moments(tables.get(), cell, *x0, *x1, s0, s1, packed);
      // No further route exists at this point, so a failure declines the whole step, not just this
      // reader.
      if (!m || !AffineMoments::accumulate(channels, slot.weight, *m)) return declined;
      s0 = s1;
      i += 1;
    }
  }
  return channels;
}

}  // namespace synth
