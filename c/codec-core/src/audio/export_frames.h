#pragma once
// What both export writers share: the input check, the cancellation error, and the
// walk over a buffer's samples frame by frame with channels interleaved, whatever
// the buffer's storage order.

#include <cstddef>
#include <cstdint>
#include <expected>

#include "codec/audio_decode_error.h"
#include "codec/seekable_sink.h"
#include "pcm/audio_buffer.h"

namespace codec::exporting {

// Frames between cancellation checks, and the FLAC block length.
inline constexpr std::uint64_t kChunkFrames = 4096;

// The buffer's validation failure as invalid input carrying its text.
std::expected<void, AudioDecodeError> check_buffer(const pcm::AudioBuffer& buffer);

AudioDecodeError interrupted();
AudioDecodeError sink_failed(const SinkError& error);

// Calls emit(sample) for frames [first, first + count), channels interleaved.
template <class Emit>
void for_each_sample(const pcm::AudioBuffer& buffer, std::uint64_t first, std::uint64_t count,
                     Emit&& emit) {
  const float* samples = buffer.samples.data();
  if (buffer.planar && buffer.channels() == 2) {
    const float* left = samples + first;
    const float* right = samples + buffer.frames() + first;
    for (std::uint64_t i = 0; i < count; ++i) {
      emit(left[i]);
      emit(right[i]);
    }
    return;
  }
  const float* from = samples + first * buffer.channels();
  const std::uint64_t n = count * buffer.channels();
  for (std::uint64_t i = 0; i < n; ++i) emit(from[i]);
}

}  // namespace codec::exporting
