// FLAC export through libFLAC's stream encoder: frames go to the caller's sink
// through write, seek and tell callbacks, so the encoder rewrites STREAMINFO in
// place with the frame sizes and the MD5 of the PCM when it finishes.

#include <FLAC/stream_encoder.h>

#include <memory>
#include <optional>
#include <vector>

#include "audio/export_frames.h"
#include "codec/export_writers.h"

namespace codec {

namespace {

using exporting::kChunkFrames;

// About 68.7 billion frames, or some 16.5 days of audio at 48 kHz.
constexpr std::uint64_t kMaxFrames = (std::uint64_t{1} << 36) - 1;  // STREAMINFO's 36-bit field
constexpr std::string_view kLimitsMessage =
    "FLAC expects nonempty 16- or 24-bit PCM within the sample-count limit";

struct EncoderDeleter {
  void operator()(FLAC__StreamEncoder* encoder) const noexcept {
    FLAC__stream_encoder_delete(encoder);
  }
};
using Encoder = std::unique_ptr<FLAC__StreamEncoder, EncoderDeleter>;

// State the callbacks share through libFLAC's client pointer. It borrows the sink and must stay at
// the same address until the encoder has finished.
struct SinkContext {
  SeekableSink& sink;
  std::uint64_t end = 0;             // furthest position written
  std::optional<SinkError> failure;  // the first failure of the sink
};

// libFLAC takes back only a status code, so the sink's error is kept in the context, where
// encoder_failed picks it up.
FLAC__StreamEncoderWriteStatus write_to_sink(const FLAC__StreamEncoder*, const FLAC__byte buffer[],
                                             size_t bytes, uint32_t, uint32_t, void* client) {
  auto& context = *static_cast<SinkContext*>(client);
  if (auto r = context.sink.write(std::span(buffer, bytes)); !r) {
    if (!context.failure) context.failure = std::move(r.error());
    return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
  }
  // The position drops when the encoder seeks back to rewrite the header, hence the maximum: after
  // 5000 bytes, a rewrite ending at byte 42 leaves end at 5000.
  context.end = std::max(context.end, context.sink.position());
  return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

// Seeking leaves end alone, since only written bytes extend the stream.
FLAC__StreamEncoderSeekStatus seek_sink(const FLAC__StreamEncoder*, FLAC__uint64 offset,
                                        void* client) {
  auto& context = *static_cast<SinkContext*>(client);
  if (auto r = context.sink.seek(offset); !r) {
    if (!context.failure) context.failure = std::move(r.error());
    return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
  }
  return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

FLAC__StreamEncoderTellStatus tell_sink(const FLAC__StreamEncoder*, FLAC__uint64* offset,
                                        void* client) {
  *offset = static_cast<SinkContext*>(client)->sink.position();
  return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

// A failure of the sink is an I/O error; anything else the encoder's own message.
AudioDecodeError encoder_failed(const SinkContext& context, const FLAC__StreamEncoder* encoder) {
  if (context.failure) return exporting::sink_failed(*context.failure);
  return AudioDecodeError::encode(FLAC__stream_encoder_get_resolved_state_string(encoder));
}

}  // namespace

// Checks the input, configures the encoder, feeds it quantized blocks, then finishes and returns
// the sink to the end of the stream. An early return leaves whatever was already written in the
// sink.
std::expected<void, AudioDecodeError> encode_flac(SeekableSink& sink,
                                                  const pcm::AudioBuffer& buffer,
                                                  unsigned bits_per_sample, const Dither& dither,
                                                  const pcm::CancelToken& cancel) {
  if (auto valid = exporting::check_buffer(buffer); !valid) return valid;
  const std::uint64_t frames = buffer.frames();
  if ((bits_per_sample != 16 && bits_per_sample != 24) || frames == 0 || frames > kMaxFrames)
    return std::unexpected(AudioDecodeError::invalid_input(std::string(kLimitsMessage)));
  const auto channels = static_cast<unsigned>(buffer.channels());

  Encoder encoder(FLAC__stream_encoder_new());
  if (!encoder) return std::unexpected(AudioDecodeError::encode("cannot create the FLAC encoder"));
  FLAC__StreamEncoder* e = encoder.get();
  // The encoder's defaults stand for everything else: its compression level and the
  // MD5 signature, which it computes over the PCM it is given.
  if (!FLAC__stream_encoder_set_channels(e, channels) ||
      !FLAC__stream_encoder_set_bits_per_sample(e, bits_per_sample) ||
      !FLAC__stream_encoder_set_sample_rate(e, buffer.sample_rate) ||
      !FLAC__stream_encoder_set_blocksize(e, static_cast<unsigned>(kChunkFrames)) ||
      !FLAC__stream_encoder_set_total_samples_estimate(e, frames))
    return std::unexpected(
        AudioDecodeError::encode(FLAC__stream_encoder_get_resolved_state_string(e)));

  SinkContext context{sink, 0, std::nullopt};
  // The settings above have to come first, because libFLAC's setters fail once the stream is
  // initialised. This call already writes the stream marker and metadata, so a sink failure can
  // surface here.
  const FLAC__StreamEncoderInitStatus status =
      FLAC__stream_encoder_init_stream(e, write_to_sink, seek_sink, tell_sink, nullptr, &context);
  if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
    // Only this status means the cause lies in the encoder's state or the sink; the others are
    // explained by their own status string.
    if (status == FLAC__STREAM_ENCODER_INIT_STATUS_ENCODER_ERROR)
      return std::unexpected(encoder_failed(context, e));
    return std::unexpected(AudioDecodeError::encode(FLAC__StreamEncoderInitStatusString[status]));
  }

  // One state serves the whole export, so dithering carries on across block boundaries instead of
  // restarting from the seed with each block.
  DitherState state(dither);
  std::vector<FLAC__int32> block(static_cast<std::size_t>(kChunkFrames * channels));
  for (std::uint64_t first = 0; first < frames; first += kChunkFrames) {
    if (cancel.is_cancelled()) return std::unexpected(exporting::interrupted());
    // The last block may be short: with chunks of 4096, 10000 frames go out as 4096, 4096 and
    // 1808.
    const std::uint64_t count = std::min(kChunkFrames, frames - first);
    FLAC__int32* out = block.data();
    // Samples must arrive interleaved by frame, count times channels of them, since out simply
    // advances by one each time.
    exporting::for_each_sample(buffer, first, count, [&](float x) {
      *out++ = quantize_sample(x, bits_per_sample, state);
    });
    // The length is in frames, not values: 1000 stereo frames occupy 2000 entries of block.
    if (!FLAC__stream_encoder_process_interleaved(e, block.data(), static_cast<uint32_t>(count)))
      return std::unexpected(encoder_failed(context, e));
  }
  // Catches a cancel that came during the last block, before the stream is completed.
  if (cancel.is_cancelled()) return std::unexpected(exporting::interrupted());
  // Called explicitly because finishing still encodes buffered samples and rewrites the header,
  // and a failure there would be lost if left to the deleter.
  if (!FLAC__stream_encoder_finish(e)) return std::unexpected(encoder_failed(context, e));
  // The header rewrite can leave the sink near its start; this puts the position back after the
  // last byte of the stream.
  if (auto r = sink.seek(context.end); !r)
    return std::unexpected(exporting::sink_failed(r.error()));
  if (auto r = sink.flush(); !r) return std::unexpected(exporting::sink_failed(r.error()));
  return {};
}

}  // namespace codec
