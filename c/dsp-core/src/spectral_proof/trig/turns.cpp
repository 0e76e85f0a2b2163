#include <cmath>
#include <cstdint>
#include <optional>

#include "dsp/enclosure.h"
#include "dsp/spectral_proof/trig.h"

namespace dsp {
namespace {

using Int128 = __int128;

constexpr double kQuarterSine[4] = {0.0, 1.0, 0.0, -1.0};
constexpr double kQuarterCosine[4] = {1.0, 0.0, -1.0, 0.0};

TurnSinCos quarter_turn(std::uint32_t q) {
  return {true, Enclosure::point(kQuarterSine[q]), Enclosure::point(kQuarterCosine[q])};
}

// An integer as binary64; beyond 2^53 the conversion may round, so it is widened by a
// step each way.
Enclosure integer_enclosure(Int128 v) {
  const double d = static_cast<double>(v);
  constexpr Int128 kExactLimit = Int128{1} << 53;
  if (v > kExactLimit || v < -kExactLimit) return {next_down(d), next_up(d)};
  return Enclosure::point(d);
}

Enclosure half_pi() {
  const Enclosure pi = *pi_enclosure();
  return {next_down(0.5 * pi.lower), next_up(0.5 * pi.upper)};
}

Enclosure two_pi() {
  const Enclosure pi = *pi_enclosure();
  return {next_down(2.0 * pi.lower), next_up(2.0 * pi.upper)};
}

TurnSinCos evaluate(Enclosure radians, std::uint32_t quadrant) {
  const SinCos small = sin_cos_kernel(radians);
  const SinCos turned = rotate_quadrant(small.sine, small.cosine, quadrant);
  return {true, turned.sine, turned.cosine};
}

}  // namespace

std::optional<Enclosure> pi_enclosure() noexcept {
  // The binary64 nearest to pi lies below it; the next value up lies above.
  static const std::optional<Enclosure> cell = Enclosure{3.141592653589793, 3.1415926535897936};
  return cell;
}

TurnSinCos turn_sincos_rational(std::int64_t a, std::uint64_t b) noexcept {
  if (b == 0) return {};
  const Int128 n = b;
  Int128 g = Int128{a} % n;
  if (g < 0) g += n;
  // The nearest quarter turn, halves rounded up: 0 <= h <= 4.
  const Int128 h = (8 * g + n) / (2 * n);
  const auto quadrant = static_cast<std::uint32_t>(h % 4);
  const Int128 residual = 4 * g - h * n;
  if (residual == 0) return quarter_turn(quadrant);
  // residual / b quarter turns, |r| <= 1/2, in radians.
  const Enclosure quarters = Enclosure::div(integer_enclosure(residual), integer_enclosure(n));
  return evaluate(Enclosure::mul(quarters, half_pi()), quadrant);
}

TurnSinCos turn_sincos_interval(double a, double b) noexcept {
  if (!std::isfinite(a) || !std::isfinite(b)) return {};
  const double f = a - std::trunc(a);
  const double m = std::round(4.0 * f);  // -4 ..= 4, halves away from zero
  const auto quadrant = static_cast<std::uint32_t>(static_cast<std::int32_t>(m)) & 3u;
  const double o = m / 4.0;
  TurnSinCos at_a;
  if (f == o) {
    at_a = quarter_turn(quadrant);
  } else {
    const double d = f - o;  // |d| <= 1/8, not zero
    at_a = evaluate(Enclosure::mul({next_down(d), next_up(d)}, two_pi()), quadrant);
  }
  if (a == b) return at_a;

  const double w = next_up(b - a);
  if (!std::isfinite(w) || w >= 0.25) return {true, {-1.0, 1.0}, {-1.0, 1.0}};
  // The most sine or cosine can change over the interval: 2 pi times its width.
  const Enclosure tau = two_pi();
  const double lo = tau.lower * w;
  const double hi = tau.upper * w;
  const double c = next_up(lo > hi ? lo : hi);
  if (!std::isfinite(c) || c < 0.0) return {};
  const Enclosure change{-c, c};
  return {true, Enclosure::clamp_to(Enclosure::add(at_a.sine, change), {-1.0, 1.0}),
          Enclosure::clamp_to(Enclosure::add(at_a.cosine, change), {-1.0, 1.0})};
}

}  // namespace dsp
