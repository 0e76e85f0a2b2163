/*
 * Prepares one mixture for each wavetable slot, in slot order. A slot whose bank no Moment20
 * wavetable node reads gets null; a table that is unchanged since the previous binding keeps its
 * mixture; any other goes through shape, bound and mixture preparation in turn. The first
 * preparation that fails ends the whole call with its message, and the mixtures gathered so far
 * are dropped.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/invariant.h"
#include "synth/moment_law.h"

namespace synth {

namespace {

// The position of identity t among objects sorted by identity, or none.
std::optional<std::size_t> find_sorted(std::span<const SharedWavetable> objects,
                                       WavetableBankId t) {
  // The search needs objects in ascending id order and without null entries, since the comparison
  // dereferences each one it meets.
  const auto it =
      std::lower_bound(objects.begin(), objects.end(), t,
                       [](const SharedWavetable& w, WavetableBankId id) { return w->id < id; });
  if (it == objects.end() || (*it)->id != t) return std::nullopt;
  return static_cast<std::size_t>(it - objects.begin());
}

}  // namespace

std::string_view phase_source_law_name(PhaseSourceLaw law) noexcept {
  switch (law) {
    case PhaseSourceLaw::LegacyPoint:
      return "LegacyPoint";
    case PhaseSourceLaw::Reconstructed20:
      return "Reconstructed20";
    case PhaseSourceLaw::Moment20:
      return "Moment20";
  }
  return "LegacyPoint";
}

std::expected<std::vector<SharedMixture>, std::string> MomentLaw::bind_wavetables(
    std::span<const WavetableBankId> slots, const MomentProgram& program,
    const MomentPrevious* previous) {
  std::vector<SharedMixture> out;
  out.reserve(slots.size());
  for (const WavetableBankId t : slots) {
    const bool used =
        std::any_of(program.nodes.begin(), program.nodes.end(), [&](const NodeDescriptor& n) {
          return n.kind == NodeKindCode::Wavetable && n.law == PhaseSourceLaw::Moment20 &&
                 n.bank == t;
        });
    if (!used) {
      // The null entry keeps the result's positions in step with slots.
      out.push_back(nullptr);
      continue;
    }
    const auto compiled = std::find_if(program.wavetables.begin(), program.wavetables.end(),
                                       [&](const SharedWavetable& w) { return w && w->id == t; });
    // A node refers to this bank, so its table must be among the compiled ones; the code below
    // dereferences it.
    if (compiled == program.wavetables.end()) {
      base::fail_invariant("compiled wavetable identity");
    }
    if (previous != nullptr) {
      const auto old_at = find_sorted(previous->objects, t);
      const auto new_at = find_sorted(previous->next_objects, t);
      // A matching id is not enough: both lists must hold the very same object, so a new table
      // under an old id gets a new mixture. Mixtures are looked up by the position in the old
      // object list, and a missing or null one there falls through to a fresh build.
      if (old_at && new_at && previous->objects[*old_at] == previous->next_objects[*new_at] &&
          *old_at < previous->mixtures.size() && previous->mixtures[*old_at]) {
        out.push_back(previous->mixtures[*old_at]);
        continue;
      }
    }
    auto shape = ReconstructionShape::plan(**compiled);
    if (!shape) return std::unexpected("invalid wavetable: " + dsp::debug_text(shape.error()));
    std::optional<ReconstructionBound> bound = ReconstructionBound::compute(
        PreparedReconstruction::build(std::move(*shape), std::nullopt));
    if (!bound) return std::unexpected(harmonic_preparation_message());
    auto mixture = WavetableMixture::prepare(*bound);
    if (!mixture) return std::unexpected(mixture_preparation_message(mixture.error()));
    out.push_back(std::move(*mixture));
  }
  return out;
}

}  // namespace synth
