// Host audio buffers: building them from the negotiated slots, binding the caller's
// audio into them before a process call and copying the main output back after it.

#include <algorithm>
#include <cmath>

#include "vst3host/host_buffers.h"

namespace vst3host {

namespace {

using vst3::abi::AudioBusBuffers;

std::vector<BusBuffers> make_buses(const std::vector<AudioBusSlot>& slots, std::size_t frames) {
  std::vector<BusBuffers> buses(slots.size());
  for (std::size_t b = 0; b < slots.size(); ++b) {
    // Each channel gets its own zeroed vector of `frames` samples; the pointers to them are filled
    // in later by refresh_arrays.
    buses[b].channels.assign(static_cast<std::size_t>(slots[b].channels),
                             std::vector<float>(frames, 0.0f));
    buses[b].active = slots[b].active;
  }
  return buses;
}

// All channels silent: the lowest `channels` bits set (every bit from 64 channels on).
std::uint64_t silence_mask(std::size_t channels) noexcept {
  // Two channels give (1 << 2) - 1 = 3. The case of 64 and more is separate because shifting a
  // 64-bit value by 64 is undefined.
  return channels >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << channels) - 1;
}

void silence(BusBuffers& bus, std::size_t frames) noexcept {
  for (auto& channel : bus.channels) std::fill_n(channel.begin(), frames, 0.0f);
}

// A stereo pair into a bus: mono buses get the average, wider buses the pair on their
// first two channels and silence on the rest.
void load_pair(BusBuffers& bus, std::span<const float> left, std::span<const float> right,
               std::size_t frames) noexcept {
  auto& ch = bus.channels;
  if (ch.empty()) return;
  if (ch.size() == 1) {
    float* out = ch[0].data();
    // Halving the sum keeps the level of a signal that is equal on both sides: 0.6 and 0.6 give
    // 0.6, while 0.8 and 0.4 also give 0.6.
    for (std::size_t i = 0; i < frames; ++i) out[i] = (left[i] + right[i]) * 0.5f;
    return;
  }
  std::copy_n(left.data(), frames, ch[0].data());
  std::copy_n(right.data(), frames, ch[1].data());
  for (std::size_t c = 2; c < ch.size(); ++c) std::fill_n(ch[c].begin(), frames, 0.0f);
}

// bind calls this for each bus on each call, so changes made to the count, flags or channel
// pointer during the previous process call do not carry over.
void fill_array(AudioBusBuffers& array, BusBuffers& bus, bool silent) noexcept {
  array.numChannels = static_cast<std::int32_t>(bus.channels.size());
  array.silenceFlags = silent ? silence_mask(bus.channels.size()) : 0;
  array.channelBuffers32 = bus.pointers.data();
}

float finite_or_zero(float v) noexcept {
  return std::isfinite(v) ? v : 0.0f;
}

}  // namespace

// The result holds views into the caller's samples, not copies, so those must outlive it. The
// range must lie within the sidechain, as subspan does not check it.
SidechainInput sidechain_slice(const SidechainInput& sidechain, std::size_t start,
                               std::size_t end) noexcept {
  const auto part = [&](std::span<const float> s) { return s.subspan(start, end - start); };
  if (const auto* mono = std::get_if<SidechainInput::Mono>(&sidechain.audio))
    return SidechainInput{SidechainInput::Mono{part(mono->samples)}};
  const auto& stereo = std::get<SidechainInput::Stereo>(sidechain.audio);
  return SidechainInput{SidechainInput::Stereo{part(stereo.left), part(stereo.right)}};
}

// bind copies `frames` samples from the sidechain without looking at its length, so a short one
// has to be caught here. In the error, channel 0 stands for mono or left and channel 1 for right.
std::expected<void, Vst3HostError> check_sidechain(const SidechainInput& sidechain,
                                                   std::size_t frames) noexcept {
  const auto mismatch = [&](std::uint64_t channel, std::size_t found) {
    return std::unexpected(Vst3HostError{Vst3HostError::SidechainFrameMismatch{
        channel, static_cast<std::uint64_t>(found), static_cast<std::uint64_t>(frames)}});
  };
  if (const auto* mono = std::get_if<SidechainInput::Mono>(&sidechain.audio)) {
    if (mono->samples.size() != frames) return mismatch(0, mono->samples.size());
    return {};
  }
  const auto& stereo = std::get<SidechainInput::Stereo>(sidechain.audio);
  if (stereo.left.size() < frames) return mismatch(0, stereo.left.size());
  if (stereo.right.size() < frames) return mismatch(1, stereo.right.size());
  return {};
}

void HostAudioBuffers::build(const AudioBusSlots& slots, std::size_t max_block) {
  inputs_ = make_buses(slots.inputs, max_block);
  outputs_ = make_buses(slots.outputs, max_block);
  max_block_ = max_block;
  // Cleared first so that a rebuild without an active extra input does not keep the old index. The
  // search starts at 1 because bus 0 is the main input, and the first active bus after it wins.
  sidechain_.reset();
  for (std::size_t b = 1; b < slots.inputs.size(); ++b) {
    if (slots.inputs[b].active) {
      sidechain_ = b;
      break;
    }
  }
  // The arrays need their final size before refresh_arrays runs, since it writes to them by bus
  // index.
  input_arrays_.assign(inputs_.size(), AudioBusBuffers{});
  output_arrays_.assign(outputs_.size(), AudioBusBuffers{});
  refresh_arrays();
}

void HostAudioBuffers::resize(std::size_t max_block) {
  for (auto* buses : {&inputs_, &outputs_})
    for (BusBuffers& bus : *buses)
      for (auto& channel : bus.channels) channel.resize(max_block, 0.0f);
  max_block_ = max_block;
  // Growing a channel can move its samples to new storage, which leaves the old channel pointers
  // dangling until they are read again here.
  refresh_arrays();
}

// Rebuilds two levels of pointers: each bus's list points at its channels' samples, and the bus
// array points at that list. The lists are resized in the first loop, so their addresses are taken
// only after it.
void HostAudioBuffers::refresh_arrays() {
  for (auto* buses : {&inputs_, &outputs_}) {
    for (BusBuffers& bus : *buses) {
      bus.pointers.resize(bus.channels.size());
      for (std::size_t c = 0; c < bus.channels.size(); ++c)
        bus.pointers[c] = bus.channels[c].data();
    }
  }
  for (std::size_t b = 0; b < inputs_.size(); ++b)
    input_arrays_[b].channelBuffers32 = inputs_[b].pointers.data();
  for (std::size_t b = 0; b < outputs_.size(); ++b)
    output_arrays_[b].channelBuffers32 = outputs_[b].pointers.data();
}

AudioBusSlots HostAudioBuffers::slots() const {
  const auto slots_of = [](const std::vector<BusBuffers>& buses) {
    std::vector<AudioBusSlot> out;
    // Taken from the buffers themselves, so the answer reflects the last build: the channel count
    // is the number of channel vectors.
    for (const BusBuffers& bus : buses) out.push_back({bus.channels.size(), bus.active});
    return out;
  };
  return {slots_of(inputs_), slots_of(outputs_)};
}

// Prepares the buffers for one process call. `frames` must not exceed the block size given to
// build or resize, and left and right must hold that many samples; neither is checked here. The
// returned pointers refer to this object's storage and go stale when it is rebuilt.
BoundBuses HostAudioBuffers::bind(std::span<const float> left, std::span<const float> right,
                                  std::size_t frames, const SidechainInput* sidechain) noexcept {
  for (std::size_t b = 0; b < inputs_.size(); ++b) {
    BusBuffers& bus = inputs_[b];
    if (b == 0) {
      load_pair(bus, left, right, frames);
    } else if (sidechain != nullptr && sidechain_ == b) {
      if (const auto* mono = std::get_if<SidechainInput::Mono>(&sidechain->audio)) {
        // The mono signal goes to the first channel; the others must not keep an
        // earlier block's samples.
        silence(bus, frames);
        if (!bus.channels.empty())
          std::copy_n(mono->samples.data(), frames, bus.channels[0].data());
      } else {
        const auto& stereo = std::get<SidechainInput::Stereo>(sidechain->audio);
        load_pair(bus, stereo.left, stereo.right, frames);
      }
    } else {
      silence(bus, frames);
    }
    // The flags are meant to match the samples: with no sidechain passed, this bus has just been
    // zeroed by the branch above.
    const bool missing_sidechain = sidechain == nullptr && sidechain_ == b;
    fill_array(input_arrays_[b], bus, !bus.active || missing_sidechain);
  }
  for (std::size_t b = 0; b < outputs_.size(); ++b) {
    BusBuffers& bus = outputs_[b];
    // If the process call writes nothing to the main output, copy_back therefore returns the
    // input, averaged to mono when that bus has one channel.
    if (b == 0)
      load_pair(bus, left, right, frames);  // outputs start as a copy of the input
    else
      silence(bus, frames);
    fill_array(output_arrays_[b], bus, !bus.active);
  }
  BoundBuses bound;
  bound.num_inputs = static_cast<std::int32_t>(inputs_.size());
  // A side without buses is passed as null explicitly, because data() of an empty vector need not
  // be null.
  bound.inputs = inputs_.empty() ? nullptr : input_arrays_.data();
  bound.num_outputs = static_cast<std::int32_t>(outputs_.size());
  bound.outputs = outputs_.empty() ? nullptr : output_arrays_.data();
  return bound;
}

void HostAudioBuffers::copy_back(std::span<float> left, std::span<float> right,
                                 std::size_t frames) const noexcept {
  // Without a main output channel the caller's audio is left as it was.
  if (outputs_.empty() || outputs_[0].channels.empty()) return;
  const auto& ch = outputs_[0].channels;
  const float* l = ch[0].data();
  // A mono output goes to both sides. From wider buses only the first two channels are read, the
  // same two that load_pair fills.
  const float* r = ch.size() == 1 ? l : ch[1].data();
  for (std::size_t i = 0; i < frames; ++i) {
    // Replaces NaN and infinities with 0 so that they do not spread into the caller's further
    // processing.
    left[i] = finite_or_zero(l[i]);
    right[i] = finite_or_zero(r[i]);
  }
}

}  // namespace vst3host
