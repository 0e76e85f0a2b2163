/*
 * Computes tables from closed formulas: a float waveform, interleaved stereo frames, lists of
 * partials and macro routes. No function keeps state between calls. Integer ranges are half-open
 * and an inverted one generates nothing, except that segment_curve_routes takes an inclusive slot
 * range. partial_series_bank gets its rows from partial_series, one per variant.
 */
#include "synth/factory_generators.h"

#include <cmath>
#include <numbers>

namespace synth {

std::vector<float> saw_frame(std::int32_t first, std::int32_t last, std::uint64_t harmonics) {
  std::vector<float> out;
  if (first >= last) return out;
  // The difference is taken in 64 bits because two int32 bounds can lie further apart than int32
  // can hold.
  out.reserve(static_cast<std::size_t>(static_cast<std::int64_t>(last) - first));
  for (std::int32_t j = first; j < last; ++j) {
    // One cycle spans 2048 values of j, so j = 512 gives a quarter turn, pi/2.
    const double theta = static_cast<double>(j) * (2.0 * std::numbers::pi) * 0.00048828125;
    // Adding to negative zero preserves the sign of a zero first term.
    double s = -0.0;
    for (std::uint64_t k = 1; k <= harmonics; ++k) {
      const double kd = static_cast<double>(k);
      s = s + std::sin(kd * theta) / kd;
    }
    out.push_back(static_cast<float>(s) * 0.5f);
  }
  return out;
}

std::vector<PartialTriple> partial_series(std::int32_t first, std::int32_t last,
                                          std::int32_t variant) {
  std::vector<PartialTriple> out;
  if (first >= last) return out;
  out.reserve(static_cast<std::size_t>(static_cast<std::int64_t>(last) - first));
  const float m = static_cast<float>(variant);
  for (std::int32_t k = first; k < last; ++k) {
    const float n = static_cast<float>(k + 1);
    // The stretch above a whole-number ratio grows with the square of n: variant 1 at k = 9 has n
    // = 10 and gives about 10.007.
    const float ratio = (m * 0.00007f * n + 1.0f) * n;
    const float sign = (k + variant) % 3 == 0 ? -0.3f : 0.3f;
    const float level = (m * 0.15f + 0.4f) * sign / std::pow(n, 1.4f);
    const float phase = static_cast<float>(k % 7) * ((m - 2.0f) * 0.07f);
    out.push_back({ratio, level, phase});
  }
  return out;
}

std::vector<std::vector<PartialTriple>> partial_series_bank(std::int32_t first, std::int32_t last) {
  std::vector<std::vector<PartialTriple>> out;
  if (first >= last) return out;
  out.reserve(static_cast<std::size_t>(static_cast<std::int64_t>(last) - first));
  for (std::int32_t m = first; m < last; ++m) out.push_back(partial_series(0, 32, m));
  return out;
}

std::vector<float> builtin_sample_frames(std::int64_t first, std::int64_t last,
                                         std::span<const float> leading,
                                         std::span<const float> trailing) {
  // With an empty range the result is still leading followed by trailing.
  const std::size_t frames = first < last ? static_cast<std::size_t>(last - first) : 0;
  std::vector<float> out;
  out.reserve(leading.size() + 2 * frames + trailing.size());
  out.insert(out.end(), leading.begin(), leading.end());
  for (std::int64_t i = first; i < last; ++i) {
    const double t = static_cast<double>(i) / 48000.0;
    // Swings between 1.0 and 0.4 twice a second: i = 0 gives 1.0 and i = 12000 gives 0.4.
    const double envelope = std::cos(t * 12.566370614359172) * 0.3 + 0.7;
    const double x = t * 1382.300767579509;
    const double left = envelope * (0.25 * std::sin(x) + 0.06 * std::sin(x * 3.01));
    const double right = envelope * (0.21 * std::sin(x + 0.31) + 0.05 * std::sin(x * 4.03));
    out.push_back(static_cast<float>(left));
    out.push_back(static_cast<float>(right));
  }
  out.insert(out.end(), trailing.begin(), trailing.end());
  return out;
}

std::vector<MacroRoute> segment_curve_routes(std::uint8_t first, std::uint8_t last,
                                             bool exhausted) {
  std::vector<MacroRoute> out;
  if (exhausted || first > last) return out;
  out.reserve(static_cast<std::size_t>(last - first) + 1);
  // The counter is wider than the slot type so that last = 255 ends the loop; a uint8_t would wrap
  // to 0 and never exceed last.
  for (unsigned slot = first; slot <= last; ++slot) {
    MacroRoute route;
    route.depth = MappingValue{kSegmentCurveRouteDepth};
    route.target = {NodeId{5},
                    ParameterKey{ParameterKeyCode::SegmentCurve, static_cast<std::uint8_t>(slot)}};
    out.push_back(route);
  }
  return out;
}

}  // namespace synth
