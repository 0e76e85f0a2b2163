#pragma once
// The work estimate of a compiled modular program: nineteen counters of what one voice
// of the program asks of the processor and of memory. It travels with the program and
// is what the instrument contract reports as the program's summary. [any thread]

#include <array>
#include <cstdint>

namespace synth {

// Counters 0..18: 0 starts at 1, 1 (work units) at the node count, 2 (connections) at the
// cable count; 3 counts parameter slots, 17 the monophonic flag.
struct WorkEstimate {
  std::array<std::uint64_t, 19> counters{};
  friend bool operator==(const WorkEstimate&, const WorkEstimate&) = default;
};

}  // namespace synth
