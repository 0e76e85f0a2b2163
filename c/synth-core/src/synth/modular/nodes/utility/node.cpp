/*
 * Implements six small node kinds behind one switch: performance pass-through, mixer, Vca,
 * two-operand math, constant and output. UtilityNode::create fixes the kind and operation, and the
 * three process_frame forms all call the frame template, which differs only in sample and control
 * precision. The node carries little state: the Vca's curve with its denominator and the binary64
 * Output's balance roots, both of them caches refreshed from the controls.
 */
#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "synth/modular/nodes/utility/output_frame.h"
#include "synth/numeric.h"
#include "synth/utility_node.h"

namespace synth {
namespace {

// Only too few is a failure; longer spans are accepted and the surplus is ignored.
void require(std::size_t have, std::size_t need) noexcept {
  if (have < need) invariant_failure("utility node: fewer ports or controls than its kind reads");
}

// The Vca's curve cache from its third control.
void prime_curve(UtilityNode& n, float c) noexcept {
  if (!std::isfinite(c)) {
    n.curve = 0.0f;
    n.curve_denominator = 0.0;
    return;
  }
  // Clamping before the comparison means that 9 and 10 both become 8 and share one cached
  // denominator. The bit test skips expm1 while the control holds still.
  c = clamp_keep_nan(c, 0.0f, 8.0f);
  if (std::bit_cast<std::uint32_t>(c) != std::bit_cast<std::uint32_t>(n.curve)) {
    n.curve = c;
    n.curve_denominator = c == 0.0f ? 0.0 : std::expm1(static_cast<double>(c));
  }
}

// Minimum and maximum follow fmin/fmax: a NaN operand gives the other one. A NaN b leaves
// Clamp without bounds, so a passes through (the comparisons with NaN are false) rather
// than silencing the path.
template <typename T>
T math(MathOperation op, T a, T b) noexcept {
  switch (op) {
    case MathOperation::Subtract:
      return a - b;
    case MathOperation::Multiply:
      return a * b;
    case MathOperation::Minimum:
      return std::isnan(a) || b < a ? b : a;
    case MathOperation::Maximum:
      return std::isnan(a) || b > a ? b : a;
    case MathOperation::Absolute:
      return std::fabs(a);
    // The bound's sign is dropped so that the lower limit cannot exceed the upper: b = -0.5 still
    // clamps 0.8 to 0.5.
    case MathOperation::Clamp: {
      const T m = std::fabs(b);
      return clamp_keep_nan(a, -m, m);
    }
    case MathOperation::Add:
    default:
      return a + b;
  }
}

// One frame with samples of type S (the arithmetic) and controls of type P (widened).
template <typename S, typename P>
void frame(UtilityNode& n, std::span<const S> in, std::span<const P> c,
           std::span<const S> performance, std::span<S> out) noexcept {
  const auto p = [&](std::size_t i) { return static_cast<S>(c[i]); };
  switch (n.kind) {
    case UtilityKind::Performance:
      require(out.size(), 8);
      require(performance.size(), 8);
      for (std::size_t i = 0; i < 8; ++i) out[i] = performance[i];
      break;
    case UtilityKind::Mixer:
      require(in.size(), 4);
      require(c.size(), 4);
      require(out.size(), 1);
      // The brackets fix the order of summation. Floating-point addition is not associative, so
      // regrouping could change the low bits of the mix.
      out[0] = ((in[0] * p(0) + in[1] * p(1)) + in[2] * p(2)) + in[3] * p(3);
      break;
    case UtilityKind::Vca: {
      require(in.size(), 2);
      require(c.size(), 3);
      require(out.size(), 1);
      // The curve is narrowed to binary32 even when the controls are binary64, so the cache has
      // one key type for every instantiation.
      prime_curve(n, static_cast<float>(c[2]));
      const S u = in[1] + p(1);
      S r = 0;
      // A NaN or infinite control sum gives silence. Positive infinity lands here too, and not in
      // the full-gain branch below, so the order of these tests matters.
      if (!std::isfinite(u) || u <= S(0)) {
        r = 0;
      } else if (u >= S(1)) {
        r = 1;
      } else if (n.curve != 0.0f) {
        // Exponential response scaled to meet 0 and 1 at the ends. With curve 2 and u = 0.5 it is
        // expm1(1) / expm1(2), about 0.269, where a zero curve gives 0.5. The nonzero test also
        // keeps the zero denominator out of the division.
        r = static_cast<S>(std::expm1(static_cast<double>(u) * static_cast<double>(n.curve)) /
                           n.curve_denominator);
      } else {
        r = u;
      }
      out[0] = in[0] * r * p(0);
      break;
    }
    case UtilityKind::Math: {
      require(in.size(), n.operation == MathOperation::Absolute ? 1 : 2);
      require(c.size(), 2);
      require(out.size(), 1);
      // Absolute may be wired with a single input, so in[1] must not be read for it.
      const S b = n.operation == MathOperation::Absolute ? S(0) : in[1];
      // The scale and offset apply after the operation: 3 times 0.5 with scale 2 and offset 1
      // gives 4.
      out[0] = math(n.operation, in[0], b) * p(0) + p(1);
      break;
    }
    case UtilityKind::Constant:
      require(c.size(), 1);
      require(out.size(), 1);
      out[0] = p(0);
      break;
    case UtilityKind::Output: {
      // Chosen at compile time because the shared binary64 function takes only double spans. It
      // keeps its roots in the node, while the binary32 branch takes them anew each frame.
      if constexpr (std::is_same_v<S, double>) {
        output_frame_binary64(n, in, c, out);
      } else {
        require(in.size(), 2);
        require(c.size(), 2);
        require(out.size(), 2);
        const S g = p(0);
        const S balance = p(1);
        // Balance 0 leaves both sides at the plain gain, 0.5 gives factors of about 0.707 and
        // 1.225, and 1 silences the left. The roots are real only for a balance within -1..1.
        out[0] = g * in[0] * std::sqrt(S(1) - balance);
        out[1] = g * in[1] * std::sqrt(S(1) + balance);
      }
      break;
    }
  }
}

}  // namespace

UtilityNode UtilityNode::create(const NodeKind& kind, std::span<const float> controls) noexcept {
  UtilityNode n;
  switch (kind.code) {
    case NodeKindCode::Performance:
      n.kind = UtilityKind::Performance;
      break;
    case NodeKindCode::Mixer:
      n.kind = UtilityKind::Mixer;
      break;
    case NodeKindCode::Vca:
      n.kind = UtilityKind::Vca;
      require(controls.size(), 3);
      prime_curve(n, controls[2]);
      break;
    case NodeKindCode::Math:
      n.kind = UtilityKind::Math;
      // A size above 6 selects Add; it does not fail.
      n.operation = kind.size <= 6 ? static_cast<MathOperation>(kind.size) : MathOperation::Add;
      break;
    case NodeKindCode::Constant:
      n.kind = UtilityKind::Constant;
      break;
    case NodeKindCode::Output:
      n.kind = UtilityKind::Output;
      break;
    default:
      invariant_failure(
          "internal error: entered unreachable code: construction bound an ordinary utility node");
  }
  return n;
}

void UtilityNode::process_frame(std::span<const float> in, std::span<const float> c,
                                std::span<const float> performance, std::span<float> out) noexcept {
  frame<float, float>(*this, in, c, performance, out);
}

void UtilityNode::process_frame(std::span<const double> in, std::span<const float> c,
                                std::span<const double> performance,
                                std::span<double> out) noexcept {
  frame<double, float>(*this, in, c, performance, out);
}

void UtilityNode::process_frame_binary64_params(std::span<const double> in,
                                                std::span<const double> c,
                                                std::span<const double> performance,
                                                std::span<double> out) noexcept {
  frame<double, double>(*this, in, c, performance, out);
}

void UtilityNode::copy_from_checkpoint(const UtilityNode& other) noexcept {
  // Only the kind has to match. The assignment then takes the operation and both caches from the
  // checkpoint.
  if (other.kind != kind) {
    invariant_failure("internal error: entered unreachable code: checkpoint utility kind");
  }
  *this = other;
}

}  // namespace synth
