/*
 * Moves parameter values toward their targets by one-pole smoothing, in one of three number
 * formats held in a variant: binary32, binary64, or a scaled double-double pair. create builds one
 * smoother per parameter, already at rest; set_target then changes where it is heading. advance
 * steps only the parameters whose bits are set in the caller's masks, writes their outputs and
 * clears the bits of those that stopped. set_target does not touch the masks, so the caller must
 * set the bit for a new target to take effect. snap ends the movement at once.
 */
#include "synth/smoother_storage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>

#include "synth/numeric.h"
#include "synth/scaled_double_double.h"

namespace synth {
namespace {

// The list holds either doubles or floats. The index is not checked here; create bounds it
// beforehand.
double value_at(const ParameterValueList& values, std::size_t i) noexcept {
  if (const auto* wide = std::get_if<std::vector<double>>(&values.values)) return (*wide)[i];
  return static_cast<double>(std::get<std::vector<float>>(values.values)[i]);
}

float value32_at(const ParameterValueList& values, std::size_t i) noexcept {
  if (const auto* wide = std::get_if<std::vector<double>>(&values.values))
    return static_cast<float>((*wide)[i]);
  return std::get<std::vector<float>>(values.values)[i];
}

// tau is the time constant in samples: 480 gives about 0.00208 per frame. expm1 keeps the digits
// that 1 - exp would lose for a large tau. Zero, NaN and infinity give 1.0, a jump to the target
// in one frame.
double coefficient_from_tau(double tau) noexcept {
  return (tau > 0x1p-52 && std::isfinite(tau)) ? -std::expm1(-1.0 / tau) : 1.0;
}

// The scaled kind multiplies in its own order; its bits are kept apart from kind 1's.
double scaled_coefficient(float smoothing_ms, float sample_rate) noexcept {
  if (!std::isfinite(smoothing_ms) || !std::isfinite(sample_rate)) return 1.0;
  const double t = static_cast<double>(smoothing_ms);
  const double rate = static_cast<double>(sample_rate);
  return coefficient_from_tau(std::fmax(t, 0.0) * 0.001 * std::fmax(rate, 1.0));
}

// The largest finite binary32 value, written as a double.
constexpr double kBinary32Range = 3.4028234663852886e38;

bool within_binary32(double v) noexcept {
  return std::isfinite(v) && std::fabs(v) <= kBinary32Range;
}

// The error term is exact only when a is zero or at least as large as b in magnitude. It also
// needs strict floating-point evaluation, since reordering would cancel it to 0.
TwoSum fast_two_sum(double a, double b) noexcept {
  const double s = a + b;
  return {s, b - (s - a)};
}

// Compares representation, not value: a NaN that stays the same counts as unchanged, so its
// smoother can go idle, while +0 and -0 count as different.
template <typename T>
bool same_bits(const T& a, const T& b) noexcept {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// One frame; true when the element's state changed.
bool step(Smoother32& e) noexcept {
  const float before = e.current;
  // The approach ends when the increment is lost to rounding, which can happen slightly short of
  // the target.
  e.current = (e.target - e.current) * e.coefficient + e.current;
  return !same_bits(before, e.current);
}

bool step(Smoother64& e) noexcept {
  const double before = e.current;
  // Assigning lands exactly on the target, whereas subtracting and adding back could round.
  if (e.coefficient == 1.0) {
    e.current = e.target;
  } else {
    const double d = e.target - e.current;
    // The difference can overflow although both ends are finite, as from -1.5e308 to 1.5e308. The
    // weighted sum then avoids forming it.
    e.current = std::isfinite(d) ? e.coefficient * d + e.current
                                 : e.target * e.coefficient + (1.0 - e.coefficient) * e.current;
  }
  return !same_bits(before, e.current);
}

// Puts the state exactly on the target. Multiplying by 2^512 is exact here: targets lie below
// 2^128, so the result stays below 2^640, and tiny values are lifted out of the subnormal range,
// where the error terms would lose bits.
void settle(ScaledSmoother& e) noexcept {
  if (within_binary32(e.value)) {
    e.scaled = e.value * 0x1p512;
    e.low = 0.0;
  }
}

// The state is a pair whose sum is the scaled value. It is normalized first and then rounded to a
// single double that can be compared with the unscaled target.
double current_of(const ScaledSmoother& e) noexcept {
  const TwoSum r = two_sum(e.scaled, e.low);
  return double_double_to_binary64(r.sum, r.error);
}

// Keeps the state in two doubles, so that small increments which a single double would round away
// still add up. The result tells whether either half changed.
bool step(ScaledSmoother& e) noexcept {
  const double high = e.scaled, low = e.low;
  if (e.coefficient == 1.0) {
    settle(e);
  } else {
    const TwoSum state = two_sum(e.scaled, e.low);
    const double target = e.value * 0x1p512;
    // A zero state heading for a zero target skips the arithmetic and goes straight to settle,
    // which also gives the state the target's sign of zero.
    if (!(state.sum == 0.0 && state.error == 0.0 && e.value == 0.0)) {
      // D = T - (a + e) in double-double.
      const TwoSum d1 = two_sum(target, -state.sum);
      const TwoSum d = fast_two_sum(d1.sum, d1.error - state.error);
      // Step = c x D with the product's rounding error from a fused multiply-add.
      const double p = e.coefficient * d.sum;
      const double p_error = std::fma(e.coefficient, d.sum, -p) + e.coefficient * d.error;
      const TwoSum s = two_sum(state.sum, p);
      const TwoSum next = fast_two_sum(s.sum, s.error + (state.error + p_error));
      const bool unchanged = same_bits(next.sum, high) && same_bits(next.error, low);
      e.scaled = next.sum;
      e.low = next.error;
      // Three outcomes: a state that moved stays active; one that is stuck but does not read as
      // the target goes idle where it is; one that is stuck and reads as the target falls through
      // to settle, which removes any leftover in the low half.
      if (!(unchanged && current_of(e) == e.value)) return !unchanged;
    }
    settle(e);
  }
  // If settle altered the pair, the smoother stays active for one more frame, in which nothing
  // changes and it goes idle.
  return !(same_bits(high, e.scaled) && same_bits(low, e.low));
}

float current32(const Smoother32& e) noexcept {
  return e.current;
}
float current32(const Smoother64& e) noexcept {
  return static_cast<float>(e.current);
}
float current32(const ScaledSmoother& e) noexcept {
  return static_cast<float>(current_of(e));
}
double current64(const Smoother32& e) noexcept {
  return e.current;
}
double current64(const Smoother64& e) noexcept {
  return e.current;
}
double current64(const ScaledSmoother& e) noexcept {
  return current_of(e);
}

// The caller's output type picks the precision, independent of the format the state is kept in.
template <typename Out>
Out current_as(const auto& e) noexcept {
  if constexpr (std::is_same_v<Out, float>) {
    return current32(e);
  } else {
    return current64(e);
  }
}

// One frame of the smoother of parameter `p`; false when it stopped moving.
template <typename Out, typename List>
bool advance_one(List& list, std::span<Out> out, std::size_t p) noexcept {
  // A mask bit may name a parameter beyond either range, so both are checked before use.
  if (p >= list.size() || p >= out.size()) invariant_failure("smoother storage: active index");
  const bool moved = step(list[p]);
  // Written even when the step changed nothing, so the last output matches the resting state.
  out[p] = current_as<Out>(list[p]);
  return moved;
}

// Parameters 0 to 63 have their bits in first, and blocks[b] covers the 64 that start at 64 * (b +
// 1). Parameter 130 is therefore bit 2 of blocks[1]. A set bit b in summary says that blocks[b]
// needs a visit. Outputs of idle parameters are not written, so out must keep its contents between
// calls.
template <typename Out, typename List>
void advance_list(List& list, std::span<Out> out, std::uint64_t& first,
                  std::span<std::uint64_t> blocks, std::uint64_t& summary) noexcept {
  // The loop consumes a copy, lowest bit first, so clearing bits in the mask itself does not
  // disturb the walk.
  for (std::uint64_t bits = first; bits != 0; bits &= bits - 1) {
    const unsigned i = static_cast<unsigned>(std::countr_zero(bits));
    if (!advance_one(list, out, i)) first &= ~(std::uint64_t{1} << i);
  }
  for (std::uint64_t sb = summary; sb != 0; sb &= sb - 1) {
    const unsigned b = static_cast<unsigned>(std::countr_zero(sb));
    if (b >= blocks.size()) invariant_failure("smoother storage: block mask");
    std::uint64_t& block = blocks[b];
    for (std::uint64_t bits = block; bits != 0; bits &= bits - 1) {
      const unsigned j = static_cast<unsigned>(std::countr_zero(bits));
      if (!advance_one(list, out, 64 * (std::size_t{b} + 1) + j)) block &= ~(std::uint64_t{1} << j);
    }
    // The summary bit goes only once the whole block is idle; clearing it earlier would strand
    // smoothers that still move.
    if (block == 0) summary &= ~(std::uint64_t{1} << b);
  }
}

// Handles only as many parameters as both sides hold, so a shorter out is accepted and the rest
// keep moving. The masks are left alone; later advance calls clear the bits once they find no
// movement.
template <typename Out, typename List>
void snap_list(List& list, std::span<Out> out) noexcept {
  const std::size_t n = std::min(out.size(), list.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto& e = list[i];
    if constexpr (std::is_same_v<std::decay_t<decltype(e)>, ScaledSmoother>) {
      settle(e);
    } else {
      if (std::isfinite(e.target)) e.current = e.target;
    }
    out[i] = current_as<Out>(e);
  }
}

}  // namespace

std::size_t SmootherStorage::size() const noexcept {
  return std::visit([](const auto& list) { return list.size(); }, smoothers);
}

// A value that is not finite is ignored and the former target stays. Binary32 storage insists on a
// float, while the other two formats take either width.
void SmootherStorage::set_target(std::size_t index, ParameterValue value) noexcept {
  if (auto* narrow = std::get_if<std::vector<Smoother32>>(&smoothers)) {
    const float* v = std::get_if<float>(&value.value);
    if (v == nullptr)
      invariant_failure("assertion failed: matches!(value, ParameterValue::Binary32(_))");
    if (index >= narrow->size()) invariant_failure("smoother storage: target index");
    if (std::isfinite(*v)) (*narrow)[index].target = *v;
    return;
  }
  const double v = std::holds_alternative<float>(value.value)
                       ? static_cast<double>(std::get<float>(value.value))
                       : std::get<double>(value.value);
  if (auto* wide = std::get_if<std::vector<Smoother64>>(&smoothers)) {
    if (index >= wide->size()) invariant_failure("smoother storage: target index");
    if (std::isfinite(v)) (*wide)[index].target = v;
    return;
  }
  auto& scaled = std::get<std::vector<ScaledSmoother>>(smoothers);
  if (index >= scaled.size()) invariant_failure("smoother storage: target index");
  // The scaled format also ignores finite values beyond binary32: 1e39 changes nothing here but is
  // accepted by the binary64 format.
  if (within_binary32(v)) scaled[index].value = v;
}

// The width of the result follows the storage: a float for binary32, a double for the other two.
ParameterValue SmootherStorage::target(std::size_t index) const noexcept {
  return std::visit(
      [index](const auto& list) -> ParameterValue {
        if (index >= list.size()) invariant_failure("smoother storage: target index");
        using E = typename std::decay_t<decltype(list)>::value_type;
        if constexpr (std::is_same_v<E, Smoother32>) {
          return {list[index].target};
        } else if constexpr (std::is_same_v<E, Smoother64>) {
          return {list[index].target};
        } else {
          return {list[index].value};
        }
      },
      smoothers);
}

void SmootherStorage::advance(std::span<float> out, std::uint64_t& first,
                              std::span<std::uint64_t> blocks, std::uint64_t& summary) noexcept {
  std::visit([&](auto& list) { advance_list<float>(list, out, first, blocks, summary); },
             smoothers);
}

void SmootherStorage::advance(std::span<double> out, std::uint64_t& first,
                              std::span<std::uint64_t> blocks, std::uint64_t& summary) noexcept {
  std::visit([&](auto& list) { advance_list<double>(list, out, first, blocks, summary); },
             smoothers);
}

void SmootherStorage::snap(std::span<float> out) noexcept {
  std::visit([&](auto& list) { snap_list<float>(list, out); }, smoothers);
}

void SmootherStorage::snap(std::span<double> out) noexcept {
  std::visit([&](auto& list) { snap_list<double>(list, out); }, smoothers);
}

// Overwrites targets, positions and coefficients in place without allocating. Format and length
// must therefore match; the format is checked first because std::get would throw inside this
// noexcept function.
void SmootherStorage::copy_from(const SmootherStorage& source) noexcept {
  if (source.smoothers.index() != smoothers.index()) {
    if (source.smoothers.index() == 2)
      invariant_failure("internal error: entered unreachable code: checkpoint target precision");
    invariant_failure(
        "internal error: entered unreachable code: checkpoint construction precision");
  }
  std::visit(
      [&](auto& list) {
        const auto& from = std::get<std::decay_t<decltype(list)>>(source.smoothers);
        if (from.size() != list.size()) invariant_failure("smoother storage: checkpoint length");
        std::copy(from.begin(), from.end(), list.begin());
      },
      smoothers);
  kind = source.kind;
}

float SmootherStorage::coefficient32(float smoothing_ms, float sample_rate) noexcept {
  // fmax takes the number over a NaN: a NaN time counts as 0, a NaN rate as 1.
  const float tau = std::fmax(sample_rate, 1.0f) * (std::fmax(smoothing_ms, 0.0f) / 1000.0f);
  // A time of 0 ms ends here and gives an immediate jump, without dividing by zero.
  if (tau <= 0x1p-23f) return 1.0f;
  return 1.0f - std::exp(-1.0f / tau);
}

// Unlike coefficient32, a NaN or infinite argument gives 1.0 whichever of the two it is.
double SmootherStorage::coefficient64(float smoothing_ms, float sample_rate) noexcept {
  if (!std::isfinite(smoothing_ms) || !std::isfinite(sample_rate)) return 1.0;
  const double t = static_cast<double>(smoothing_ms);
  const double rate = static_cast<double>(sample_rate);
  return coefficient_from_tau(std::fmax(rate, 1.0) * (std::fmax(t, 0.0) * 0.001));
}

SmootherStorage SmootherStorage::create(std::uint8_t kind, std::size_t count,
                                        const ParameterValueList& values,
                                        std::span<const ParameterSpec> rows, float sample_rate) {
  // Row i describes value i. Equal lengths, together with the bound on count, keep both lookups in
  // the loops below within range.
  if (rows.size() != values.size())
    invariant_failure("complete smoother catalog: " + std::to_string(rows.size()) +
                      " catalog rows for " + std::to_string(values.size()) + " values");
  if (count > values.size()) invariant_failure("smoother storage: index outside the values");
  SmootherStorage storage;
  storage.kind = kind;
  switch (kind) {
    case 0: {
      std::vector<Smoother32> list;
      list.reserve(count);
      for (std::size_t i = 0; i < count; ++i) {
        const float v = value32_at(values, i);
        // Position and target start equal, so nothing moves until a target is set.
        list.push_back({v, v, coefficient32(rows[i].smoothing, sample_rate)});
      }
      storage.smoothers = std::move(list);
      break;
    }
    case 1: {
      std::vector<Smoother64> list;
      list.reserve(count);
      for (std::size_t i = 0; i < count; ++i) {
        double v = value_at(values, i);
        if (!std::isfinite(v)) v = 0.0;
        list.push_back({v, v, coefficient64(rows[i].smoothing, sample_rate)});
      }
      storage.smoothers = std::move(list);
      break;
    }
    case 2: {
      std::vector<ScaledSmoother> list;
      list.reserve(count);
      for (std::size_t i = 0; i < count; ++i) {
        double v = value_at(values, i);
        // Starting values obey the same range as set_target, with 0 in place of any that fall
        // outside, so settle applies to every element.
        if (!(std::isfinite(v) && std::fabs(v) <= 3.4028234663852886e38)) v = 0.0;
        list.push_back({v * 0x1p512, 0.0, v, scaled_coefficient(rows[i].smoothing, sample_rate)});
      }
      storage.smoothers = std::move(list);
      break;
    }
    default:
      invariant_failure("smoother storage: kind above 2");
  }
  return storage;
}

}  // namespace synth
