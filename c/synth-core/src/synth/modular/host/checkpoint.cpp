// The checkpoint copy between twin voices: every value rendering reads or writes, copied
// element by element into storage that already exists. Twins are admitted by identity
// (program, resources) and rate bit patterns before anything is written; any shape
// difference after that is a broken invariant, since twins are built from one program.

#include <algorithm>
#include <span>
#include <type_traits>
#include <variant>

#include "synth/modular_voice.h"
#include "synth/numeric.h"

namespace synth {
namespace {

template <typename T>
void copy_elements(std::span<T> to, std::span<const T> from) noexcept {
  // The destination is never resized to fit, so views into its storage stay valid across a copy.
  if (to.size() != from.size())
    invariant_failure("destination and source slices have different lengths");
  std::copy(from.begin(), from.end(), to.begin());
}

template <typename T>
void copy_elements(std::vector<T>& to, const std::vector<T>& from) noexcept {
  copy_elements(std::span<T>(to), std::span<const T>(from));
}

// A twin's node state of the same kind into this one, in place. The kinds' own copies
// check their inner forms; a kind without one is a plain value state.
void copy_runtime(NodeRuntime& to, const NodeRuntime& from) noexcept {
  // The numbers are positions in NodeRuntime's list of alternatives and choose only the message.
  // Any difference of kind fails, but reordering the alternatives would make these messages
  // misleading.
  if (to.index() != from.index()) {
    const std::size_t v = from.index();
    if (v == 14 || v == 15) invariant_failure("internal error: entered unreachable code: checkpoint filter law");
    if (v == 6) invariant_failure("internal error: entered unreachable code: checkpoint native FM law");
    if (v == 28) invariant_failure("internal error: entered unreachable code: checkpoint signal precision");
    if (v == 32) invariant_failure("internal error: entered unreachable code: checkpoint function law");
    invariant_failure("internal error: entered unreachable code: checkpoint node kind");
  }
  std::visit(
      [&](auto& a) noexcept {
        using T = std::decay_t<decltype(a)>;
        // Cannot throw, because the indexes were found equal above; a throw inside this noexcept
        // function would end the program.
        const T& b = std::get<T>(from);
        // A kind's own copy function takes precedence over plain assignment, even where both
        // exist. A kind with neither still compiles, but fails when a copy is attempted.
        if constexpr (requires { a.copy_from_checkpoint(b); }) {
          a.copy_from_checkpoint(b);
        } else if constexpr (requires { a.restore_checkpoint(b); }) {
          a.restore_checkpoint(b);
        } else if constexpr (std::is_copy_assignable_v<T>) {
          a = b;
        } else {
          invariant_failure("internal error: entered unreachable code: checkpoint node kind");
        }
      },
      to);
}

}  // namespace

// Copies one node's values into its twin. Optional parts must be present on both sides or absent
// on both; they are filled in place, never created or dropped here.
void NodeState::copy_from_checkpoint(const NodeState& source) noexcept {
  smoothers.copy_from(source.smoothers);
  copy_elements(controls, source.controls);
  if (wide_controls.has_value() != source.wide_controls.has_value())
    invariant_failure("internal error: entered unreachable code: checkpoint parameter domain");
  if (wide_controls) copy_elements(*wide_controls, *source.wide_controls);
  copy_elements(activity, source.activity);
  summary_mask = source.summary_mask;
  if (static_cast<bool>(overlay) != static_cast<bool>(source.overlay))
    invariant_failure("internal error: entered unreachable code: checkpoint construction shape");
  if (overlay) overlay->copy_from_checkpoint(*source.overlay);
  copy_runtime(runtime, source.runtime);
  // Comes last because the control arrays were overwritten directly, and their new contents must
  // be in place first.
  controls_rewritten();
}

std::expected<void, CheckpointMismatch> ModularVoice::copy_from_checkpoint(
    const ModularVoice& source) noexcept {
  // This is the only refusal the caller can recover from, and nothing has been written at this
  // point. Later differences go to invariant_failure, since the voice may already be partly
  // overwritten.
  if (!same_topology(source)) return std::unexpected(CheckpointMismatch{});

  const std::size_t nodes = std::min(nodes_.size(), source.nodes_.size());
  for (std::size_t i = 0; i < nodes; ++i) nodes_[i].copy_from_checkpoint(source.nodes_[i]);
  copy_elements(node_outputs_, source.node_outputs_);
  copy_elements(input_scratch_, source.input_scratch_);

  if (static_cast<bool>(carrier_) != static_cast<bool>(source.carrier_))
    invariant_failure("internal error: entered unreachable code: same program binds graph signal domain");
  // The wide inputs and their head position matter only with a carrier, so they are copied only
  // when there is one.
  if (carrier_) {
    carrier_->copy_from(*source.carrier_);
    copy_elements(wide_inputs_, source.wide_inputs_);
    wide_head_ = source.wide_head_;
  }

  if (gate_history_.has_value() != source.gate_history_.has_value()) {
    invariant_failure(
        "internal error: entered unreachable code: same program and resources bind transport "
        "shape");
  }
  // Cursor and mask travel with the values, since a position means something only together with
  // the contents it points into.
  if (gate_history_) {
    copy_elements(gate_history_->values, source.gate_history_->values);
    gate_history_->cursor = source.gate_history_->cursor;
    gate_history_->mask = source.gate_history_->mask;
  }

  // Checked before the whole-record assignment below, which would otherwise silently create or
  // remove the glide inside its optional.
  if (pitch_.glide.has_value() != source.pitch_.glide.has_value())
    invariant_failure("internal error: entered unreachable code: same program binds play mode");
  // Fixed-size records only: the glide sits in place inside its optional.
  pitch_ = source.pitch_;

  transport_ = source.transport_;
  rendered_since_note_ = source.rendered_since_note_;
  serial_valid_ = source.serial_valid_;
  note_serial_ = source.note_serial_;

  graph_return_.copy_from_checkpoint(source.graph_return_);

  // With equal indexes the assignment below copies into the alternative already held; with
  // different ones it would replace it by another type of law.
  if (amp_envelope_.law.index() != source.amp_envelope_.law.index()) {
    invariant_failure(
        "internal error: entered unreachable code: checkpoint envelope law is bound by its "
        "Program");
  }
  amp_envelope_.law = source.amp_envelope_.law;

  envelope_settings_ = source.envelope_settings_;
  velocity_depth_target_ = source.velocity_depth_target_;
  level_target_ = source.level_target_;
  amplitude_ = source.amplitude_;
  velocity_ = source.velocity_;
  note_gate_ = source.note_gate_;
  controls_ = source.controls_;
  broadcast_ = source.broadcast_;
  return {};
}

}  // namespace synth
