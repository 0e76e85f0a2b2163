/*
 * Reduces a block of 32 samples to one value: four halfband stages take it through 16, 8, 4 and 2
 * samples, and a 129-tap symmetric filter turns the last two plus history into the output.
 * return_block() runs the chain and reports the stage and lane of the first value that is not
 * finite. The rings in the state carry samples from block to block, so blocks must arrive in time
 * order on the same state.
 */
#include "synth/phase_reconstruction/decimator/plain.h"

#include <cmath>

#include "dsp/invariant.h"

namespace synth {

void halfband_output(const std::array<double, 16>& c, std::span<const double> window,
                     std::span<const double> centre, std::span<double> out) noexcept {
  if (window.size() < out.size() + 31 || centre.size() < out.size()) {
    dsp::invariant_failure("halfband output: window or centre shorter than the block");
  }
  for (std::size_t j = 0; j < out.size(); ++j)
    out[j] = detail::halfband_at(c, window.data() + j, centre[j]);
}

void detail::halfband_index_failure() noexcept {
  dsp::invariant_failure("halfband kernel: output index or input window out of range");
}

void PlainDecimator::halfband_stage(HalfbandRing& ring, const std::array<double, 16>& c,
                                    std::span<const double> input,
                                    std::span<double> output) noexcept {
  const std::size_t n = output.size();
  // The limit of 16 outputs matches the local centre array and keeps the even window at 47 values
  // or fewer, well inside the doubled ring.
  if (input.size() != 2 * n || n == 0 || n > 16) {
    dsp::invariant_failure("halfband stage: input must be twice the output, at most 32");
  }
  std::uint64_t p = ring.position;
  for (std::size_t q = 0; q < n; ++q) {
    // A value that is not finite enters the ring as zero; stored as it is, it would spoil later
    // outputs until overwritten.
    const double a = std::isfinite(input[2 * q]) ? input[2 * q] : 0.0;
    const double b = std::isfinite(input[2 * q + 1]) ? input[2 * q + 1] : 0.0;
    // The position names the newest slot, so it moves before the write. Even samples are stored
    // twice, 64 slots apart, so that a window crossing the ring's end is still contiguous. Odd
    // samples are read one by one and need a single copy.
    p = (p + 1) % 64;
    ring.even[p] = a;
    ring.even[p + 64] = a;
    ring.odd[p % 32] = b;
  }
  ring.position = p;
  // The newest n + 31 even values end at slot p + 64; output j is centred on odd slot
  // p + 17 - n + j.
  const std::size_t start = static_cast<std::size_t>((p + 34 - n) % 64);
  std::array<double, 16> centre{};
  for (std::size_t j = 0; j < n; ++j) centre[j] = ring.odd[(p + 17 - n + j) % 32];
  halfband_output(c, std::span<const double>(ring.even).subspan(start, n + 31),
                  std::span<const double>(centre).first(n), output);
}

double PlainDecimator::final_stage(std::uint8_t /*vector_level*/, const DecimatorKernel& kernel,
                                   std::span<const double, 129> window) noexcept {
  // The taps are symmetric, so samples at equal distance from the centre are added first and share
  // one multiplication.
  double acc = kernel.final_side[0] * (window[0] + window[128]);
  for (std::size_t k = 1; k < 64; ++k)
    acc = acc + kernel.final_side[k] * (window[k] + window[128 - k]);
  return acc + kernel.final_centre * window[64];
}

// Returns the newest 129 samples, oldest first, as a view into the state that holds only until the
// next push. With b = 2 the view runs from 130 to 258, the second copy of slot 2; with b = 200 it
// runs from 72 to 200.
std::span<const double, 129> PlainDecimator::push_history(PlainReturnState& state, double first,
                                                          double second) noexcept {
  const std::uint64_t a = (state.index + 1) % 256;
  const std::uint64_t b = (state.index + 2) % 256;
  state.history[a] = first;
  state.history[a + 256] = first;
  state.history[b] = second;
  state.history[b + 256] = second;
  state.index = b;
  return std::span<const double, 129>(state.history.data() + (b + 128) % 256, 129);
}

namespace {

// The first lane that is not finite, or the block's size.
std::size_t first_nonfinite(std::span<const double> values) noexcept {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!std::isfinite(values[i])) return i;
  }
  return values.size();
}

}  // namespace

std::expected<double, PhaseReturnFailure> PlainDecimator::return_block(
    PlainReturnState& state, const DecimatorKernel& kernel,
    const std::array<double, 32>& input) noexcept {
  // The input is checked before a ring is touched, so a block refused here leaves the state
  // unchanged. A failure in a later stage returns after the earlier rings have advanced.
  if (const std::size_t lane = first_nonfinite(input); lane < input.size()) {
    return std::unexpected(PhaseReturnFailure{ReturnStage::Input, lane});
  }
  std::array<double, 32> a{};
  std::array<double, 16> b{};
  std::span<const double> in(input);
  // The stages alternate between the two buffers, so a stage does not overwrite its own input. The
  // first output has 16 values and fits b.
  double* buffers[2] = {b.data(), a.data()};
  for (std::size_t s = 0; s < 4; ++s) {
    const std::span<double> out(buffers[s % 2], in.size() / 2);
    halfband_stage(state.stages[s], kernel.halfband, in, out);
    if (const std::size_t lane = first_nonfinite(out); lane < out.size()) {
      return std::unexpected(PhaseReturnFailure{static_cast<ReturnStage>(s + 1), lane});
    }
    in = out;
  }
  const double y = final_stage(kernel.vector_level, kernel, push_history(state, in[0], in[1]));
  if (!std::isfinite(y)) return std::unexpected(PhaseReturnFailure{ReturnStage::FinalReturn, 0});
  return y;
}

}  // namespace synth
