#include <bit>
#include <cmath>

#include "synth/numeric.h"
#include "synth/utility_node.h"

namespace synth {
namespace {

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
  c = clamp_keep_nan(c, 0.0f, 8.0f);
  if (std::bit_cast<std::uint32_t>(c) != std::bit_cast<std::uint32_t>(n.curve)) {
    n.curve = c;
    n.curve_denominator = c == 0.0f ? 0.0 : std::expm1(static_cast<double>(c));
  }
}

float math(MathOperation op, float a, float b) noexcept {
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
    case MathOperation::Clamp: {
      const float m = std::fabs(b);
      return clamp_keep_nan(a, -m, m);
    }
    case MathOperation::Add:
    default:
      return a + b;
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
  switch (kind) {
    case UtilityKind::Performance:
      require(out.size(), 8);
      require(performance.size(), 8);
      for (std::size_t i = 0; i < 8; ++i) out[i] = performance[i];
      break;
    case UtilityKind::Mixer:
      require(in.size(), 4);
      require(c.size(), 4);
      require(out.size(), 1);
      out[0] = ((in[0] * c[0] + in[1] * c[1]) + in[2] * c[2]) + in[3] * c[3];
      break;
    case UtilityKind::Vca: {
      require(in.size(), 2);
      require(c.size(), 3);
      require(out.size(), 1);
      prime_curve(*this, c[2]);
      const float u = in[1] + c[1];
      float r = 0.0f;
      if (!std::isfinite(u) || u <= 0.0f) {
        r = 0.0f;
      } else if (u >= 1.0f) {
        r = 1.0f;
      } else if (curve != 0.0f) {
        r = static_cast<float>(std::expm1(static_cast<double>(u) * static_cast<double>(curve)) /
                               curve_denominator);
      } else {
        r = u;
      }
      out[0] = in[0] * r * c[0];
      break;
    }
    case UtilityKind::Math: {
      require(in.size(), operation == MathOperation::Absolute ? 1 : 2);
      require(c.size(), 2);
      require(out.size(), 1);
      const float b = operation == MathOperation::Absolute ? 0.0f : in[1];
      out[0] = math(operation, in[0], b) * c[0] + c[1];
      break;
    }
    case UtilityKind::Constant:
      require(c.size(), 1);
      require(out.size(), 1);
      out[0] = c[0];
      break;
    case UtilityKind::Output: {
      require(in.size(), 2);
      require(c.size(), 2);
      require(out.size(), 2);
      const float g = c[0];
      const float p = c[1];
      out[0] = g * in[0] * std::sqrt(1.0f - p);
      out[1] = g * in[1] * std::sqrt(1.0f + p);
      break;
    }
  }
}

void UtilityNode::copy_from_checkpoint(const UtilityNode& other) noexcept {
  if (other.kind != kind) {
    invariant_failure("internal error: entered unreachable code: checkpoint utility kind");
  }
  *this = other;
}

}  // namespace synth
