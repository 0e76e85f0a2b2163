#pragma once
// The modular patch document: nodes with their identities, kinds, authored parameters and
// numeric laws; the cables, parameter modulation routes and macros between them; the
// patch's asset banks; the voice, performance, master and tuning settings; the schema
// version and the patch-wide numeric laws. The compiler checks it and compiles a copy;
// it never changes the document.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "synth/modular_ids.h"
#include "synth/node_kind.h"
#include "synth/patch_parameters.h"
#include "synth/performance_controls.h"
#include "synth/phase_source_law.h"
#include "synth/prepared_sample.h"
#include "synth/tuning_table.h"
#include "synth/wavetable/bank.h"
#include "synth/wavetable/bank_reuse.h"

namespace synth {

// Reference frequency (Hz) when the patch overrides it, transpose (semitones), fine
// (cents).
struct MasterControls {
  std::optional<double> reference_hz;
  float transpose = 0.0f;
  float fine = 0.0f;
};

// A saved mapping scalar (cable scale and offset, route and macro depths, macro values):
// binary32 or binary64 by the patch's mapping law.
using MappingValue = ParameterValue;

// A port of a node, by its index in the kind's input or output catalog.
struct Endpoint {
  NodeId node;
  std::uint32_t port = 0;
  friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

// An output feeding an input: to += scale x from + offset.
struct Cable {
  Endpoint from;
  Endpoint to;
  MappingValue scale{1.0f};
  MappingValue offset{0.0f};
};

// An output modulating a parameter: target += scale x source + offset.
struct ModulationRoute {
  Endpoint source;
  ParameterAddress target;
  MappingValue scale{1.0f};
  MappingValue offset{0.0f};
};

struct MacroRoute {
  MappingValue depth{1.0f};
  ParameterAddress target;
};

struct PatchMacro {
  std::string name;
  std::vector<MacroRoute> routes;
  MappingValue value{0.0f};
  std::uint32_t id = 0;
};

// A node with its authored parameters and the numeric laws it was written for. Its
// parameter map precision is the domain of `parameters`.
struct ModularPatchNode {
  NodeId id;
  NodeKind kind;
  PatchParameters parameters;
  std::optional<std::uint32_t> stochastic_origin;
  std::optional<std::uint8_t> source_filter_law;  // 0 or 1
  PhaseSourceLaw phase_source_law = PhaseSourceLaw::LegacyPoint;
  bool accurate_lfo_phase = false;
  bool accurate_phase = false;
  bool binary64_tuning = false;
  bool binary64_oscillator = false;  // binary64 oscillator precision
  bool accurate_adsr = false;
  bool binary64_filter = false;
  bool binary64_function = false;
  bool binary64_fm = false;

  ParameterDomain precision() const noexcept { return parameters.domain(); }
};
using PatchNode = ModularPatchNode;

// Render quality 0, 1, 2: rate-dependent sizes scale by 1, 2 and 4.
using RenderQuality = std::uint8_t;

// `binary64_targets` is the saved target precision (every node's parameter map has it);
// `mono` with glide law 3 is a polyphonic patch (no monophonic performance settings).
struct ModularPatch {
  std::string name;
  std::vector<ModularPatchNode> nodes;
  std::vector<Cable> cables;
  std::vector<ModulationRoute> modulation_routes;
  std::vector<PatchMacro> macros;
  std::vector<WavetableBank> wavetable_banks;
  std::vector<SpectralBank> spectral_banks;
  std::vector<SampleAsset> sample_banks;
  std::optional<TuningSource> tuning_table;
  std::optional<GlobalControlMemory> global_control_memory;
  NodeId output_node;
  std::uint32_t schema_version = 27;
  RenderQuality render_quality = 0;
  bool precise_controls = false;
  bool binary64_signals = false;
  bool binary64_parameters = false;
  bool binary64_targets = false;
  bool binary64_mappings = false;
  bool accurate_adsr = false;
  PatchVoiceSettings voice;
  MasterControls master;
  MonoControls mono = kPolyphonicControls;

  bool monophonic() const noexcept { return mono.glide_law != GlideLaw::Polyphonic; }
};

// The factory patch selected by a byte; 0 and anything outside 1..27 is the base patch.
ModularPatch authored_factory_preset(std::uint8_t kind);

}  // namespace synth
