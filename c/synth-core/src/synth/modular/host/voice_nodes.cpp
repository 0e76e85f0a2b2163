/*
 * Creates the per-voice node states from a storage plan, and chooses between one mono voice and a
 * polyphonic pool when that plan is built.
 */
#include "synth/numeric.h"
#include "synth/voice_storage_plan.h"

namespace synth {

std::vector<NodeState> init_voice_nodes(const Program& program, const PreparedResources* resources,
                                        const VoiceStoragePlan& plan, std::uint32_t voice_index) {
  const std::vector<ExecutableNode>& nodes = program.layout.nodes;
  if (nodes.size() > kMaximumVoiceNodes) invariant_failure("compiled node storage row");
  std::vector<NodeState> states;
  states.reserve(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // Row i describes node i, so a plan with fewer rows than nodes was built for another program.
    if (i >= plan.rows.size()) invariant_failure("compiled node storage row");
    const ExecutableNode& node = nodes[i];
    // The seed joins the voice index with the node's stochastic origin, so voices differ while a
    // rebuild of the same voice repeats.
    states.push_back(NodeState::build(node, plan.render_rate,
                                      node_state_seed(voice_index, node.stochastic_origin),
                                      node.parameters, {&program, resources, i}, plan.rows[i]));
  }
  return states;
}

// A monophonic document ignores polyphony: a request for 16 voices still plans 1, with the
// document's own mono controls.
std::expected<HostSelection, CompileError> select_host(const Program& program, float sample_rate,
                                                       std::uint32_t polyphony) {
  HostSelection selection;
  selection.monophonic = program.document.monophonic();
  auto plan =
      VoiceStoragePlan::build(program, sample_rate, selection.monophonic ? 1 : polyphony,
                              selection.monophonic ? program.document.mono : kPolyphonicControls);
  if (!plan) return std::unexpected(CompileError::layout(plan.error()));
  // Read before the plan is moved from.
  selection.staged = plan->staged;
  selection.plan = std::move(*plan);
  return selection;
}

}  // namespace synth
