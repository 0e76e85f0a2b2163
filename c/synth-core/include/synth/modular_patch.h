#pragma once
// The modular patch record as the compile-time checks read it: the nodes with their
// identities, kinds and authored parameters, the voice settings and the master controls.
// The graph's cables and assets join this record where the compiler needs them.

#include <optional>
#include <vector>

#include "synth/modular_ids.h"
#include "synth/node_kind.h"
#include "synth/patch_parameters.h"
#include "synth/performance_controls.h"

namespace synth {

// Reference frequency (Hz) when the patch overrides it, transpose (semitones), fine
// (cents).
struct MasterControls {
  std::optional<double> reference_hz;
  float transpose = 0.0f;
  float fine = 0.0f;
};

struct ModularPatchNode {
  NodeId id;
  NodeKind kind;
  PatchParameters parameters;
};

struct ModularPatch {
  std::vector<ModularPatchNode> nodes;
  PatchVoiceSettings voice;
  MasterControls master;
  MonoControls mono{3, 0.0f, 0.0f, 1, 0, 1, 0};
};

}  // namespace synth
