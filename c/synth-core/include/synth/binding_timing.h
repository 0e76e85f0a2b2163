#pragma once
// Time alignment of a compiled patch. Some sources deliver their outputs late (the
// band-limited sources with a reconstruction filter), so the latency of every output
// slot is carried through the graph in 1/32-sample units ("epochs"); where a node's
// aligned inputs arrive at different epochs the earlier cables are delayed through
// lines of one shared ring, a node that runs late reads the note gate as late, and the
// patch reports its output latency. Also the dense indexes of declared bank identities.
// [worker]

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "synth/node_kind.h"

namespace synth {

inline constexpr std::uint32_t kEpochUnitsPerSample = 32;
inline constexpr std::uint32_t kMaximumDelaySamples = 65536;  // exclusive

// One compiled node as timing sees it: its kind, its latency class (0 none; 1 and 2 the
// reconstruction source laws, 56 and 57 samples late), whether it was compiled with a
// source filter, its output slots, and per input port the source slots of its cables.
struct TimingNode {
  NodeKind kind;
  std::uint8_t latency_class = 0;
  bool source_filter = false;
  std::size_t first_slot = 0;
  std::size_t slot_count = 0;
  std::vector<std::vector<std::size_t>> inputs;
};

// A delayed cable: input `port`'s cable `term` of `node` reads `delay_samples` late from
// the line at `ring_offset` of the shared ring.
struct DelayedCable {
  std::size_t node = 0;
  std::size_t port = 0;
  std::size_t term = 0;
  std::uint32_t delay_samples = 0;
  std::uint64_t ring_offset = 0;
};

struct NoteGateDelay {
  std::size_t node = 0;
  std::uint32_t delay_samples = 0;
};

// An empty plan (`required` false) means every epoch is 0 and nothing is delayed.
struct TimingPlan {
  bool required = false;
  std::vector<std::uint32_t> slot_epochs;
  std::vector<DelayedCable> cables;
  std::vector<std::size_t> line_sources;  // the source slot of each line, in creation order
  std::uint64_t ring_size = 0;            // samples per line, a power of two
  std::uint64_t ring_storage = 0;         // ring_size x lines
  std::vector<NoteGateDelay> note_gate_delays;
  std::uint32_t output_latency_samples = 0;
};

enum class TimingErrorKind : std::uint8_t {
  EpochOverflow = 0,
  SourceLaterThanConsumer = 1,
  FractionalDelay = 2,
  DelayTooLong = 3,
  NotConverging = 4,
};

struct TimingError {
  TimingErrorKind kind = TimingErrorKind::EpochOverflow;
  std::uint64_t value = 0;  // the offending epoch or delay for kinds 2 and 3
  friend bool operator==(const TimingError&, const TimingError&) = default;
};
std::string to_string(const TimingError& error);

// The timing of `nodes` (slots 0..slot_count), the latency taken at `output_node`. A
// cable naming a slot beyond `slot_count` is a broken invariant.
std::expected<TimingPlan, TimingError> plan_binding_timing(std::span<const TimingNode> nodes,
                                                           std::size_t slot_count,
                                                           std::size_t output_node);

// The index of `id` among the declared identities in ascending order, or nothing when it
// is not declared.
std::optional<std::size_t> bank_index(std::span<const std::uint32_t> declared, std::uint32_t id);

}  // namespace synth
