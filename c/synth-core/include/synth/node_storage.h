#pragma once
// The storage row of one compiled node: which runtime state it gets, how its parameters
// and smoothers are stored, how its modulation overlay is sized, and what this costs in
// bytes and heap allocations. The modular host sums the rows into the voice storage plan.
// Nothing is allocated here. [worker]

#include <cstdint>
#include <expected>

#include "dsp/memory/resources.h"
#include "synth/compile_error.h"
#include "synth/modulation_overlay.h"
#include "synth/program.h"
#include "synth/wide_signal.h"

namespace synth {

// The grain cloud's numbers for n grains: 152 bytes per grain; with n >= 4 a window cache
// of n entries (32 bytes each) inside a budget A = 40 x the smallest power of two not
// below 64 n, its value slots P = (A - 32 n) / 16 and the memo mask C - 1 of the largest
// power of two C not above P.
struct GrainLayout {
  std::uint64_t grain_bytes = 0;
  std::uint64_t entries = 0;
  std::uint64_t entry_bytes = 0;
  std::uint64_t budget = 0;
  std::uint64_t value_slots = 0;
  std::uint64_t value_slot_bytes = 0;
  std::uint64_t memo_slots = 0;  // C
  std::uint64_t memo_mask = 0;   // C - 1
  friend bool operator==(const GrainLayout&, const GrainLayout&) = default;
};
GrainLayout grain_layout(std::uint64_t grains) noexcept;

struct NodePreparation {
  std::uint8_t kind = 0;
  std::uint8_t variant = 0;
  std::uint8_t option = 0;
  NodeKindCode wide_kind = NodeKindCode::Performance;  // kind 28's node kind
  std::uint64_t index = 0;                             // bank, sample or count
  std::uint64_t size = 0;                              // comb capacity, segment bytes
  std::uint64_t second_count = 0;
  std::int16_t comb_minimum_hz = 0;
  GrainLayout grains;
  std::uint64_t heap_blocks = 0;  // state blocks on the heap; 0: inline
  std::uint64_t heap_bytes = 0;   // of those whose size the row knows
  friend bool operator==(const NodePreparation&, const NodePreparation&) = default;
};

struct ModulationStoragePlan {
  std::uint8_t domain = 2;  // 0 binary32, 1 binary64, 2 none
  std::uint64_t targets = 0;
  std::uint64_t binary64_base_bytes = 0;
  bool native = false;
  std::uint64_t cache_length = 0;
  std::uint64_t cache_bytes = 0;
  std::uint64_t binary32_base_count = 0;
  std::uint64_t binary32_base_bytes = 0;
  std::uint64_t bound_count = 0;
  std::uint64_t bound_bytes = 0;
  friend bool operator==(const ModulationStoragePlan&, const ModulationStoragePlan&) = default;
};

struct NodeStorageRow {
  bool binary64_storage = false;
  std::uint64_t parameter_count = 0;
  std::uint64_t binary64_value_bytes = 0;
  std::uint8_t smoother_kind = 0;
  std::uint64_t smoother_count = 0;
  std::uint64_t smoother_bytes = 0;
  std::uint64_t binary32_value_count = 0;
  std::uint64_t binary32_value_bytes = 0;
  std::uint64_t activity_words = 0;
  std::uint64_t activity_bytes = 0;
  ModulationStoragePlan modulation;
  NodePreparation preparation;
  NodeKind kind;
  dsp::StorageSize total;
  bool binary64_fm = false;
  bool wide = false;
  std::uint8_t law = 0;
};

// The overlay record charged once (one allocation, the node state's box) besides its lists.
inline constexpr std::uint64_t kModulationOverlayBytes = sizeof(ModulationOverlay);

// One node's row, or Layout(InvalidShape) for a node its kind cannot build, or
// Layout(CapacityOverflow) for a size beyond 64 bits. `scaled_smoothing` is the node's
// request for scaled binary64 smoothers.
std::expected<NodeStorageRow, CompileError> plan_node_storage(const ExecutableNode& node,
                                                              float internal_rate,
                                                              bool binary64_smoothing,
                                                              bool scaled_smoothing = false);

}  // namespace synth
