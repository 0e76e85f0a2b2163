#pragma once
// The moment phase-source law's wavetable binding: when a compiled program is installed in
// a voice, every wavetable slot that a Moment20 Wavetable node reads gets its prepared
// mixture, reused from the program being replaced when the wavetable is the very same
// object, otherwise prepared afresh.

#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "synth/modular_host.h"
#include "synth/phase_source_law.h"
#include "synth/wavetable/mixture.h"

namespace synth {

// "LegacyPoint", "Reconstructed20", "Moment20". [any thread]
std::string_view phase_source_law_name(PhaseSourceLaw law) noexcept;

using SharedWavetable = std::shared_ptr<const WavetableBank>;
using SharedMixture = std::shared_ptr<const WavetableMixture>;

// What the binding reads of a compiled program.
struct MomentProgram {
  std::span<const NodeDescriptor> nodes;        // kind, law and bank identity
  std::span<const SharedWavetable> wavetables;  // the compiled wavetables
};

// The program being replaced: its wavetable objects sorted by identity with their prepared
// mixtures (either may be null), and the new program's objects sorted by identity.
struct MomentPrevious {
  std::span<const SharedWavetable> objects;
  std::span<const SharedMixture> mixtures;  // in step with `objects`
  std::span<const SharedWavetable> next_objects;
};

struct MomentLaw {
  // One mixture (or null) per slot in slot order, or the first failure: "invalid wavetable:
  // " + its text, or "wavetable mixture preparation: " + the kind's name. A Moment20 node
  // whose wavetable the program does not hold is a broken invariant and aborts.
  // [worker]
  static std::expected<std::vector<SharedMixture>, std::string> bind_wavetables(
      std::span<const WavetableBankId> slots, const MomentProgram& program,
      const MomentPrevious* previous);
};

}  // namespace synth
