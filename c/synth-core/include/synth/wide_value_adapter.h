#pragma once
// The binary64 render path's value-holding nodes behind one state: the single
// sample-and-hold, the sample-and-hold bank, the sequential switch and the unit delay. The
// family of a node never changes. Built with the voice's node states; frames, resets,
// note starts and checkpoint copies run on the voice's audio thread and allocate nothing.

#include <memory>
#include <span>
#include <variant>

#include "synth/event_node_adapters.h"
#include "synth/node_kind.h"
#include "synth/sequencing_node_adapters.h"

namespace synth {

// The single sample-and-hold: captures input 0 on the first frame input 1 is at least 0.5.
struct WideHold {
  double held = 0.0;
  bool gate_high = false;
};

// The unit delay's value; the runtime reads and writes it itself.
struct WideDelay {
  double delayed = 0.0;
};

class WideValueAdapter {
 public:
  // [worker] SampleHold, SampleHoldBank (lanes = the kind's count, 0 is 1, at most
  // 32; the bank in its own heap block), SequentialSwitch (stages from the parameters,
  // at most the kind's count; at least 4 input connection entries) or UnitDelay; any other
  // kind aborts ("compiled wide value family").
  WideValueAdapter(const NodeKind& kind, std::span<const float> parameters, InputBindings bindings);

  // [audio thread] One frame with binary64 or binary32 parameters; the runtime has
  // cleared the outputs. The unit delay does nothing here.
  void process_frame(std::span<const double> inputs, std::span<const double> parameters,
                     std::span<double> outputs) noexcept;
  void process_frame_binary32_params(std::span<const double> inputs,
                                     std::span<const float> parameters,
                                     std::span<double> outputs) noexcept;

  // [audio thread] Voice (re)start: held values 0, the bank's lanes reloaded on the next
  // frame, the switch at its reset stage with the controls read again.
  void reset(std::span<const double> parameters) noexcept;
  void reset_binary32_params(std::span<const float> parameters) noexcept;

  // [audio thread] Note start: the bank ("Reset hold bank on note", parameter 0) and the
  // switch ("Reset on note", parameter 5) reset when that value is at least 0.5; hold and
  // delay ignore note starts. The parameters as the node stores them.
  void note_start(std::span<const double> parameters) noexcept;
  void note_start(std::span<const float> parameters) noexcept;

  // [audio thread] A twin of the same family ("checkpoint wide value family"); the bank
  // is copied into the existing heap block.
  void copy_from_checkpoint(const WideValueAdapter& other) noexcept;
  // [audio thread] A new program's cables, for the bank and the switch as at
  // construction; the rest of the state stays.
  void rebind(InputBindings bindings) noexcept;

  const WideHold* hold() const noexcept { return std::get_if<WideHold>(&state_); }
  WideDelay* delay() noexcept { return std::get_if<WideDelay>(&state_); }
  const SampleHoldBankAdapter* bank() const noexcept;
  const SwitchAdapter* switch_state() const noexcept { return std::get_if<SwitchAdapter>(&state_); }

 private:
  std::variant<WideHold, std::unique_ptr<SampleHoldBankAdapter>, SwitchAdapter, WideDelay> state_;
};

// The modular runtime's name for it.
using WideValueNode = WideValueAdapter;

}  // namespace synth
