/*
 * Reports whether a patch uses contour envelopes, stopping at the first node that is of that kind
 * or has an assigned parameter id in one inclusive range.
 */
#include "synth/contour_probe.h"

namespace synth {

bool uses_contour_semantics(std::span<const PatchNode> nodes) noexcept {
  for (const PatchNode& node : nodes) {
    if (node.kind == kNodeKindContourEnvelope) return true;
    const bool found = std::visit(
        [](auto assignments) {
          for (const auto& a : assignments) {
            if (a.id >= kParameterPartialEnvelopeAmount &&
                a.id <= kParameterPartialEnvelopeRetrigger) {
              return true;
            }
          }
          return false;
        },
        node.parameters);
    if (found) return true;
  }
  // Reached for an empty list too.
  return false;
}

}  // namespace synth
