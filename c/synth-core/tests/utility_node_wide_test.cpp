// The binary64 render path of the utility nodes: binary32 controls widened or binary64
// controls, arithmetic in binary64.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "synth/utility_node.h"

namespace synth {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One output port of the same frame computed twice; the signals are binary64 in both, and the
// fields differ just in the width of the controls.
struct Frames {
  double narrow_params;  // binary32 controls
  double wide_params;    // binary64 controls
};

// Runs one frame through both entry points and returns the chosen port. The second node is copied
// before either has processed anything, so what one path caches cannot reach the other.
Frames frames(const NodeKind& kind, std::vector<double> in, std::vector<double> c,
              std::size_t output = 0) {
  std::vector<float> narrow(c.begin(), c.end());
  UtilityNode a = UtilityNode::create(kind, narrow);
  UtilityNode b = a;
  // The -7 fill makes a port that was never written stand out, since several cases expect 0.
  std::vector<double> out_a(8, -7.0), out_b(8, -7.0);
  a.process_frame(std::span<const double>(in), narrow, {}, out_a);
  b.process_frame_binary64_params(in, c, {}, out_b);
  return {out_a[output], out_b[output]};
}

TEST(UtilityNodeWide, ComputesEachKindInBinary64) {
  struct Case {
    const char* what;
    NodeKind kind;
    std::vector<double> in, c;
    std::size_t output;
    double expected;
  };
  const double third = 1.0 / 3.0;
  // Every control here is exact in binary32, so both paths must give the same bits, while inputs
  // such as 1/3 would expose a signal narrowed on the way. In the mixer row the order matters:
  // 1e-17 is lost against 1/3, and adding then subtracting 1 leaves slightly less than 1/3. A
  // finite VCA control of 3 is held to 1, giving 2 x 0.5 = 1, but an infinite one is silent.
  const Case cases[] = {
      {"mixer sums in order",
       NodeKind{NodeKindCode::Mixer},
       {third, 1e-17, 1.0, -1.0},
       {1, 1, 1, 1},
       0,
       ((third + 1e-17) + 1.0) - 1.0},
      {"linear vca", NodeKind{NodeKindCode::Vca}, {1.0, 0.25}, {1, 0, 0}, 0, 0.25},
      {"curved vca",
       NodeKind{NodeKindCode::Vca},
       {1.0, 0.5},
       {1, 0, 8},
       0,
       std::expm1(4.0) / std::expm1(8.0)},
      {"vca below zero is silent", NodeKind{NodeKindCode::Vca}, {1.0, -0.5}, {1, 0, 0}, 0, 0.0},
      {"vca NaN control is silent", NodeKind{NodeKindCode::Vca}, {1.0, kNaN}, {1, 0, 0}, 0, 0.0},
      {"vca infinite control is silent",
       NodeKind{NodeKindCode::Vca},
       {1.0, std::numeric_limits<double>::infinity()},
       {1, 0, 0},
       0,
       0.0},
      {"vca at 3 is full gain", NodeKind{NodeKindCode::Vca}, {0.5, 3.0}, {2, 0, 8}, 0, 1.0},
      {"minimum of NaN a", NodeKind{NodeKindCode::Math, 3}, {kNaN, 2.0}, {1, 0}, 0, 2.0},
      {"minimum of NaN b", NodeKind{NodeKindCode::Math, 3}, {-2.0, kNaN}, {1, 0}, 0, -2.0},
      {"maximum of NaN a", NodeKind{NodeKindCode::Math, 4}, {kNaN, 2.0}, {1, 0}, 0, 2.0},
      {"maximum of NaN b", NodeKind{NodeKindCode::Math, 4}, {-2.0, kNaN}, {1, 0}, 0, -2.0},
      {"clamp to |b|", NodeKind{NodeKindCode::Math, 6}, {5.0, -2.0}, {1, 0}, 0, 2.0},
      {"clamp with NaN b passes a", NodeKind{NodeKindCode::Math, 6}, {5.0, kNaN}, {1, 0}, 0, 5.0},
      {"scale and offset",
       NodeKind{NodeKindCode::Math, 1},
       {third, 1.0},
       {2, 0.5},
       0,
       (third - 1.0) * 2.0 + 0.5},
      {"constant", NodeKind{NodeKindCode::Constant}, {}, {0.5}, 0, 0.5},
      {"balance -1 left",
       NodeKind{NodeKindCode::Output},
       {0.5, 0.5},
       {2, -1},
       0,
       2.0 * 0.5 * std::sqrt(2.0)},
      {"balance -1 right", NodeKind{NodeKindCode::Output}, {0.5, 0.5}, {2, -1}, 1, 0.0},
      {"balance 0 passes", NodeKind{NodeKindCode::Output}, {third, -third}, {1, 0}, 1, -third},
  };
  for (const Case& k : cases) {
    const Frames f = frames(k.kind, k.in, k.c, k.output);
    EXPECT_EQ(f.narrow_params, k.expected) << k.what;
    EXPECT_EQ(f.wide_params, k.expected) << k.what;
  }
}

TEST(UtilityNodeWide, Binary64ControlsAreNotNarrowed) {
  const Frames f = frames(NodeKind{NodeKindCode::Constant}, {}, {0.1});
  EXPECT_EQ(f.wide_params, 0.1);
  // 0.1 has no exact binary32 form, so the narrow path yields about 0.1000000015. This is the one
  // place where the two paths are expected to differ.
  EXPECT_EQ(f.narrow_params, static_cast<double>(0.1f));
}

TEST(UtilityNodeWide, PerformanceSignalsPassUnchanged) {
  UtilityNode n = UtilityNode::create(NodeKind{NodeKindCode::Performance}, {});
  // 440.1, -0.1 and 0.3 are inexact in binary32, so a detour through float would change them.
  const std::vector<double> perf = {440.1, 69, 1, 0.5, 0.25, 0.125, -0.1, 0.3};
  std::vector<double> out(8, 0.0);
  n.process_frame_binary64_params({}, {}, perf, out);
  EXPECT_EQ(out, perf);
}

TEST(UtilityNodeWide, VcaCacheFollowsTheResponseBits) {
  // Creation already caches the denominator for curve 2, so the next line can plant a wrong value
  // and see whether a frame replaces it.
  UtilityNode n = UtilityNode::create(NodeKind{NodeKindCode::Vca}, std::vector<float>{1, 0, 2});
  n.curve_denominator = 5.0;  // the same bits must not recompute it
  std::vector<double> out(1);
  n.process_frame_binary64_params(std::vector<double>{1.0, 0.5}, std::vector<double>{1, 0, 2}, {},
                                  out);
  EXPECT_EQ(n.curve_denominator, 5.0);
  // NaN has other bits than 2, so the cache is refreshed. It is taken as curve 0, which is the
  // linear response: 1.0 x 0.5 = 0.5, with no denominator in use.
  n.process_frame_binary64_params(std::vector<double>{1.0, 0.5}, std::vector<double>{1, 0, kNaN},
                                  {}, out);
  EXPECT_EQ(n.curve, 0.0f);
  EXPECT_EQ(n.curve_denominator, 0.0);
  EXPECT_EQ(out[0], 0.5);
}

// The Output keeps its balance roots while the balance's bits stay; each frame must still
// give the direct formula's bits, also when the balance moves by one ulp, changes the sign
// of a zero or is NaN, in both control widths.
TEST(UtilityNodeWide, OutputBalanceRootsFollowTheBalanceBits) {
  // Repeated entries reuse the cached roots, and their neighbours force new ones. The one-ulp step
  // exists just in binary64: narrowed to float it is 0.25 again, so the narrow node sees three
  // equal balances in a row.
  const double balances[] = {
      0.25, 0.25, std::nextafter(0.25, 1.0), 0.0, -0.0, -0.0, -1.0, kNaN, kNaN, 0.5, 1.0, -0.75};
  // Both nodes live through the whole loop, because the cache is tested by what the previous frame
  // left in it.
  UtilityNode wide = UtilityNode::create(NodeKind{NodeKindCode::Output}, {});
  UtilityNode narrow = wide;
  const std::vector<double> in = {0.3, -0.7};
  for (const double b : balances) {
    const double g = 0.8;
    std::vector<double> out(2), out_narrow(2);
    wide.process_frame_binary64_params(in, std::vector<double>{g, b}, {}, out);
    const std::vector<float> c = {static_cast<float>(g), static_cast<float>(b)};
    narrow.process_frame(std::span<const double>(in), c, {}, out_narrow);
    // The narrow path's expected values start from the rounded floats, widened again; 0.8f is not
    // 0.8, so the wide formula's inputs would give other bits.
    const double gn = static_cast<double>(c[0]), bn = static_cast<double>(c[1]);
    const double want[] = {g * in[0] * std::sqrt(1.0 - b), g * in[1] * std::sqrt(1.0 + b)};
    const double want_narrow[] = {gn * in[0] * std::sqrt(1.0 - bn),
                                  gn * in[1] * std::sqrt(1.0 + bn)};
    for (std::size_t k = 0; k < 2; ++k) {
      // Comparing bits lets NaN match NaN and tells the zeros apart: at balance -1 the right side
      // is a negative product times 0, which is -0.0.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(out[k]), std::bit_cast<std::uint64_t>(want[k]))
          << b << " " << k;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(out_narrow[k]),
                std::bit_cast<std::uint64_t>(want_narrow[k]))
          << b << " " << k;
    }
  }
}

}  // namespace
}  // namespace synth
