/*
 * Builds a node's state from its storage row and keeps its control values current from frame to
 * frame. Construction checks the row against the node, then creates the runtime, the smoothers,
 * the control lanes and, where planned, a modulation overlay. On refresh, smoothers write the base
 * values and the overlay then applies modulation to them, in binary32 or in binary64 with a
 * rounded binary32 mirror. Activity words plus a summary mask record which smoother lanes still
 * need advancing, so a node with no overlay and nothing moving returns at once.
 */
#include "synth/node_state.h"

#include <algorithm>
#include <array>

#include "synth/numeric.h"
#include "synth/wide_signal.h"

namespace synth {
namespace {

// A mask of the n lowest bits: 3 gives 0b111, 0 gives 0. A count of 64 or more takes its own
// branch because shifting a 64-bit value by 64 is undefined.
std::uint64_t low_bits(std::uint64_t n) noexcept {
  return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

// The overlay's own storage numbers from the row's modulation plan.
OverlayStoragePlan overlay_plan(const synth::ModulationStoragePlan& m) noexcept {
  OverlayStoragePlan p;
  p.domain = m.domain == 0   ? ModulationDomain::Binary32
             : m.domain == 1 ? ModulationDomain::Binary64
                             : ModulationDomain::None;
  p.law = m.native ? OffsetLaw::Native : OffsetLaw::Legacy;
  p.cache_length = m.cache_length;
  p.binary32_count = m.binary32_base_count;
  // Targets count as binary64 storage only in domain 1; in the others the count stays 0.
  p.binary64_count = m.domain == 1 ? m.targets : 0;
  p.bound_count = m.bound_count;
  return p;
}

}  // namespace

NodeState NodeState::build(const ExecutableNode& node, float render_rate, std::uint32_t seed,
                           const ParameterValueList& authored, const NodeConstruction& construction,
                           const NodeStorageRow& row) {
  // The runtime builder reads binary32 values; a binary64 list gets a rounded copy, on the
  // stack so that a voice allocates only what its plan counts.
  std::array<float, kMaximumNodeParameters> rounded;
  // For a binary64 list this views the stack array above, so it must not outlive this call.
  std::span<const float> narrow;
  if (const auto* wide = std::get_if<std::vector<double>>(&authored.values)) {
    // Checked before the copy, which would otherwise write past the fixed array.
    if (wide->size() > rounded.size()) invariant_failure("node parameters beyond any catalog");
    for (std::size_t i = 0; i < wide->size(); ++i) rounded[i] = static_cast<float>((*wide)[i]);
    narrow = std::span<const float>(rounded.data(), wide->size());
  } else {
    narrow = std::get<std::vector<float>>(authored.values);
  }

  // The row decides sizes and arithmetic below, so its agreement with the node is tested before
  // anything is built from it.
  if (!(row.kind == node.kind)) invariant_failure("node storage kind");
  if (row.law != static_cast<std::uint8_t>(node.phase_source_law))
    invariant_failure("node storage source law");
  if (row.binary64_fm != node.binary64_fm) invariant_failure("node storage FM arithmetic law");
  if (row.wide != wide_signal_class(node).node_wide) invariant_failure("node storage signal law");
  if (row.binary64_storage != node.binary64_parameters)
    invariant_failure("node storage parameter law");

  NodeState state{};
  state.runtime =
      build_node_state(node, row.preparation, render_rate, narrow, authored, seed, construction);

  // The authored list must hold exactly as many values as the storage width calls for, since the
  // smoothers are created from it.
  const std::uint64_t lanes = row.binary64_storage ? row.parameter_count : row.binary32_value_count;
  if (authored.size() != lanes) invariant_failure("complete control catalog");
  const std::span<const ParameterSpec> specs = node.kind.parameter_specs();
  state.smoothers =
      SmootherStorage::create(row.smoother_kind, row.smoother_count, authored, specs, render_rate);

  state.controls.reserve(row.binary32_value_count);
  for (std::uint64_t i = 0; i < row.binary32_value_count; ++i) state.controls.push_back(narrow[i]);

  state.activity.assign(row.activity_words, 0);
  // Comes after both the smoothers and the activity words exist, as it reads the count of one and
  // fills the other.
  state.mark_all_active();

  if (row.binary64_storage) state.wide_controls = values_as_f64(authored, row.parameter_count);

  // Domain 2 plans no overlay. If create returns nothing the pointer also stays null, and refresh
  // then takes its plain smoothing path.
  if (row.modulation.domain != 2) {
    std::optional<ModulationOverlay> overlay = ModulationOverlay::create(
        node.modulation, specs, render_rate, overlay_plan(row.modulation));
    if (overlay) state.overlay = std::make_unique<ModulationOverlay>(std::move(*overlay));
  }
  return state;
}

// Word 0 covers lanes 0 to 63 and word b + 1 the 64 lanes from 64 * (b + 1); summary bit b stands
// for word b + 1. With 70 smoothers and two words, word 0 is all ones, word 1 is low_bits(6) = 63
// and the summary is 1.
void NodeState::mark_all_active() noexcept {
  const std::uint64_t n = smoothers.size();
  if (activity.empty()) {
    summary_mask = 0;
    return;
  }
  activity[0] = low_bits(std::min<std::uint64_t>(n, 64));
  const std::size_t blocks = activity.size() - 1;
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::uint64_t start = 64 * (b + 1);
    activity[b + 1] = n > start ? low_bits(n - start) : 0;
  }
  summary_mask = low_bits(std::min<std::uint64_t>(blocks, 64));
}

// The binary64 lanes are the source and the binary32 ones a rounded copy, so this must follow each
// write to the former. Callers make sure wide_controls is set; the shorter length bounds the copy.
void NodeState::mirror_wide_controls() noexcept {
  const std::size_t n = std::min(controls.size(), wide_controls->size());
  for (std::size_t i = 0; i < n; ++i) controls[i] = static_cast<float>((*wide_controls)[i]);
}

// Returns whether the controls may have changed. With an overlay that is true on every call, since
// modulation is applied again even when no smoother moves.
template <typename Signal>
bool NodeState::refresh(const PlannedModulation& binding,
                        std::span<const Signal> signals) noexcept {
  std::uint64_t first = activity.empty() ? 0 : activity[0];
  const bool moving = first != 0 || summary_mask != 0;
  // Works on a local first word, so a node without activity words still has one to pass, and
  // stores it back only where there is a place for it.
  auto advance_into = [&](auto out) {
    smoothers.advance(out, first, block_masks(), summary_mask);
    if (!activity.empty()) activity[0] = first;
  };
  if (overlay && !wide_controls) {
    // The order matters: restore, then advance, then apply, so that smoothing works on base values
    // and the offsets go on top of the result.
    overlay->restore(controls, binding);
    if (moving) advance_into(std::span<float>(controls));
    if constexpr (std::is_same_v<Signal, double>) {
      overlay->apply_wide_sources(controls, binding, signals);
    } else {
      overlay->apply(controls, binding, signals);
    }
    return true;
  }
  if (overlay) {
    overlay->restore_binary64(*wide_controls, binding);
    if (moving) advance_into(std::span<double>(*wide_controls));
    if constexpr (std::is_same_v<Signal, double>) {
      overlay->apply_binary64(*wide_controls, binding, signals);
    } else {
      // The binary32 loop never carries binary64 parameter lanes with an overlay.
      invariant_failure("binary64 parameter overlay on binary32 graph signals");
    }
    mirror_wide_controls();
    return true;
  }
  // Without an overlay, idle smoothers leave the controls as the last call left them.
  if (!moving) return false;
  if (wide_controls) {
    advance_into(std::span<double>(*wide_controls));
    mirror_wide_controls();
  } else {
    advance_into(std::span<float>(controls));
  }
  return true;
}

bool NodeState::refresh_controls(const PlannedModulation& binding,
                                 std::span<const double> signals) noexcept {
  return refresh<double>(binding, signals);
}

bool NodeState::refresh_controls(const PlannedModulation& binding,
                                 std::span<const float> signals) noexcept {
  return refresh<float>(binding, signals);
}

// Clears the overlay's applied record before the smoothers overwrite the lanes, then marks
// everything active, so the next refresh advances the smoothers again.
void NodeState::reset_controls() noexcept {
  if (overlay) overlay->clear_applied();
  if (wide_controls) {
    smoothers.snap(std::span<double>(*wide_controls));
    mirror_wide_controls();
  } else {
    smoothers.snap(std::span<float>(controls));
  }
  controls_rewritten();
}

void NodeState::controls_rewritten() noexcept {
  mark_all_active();
  if (UnisonAdapter* u = std::get_if<UnisonAdapter>(&runtime)) u->forget_controls();
}

}  // namespace synth
