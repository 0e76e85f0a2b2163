/*
 * Runs rows of eight moments through a kernel spanning eight delays, once in doubles and once in
 * intervals. The kernel comes from exact integer numerators over 5040, stored in both forms. The
 * block routine works on copies of the histories and hands back new ones when all 32 rows pass on
 * both paths, so a failure leaves the caller's state as it was. Both histories are rings and must
 * stand at the same index.
 */
#include "synth/phase_reconstruction/prefilter/prefilter.h"

#include <cmath>
#include <span>

#include "base/cpu_features.h"
#include "dsp/enclosure/packed.h"
#include "dsp/invariant.h"

namespace synth {

using dsp::Enclosure;

// Fills n[d][m] in exact integers and returns the common denominator. For delay d, b[k] sums
// signed binomials times (d + 1 - r)^(7 - k); an alternating binomial sum over k then gives the
// entry for moment m. For d = 0 each b[k] is 1, so the row is 1 followed by zeros; n[1][0] is 2^7
// - 8 = 120.
std::int64_t prefilter_numerators(PrefilterNumerators& n) noexcept {
  constexpr std::int64_t kSignedBinomials[8] = {1, -8, 28, -56, 70, -56, 28, -8};
  for (std::int64_t d = 0; d < 8; ++d) {
    std::array<std::int64_t, 8> b{};
    for (std::int64_t k = 0; k < 8; ++k) {
      std::int64_t sum = 0;
      for (std::int64_t r = 0; r <= d; ++r) {
        std::int64_t power = 1;
        for (std::int64_t e = 0; e < 7 - k; ++e) power *= d + 1 - r;
        sum += kSignedBinomials[r] * power;
      }
      b[static_cast<std::size_t>(k)] = sum;
    }
    for (std::int64_t m = 0; m < 8; ++m) {
      std::int64_t value = 0;
      std::int64_t c = 1;  // C(m, k)
      for (std::int64_t k = 0; k <= m; ++k) {
        value += (k % 2 == 0 ? c : -c) * b[static_cast<std::size_t>(k)];
        // Steps C(m, k) to C(m, k + 1). Multiplying before dividing keeps the division exact: for
        // m = 4, 4 * 3 / 2 = 6.
        c = c * (m - k) / (k + 1);
      }
      n[static_cast<std::size_t>(d)][static_cast<std::size_t>(m)] = value;
    }
  }
  // Checks the table before use: no entry is negative, and reversing both delay and moment gives
  // the same table.
  for (std::size_t d = 0; d < 8; ++d) {
    for (std::size_t m = 0; m < 8; ++m) {
      if (!(n[d][m] >= 0)) dsp::invariant_failure("assertion failed: *numerator >= 0");
      if (n[d][m] != n[7 - d][7 - m]) {
        dsp::invariant_failure(
            "assertion `left == right` failed: prefilter numerators are not symmetric");
      }
    }
  }
  // A column sum of 5040 means that the weights of one moment over the eight delays add up to
  // exactly 1.
  for (std::size_t m = 0; m < 8; ++m) {
    std::int64_t column = 0;
    for (std::size_t d = 0; d < 8; ++d) column += n[d][m];
    if (column != 5040)
      dsp::invariant_failure("assertion `left == right` failed: a column does not sum to 5040");
  }
  return 5040;
}

PrefilterKernel PrefilterKernel::build_for(std::uint32_t cpu_features) noexcept {
  PrefilterKernel kernel;
  PrefilterNumerators n{};
  const double denominator = static_cast<double>(prefilter_numerators(n));
  for (std::size_t d = 0; d < 8; ++d) {
    for (std::size_t m = 0; m < 8; ++m)
      kernel.values[8 * d + m] = static_cast<double>(n[d][m]) / denominator;
  }
  prefilter_numerators(n);
  for (std::size_t d = 0; d < 8; ++d) {
    for (std::size_t m = 0; m < 8; ++m) {
      const double v = static_cast<double>(n[d][m]);
      // Zero numerators become exact zero intervals, the form that the packed evaluation skips.
      kernel.enclosures[8 * d + m] =
          n[d][m] == 0 ? Enclosure{0.0, 0.0} : Enclosure::div({v, v}, {denominator, denominator});
    }
  }
  kernel.packed_avx2 = (cpu_features & base::kCpuAvx2) != 0 ? 1 : 0;
  return kernel;
}

PrefilterKernel PrefilterKernel::build() noexcept {
  return build_for(base::cpu_features());
}

std::optional<PrefilterMoments> PrefilterMoments::make(
    const std::array<double, 8>& values) noexcept {
  for (double v : values) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  return PrefilterMoments{values};
}

// Computes one output and then pushes the row into the ring. index names the slot to be written
// next, so delay d sits at (index + 8 - d) % 8: with index 2, delay 3 is slot 7. Delay 0 is the
// incoming row, which is not in the ring yet.
std::pair<bool, double> PrefilterHistory::filter(PrefilterHistory& history,
                                                 const PrefilterKernel& kernel,
                                                 const PrefilterMoments& moments) noexcept {
  if (history.index > 7) dsp::invariant_failure("a prefilter history index is 0..7");
  double value = +0.0;
  for (std::size_t d = 0; d < 8; ++d) {
    const std::array<double, 8>& h =
        d == 0 ? moments.m : history.slots[(history.index + 8 - d) % 8];
    // The fixed order, d outside and m inside, determines the rounding of the result.
    for (std::size_t m = 0; m < 8; ++m) value = value + kernel.values[8 * d + m] * h[m];
  }
  // Leaves before the ring is touched, so a rejected row changes neither the slots nor the index.
  if (!std::isfinite(value)) return {false, value};
  history.slots[history.index] = moments.m;
  history.index = (history.index + 1) % 8;
  return {true, value};
}

std::expected<CertifiedPrefilterBlock, std::uint64_t> CertifiedPrefilterHistory::filter_block(
    const CertifiedPrefilterHistory& history, const PrefilterKernel& kernel,
    const std::array<PrefilterRow, 32>& rows) noexcept {
  // Lanes x[j][i] for j = -7 .. 31 as 39 columns per moment i, oldest first, so that the
  // delay-d term of all 32 outputs is one contiguous run.
  std::array<std::array<Enclosure, 39>, 8> x{};
  for (std::size_t i = 0; i < 8; ++i) {
    // Column 0 takes the slot after index, which is seven rows back from row 0, and column 6 takes
    // the newest stored row.
    for (std::size_t j = 0; j < 7; ++j) x[i][j] = history.slots[(history.index + 1 + j) % 8][i];
    for (std::size_t n = 0; n < 32; ++n) x[i][7 + n] = rows[n].moments[i];
  }
  // The 64 terms in the order (d, i), one run of eval steps over the 32 accumulators (the
  // same lanes as one step per term; exactly zero kernel entries are skipped there).
  std::array<std::span<const Enclosure>, 64> terms;
  for (std::size_t d = 0; d < 8; ++d) {
    for (std::size_t i = 0; i < 8; ++i) {
      // Output n reads column 7 - d + n, that is row n - d. For d = 3 and n = 0 this is column 4,
      // the stored row three back.
      terms[8 * d + i] = std::span<const Enclosure>(x[i]).subspan(7 - d, 32);
    }
  }
  std::array<Enclosure, 32> acc{};
  dsp::packed_enclosure_eval_terms(kernel.packed_avx2 != 0, kernel.enclosures, terms, acc);
  const auto finite = [](const Enclosure& e) {
    return std::isfinite(e.lower) && std::isfinite(e.upper);
  };
  for (std::size_t n = 0; n < 32; ++n) {
    bool ok = finite(acc[n]);
    // The row's own moments are tested as well, because a non-finite moment met by a zero kernel
    // entry would not show in the sum. The first failing row is reported.
    for (const Enclosure& m : rows[n].moments) ok = ok && finite(m);
    if (!ok) return std::unexpected(static_cast<std::uint64_t>(n));
  }
  CertifiedPrefilterBlock block;
  block.outputs = acc;
  // 32 rows go round the ring four times, so the index comes back unchanged. The last eight rows
  // refill all slots, with row 24, the oldest, at index, where the next write will fall.
  block.history.index = history.index % 8;
  for (std::size_t j = 0; j < 8; ++j)
    block.history.slots[(history.index + j) % 8] = rows[24 + j].moments;
  return block;
}

std::expected<PrefilterBlock, PrefilterFailure> prefilter_block(
    const PrefilterKernel& kernel, const PrefilterHistory& history,
    const std::array<PrefilterRow, 32>& rows, const CertifiedPrefilterHistory& certified) noexcept {
  PrefilterBlock block;
  block.history = history;
  for (std::size_t i = 0; i < 32; ++i) {
    const auto [ok, value] = PrefilterHistory::filter(block.history, kernel, rows[i].midpoints);
    // The first field of the failure tells the paths apart: 0 for the double path, 1 for the
    // interval path. The second is the row.
    if (!ok) return std::unexpected(PrefilterFailure{0, i});
    block.values[i] = value;
  }
  // After 32 pushes the double history is back at its starting index, so this compares where both
  // rings started. A mismatch would pair rows with the wrong delays.
  if (certified.index != block.history.index) return std::unexpected(PrefilterFailure{1, 0});
  const auto c = CertifiedPrefilterHistory::filter_block(certified, kernel, rows);
  if (!c) return std::unexpected(PrefilterFailure{1, c.error()});
  block.certified = c->outputs;
  block.certified_history = c->history;
  return block;
}

std::array<double, 8> midpoints(const std::array<Enclosure, 8>& e) noexcept {
  std::array<double, 8> out{};
  // Halving before adding keeps the sum finite where lower + upper would overflow, as with two
  // bounds near 1.7e308.
  for (std::size_t k = 0; k < 8; ++k) out[k] = e[k].lower * 0.5 + e[k].upper * 0.5;
  return out;
}

// Bounds the distance from the midpoint to the farther end. For [1, 4] the midpoint is 2.5 and
// both distances are 1.5. Taking the upper bound of each interval difference keeps rounding from
// making the radius too small. A NaN midpoint, as from [-inf, inf], is replaced by the whole line.
std::array<double, 8> radius_bounds(const std::array<Enclosure, 8>& e) noexcept {
  std::array<double, 8> out{};
  for (std::size_t k = 0; k < 8; ++k) {
    const double m = e[k].upper * 0.5 + e[k].lower * 0.5;
    const Enclosure mid = m != m ? Enclosure::whole() : Enclosure{m, m};
    const double below = Enclosure::sub(mid, {e[k].lower, e[k].lower}).upper;
    const double above = Enclosure::sub({e[k].upper, e[k].upper}, mid).upper;
    out[k] = below != below ? above : (below > above ? below : above);
  }
  return out;
}

// A NaN scale is treated as the whole line, so it widens the bound instead of passing NaN on.
std::array<double, 8> scaled_upper_bounds(const std::array<Enclosure, 8>& e, double s) noexcept {
  const Enclosure r = s != s ? Enclosure::whole() : Enclosure{s, s};
  std::array<double, 8> out{};
  for (std::size_t k = 0; k < 8; ++k) out[k] = Enclosure::sparse_mul(e[k], r).upper;
  return out;
}

std::array<double, 8> scaled_upper_bounds_plain(const std::array<Enclosure, 8>& e,
                                                double s) noexcept {
  std::array<double, 8> out{};
  for (std::size_t k = 0; k < 8; ++k) {
    // Both ends are multiplied because a negative s makes the lower end give the larger product. A
    // NaN product, such as 0 times infinity, yields infinity as the bound.
    const double p = e[k].lower * s;
    const double q = e[k].upper * s;
    if (p != p || q != q) {
      out[k] = Enclosure::kInfinity;
      continue;
    }
    const double m = p > q ? p : q;
    // Rounding to nearest may fall below the true product, so the result moves up one step;
    // infinity is kept as it is.
    out[k] = m == Enclosure::kInfinity ? m : dsp::next_up(m);
  }
  return out;
}

std::array<Enclosure, 8> scaled_weights(const std::array<Enclosure, 8>& e, Enclosure s) noexcept {
  std::array<Enclosure, 8> out{};
  for (std::size_t k = 0; k < 8; ++k) {
    // Testing the upper bound alone for zero suits weights that have no negative part. The clamp
    // then holds the result within [0, 0.125].
    const Enclosure p =
        e[k].upper == 0.0 || s.upper == 0.0 ? Enclosure{0.0, 0.0} : Enclosure::mul(e[k], s);
    out[k] = Enclosure::clamp_to(p, {0.0, 0.125});
  }
  return out;
}

}  // namespace synth
