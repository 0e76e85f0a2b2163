/*
 * Turns a preset kind into a loadable document by running a fixed chain of upgrade steps over one
 * patch, changed in place. Steps for particular node kinds set flags only on matching nodes, while
 * the graph, parameter and mapping steps apply to each patch. The schema version only climbs, so
 * the highest step that applied decides the result. Loudness comes last, because the noise rule
 * reads the render quality that an override may just have replaced.
 */
#include <algorithm>

#include "sound_design/library_document.h"
#include "synth/numeric.h"
#include "synth/parameter_value_list.h"

namespace sound_design {

using synth::ModularPatch;
using synth::ModularPatchNode;
using synth::NodeKindCode;

namespace {

// Takes the maximum, so steps need not run in schema order: an oscillator patch reaches 45 first,
// and the later 41 and 44 leave it there. A patch authored at 47 stays at 47.
void raise_schema(ModularPatch& patch, std::uint32_t at_least) {
  patch.schema_version = std::max(patch.schema_version, at_least);
}

void binary64_graph(ModularPatch& patch) {
  patch.binary64_signals = true;
  patch.binary64_parameters = true;
}

// Sets `flag` on every node of the kinds; true when there was one.
template <typename Flag>
bool upgrade_nodes(ModularPatch& patch, std::initializer_list<NodeKindCode> kinds, Flag flag) {
  bool any = false;
  for (ModularPatchNode& node : patch.nodes) {
    if (std::ranges::find(kinds, node.kind.code) == kinds.end()) continue;
    flag(node);
    any = true;
  }
  // The result lets the caller raise the schema only when a node really took the new law.
  return any;
}

// Writes the level of the one source of the kinds; a missing or second source aborts.
void write_single_source_level(ModularPatch& patch, std::initializer_list<NodeKindCode> kinds,
                               float level, const char* missing, const char* second) {
  ModularPatchNode* source = nullptr;
  for (ModularPatchNode& node : patch.nodes) {
    if (std::ranges::find(kinds, node.kind.code) == kinds.end()) continue;
    if (source != nullptr) synth::invariant_failure(second);
    source = &node;
    // Written as binary32 even though the parameters are in the binary64 domain by now; the stored
    // value is the widened float, so 0.24f reads back as 0.23999999463558197.
    source->parameters.write_binary32(synth::ParameterKeyCode::Level, 0, level);
  }
  if (source == nullptr) synth::invariant_failure(missing);
}

// A multiplier on the authored gain, not a gain itself: kind 3 turns 0.5 into 1.125. Kinds without
// a case keep their authored gain.
float gain_factor(std::uint8_t kind) {
  switch (kind) {
    case 2: case 7: case 26: return 1.5f;
    case 3: return 2.25f;
    case 4: case 8: case 9: case 10: case 24: return 3.0f;
    case 5: case 12: case 13: return 2.0f;
    case 6: case 20: return 1.25f;
    case 21: return 4.0f;
    case 25: return 1.75f;
    case 11: return 6.0f;
    default: return 1.0f;
  }
}

}  // namespace

void raise_to_current(ModularPatch& patch, std::uint8_t kind, std::uint8_t quality_override) {
  if (upgrade_nodes(patch, {NodeKindCode::Oscillator}, [](ModularPatchNode& n) {
        n.accurate_phase = true;
        n.binary64_tuning = true;
        n.binary64_oscillator = true;
      })) {
    binary64_graph(patch);
    raise_schema(patch, 45);
  }

  patch.precise_controls = true;
  binary64_graph(patch);
  patch.binary64_targets = true;
  // Applied to each patch, as is the 44 below, so 44 is the lowest schema that can result; 42 and
  // 43 never show as the final version.
  raise_schema(patch, 41);
  for (ModularPatchNode& node : patch.nodes)
    node.parameters.set_domain(synth::ParameterDomain::Binary64);

  if (upgrade_nodes(patch, {NodeKindCode::StateVariableFilter, NodeKindCode::LadderFilter},
                    [](ModularPatchNode& n) { n.binary64_filter = true; })) {
    binary64_graph(patch);
    raise_schema(patch, 42);
  }
  if (upgrade_nodes(patch, {NodeKindCode::FunctionGenerator},
                    [](ModularPatchNode& n) { n.binary64_function = true; })) {
    binary64_graph(patch);
    raise_schema(patch, 43);
  }

  // Every cable, route and macro scalar is widened with the law, so that each matches it.
  patch.precise_controls = true;
  synth::set_mapping_precision(patch, true);
  binary64_graph(patch);
  raise_schema(patch, 44);

  if (upgrade_nodes(patch, {NodeKindCode::FmOperator},
                    [](ModularPatchNode& n) { n.binary64_fm = true; })) {
    binary64_graph(patch);
    raise_schema(patch, 46);
  }

  // Must stay ahead of the noise branch, whose gain depends on the quality finally in force.
  if (quality_override != kKeepRenderQuality) patch.render_quality = quality_override;

  if (kind == 11) {
    write_single_source_level(patch, {NodeKindCode::Granular}, 0.5f,
                              "grain factory must retain its authored granular source",
                              "grain factory must retain exactly one granular source");
  }
  // These kinds replace the authored gain outright, whereas kind 11 sets its level above and still
  // takes its factor of 6 in the else branch.
  if (kind == 16 || kind == 17) {
    write_single_source_level(patch, {NodeKindCode::ColoredNoise, NodeKindCode::PhysicalNoise},
                              0.24f, "noise factory must retain its authored noise source",
                              "noise factory must retain exactly one noise source");
    // Equal loudness across render qualities: 1/sqrt(2) per doubling of the rate.
    patch.voice.voice_gain = patch.render_quality == 0   ? 0.5f
                             : patch.render_quality == 1 ? 0.70710677f
                                                         : 1.0f;
  } else {
    patch.voice.voice_gain *= gain_factor(kind);
  }
}

ModularPatch current_library_document(std::uint8_t kind, std::uint8_t quality_override) {
  ModularPatch patch = synth::authored_factory_preset(kind);
  raise_to_current(patch, kind, quality_override);
  return patch;
}

ModularPatch factory_library_document(std::uint8_t kind) {
  return current_library_document(kind, kKeepRenderQuality);
}

}  // namespace sound_design
