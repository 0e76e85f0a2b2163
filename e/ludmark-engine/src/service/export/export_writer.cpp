/*
 * Writes encoded audio or ready-made bytes to a destination through a temporary file. Both public
 * functions look at the cancel token first, so a call that is already cancelled never creates an
 * OutputFile. They then hand write_through_temporary a callback that opens a FileSink on the
 * temporary, fills it, closes it and returns an optional error. An empty optional lets the commit
 * go ahead, while an error is passed back to the caller in its place.
 */
#include "ludmark/service/export_writer.h"

#include <optional>
#include <string>
#include <utility>

#include "codec/export_writers.h"
#include "codec/seekable_sink.h"
#include "ludmark/service/output_file.h"
#include "service/export/encoded_export.h"

namespace ludmark {
namespace {

constexpr std::size_t kWriteBuffer = 8192;

IoError io_from(const codec::SinkError& e) {
  return {e.os_error, e.text};
}

// Creates the destination's OutputFile and runs `produce` on its temporary.
template <class Produce>
std::expected<void, EngineError> write_through_temporary(const std::filesystem::path& path,
                                                         bool overwrite, Produce&& produce) {
  // A missing folder, or an existing destination without overwrite, fails here before any encoding
  // work is spent.
  auto output = OutputFile::create(path, overwrite);
  if (!output) return std::unexpected(std::move(output.error()));
  return output->write_and_commit(std::forward<Produce>(produce));
}

std::expected<void, codec::AudioDecodeError> encode(codec::SeekableSink& sink,
                                                    const AudioExportRequest& request,
                                                    const pcm::AudioBuffer& buffer,
                                                    const pcm::CancelToken& cancel) {
  const codec::Dither dither = request.dither.value_or(codec::Dither::none());
  switch (request.encoding) {
    case AudioEncoding::Wav16:
      return codec::write_wav(sink, buffer, codec::WavSampleFormat::Int16, dither, cancel);
    case AudioEncoding::Wav24:
      return codec::write_wav(sink, buffer, codec::WavSampleFormat::Int24, dither, cancel);
    case AudioEncoding::WavFloat:
      return codec::write_wav(sink, buffer, codec::WavSampleFormat::Float32, dither, cancel);
    case AudioEncoding::Flac16:
      return codec::encode_flac(sink, buffer, 16, dither, cancel);
    case AudioEncoding::Flac24:
      return codec::encode_flac(sink, buffer, 24, dither, cancel);
  }
  // Reached only when the request holds a value outside the cases above; without this return the
  // function would run off its end.
  return std::unexpected(codec::AudioDecodeError::invalid_input("unknown export encoding"));
}

}  // namespace

std::expected<void, EngineError> write_encoded_export(const std::filesystem::path& path,
                                                      bool overwrite,
                                                      const pcm::CancelToken& cancel,
                                                      const ExportEncoder& encoder) {
  if (cancel.is_cancelled()) return std::unexpected(EngineError::cancelled());
  return write_through_temporary(
      path, overwrite, [&](const std::filesystem::path& temporary) -> std::optional<EngineError> {
        auto sink = codec::FileSink::open(temporary, kWriteBuffer);
        if (!sink) return EngineError(io_from(sink.error()));
        // The result is kept rather than returned at once, so the token can be looked at before
        // the encoder's error is.
        auto encoded = encoder(*sink, cancel);
        // A cancellation wins over the encoder's own report of it.
        if (cancel.is_cancelled()) return EngineError::cancelled();
        if (!encoded) return EngineError(std::move(encoded.error()));
        // Closed by hand because a buffered sink may meet a write error only when its last bytes
        // go out. It has to come before the empty result, which tells write_and_commit to go on
        // and replace the destination.
        if (auto closed = sink->close(); !closed) return EngineError(io_from(closed.error()));
        return std::nullopt;
      });
}

std::expected<void, EngineError> write_audio_export(const AudioExportRequest& request,
                                                    const pcm::AudioBuffer& buffer, bool overwrite,
                                                    const pcm::CancelToken& cancel) {
  return write_encoded_export(request.path, overwrite, cancel,
                              [&](codec::SeekableSink& sink, const pcm::CancelToken& token) {
                                // Request and buffer are captured by reference, which holds
                                // because the encoder runs inside this call and is not kept.
                                return encode(sink, request, buffer, token);
                              });
}

std::expected<void, EngineError> write_bytes_export(const std::filesystem::path& path,
                                                    std::span<const std::uint8_t> bytes,
                                                    bool overwrite,
                                                    const pcm::CancelToken& cancel) {
  if (cancel.is_cancelled()) return std::unexpected(EngineError::cancelled());
  return write_through_temporary(
      path, overwrite, [&](const std::filesystem::path& temporary) -> std::optional<EngineError> {
        auto sink = codec::FileSink::open(temporary, kWriteBuffer);
        if (!sink) return EngineError(io_from(sink.error()));
        if (auto w = sink->write(bytes); !w) return EngineError(io_from(w.error()));
        if (auto closed = sink->close(); !closed) return EngineError(io_from(closed.error()));
        // The bytes go out in one write with no poll inside it, so this last look stops the commit
        // if a cancellation came meanwhile. Unlike in write_encoded_export, an earlier I/O error
        // is reported ahead of the cancellation.
        if (cancel.is_cancelled()) return EngineError::cancelled();
        return std::nullopt;
      });
}

}  // namespace ludmark
