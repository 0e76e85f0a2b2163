#pragma once
// Whether a compiled node runs on binary64 ("wide") graph signals, and the per-voice
// transport record of the binary64 carrier. With wide signals every utility node is
// wide; an oscillator when its clock law carries binary64 tuning (2) or binary64
// precision (3); FM operators, the state-variable and ladder filters and function
// generators when their own binary64 flag is set; no other kind. [any thread]

#include <cstdint>
#include <vector>

#include "synth/program.h"

namespace synth {

struct WideSignalClass {
  bool wide_signals = false;
  bool wide_parameters = false;
  bool node_wide = false;
  bool node_wide_copy = false;
  bool wide_parameter_domain = false;    // the parameters flag, for a wide node only
  std::uint8_t binary64_oscillator = 2;  // oscillators: clock law 3 (0 or 1); else 2
  friend bool operator==(const WideSignalClass&, const WideSignalClass&) = default;
};

WideSignalClass wide_signal_class(const ExecutableNode& node) noexcept;

// Slot values (all 0), the position and the index of the last transport node (all ones
// when there is none).
struct WideTransport {
  std::vector<double> slots;
  std::uint64_t position = 0;
  std::uint64_t last_node = 0;

  // The requested counts must be the plan's; a mismatch is a broken invariant.
  static WideTransport create(std::uint64_t plan_slots, std::uint64_t plan_nodes,
                              std::uint64_t slot_count, std::uint64_t node_count);
};

}  // namespace synth
