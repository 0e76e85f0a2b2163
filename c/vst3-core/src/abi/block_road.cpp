/*
 * Turns a host's raw process data into checked stereo buffers and a transport snapshot, and
 * finishes the block's output. build_block_buses comes first: the clear, pass-through and silence
 * functions use its pointers without checking them again. Each of those three also sets the output
 * bus's silence flags, where bit 0 is left and bit 1 is right.
 */
#include "vst3/abi/block_road.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "base/saturate.h"

namespace vst3::abi {

namespace {

bool aligned_for(const void* p, std::size_t alignment) noexcept {
  return reinterpret_cast<std::uintptr_t>(p) % alignment == 0;
}

// Non-null, aligned for a float, and `frames` floats from it stay below the end
// of the address space.
bool usable_channel(const float* p, std::uint32_t frames) noexcept {
  if (p == nullptr || !aligned_for(p, alignof(float))) return false;
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t bytes = std::uintptr_t{frames} * sizeof(float);
  // The room is computed by subtraction because `start` plus the size could wrap round. On a
  // 32-bit machine a start of 0xFFFFFF00 leaves 256 bytes, enough for 64 frames. Null was refused
  // above, so the + 1 cannot overflow.
  return bytes <= std::numeric_limits<std::uintptr_t>::max() - start + 1;
}

// Negative zero compares equal to 0.0f, so it counts as silence.
bool all_zero(const float* samples, std::uint32_t frames) noexcept {
  for (std::uint32_t i = 0; i < frames; ++i)
    if (!(samples[i] == 0.0f)) return false;  // NaN compares unequal: sound
  return true;
}

}  // namespace

std::expected<BlockBuses, tresult> build_block_buses(const ProcessData& data,
                                                     bool use_input) noexcept {
  const auto refused = std::unexpected(kInvalidArgument);
  if (data.numSamples <= 0 || data.symbolicSampleSize != kSample32 || data.numOutputs != 1)
    return refused;
  BlockBuses buses;
  buses.frames = static_cast<std::uint32_t>(data.numSamples);

  AudioBusBuffers* out = data.outputs;
  if (out == nullptr || !aligned_for(out, alignof(void*))) return refused;
  if (out->numChannels != 2 || out->channelBuffers32 == nullptr ||
      !aligned_for(out->channelBuffers32, alignof(void*)))
    return refused;
  float* left = out->channelBuffers32[0];
  float* right = out->channelBuffers32[1];
  if (!usable_channel(left, buses.frames) || !usable_channel(right, buses.frames)) return refused;
  const auto l = reinterpret_cast<std::uintptr_t>(left);
  const auto r = reinterpret_cast<std::uintptr_t>(right);
  // The two outputs must not share memory: at 512 frames their starts must lie at least 2048 bytes
  // apart, and one pointer given for both sides is refused.
  if ((l > r ? l - r : r - l) < std::uintptr_t{buses.frames} * sizeof(float)) return refused;
  buses.output_bus = out;
  buses.output_left = left;
  buses.output_right = right;

  if (!use_input || data.numInputs <= 0) return buses;
  const AudioBusBuffers* in = data.inputs;
  if (in == nullptr || !aligned_for(in, alignof(void*))) return refused;
  // A bus without channels means the block simply has no input, whereas a null bus array with a
  // positive bus count was refused just above.
  if (in->channelBuffers32 == nullptr || in->numChannels <= 0) return buses;  // no input
  if (!aligned_for(in->channelBuffers32, alignof(void*))) return refused;
  const float* in_left = in->channelBuffers32[0];
  // A mono input feeds both sides.
  const float* in_right = in->numChannels >= 2 ? in->channelBuffers32[1] : in_left;
  if (!usable_channel(in_left, buses.frames) || !usable_channel(in_right, buses.frames))
    return refused;
  buses.has_input = true;
  buses.input_left = in_left;
  buses.input_right = in_right;
  return buses;
}

void clear_block_output(const BlockBuses& buses) noexcept {
  std::fill_n(buses.output_left, buses.frames, 0.0f);
  std::fill_n(buses.output_right, buses.frames, 0.0f);
  buses.output_bus->silenceFlags = 3;
}

namespace {
bool overlaps(const float* a, const float* b, std::uint32_t frames) noexcept {
  const auto x = reinterpret_cast<std::uintptr_t>(a);
  const auto y = reinterpret_cast<std::uintptr_t>(b);
  const std::uintptr_t bytes = std::uintptr_t{frames} * sizeof(float);
  return x < y + bytes && y < x + bytes;
}
}  // namespace

// Hosts may process in place, so an output can be the same memory as either input. The copy order
// is chosen so that no input is overwritten before it is read; memmove covers an output that
// overlaps its own side's input.
void pass_through_block(const BlockBuses& b) noexcept {
  if (!b.has_input) return clear_block_output(b);
  const std::uint32_t n = b.frames;
  if (!overlaps(b.output_left, b.input_right, n)) {
    std::memmove(b.output_left, b.input_left, n * sizeof(float));
    std::memmove(b.output_right, b.input_right, n * sizeof(float));
  } else if (!overlaps(b.output_right, b.input_left, n)) {
    // Writing left first would destroy the right input, so the right side is moved out before it.
    std::memmove(b.output_right, b.input_right, n * sizeof(float));
    std::memmove(b.output_left, b.input_left, n * sizeof(float));
  } else if (b.output_left == b.input_right && b.output_right == b.input_left) {
    // The buffers are exactly crossed, so exchanging them in place gives each side its input. This
    // relies on the outputs being disjoint, which build_block_buses has checked.
    std::swap_ranges(b.output_left, b.output_left + n, b.output_right);
  } else {
    // Either order would overwrite samples still to be read, so the block becomes silence.
    return clear_block_output(b);
  }
  b.output_bus->silenceFlags = 0;
}

vst3::TransportSnapshot transport_from_context(const ProcessContext* context) noexcept {
  vst3::TransportSnapshot t;
  if (context == nullptr) return t;
  // Here and below, a value that fails its test leaves the snapshot's default, such as 48000 Hz or
  // 120 BPM. NaN fails the comparison.
  if (context->sampleRate > 0.0 && std::isfinite(context->sampleRate))
    t.sample_rate = base::saturating_round<std::uint32_t>(context->sampleRate);
  if ((context->state & kTempoValid) != 0 && std::isfinite(context->tempo))
    t.tempo = context->tempo;
  if ((context->state & kProjectTimeMusicValid) != 0 && std::isfinite(context->projectTimeMusic)) {
    t.position = context->projectTimeMusic;
    t.position_valid = true;
  }
  if ((context->state & kTimeSigValid) != 0) {
    // The cap comes before the narrowing: 65536 would otherwise turn into 0.
    t.numerator = static_cast<std::uint16_t>(
        context->timeSigNumerator < 1 ? 4 : std::min(context->timeSigNumerator, 65535));
    t.denominator = static_cast<std::uint16_t>(
        context->timeSigDenominator < 1 ? 4 : std::min(context->timeSigDenominator, 65535));
  }
  t.playing = (context->state & kPlaying) != 0;
  // The sign is the only test here; no state flag is consulted for the sample position.
  if (context->projectTimeSamples >= 0) {
    t.sample_position_valid = true;
    t.sample_position = context->projectTimeSamples;
  }
  return t;
}

void mark_silent_channels(const BlockBuses& buses) noexcept {
  std::uint64_t flags = 0;
  if (all_zero(buses.output_left, buses.frames)) flags |= 1;
  if (all_zero(buses.output_right, buses.frames)) flags |= 2;
  buses.output_bus->silenceFlags = flags;
}

float narrow_to_float(double value) noexcept {
  constexpr double kLargest = std::numeric_limits<float>::max();
  // Converting a finite double outside float's range is undefined, so 1e300 becomes the largest
  // float first. NaN and the infinities pass through unchanged.
  if (std::isfinite(value)) value = std::clamp(value, -kLargest, kLargest);
  return static_cast<float>(value);
}

}  // namespace vst3::abi
