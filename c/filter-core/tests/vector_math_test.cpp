#include "filter/vector_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace filter {
namespace {

// The vector forms' documented bound against the scalar functions.
constexpr std::uint64_t kBoundUlp = 4;

// Distance in representable binary64 values between a and b (0 for equal, including
// +0 and -0; both NaN counts as equal, one NaN as infinitely far).
std::uint64_t ulp_distance(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : UINT64_MAX;
  const auto ordered = [](double x) {
    const std::int64_t i = std::bit_cast<std::int64_t>(x);
    return i < 0 ? std::int64_t{INT64_MIN} - i : i;
  };
  const std::int64_t ia = ordered(a), ib = ordered(b);
  return ia > ib ? static_cast<std::uint64_t>(ia - ib) : static_cast<std::uint64_t>(ib - ia);
}

// A dense uniform grid over [low, high] and magnitudes from 1e-300 up to `largest` of
// the given signs, log-spaced: the whole range and the small arguments near 0.
std::vector<double> arguments(double low, double high, double largest, bool negative,
                              bool positive) {
  std::vector<double> out = {0.0, -0.0};
  constexpr int kGrid = 200000;
  for (int i = 0; i <= kGrid; ++i) out.push_back(low + (high - low) * i / kGrid);
  for (double m = 1e-300; m <= largest; m *= 1.0137) {
    if (positive) out.push_back(m);
    if (negative) out.push_back(-m);
  }
  out.push_back(largest);
  if (negative) out.push_back(-largest);
  return out;
}

struct FunctionCase {
  const char* name;
  void (*vector)(const double*, double*) noexcept;
  double (*scalar)(double);
  std::vector<double> fed;
};

// The ranges the synthesizer feeds: the ladder's stage outputs and input stage (clamped
// to +-1e6) through tanh, -2 |v| through exp, -2 (M - m) through expm1; the additive
// partials' phases in radians (a cycle plus phase offset and modulation) through sin.
TEST(VectorMath, VectorFormsStayWithinTheirBoundOfTheScalarFunctions) {
  if (!vector_math_wide()) GTEST_SKIP() << "scalar road: the functions are the scalar ones";
  const FunctionCase cases[] = {
      {"tanh", tanh4, [](double x) { return std::tanh(x); },
       arguments(-25.0, 25.0, 1e6, true, true)},
      {"exp", exp4, [](double x) { return std::exp(x); }, arguments(-750.0, 0.0, 2e6, true, false)},
      {"expm1", expm1_4, [](double x) { return std::expm1(x); },
       arguments(-60.0, 0.0, 2e6, true, false)},
      {"sin", sin4, [](double x) { return std::sin(x); },
       arguments(-1000.0, 1000.0, 1e5, true, true)},
  };
  for (const FunctionCase& k : cases) {
    std::uint64_t worst = 0;
    double worst_at = 0.0;
    for (std::size_t i = 0; i + 4 <= k.fed.size(); i += 4) {
      double out[4];
      k.vector(&k.fed[i], out);
      for (int lane = 0; lane < 4; ++lane) {
        const std::uint64_t d = ulp_distance(out[lane], k.scalar(k.fed[i + lane]));
        if (d > worst) {
          worst = d;
          worst_at = k.fed[i + lane];
        }
      }
    }
    EXPECT_LE(worst, kBoundUlp) << k.name << " at " << worst_at;
    std::printf("%s: %zu arguments, largest distance %llu ulp at %.17g\n", k.name, k.fed.size(),
                static_cast<unsigned long long>(worst), worst_at);
  }
}

// Each lane is its own: a value gives the same result in every lane and beside any
// neighbours, so packing independent calls keeps results whatever shares the call.
TEST(VectorMath, LanesDoNotDependOnTheirNeighbours) {
  const double values[] = {0.3, -2.5, 1e-9, 17.0};
  for (auto f : {tanh4, exp4, expm1_4, sin4}) {
    double together[4];
    f(values, together);
    for (int lane = 0; lane < 4; ++lane) {
      const double alone[4] = {values[lane], values[lane], values[lane], values[lane]};
      double out[4];
      f(alone, out);
      for (int j = 0; j < 4; ++j)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(out[j]),
                  std::bit_cast<std::uint64_t>(together[lane]));
    }
  }
}

}  // namespace
}  // namespace filter
