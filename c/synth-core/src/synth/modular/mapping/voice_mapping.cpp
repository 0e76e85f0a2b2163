// A voice's share of a mapping installation: overlays and the program reference change
// hands by swaps only.

#include <algorithm>
#include <utility>
#include <variant>

#include "synth/modular_voice.h"
#include "synth/numeric.h"

namespace synth {

void ModularVoice::install_mapping(MappingVoiceEntry& entry,
                                   std::span<const std::uint64_t> overlay_nodes) noexcept {
  const Program& outgoing = *program_;
  const std::size_t n = std::min(entry.overlays.size(), overlay_nodes.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t v = overlay_nodes[i];
    if (v >= nodes_.size() || v >= outgoing.layout.nodes.size())
      invariant_failure("index out of bounds: mapping overlay node");
    NodeState& state = nodes_[v];
    if (state.overlay && state.overlay->applied()) {
      const PlannedModulation& binding = outgoing.layout.nodes[v].modulation;
      if (state.wide_controls) {
        state.overlay->restore_binary64(*state.wide_controls, binding);
        const std::size_t m = std::min(state.wide_controls->size(), state.controls.size());
        for (std::size_t j = 0; j < m; ++j)
          state.controls[j] = static_cast<float>((*state.wide_controls)[j]);
      } else {
        state.overlay->restore(state.controls, binding);
      }
      // The overlay taking its place may be none, and then no refresh reports the write.
      state.controls_rewritten();
    }
    std::swap(state.overlay, entry.overlays[i]);
  }
  if (!entry.program) invariant_failure("preflighted mapping voice program");
  std::swap(program_, *entry.program);
  // A clock computes its sine and cosine only while a cable reads them, and the incoming
  // program may cable them or take them away; the states that took which inputs have
  // cables at construction take the incoming program's.
  const Program& incoming = *program_;
  const std::size_t m = std::min(nodes_.size(), incoming.layout.nodes.size());
  for (std::size_t i = 0; i < m; ++i) {
    if (MusicalClockState* clock = std::get_if<MusicalClockState>(&nodes_[i].runtime))
      clock->quadrature_used = incoming.layout.nodes[i].trigonometric_outputs_used;
    // Likewise a unison node's oscillator outputs; a frame behind on them writes them all
    // first, before any cable reads them.
    if (UnisonAdapter* unison = std::get_if<UnisonAdapter>(&nodes_[i].runtime))
      unison->oscillator_outputs_used = incoming.layout.nodes[i].oscillator_outputs_used;
    rebind_node_inputs(nodes_[i].runtime, incoming.layout.nodes[i]);
  }
  // A timed voice keeps what its cables read, and how late, beside the program.
  retime_inputs(outgoing, incoming);
  // The epoch plan belongs to the outgoing program, whose address a later one may take.
  wide_plan_program_ = nullptr;
  wide_plan_tried_ = nullptr;
  rendered_since_note_ = false;
}

bool ModularVoice::mapping_fits(const MappingVoiceEntry& entry,
                                std::span<const std::uint64_t> overlay_nodes,
                                const Program& program) const noexcept {
  if (!entry.program || &**entry.program != &program) return false;
  if (entry.overlays.size() != overlay_nodes.size()) return false;
  if (program.layout.nodes.size() != nodes_.size() ||
      program_->layout.nodes.size() != nodes_.size())
    return false;
  return std::all_of(overlay_nodes.begin(), overlay_nodes.end(),
                     [&](std::uint64_t v) { return v < nodes_.size(); });
}

}  // namespace synth
