#pragma once
// The pieces of one processing block that do not depend on the product: the view
// of the host's buses, the output silence, and the parameter points a block hands
// over. All of it runs on the host's audio thread and allocates nothing.

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <expected>

#include "vst3/abi/audio_processor.h"
#include "vst3/abi/parameter_changes.h"
#include "vst3/transport.h"

namespace vst3::abi {

// The host's buses of one block as a render uses them; points into host memory,
// lives only during the call.
struct BlockBuses {
  bool has_input = false;
  const float* input_left = nullptr;
  const float* input_right = nullptr;  // input_left again for a mono input
  AudioBusBuffers* output_bus = nullptr;
  float* output_left = nullptr;
  float* output_right = nullptr;
  std::uint32_t frames = 0;
};

// Accepts a block of 32-bit samples with exactly one stereo output bus whose two
// channels are non-null, aligned, do not wrap around the address space and do not
// overlap; with `use_input`, input bus 0's first one or two channels when the bus
// has any. Anything else is kInvalidArgument. [audio thread]
std::expected<BlockBuses, tresult> build_block_buses(const ProcessData& data,
                                                     bool use_input) noexcept;

// Zeros in both output channels, silence flags 3. [audio thread]
void clear_block_output(const BlockBuses& buses) noexcept;

// The input as it stands, for a block the product cannot render: without input
// the outputs are cleared (flags 3). Otherwise copied in an order that never
// reads a sample already overwritten (the host may hand overlapping memory);
// outputs exactly swapped with the inputs are exchanged; any other crossed
// overlap clears the outputs (flags 3). Flags 0 after a copy. [audio thread]
void pass_through_block(const BlockBuses& buses) noexcept;

// The block's transport copied from the host's context; a null context gives the
// defaults. Tempo and musical position when their valid bits are set and they
// are finite; the rate rounded when positive and finite; a time signature part
// below 1 reads 4; the sample position when the host's is 0 or more.
// [audio thread]
vst3::TransportSnapshot transport_from_context(const ProcessContext* context) noexcept;

// Bit 0: every left sample is zero (either sign), bit 1 likewise right; NaN is
// sound. Replaces the output bus's silence flags. [audio thread]
void mark_silent_channels(const BlockBuses& buses) noexcept;

// A double as the nearest float; finite values beyond float's range clamp to its
// largest magnitude (a plain cast of those is undefined). [any thread]
float narrow_to_float(double value) noexcept;

// Calls `apply(id, value)` with the last point of every queue of a known
// parameter (ids below `parameter_count`), the value narrowed to single
// precision. Earlier points and the sample offsets are dropped: the whole block
// uses the final value. [audio thread]
template <class Apply>
void for_each_last_point(IParameterChanges* changes, std::uint32_t parameter_count,
                         Apply&& apply) {
  if (changes == nullptr) return;
  const int32 queues = changes->getParameterCount();
  for (int32 i = 0; i < queues; ++i) {
    IParamValueQueue* queue = changes->getParameterData(i);
    if (queue == nullptr) continue;
    const ParamID id = queue->getParameterId();
    if (id >= parameter_count) continue;
    const int32 points = queue->getPointCount();
    if (points <= 0) continue;
    int32 offset = 0;
    ParamValue value = 0.0;
    if (queue->getPoint(points - 1, &offset, &value) != kResultOk) continue;
    apply(static_cast<std::uint16_t>(id), narrow_to_float(value));
  }
}

// The last value of each parameter from blocks that could not apply them (a busy
// or poisoned engine lock), so that automation reaching the plug-in while the
// editor or a state call holds the engine is applied late rather than lost. One
// lock-free slot per id.
template <std::uint16_t Count>
class HeldParameterChanges {
 public:
  // Keeps the block's last value of each changed parameter, replacing an older
  // held one. [audio thread]
  void hold(IParameterChanges* changes) noexcept {
    for_each_last_point(changes, Count, [&](std::uint16_t id, float value) {
      slots_[id].store(kHeld | std::bit_cast<std::uint32_t>(value), std::memory_order_release);
    });
  }
  // Calls `apply(id, value)` for every held value and clears it (engine lock
  // held). [audio thread]
  template <class Apply>
  void apply(Apply&& apply) {
    for (std::uint16_t id = 0; id < Count; ++id) {
      if (slots_[id].load(std::memory_order_relaxed) == 0) continue;
      const std::uint64_t held = slots_[id].exchange(0, std::memory_order_acquire);
      if (held != 0) apply(id, std::bit_cast<float>(static_cast<std::uint32_t>(held)));
    }
  }
  bool empty() const noexcept {
    return std::all_of(slots_.begin(), slots_.end(),
                       [](const auto& slot) { return slot.load(std::memory_order_relaxed) == 0; });
  }

 private:
  // 0: nothing held; else kHeld | the float's bits.
  static constexpr std::uint64_t kHeld = std::uint64_t{1} << 32;
  std::array<std::atomic<std::uint64_t>, Count> slots_{};
};

}  // namespace vst3::abi
