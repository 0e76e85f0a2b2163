#pragma once
// The two audio file writers of the export road: a whole buffer as a RIFF WAVE
// file (16- or 24-bit integer or 32-bit float samples) or as a FLAC stream (16 or
// 24 bits), through one quantiser with optional TPDF dither. Both write to a
// caller's seekable sink, check everything before the first byte, poll the token
// every 4096 frames and once after the last (a cancellation is an I/O error
// "operation interrupted"), and read planar or interleaved buffers alike, writing
// frames with their channels interleaved.
//
// A failed or cancelled call leaves what it had written in the sink: the caller
// discards the file (the atomic writer's temporary).

#include <cstdint>
#include <expected>
#include <functional>

#include "codec/audio_decode_error.h"
#include "codec/dither.h"
#include "codec/seekable_sink.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"

namespace codec {

enum class WavSampleFormat : std::uint8_t {
  Int16,    // 44-byte header
  Int24,    // 3-byte containers, 68-byte extensible header
  Float32,  // IEEE float, unchanged (beyond ±1.0 too), 68-byte extensible header
};

// Told the frames written so far at every cancellation poll (0, 4096, 8192, ...)
// and once more with the buffer's frame count after the last frame. It runs before
// the poll, so an observer may cancel the token to stop the writer there.
using WavProgress = std::function<void(std::uint64_t frames_written)>;

// On success the sink holds the whole file, is flushed, and its position is just
// after the data-size field. Invalid input: the buffer's validation text, "dither is
// only defined for integer PCM", "PCM payload or rate exceeds RIFF limits". No pad
// byte follows an odd-length data chunk. [worker]
std::expected<void, AudioDecodeError> write_wav(SeekableSink& sink, const pcm::AudioBuffer& buffer,
                                                WavSampleFormat format, const Dither& dither,
                                                const pcm::CancelToken& cancel,
                                                const WavProgress& progress = {});

// Frames of 4096 samples, the encoder's default compression, STREAMINFO rewritten
// at the end with the frame sizes and the MD5 of the PCM. On success the sink holds
// the whole stream, is flushed and positioned at its end. Invalid input: the
// buffer's validation text, or "FLAC expects nonempty 16- or 24-bit PCM within the
// sample-count limit" for another depth, no frame or more than 2^36 - 1 frames; a
// stream the encoder refuses (a sample rate beyond FLAC's) fails with its message.
// [worker]
std::expected<void, AudioDecodeError> encode_flac(SeekableSink& sink,
                                                  const pcm::AudioBuffer& buffer,
                                                  unsigned bits_per_sample, const Dither& dither,
                                                  const pcm::CancelToken& cancel);

}  // namespace codec
