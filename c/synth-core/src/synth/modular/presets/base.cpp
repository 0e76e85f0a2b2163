// The base patch, the shared construction steps and the selection by identity.
#include <algorithm>
#include <string>

#include "builder.h"
#include "synth/numeric.h"

namespace synth {
namespace presets {
namespace {

// The result is the position in the kind's port list, and Endpoint stores that number instead of
// the name. If two ports shared a name, the first would be taken.
std::uint32_t port_index(std::span<const PortSpec> ports, std::string_view name) {
  for (std::size_t i = 0; i < ports.size(); ++i)
    if (ports[i].name == name) return static_cast<std::uint32_t>(i);
  invariant_failure("factory patch names a port its node kind lacks: " + std::string(name));
}

// Linear search by id, not by position: ids start at 1 in these patches and nodes can be removed,
// so an id must not be used as an index into nodes.
const ModularPatchNode& find(const ModularPatch& patch, std::uint32_t id) {
  for (const ModularPatchNode& n : patch.nodes)
    if (n.id.value == id) return n;
  invariant_failure("factory patch names a node it does not hold: " + std::to_string(id));
}

}  // namespace

// Values go through write one by one after id and kind are set. An empty list leaves the
// parameters as a new ModularPatchNode has them.
ModularPatchNode node(std::uint32_t id, NodeKind kind, std::initializer_list<Value> values) {
  ModularPatchNode n;
  n.id = NodeId{id};
  n.kind = kind;
  for (const Value& v : values) write(n, v.key, v.value, v.lane);
  return n;
}

void write(ModularPatchNode& node, ParameterKeyCode key, float value, std::uint8_t lane) {
  node.parameters.write_binary32(key, lane, value);
}

// The reference points into patch.nodes, so adding or removing nodes can leave it dangling.
ModularPatchNode& node_of(ModularPatch& patch, std::uint32_t id) {
  // The cast is allowed because the patch itself is passed as non-const; find adds the const just
  // to serve both kinds of caller.
  return const_cast<ModularPatchNode&>(find(patch, id));
}

void replace_node(ModularPatch& patch, ModularPatchNode replacement) {
  // std::move is a cast and moves nothing by itself, so the id is still intact when node_of reads
  // it. Cables to this node keep their port indices, so one that used a port of the old kind has
  // to be built again after the swap.
  node_of(patch, replacement.id.value) = std::move(replacement);
}

// Macros and modulation routes are not scanned, so a caller with routes to node 2 must handle them
// itself.
void remove_node_two(ModularPatch& patch) {
  std::erase_if(patch.nodes, [](const ModularPatchNode& n) { return n.id.value == 2; });
  // Cables go together with the node because a cable left behind would name an id that find can no
  // longer resolve.
  std::erase_if(patch.cables,
                [](const Cable& c) { return c.from.node.value == 2 || c.to.node.value == 2; });
}

// Both nodes must already be in patch.nodes with their final kinds, since the port indices are
// fixed at this call. Builders therefore add nodes first and cables after.
Cable cable(const ModularPatch& patch, std::uint32_t from, std::string_view output,
            std::uint32_t to, std::string_view input, float scale, float offset) {
  Cable c;
  c.from = Endpoint{NodeId{from}, port_index(find(patch, from).kind.output_ports(), output)};
  c.to = Endpoint{NodeId{to}, port_index(find(patch, to).kind.input_ports(), input)};
  c.scale = MappingValue{scale};
  c.offset = MappingValue{offset};
  return c;
}

// The source is looked up like that of a cable and must exist by now. The target id, key and lane
// are stored as given, without a lookup.
ModulationRoute modulation(const ModularPatch& patch, std::uint32_t from, std::string_view output,
                           std::uint32_t node, ParameterKeyCode key, float scale,
                           std::uint8_t lane) {
  ModulationRoute r;
  r.source = Endpoint{NodeId{from}, port_index(find(patch, from).kind.output_ports(), output)};
  r.target = ParameterAddress{NodeId{node}, ParameterKey{key, lane}};
  r.scale = MappingValue{scale};
  r.offset = MappingValue{0.0f};
  return r;
}

MacroRoute route(std::uint32_t node, ParameterKeyCode key, float depth, std::uint8_t lane) {
  MacroRoute r;
  r.depth = MappingValue{depth};
  r.target = ParameterAddress{NodeId{node}, ParameterKey{key, lane}};
  return r;
}

// The value is where the macro starts. With the default of 0 a route adds nothing, so the patch
// opens with the values its nodes were given.
PatchMacro macro(std::uint32_t id, std::string name, std::vector<MacroRoute> routes, float value) {
  PatchMacro m;
  m.name = std::move(name);
  m.routes = std::move(routes);
  m.value = MappingValue{value};
  m.id = id;
  return m;
}

// Assumes that node 4 is the filter, as in warm_poly_patch. A patch that replaces the node list
// needs its own macro 0.
PatchMacro brightness_macro() {
  return macro(0, "Brightness", {route(4, ParameterKeyCode::Cutoff, 8000.0f)});
}

PatchVoiceSettings voice(float attack_ms, float decay_ms, float sustain, float release_ms,
                         float velocity_amount, float gain) {
  PatchVoiceSettings v;
  v.attack_ms = attack_ms;
  v.decay_ms = decay_ms;
  v.sustain = sustain;
  v.release_ms = release_ms;
  v.velocity_amount = velocity_amount;
  v.voice_gain = gain;
  return v;
}

}  // namespace presets

using namespace presets;
using K = ParameterKeyCode;
using C = NodeKindCode;

// Other builders start from this patch and edit their own copy. They rely on its ids (1 and 2
// oscillators, 3 mixer, 4 filter, 5 envelope, 6 output), so renumbering the nodes here breaks
// them.
ModularPatch warm_poly_patch() {
  ModularPatch p;
  p.name = "Modular warm poly";
  p.schema_version = 27;
  p.precise_controls = true;
  p.voice = voice(5.0f, 150.0f, 0.7f, 250.0f);
  // The two oscillators differ just in Fine, -7 and +7, so they sit 14 apart around the played
  // pitch at equal level.
  p.nodes = {
      node(1, kind(C::Oscillator, 1), {{K::Fine, -7.0f}, {K::Level, 0.5f}}),
      node(2, kind(C::Oscillator, 1), {{K::Fine, 7.0f}, {K::Level, 0.5f}}),
      node(3, kind(C::Mixer)),
      node(4, kind(C::Filter, 0), {{K::KeyTracking, 0.5f}}),
      node(5, kind(C::Envelope), {{K::Decay, 350.0f}, {K::Sustain, 0.3f}}),
      node(6, kind(C::Output)),
  };
  // The nodes must be assigned before this, as cable searches p for them. The order counts too:
  // index 3, envelope to cutoff, is overwritten by multi_segment_motion_patch, and index 4, filter
  // to output, is cut off by keep_base_cables_one_to_four.
  p.cables = {
      cable(p, 1, "audio", 3, "input_1"),
      cable(p, 2, "audio", 3, "input_2"),
      cable(p, 3, "value", 4, "audio"),
      cable(p, 5, "envelope", 4, "cutoff_offset", 30.0f),
      cable(p, 4, "audio", 6, "left"),
  };
  // Derived patches either append macros from id 1 on or replace this list.
  p.macros = {brightness_macro()};
  p.output_node = NodeId{6};
  p.render_quality = 0;
  return p;
}

// Builds a new patch on each call, so the caller may change the result freely.
ModularPatch build_factory_patch(FactoryPatch identity) {
  using F = FactoryPatch;
  // There is no default case, which lets a compiler warn when an enumerator is added without a
  // builder.
  switch (identity) {
    case F::WarmPoly: return warm_poly_patch();
    case F::PhaseBell: return phase_bell_patch();
    case F::SpectrumPad: return spectrum_pad_patch();
    case F::DrivenLadder: return driven_ladder_patch();
    case F::SpectralVoice: return spectral_voice_patch();
    case F::StateVariableVoice: return state_variable_voice_patch();
    case F::AdditiveGlass: return additive_glass_patch();
    case F::EvolvingAdditiveContours: return evolving_additive_contours_patch();
    case F::SpectralMorphPolar: return spectral_morph_patch(MorphInterpolation::Polar);
    case F::SpectralMorphCartesian: return spectral_morph_patch(MorphInterpolation::Cartesian);
    case F::StereoSampleLoop: return stereo_sample_loop_patch();
    case F::StereoGrainCloud: return stereo_grain_cloud_patch();
    case F::IndependentUnison: return independent_unison_patch();
    case F::MonophonicStackedLead: return monophonic_stacked_lead_patch();
    case F::GatedMultiSegmentMotion: return multi_segment_motion_patch(FunctionMode::Gated);
    case F::OneShotMultiSegmentMotion: return multi_segment_motion_patch(FunctionMode::OneShot);
    case F::ColoredNoise: return colored_noise_patch();
    case F::PhysicalNoise: return physical_noise_patch();
    // This switch selects just the exponential law; the linear branch of slew_sequence_patch has
    // to be requested by a direct call.
    case F::ExponentialSlewSequence: return slew_sequence_patch(SlewMode::Exponential);
    case F::SequentialPitchRouting: return sequential_pitch_routing_patch();
    case F::ThreeRowControlSequence: return three_row_control_sequence_patch();
    case F::DelayedPulseContours: return delayed_pulse_contours_patch();
    case F::ClockedControlBank: return clocked_control_bank_patch();
    case F::FractionalSyncLead: return fractional_sync_lead_patch();
    case F::SharedPhaseWaveBlend: return shared_phase_wave_blend_patch();
    case F::FoldedSineContours: return folded_sine_contours_patch();
    case F::ModulatedPartialContours: return modulated_partial_contours_patch();
    case F::ProjectSyncedSequence: return project_synced_sequence_patch();
  }
  // Reached when the enum holds a number without an enumerator, for example one cast from an
  // integer.
  invariant_failure("factory patch identity outside 0..27");
}

}  // namespace synth
