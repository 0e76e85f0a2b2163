// Reading one window's activations out of the model's outputs.

#include <fmt/format.h>

#include <cstddef>
#include <limits>

#include "pitch/transcription/basic_pitch.h"

namespace pitch {

// Finds the named output, checks its type and shape against its data, then appends the middle
// frames of each batch item to destination. Every check comes before the first write, so a
// returned error leaves destination unchanged.
std::expected<void, std::string> read_basic_pitch_output(
    std::string_view name, std::span<const onnx::OutputTensor> outputs,
    std::vector<float>& destination) {
  const onnx::OutputTensor* tensor = find_output(outputs, name);
  if (!tensor) return std::unexpected(fmt::format("Basic Pitch output {} missing", name));
  if (tensor->element_type != onnx::ElementType::Float32) {
    return std::unexpected(fmt::format("Basic Pitch output {} is not a 32-bit float tensor", name));
  }
  const std::vector<std::int64_t>& dims = tensor->shape;
  // Must come before the casts to unsigned, where -1 would turn into a huge size.
  for (std::int64_t d : dims) {
    if (d < 0)
      return std::unexpected(fmt::format("Basic Pitch output {} has negative dimension", name));
  }
  std::uint64_t batch = 1;
  std::uint64_t frames = 0;
  std::uint64_t columns = 0;
  // Accepts batch, frames, keys, or just frames, keys, which counts as a batch of one.
  if (dims.size() == 3) {
    batch = static_cast<std::uint64_t>(dims[0]);
    frames = static_cast<std::uint64_t>(dims[1]);
    columns = static_cast<std::uint64_t>(dims[2]);
    if (batch == 0) {
      return std::unexpected(fmt::format("Basic Pitch output {} has zero batch dimension", name));
    }
  } else if (dims.size() == 2) {
    frames = static_cast<std::uint64_t>(dims[0]);
    columns = static_cast<std::uint64_t>(dims[1]);
  } else {
    return std::unexpected(
        fmt::format("Basic Pitch output {} has invalid shape {}", name, bracketed_dims(dims)));
  }
  // Trimming takes kBasicPitchTrimFrames from both ends, so there must be more than twice that
  // many. This leaves at least one frame and keeps the subtraction below from wrapping.
  if (frames <= 2 * kBasicPitchTrimFrames || columns != kPianoKeys) {
    return std::unexpected(fmt::format("Basic Pitch output {} shape is not a note matrix", name));
  }
  const unsigned __int128 expected = static_cast<unsigned __int128>(batch) * frames * kPianoKeys;
  if (expected > std::numeric_limits<std::size_t>::max()) {
    return std::unexpected(fmt::format("Basic Pitch output {} shape overflows buffer size", name));
  }
  const std::size_t count = static_cast<std::size_t>(expected);
  // The copy below walks a raw pointer by the shape's sizes, so the data must hold exactly that
  // many values.
  if (tensor->f32.size() != count) {
    return std::unexpected(fmt::format("Basic Pitch output {} contains {} values, expected {}",
                                       name, tensor->f32.size(), count));
  }
  const std::size_t row = kPianoKeys;
  const std::size_t item = static_cast<std::size_t>(frames) * row;
  const std::size_t kept = (static_cast<std::size_t>(frames) - 2 * kBasicPitchTrimFrames) * row;
  destination.reserve(destination.size() + static_cast<std::size_t>(batch) * kept);
  for (std::uint64_t b = 0; b < batch; ++b) {
    // Each batch item is trimmed on its own: skip the items before it, then its leading frames.
    // Since kept leaves out two trims, the copy stops short of the trailing frames.
    const float* first = tensor->f32.data() + b * item + kBasicPitchTrimFrames * row;
    destination.insert(destination.end(), first, first + kept);
  }
  return {};
}

}  // namespace pitch
