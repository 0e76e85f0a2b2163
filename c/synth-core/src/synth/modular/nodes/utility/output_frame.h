#pragma once
// The Output node's binary64 frame, shared by the utility node's frames and the binary64
// evaluation, which inlines it: an Output closes every graph, and its frame is two
// products, where a call through the kind switch costs as much again. Internal.

#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>

#include "synth/numeric.h"
#include "synth/utility_node.h"

namespace synth {

// The binary64 balance roots, sqrt(1 - b) and sqrt(1 + b), taken again only when the
// balance's bits change.
inline void output_balance_roots(UtilityNode& n, double balance) noexcept {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(balance);
  if (n.balance_cached && n.balance_bits == bits) return;
  n.balance_left = std::sqrt(1.0 - balance);
  n.balance_right = std::sqrt(1.0 + balance);
  n.balance_bits = bits;
  n.balance_cached = true;
}

// Gain g and balance b from the first two controls (binary32 ones widened):
// g in[0] sqrt(1 - b) and g in[1] sqrt(1 + b). Fewer than two of either aborts.
// [audio thread]
// The two outputs of output_frame_binary64, for a caller that keeps them in registers.
template <typename Control>
inline std::pair<double, double> output_pair_binary64(UtilityNode& n, std::span<const double> in,
                                                      std::span<const Control> c) noexcept {
  if (in.size() < 2 || c.size() < 2)
    invariant_failure("utility node: fewer ports or controls than its kind reads");
  const double g = static_cast<double>(c[0]);
  output_balance_roots(n, static_cast<double>(c[1]));
  return {g * in[0] * n.balance_left, g * in[1] * n.balance_right};
}

template <typename Control>
inline void output_frame_binary64(UtilityNode& n, std::span<const double> in,
                                  std::span<const Control> c, std::span<double> out) noexcept {
  if (out.size() < 2)
    invariant_failure("utility node: fewer ports or controls than its kind reads");
  const auto [left, right] = output_pair_binary64(n, in, c);
  out[0] = left;
  out[1] = right;
}

}  // namespace synth
