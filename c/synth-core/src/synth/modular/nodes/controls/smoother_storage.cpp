#include "synth/smoother_storage.h"

#include <cmath>
#include <string>

#include "synth/numeric.h"

namespace synth {
namespace {

double value_at(const ParameterValueList& values, std::size_t i) noexcept {
  if (const auto* wide = std::get_if<std::vector<double>>(&values.values)) return (*wide)[i];
  return static_cast<double>(std::get<std::vector<float>>(values.values)[i]);
}

float value32_at(const ParameterValueList& values, std::size_t i) noexcept {
  if (const auto* wide = std::get_if<std::vector<double>>(&values.values))
    return static_cast<float>((*wide)[i]);
  return std::get<std::vector<float>>(values.values)[i];
}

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

}  // namespace

float SmootherStorage::coefficient32(float smoothing_ms, float sample_rate) noexcept {
  // fmax takes the number over a NaN: a NaN time counts as 0, a NaN rate as 1.
  const float tau = std::fmax(sample_rate, 1.0f) * (std::fmax(smoothing_ms, 0.0f) / 1000.0f);
  if (tau <= 0x1p-23f) return 1.0f;
  return 1.0f - std::exp(-1.0f / tau);
}

double SmootherStorage::coefficient64(float smoothing_ms, float sample_rate) noexcept {
  if (!std::isfinite(smoothing_ms) || !std::isfinite(sample_rate)) return 1.0;
  const double t = static_cast<double>(smoothing_ms);
  const double rate = static_cast<double>(sample_rate);
  return coefficient_from_tau(std::fmax(rate, 1.0) * (std::fmax(t, 0.0) * 0.001));
}

SmootherStorage SmootherStorage::create(std::uint8_t kind, std::size_t count,
                                        const ParameterValueList& values,
                                        std::span<const ParameterSpec> rows, float sample_rate) {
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
