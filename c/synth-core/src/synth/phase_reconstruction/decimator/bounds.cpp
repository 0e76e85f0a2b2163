#include "synth/phase_reconstruction/decimator/bounds.h"

#include <cmath>
#include <span>

#include "dsp/enclosure/packed.h"

namespace synth {

namespace {

using dsp::Enclosure;

bool finite(const Enclosure& e) noexcept {
  return std::isfinite(e.lower) && std::isfinite(e.upper);
}

// a + b, exact [0, 0] operands returned as the other one unwidened. Inlined into the tap
// loops, whose running sums are chains of these: a call per tap dominated them.
[[gnu::always_inline]] inline Enclosure sum(Enclosure a, Enclosure b) noexcept {
  if (a.is_exact_zero()) return b;
  if (b.is_exact_zero()) return a;
  return Enclosure::add(a, b);
}

// c x a for a binary64 constant c.
[[gnu::always_inline]] inline Enclosure scale(double c, Enclosure a) noexcept {
  if (std::isfinite(c) && a.is_exact_zero()) return {0.0, 0.0};
  const double p = a.lower * c;
  const double q = a.upper * c;
  if (p != p || q != q) return Enclosure::whole();
  return p < q ? Enclosure::round_outward(p, q) : Enclosure::round_outward(q, p);
}

// Writes n pairs of `input` and computes the n halfband outputs into `output`. The three
// wide stages run the coefficient loop over all lanes with the packed kernel; the last
// runs the same per-lane arithmetic as a scalar loop.
void halfband(BoundsHalfbandStage& stage, const DecimatorKernel& kernel,
              std::span<const Enclosure> input, std::span<Enclosure> output, bool packed) noexcept {
  const std::size_t n = output.size();
  for (std::size_t q = 0; q < n; ++q) {
    const std::uint64_t slot = (stage.index + 1 + q) % 64;
    stage.ring_a[slot] = input[2 * q];
    stage.ring_a[slot + 64] = input[2 * q];
    stage.ring_b[slot % 32] = input[2 * q + 1];
  }
  stage.index = (stage.index + n) % 64;
  const std::uint64_t p = stage.index;
  // Output j belongs to pair m = p - (n - 1) + j: A[m - 31 + k] is window[j + k] and
  // A[m - k] is window[j + 31 - k] of the run of n + 31 values ending at slot p + 64.
  const std::span<const Enclosure> window =
      std::span<const Enclosure>(stage.ring_a)
          .subspan(static_cast<std::size_t>((p + 34 - n) % 64), n + 31);
  for (std::size_t j = 0; j < n; ++j) output[j] = {0.0, 0.0};
  if (packed) {
    for (std::size_t k = 0; k < 16; ++k) {
      dsp::packed_enclosure_symmetric(kernel.packed_avx2 != 0, kernel.halfband[k],
                                      window.subspan(k, n), window.subspan(31 - k, n), output);
    }
  } else {
    for (std::size_t j = 0; j < n; ++j) {
      Enclosure acc{0.0, 0.0};
      for (std::size_t k = 0; k < 16; ++k) {
        if (kernel.halfband[k] == 0.0) continue;
        acc = sum(acc, scale(kernel.halfband[k], sum(window[j + k], window[j + 31 - k])));
      }
      output[j] = acc;
    }
  }
  for (std::size_t j = 0; j < n; ++j) {
    output[j] = sum(output[j], scale(0.5, stage.ring_b[(p + 17 - n + j) % 32]));
  }
}

std::size_t first_nonfinite(std::span<const Enclosure> values) noexcept {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!finite(values[i])) return i;
  }
  return values.size();
}

}  // namespace

std::expected<Enclosure, PhaseReturnFailure> BoundsTarget::return_block(
    BoundsTarget& state, const DecimatorKernel& kernel,
    const std::array<Enclosure, 32>& input) noexcept {
  if (const std::size_t lane = first_nonfinite(input); lane < input.size()) {
    return std::unexpected(PhaseReturnFailure{ReturnStage::Input, lane});
  }
  std::array<Enclosure, 16> a{};
  std::array<Enclosure, 8> b{};
  std::array<Enclosure, 4> c{};
  std::array<Enclosure, 2> d{};
  const std::span<Enclosure> outputs[4] = {a, b, c, d};
  std::span<const Enclosure> in(input);
  for (std::size_t s = 0; s < 4; ++s) {
    halfband(state.stages[s], kernel, in, outputs[s], s < 3);
    if (const std::size_t lane = first_nonfinite(outputs[s]); lane < outputs[s].size()) {
      return std::unexpected(PhaseReturnFailure{static_cast<ReturnStage>(s + 1), lane});
    }
    in = outputs[s];
  }
  BoundsFinalStage& f = state.final_stage;
  for (std::size_t i = 0; i < 2; ++i) {
    const std::uint64_t slot = (f.index + 1 + i) % 256;
    f.ring[slot] = d[i];
    f.ring[slot + 256] = d[i];
  }
  f.index = (f.index + 2) % 256;
  // R[n - 128 + j] is window[j]; the window ends at slot n + 256.
  const Enclosure* window = f.ring.data() + (f.index + 128) % 256;
  Enclosure acc{0.0, 0.0};
  for (std::size_t j = 0; j < 64; ++j) {
    if (kernel.final_side[j] == 0.0) continue;
    acc = sum(acc, scale(kernel.final_side[j], sum(window[j], window[128 - j])));
  }
  if (kernel.final_centre != 0.0) acc = sum(acc, scale(kernel.final_centre, window[64]));
  if (!finite(acc)) return std::unexpected(PhaseReturnFailure{ReturnStage::FinalReturn, 0});
  return acc;
}

}  // namespace synth
