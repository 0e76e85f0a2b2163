#pragma once
// The host-owned audio buffers of a hosted instance: one set of 32-bit float channel
// buffers per audio bus, sized to the prepared maximum block, and the AudioBusBuffers
// arrays that point at them. The caller's audio is always copied in and out; the
// plug-in only borrows these buffers for one process call.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "vst3/abi/audio_processor.h"
#include "vst3host/bus_layout.h"
#include "vst3host/host_error.h"

namespace vst3host {

// The buffers of one audio bus.
struct BusBuffers {
  std::vector<std::vector<float>> channels;  // each exactly the maximum block
  std::vector<float*> pointers;              // the channelBuffers32 array
  bool active = false;
};

// Sidechain audio of a chunk: one mono slice, or a left and a right slice.
struct SidechainInput {
  struct Mono {
    std::span<const float> samples;
  };
  struct Stereo {
    std::span<const float> left;
    std::span<const float> right;
  };
  std::variant<Mono, Stereo> audio;
};

// The [start, end) part of each of the sidechain's slices. [audio thread]
SidechainInput sidechain_slice(const SidechainInput& sidechain, std::size_t start,
                               std::size_t end) noexcept;

// A sidechain whose slices do not cover `frames`, or a mono one of another length, is
// SidechainFrameMismatch (channel, its frames, `frames`). [audio thread]
std::expected<void, Vst3HostError> check_sidechain(const SidechainInput& sidechain,
                                                   std::size_t frames) noexcept;

// What binding gives ProcessData: bus counts and arrays (null when the count is 0).
struct BoundBuses {
  std::int32_t num_inputs = 0;
  vst3::abi::AudioBusBuffers* inputs = nullptr;
  std::int32_t num_outputs = 0;
  vst3::abi::AudioBusBuffers* outputs = nullptr;
};

class HostAudioBuffers {
 public:
  // Buffers of every bus with its channel count, zero-filled to `max_block` frames.
  // [not audio thread: allocates]
  void build(const AudioBusSlots& slots, std::size_t max_block);
  // Grows (with zeros) or cuts every channel buffer to `max_block` frames.
  // [not audio thread: allocates]
  void resize(std::size_t max_block);

  // The bus layout the buffers hold: each bus's channel count and active flag.
  AudioBusSlots slots() const;

  // Loads the caller's stereo pair into input bus 0 and output bus 0, the sidechain (if
  // given) into the sidechain bus, silence into every other bus, and fills the
  // AudioBusBuffers arrays. `frames` never exceeds the maximum block; the slices and
  // the sidechain hold at least `frames` samples. [audio thread]
  BoundBuses bind(std::span<const float> left, std::span<const float> right, std::size_t frames,
                  const SidechainInput* sidechain = nullptr) noexcept;

  // Writes output bus 0 into the caller's pair (mono to both sides; NaN or infinite
  // samples as 0); without an output bus or channel the pair is left as it is.
  // [audio thread]
  void copy_back(std::span<float> left, std::span<float> right, std::size_t frames) const noexcept;

  const std::vector<BusBuffers>& inputs() const noexcept { return inputs_; }
  const std::vector<BusBuffers>& outputs() const noexcept { return outputs_; }
  std::vector<BusBuffers>& outputs() noexcept { return outputs_; }
  std::size_t max_block() const noexcept { return max_block_; }
  // The sidechain bus: the first input bus after bus 0 whose slot is active.
  std::optional<std::size_t> sidechain_bus() const noexcept { return sidechain_; }
  const std::vector<vst3::abi::AudioBusBuffers>& input_arrays() const noexcept {
    return input_arrays_;
  }
  const std::vector<vst3::abi::AudioBusBuffers>& output_arrays() const noexcept {
    return output_arrays_;
  }

 private:
  void refresh_arrays();

  std::vector<BusBuffers> inputs_;
  std::vector<BusBuffers> outputs_;
  std::vector<vst3::abi::AudioBusBuffers> input_arrays_;
  std::vector<vst3::abi::AudioBusBuffers> output_arrays_;
  std::optional<std::size_t> sidechain_;
  std::size_t max_block_ = 0;
};

}  // namespace vst3host
