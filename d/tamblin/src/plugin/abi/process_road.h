#pragma once
// The pieces of one processing block that do not need the component: the view
// of the host's buses, the output silence, and the parameter points a block
// hands over. All of it runs on the host's audio thread and allocates nothing.

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>

#include "tamblin/host_parameters.h"
#include "vst3/abi/audio_processor.h"

namespace tamblin {
class PluginEngineState;
}

namespace tamblin::plugin {

// Largest block the component accepts, and the length of its input copies.
inline constexpr std::int32_t kMaxBlockFrames = 8192;

// The host's buses of one block as the render uses them; points into host
// memory, lives only during the call.
struct BlockBuses {
  bool has_input = false;
  const float* input_left = nullptr;
  const float* input_right = nullptr;  // input_left again for a mono input
  vst3::abi::AudioBusBuffers* output_bus = nullptr;
  float* output_left = nullptr;
  float* output_right = nullptr;
  std::uint32_t frames = 0;
};

// Accepts a block of 32-bit samples with exactly one stereo output bus whose two
// channels are non-null, aligned, do not wrap around the address space and do not
// overlap; with `use_input`, input bus 0's first one or two channels when the bus
// has any. Anything else is kInvalidArgument. [audio thread]
std::expected<BlockBuses, vst3::abi::tresult> build_block_buses(const vst3::abi::ProcessData& data,
                                                                bool use_input) noexcept;

// Zeros in both output channels, silence flags 3. [audio thread]
void clear_block_output(const BlockBuses& buses) noexcept;

// Bit 0: every left sample is zero (either sign), bit 1 likewise right; NaN is
// sound. Replaces the output bus's silence flags. [audio thread]
void mark_silent_channels(const BlockBuses& buses) noexcept;

// A double as the nearest float; finite values beyond float's range clamp to its
// largest magnitude (a plain cast of those is undefined). [any thread]
float narrow_to_float(double value) noexcept;

// Calls `apply(id, value)` with the last point of every queue of a known
// parameter (ids 0..25), the value narrowed to single precision. Earlier points
// and the sample offsets are dropped: the whole block uses the final value.
// [audio thread]
template <class Apply>
void for_each_last_point(vst3::abi::IParameterChanges* changes, Apply&& apply) {
  if (changes == nullptr) return;
  const vst3::abi::int32 queues = changes->getParameterCount();
  for (vst3::abi::int32 i = 0; i < queues; ++i) {
    vst3::abi::IParamValueQueue* queue = changes->getParameterData(i);
    if (queue == nullptr) continue;
    const vst3::abi::ParamID id = queue->getParameterId();
    if (id >= kHostParameterCount) continue;
    const vst3::abi::int32 points = queue->getPointCount();
    if (points <= 0) continue;
    vst3::abi::int32 offset = 0;
    vst3::abi::ParamValue value = 0.0;
    if (queue->getPoint(points - 1, &offset, &value) != vst3::abi::kResultOk) continue;
    apply(static_cast<std::uint16_t>(id), narrow_to_float(value));
  }
}

// The block's parameter changes into the engine (engine lock held). [audio thread]
void apply_parameter_changes(PluginEngineState& engine, vst3::abi::IParameterChanges* changes);

// The last value of each parameter from blocks that met a busy engine lock, so
// that automation reaching the plug-in while the editor or a state call holds
// the engine is applied late rather than lost. One lock-free slot per id.
class HeldParameterChanges {
 public:
  // Keeps the block's last value of each changed parameter, replacing an older
  // held one. [audio thread]
  void hold(vst3::abi::IParameterChanges* changes) noexcept;
  // Applies and clears every held value (engine lock held). [audio thread]
  void apply(PluginEngineState& engine);
  bool empty() const noexcept;

 private:
  // 0: nothing held; else kHeld | the float's bits.
  static constexpr std::uint64_t kHeld = std::uint64_t{1} << 32;
  std::array<std::atomic<std::uint64_t>, kHostParameterCount> slots_{};
};

}  // namespace tamblin::plugin
