#pragma once
// Whether a modular patch uses the DAHDSR contour features (a contour-envelope node, or
// per-partial envelope parameters); the patch validator refuses those in patches whose
// schema predates them.

#include <cstdint>
#include <span>
#include <variant>

namespace synth {

// Catalog values the probe looks for.
inline constexpr std::uint32_t kNodeKindContourEnvelope = 33;
// PartialEnvelopeAmount, PartialDelay, PartialAttack, PartialHold, PartialDecay,
// PartialSustain, PartialRelease, PartialAttackCurve, PartialDecayCurve,
// PartialReleaseCurve, PartialEnvelopeRetrigger.
inline constexpr std::uint32_t kParameterPartialEnvelopeAmount = 174;
inline constexpr std::uint32_t kParameterPartialEnvelopeRetrigger = 184;

// One parameter assignment of a node; indexed parameters carry their index beside the
// identifier. A patch stores its values in one of two widths.
template <typename T>
struct ParameterAssignment {
  std::uint32_t id = 0;
  std::uint32_t index = 0;
  T value = 0;
};

// A node as the validator sees it: its kind and its assignments.
struct PatchNode {
  std::uint32_t kind = 0;
  std::variant<std::span<const ParameterAssignment<float>>,
               std::span<const ParameterAssignment<double>>>
      parameters;
};

// True at the first node that is a contour envelope or sets a per-partial envelope
// parameter (any index). An empty patch answers false.
bool uses_contour_semantics(std::span<const PatchNode> nodes) noexcept;

}  // namespace synth
