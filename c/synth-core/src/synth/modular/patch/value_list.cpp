/*
 * Converts patch values between binary32 and binary64, and builds the start data for unison
 * voices, grains, lane masks and table frames. The list readers pick the stored precision with
 * std::visit or std::get_if, check the requested count and return a new vector, so the source list
 * stays as it was. set_mapping_precision instead edits a patch in place through to_precision.
 * Counts beyond the stored data end in invariant_failure before an element is read.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "dsp/periodic/cell_taylor/bounds.h"
#include "synth/numeric.h"
#include "synth/parameter_value_list.h"

namespace synth {
namespace {

// A count equal to size passes, since n is a number of elements here and not an index.
void check_count(std::size_t n, std::size_t size) {
  if (n > size) invariant_failure("parameter value index out of bounds");
}

// Copies the first n elements, so n may be smaller than the list; n = 0 gives an empty vector.
template <class To, class From>
std::vector<To> converted(const std::vector<From>& from, std::size_t n) {
  check_count(n, from.size());
  std::vector<To> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<To>(from[i]));
  return out;
}

// A value already in the wanted precision is left alone. Narrowing rounds, and widening again does
// not bring the lost digits back: 0.1 returns as about 0.10000000149.
void to_precision(MappingValue& value, bool binary64) {
  if (binary64) {
    if (const float* f = std::get_if<float>(&value.value)) value.value = static_cast<double>(*f);
  } else if (const double* d = std::get_if<double>(&value.value)) {
    value.value = static_cast<float>(*d);
  }
}

}  // namespace

std::size_t ParameterValueList::size() const noexcept {
  return std::visit([](const auto& v) { return v.size(); }, values);
}

std::vector<double> values_as_f64(const ParameterValueList& list, std::size_t n) {
  return std::visit([n](const auto& v) { return converted<double>(v, n); }, list.values);
}

std::vector<float> values_as_f32(const ParameterValueList& list, std::size_t n) {
  return std::visit([n](const auto& v) { return converted<float>(v, n); }, list.values);
}

// Unlike values_as_f32, this does not narrow a wide list: the variant must hold its first
// alternative.
std::vector<float> values_binary32(const ParameterValueList& list, std::size_t n) {
  const auto* values = std::get_if<0>(&list.values);
  if (values == nullptr) invariant_failure("parameter value list is not binary32");
  return converted<float>(*values, n);
}

// The flag and the stored values have to agree, so macro values, route depths and the scale and
// offset of cables and modulation routes are converted in the same call.
void set_mapping_precision(ModularPatch& patch, bool binary64) {
  patch.binary64_mappings = binary64;
  for (PatchMacro& macro : patch.macros) {
    to_precision(macro.value, binary64);
    for (MacroRoute& route : macro.routes) to_precision(route.depth, binary64);
  }
  for (Cable& cable : patch.cables) {
    to_precision(cable.scale, binary64);
    to_precision(cable.offset, binary64);
  }
  for (ModulationRoute& route : patch.modulation_routes) {
    to_precision(route.scale, binary64);
    to_precision(route.offset, binary64);
  }
}

// The first 64 lanes get no bits here; word k covers lanes 64 + 64k onwards. With n = 200 and
// three words, 136 lanes remain: two full words, then a word with its low 8 bits set.
std::vector<std::uint64_t> lane_masks(std::uint64_t n, std::size_t words) {
  std::vector<std::uint64_t> out;
  out.reserve(words);
  std::uint64_t m = n > 64 ? n - 64 : 0;
  for (std::size_t k = 0; k < words; ++k) {
    const std::uint64_t bits = std::min<std::uint64_t>(m, 64);
    // A full word needs its own case because shifting a 64-bit value by 64 is undefined.
    out.push_back(bits == 0 ? 0 : bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1);
    m -= bits;
  }
  return out;
}

std::vector<UnisonStartState> unison_start_states(std::size_t n, float sample_rate,
                                                  std::uint8_t flag) {
  // NaN, infinite and low rates all become 8000, which keeps the divisions by r below finite.
  const float r = std::isfinite(sample_rate) && sample_rate > 8000.0f ? sample_rate : 8000.0f;
  const float h = std::min(0.45f * r, 440.0f) / r;
  const float step = 1.0f / (0.15f * r);
  const float quarter = 0.25f * h;
  // At r = 48000, h is 440 / 48000, about 0.00917, and a quarter of it exceeds step (about
  // 0.00014), so pole is about 0.9977.
  const float pole = std::isnan(quarter) ? 1.0f - step : 1.0f - std::max(step, quarter);
  std::vector<UnisonStartState> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    UnisonStartState state;
    // Spreads the voices evenly over -1..1: three voices get -1, 0 and 1. A single voice sits at
    // 0, which also avoids dividing by n - 1 = 0.
    state.spread = n == 1 ? 0.0 : 2.0 * static_cast<double>(i) / static_cast<double>(n - 1) - 1.0;
    state.rate = r;
    state.h = h;
    state.pole = pole;
    state.flag = flag;
    out.push_back(state);
  }
  return out;
}

std::vector<Grain> idle_grain_states(std::size_t n) {
  return std::vector<Grain>(n);
}

// Each frame's range is the union of its cells' enclosures over 0..1: cells bounded by [-0.5, 0.2]
// and [0.1, 0.9] give [-0.5, 0.9].
std::vector<dsp::Enclosure> frame_value_ranges(std::span<const dsp::PeriodicTable> frames,
                                               std::size_t n) {
  if (n > frames.size()) invariant_failure("frame value ranges: index out of range");
  std::vector<dsp::Enclosure> out;
  out.reserve(n);
  for (std::size_t f = 0; f < n; ++f) {
    const std::span<const dsp::CellPolynomial> cells = frames[f].cells();
    if (cells.empty()) invariant_failure("frame value ranges: a frame without pieces");
    // NaN stands for "no bound yet", so the first numeric bound replaces it without a special case
    // for the first cell.
    double lowest = std::numeric_limits<double>::quiet_NaN();
    double highest = std::numeric_limits<double>::quiet_NaN();
    for (const dsp::CellPolynomial& cell : cells) {
      const dsp::Enclosure r = dsp::cell_polynomial_enclosure(cell, {0.0, 1.0});
      // fmin and fmax keep the other operand when one is NaN.
      lowest = std::fmin(lowest, r.lower);
      highest = std::fmax(highest, r.upper);
    }
    out.push_back({lowest, highest});
  }
  return out;
}

}  // namespace synth
