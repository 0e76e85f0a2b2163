#pragma once
// The modular patch record as the compile-time checks read it: the nodes with their
// identities, kinds and authored parameters, the voice settings and the master controls.
// The graph's cables and assets join this record where the compiler needs them.

#include <cstdint>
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

// A node with its authored parameters and the numeric laws it was written for.
struct ModularPatchNode {
  NodeId id;
  NodeKind kind;
  PatchParameters parameters;
  bool accurate_phase = false;
  bool binary64_tuning = false;
  bool binary64_oscillator = false;
  bool binary64_filter = false;
  bool binary64_function = false;
  bool binary64_fm = false;
};

// Render quality 0, 1, 2: rate-dependent sizes scale by 1, 2 and 4.
using RenderQuality = std::uint8_t;

struct ModularPatch {
  std::vector<ModularPatchNode> nodes;
  std::uint32_t schema_version = 27;
  float output_gain = 0.5f;
  RenderQuality render_quality = 0;
  bool precise_controls = false;
  bool binary64_signals = false;
  bool binary64_parameters = false;
  bool binary64_targets = false;
  bool binary64_mappings = false;
  PatchVoiceSettings voice;
  MasterControls master;
  MonoControls mono{3, 0.0f, 0.0f, 1, 0, 1, 0};
};

// The factory preset selected by a byte; 0 and anything outside 1..27 is the initial
// patch, and until the preset builders exist every kind is.
ModularPatch authored_factory_preset(std::uint8_t kind);

}  // namespace synth
