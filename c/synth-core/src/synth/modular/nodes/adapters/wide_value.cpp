/*
 * Gives four binary64 value nodes, a hold, a bank of holds, a switch and a one-frame delay, a
 * single interface. The node kind picks the variant alternative at construction, and each call
 * then dispatches on it. Parameters may come in either width, while the signal stays binary64.
 * Frame processing skips the delay, so its output span is left untouched here.
 */
#include "synth/numeric.h"
#include "synth/wide_value_adapter.h"

namespace synth {
namespace {

// Chooses the alternative that stays for the adapter's lifetime; copy_from_checkpoint depends on
// two adapters of the same kind holding the same one.
std::variant<WideHold, std::unique_ptr<SampleHoldBankAdapter>, SwitchAdapter, WideDelay> make(
    const NodeKind& kind, std::span<const float> p, InputBindings bindings) {
  switch (kind.code) {
    case NodeKindCode::SampleHold:
      return WideHold{};
    case NodeKindCode::SampleHoldBank:
      return std::make_unique<SampleHoldBankAdapter>(kind.size, bindings);
    case NodeKindCode::SequentialSwitch:
      // The switch needs its clock, reset, enable and address bindings; channel inputs follow
      // them.
      if (bindings.size() < 4) invariant_failure("wide value switch: input connections missing");
      // A size of 0 selects the full 16 channels.
      return SwitchAdapter(kind.size == 0 ? 16 : kind.size, p, bindings);
    case NodeKindCode::UnitDelay:
      return WideDelay{};
    default:
      invariant_failure("internal error: entered unreachable code: compiled wide value family");
  }
}

// Captures on the rising edge only. With the gate going 0, 1, 1 and the input 5, 7, 9, the output
// ends at 7. The gate must be stored after the test, or no edge would be seen.
void hold_frame(WideHold& h, std::span<const double> in, std::span<double> out) noexcept {
  if (in.size() < 2 || out.empty()) invariant_failure("wide sample-hold: ports missing");
  const bool high = in[1] >= 0.5;
  if (high && !h.gate_high) h.held = in[0];
  h.gate_high = high;
  out[0] = h.held;
}

// One frame and one reset, alike for binary64 and binary32 parameters: the bank and the
// switch read either width, the hold reads none, the runtime steps the delay itself.
template <typename State, typename Parameters>
void frame(State& state, std::span<const double> in, Parameters p,
           std::span<double> out) noexcept {
  if (auto* h = std::get_if<WideHold>(&state)) {
    hold_frame(*h, in, out);
  } else if (auto* b = std::get_if<std::unique_ptr<SampleHoldBankAdapter>>(&state)) {
    (*b)->process_frame_wide(in, p, out);
  } else if (auto* s = std::get_if<SwitchAdapter>(&state)) {
    s->process_frame_wide(in, p, out);
  }
}

// The bank resets without parameters, while the switch needs them to find its reset stage.
template <typename State, typename Parameters>
void reset_state(State& state, Parameters p) noexcept {
  if (auto* h = std::get_if<WideHold>(&state)) {
    *h = WideHold{};
  } else if (auto* b = std::get_if<std::unique_ptr<SampleHoldBankAdapter>>(&state)) {
    (*b)->reset();
  } else if (auto* s = std::get_if<SwitchAdapter>(&state)) {
    s->reset(p);
  } else {
    std::get<WideDelay>(state) = WideDelay{};
  }
}

}  // namespace

WideValueAdapter::WideValueAdapter(const NodeKind& kind, std::span<const float> p,
                                   InputBindings bindings)
    : state_(make(kind, p, bindings)) {}

// Null for the other three alternatives; the adapter keeps ownership.
const SampleHoldBankAdapter* WideValueAdapter::bank() const noexcept {
  const auto* b = std::get_if<std::unique_ptr<SampleHoldBankAdapter>>(&state_);
  return b ? b->get() : nullptr;
}

void WideValueAdapter::process_frame(std::span<const double> in, std::span<const double> p,
                                     std::span<double> out) noexcept {
  frame(state_, in, p, out);
}

void WideValueAdapter::process_frame_binary32_params(std::span<const double> in,
                                                     std::span<const float> p,
                                                     std::span<double> out) noexcept {
  frame(state_, in, p, out);
}

void WideValueAdapter::reset(std::span<const double> p) noexcept { reset_state(state_, p); }

void WideValueAdapter::reset_binary32_params(std::span<const float> p) noexcept {
  reset_state(state_, p);
}

// The hold and the delay carry their values across notes.
void WideValueAdapter::note_start(std::span<const double> p) noexcept {
  if (auto* b = std::get_if<std::unique_ptr<SampleHoldBankAdapter>>(&state_)) {
    // Missing parameters count as a request to reset; a NaN flag does not.
    if (p.empty() || p[0] >= 0.5) (*b)->reset();
  } else if (auto* s = std::get_if<SwitchAdapter>(&state_)) {
    s->restart_on_note(p);
  }
}

void WideValueAdapter::note_start(std::span<const float> p) noexcept {
  if (auto* b = std::get_if<std::unique_ptr<SampleHoldBankAdapter>>(&state_)) {
    (*b)->restart_on_note(p);
  } else if (auto* s = std::get_if<SwitchAdapter>(&state_)) {
    s->restart_on_note(p);
  }
}

// Only the bank and the switch depend on connections.
void WideValueAdapter::rebind(InputBindings bindings) noexcept {
  if (auto* b = std::get_if<std::unique_ptr<SampleHoldBankAdapter>>(&state_)) {
    (*b)->rebind(bindings);
  } else if (auto* s = std::get_if<SwitchAdapter>(&state_)) {
    s->rebind(bindings);
  }
}

void WideValueAdapter::copy_from_checkpoint(const WideValueAdapter& other) noexcept {
  // Must come first: std::get on a different alternative would throw, which ends the program
  // inside a noexcept function.
  if (state_.index() != other.state_.index()) {
    invariant_failure("internal error: entered unreachable code: checkpoint wide value family");
  }
  // Copies into the existing bank object instead of swapping pointers, so both adapters keep their
  // own bank.
  if (auto* b = std::get_if<std::unique_ptr<SampleHoldBankAdapter>>(&state_)) {
    (*b)->copy_from_checkpoint(*std::get<std::unique_ptr<SampleHoldBankAdapter>>(other.state_));
  } else if (auto* s = std::get_if<SwitchAdapter>(&state_)) {
    s->copy_from_checkpoint(std::get<SwitchAdapter>(other.state_));
  } else if (auto* h = std::get_if<WideHold>(&state_)) {
    *h = std::get<WideHold>(other.state_);
  } else {
    std::get<WideDelay>(state_) = std::get<WideDelay>(other.state_);
  }
}

}  // namespace synth
