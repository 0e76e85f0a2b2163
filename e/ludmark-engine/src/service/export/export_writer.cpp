#include "ludmark/service/export_writer.h"

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

#include "base/atomic_file.h"
#include "codec/export_writers.h"
#include "codec/seekable_sink.h"
#include "service/export/encoded_export.h"

namespace ludmark {
namespace {

constexpr std::size_t kWriteBuffer = 8192;

IoError io_from(const codec::SinkError& e) {
  return {e.os_error, e.text};
}

std::optional<EngineError> refuse_existing(const std::filesystem::path& path, bool overwrite) {
  std::error_code ec;
  if (!overwrite &&
      std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found &&
      !ec)
    return EngineError(IoError::from_os(EEXIST));
  return std::nullopt;
}

// Runs `produce` on the temporary through the atomic writer. The writer removes
// the temporary whenever `produce` fails, so a cancellation or an encoder error
// is raised through it and reported from `failure`.
template <class Produce>
std::expected<void, EngineError> write_through_temporary(const std::filesystem::path& path,
                                                         Produce&& produce) {
  std::optional<EngineError> failure;
  auto written = base::write_file_atomically_at(
      path, [&](const std::filesystem::path& temporary) -> std::expected<void, std::string> {
        failure = produce(temporary);
        if (failure) return std::unexpected(failure->text());
        return {};
      });
  if (failure) return std::unexpected(std::move(*failure));
  if (!written)
    return std::unexpected(EngineError(IoError{written.error().os_error, written.error().message}));
  return {};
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
  return std::unexpected(codec::AudioDecodeError::invalid_input("unknown export encoding"));
}

}  // namespace

std::expected<void, EngineError> write_encoded_export(const std::filesystem::path& path,
                                                      bool overwrite,
                                                      const pcm::CancelToken& cancel,
                                                      const ExportEncoder& encoder) {
  if (cancel.is_cancelled()) return std::unexpected(EngineError::cancelled());
  if (auto refused = refuse_existing(path, overwrite)) return std::unexpected(*refused);
  return write_through_temporary(
      path, [&](const std::filesystem::path& temporary) -> std::optional<EngineError> {
        auto sink = codec::FileSink::open(temporary, kWriteBuffer);
        if (!sink) return EngineError(io_from(sink.error()));
        auto encoded = encoder(*sink, cancel);
        // A cancellation wins over the encoder's own report of it.
        if (cancel.is_cancelled()) return EngineError::cancelled();
        if (!encoded) return EngineError(std::move(encoded.error()));
        if (auto closed = sink->close(); !closed) return EngineError(io_from(closed.error()));
        return std::nullopt;
      });
}

std::expected<void, EngineError> write_audio_export(const AudioExportRequest& request,
                                                    const pcm::AudioBuffer& buffer, bool overwrite,
                                                    const pcm::CancelToken& cancel) {
  return write_encoded_export(request.path, overwrite, cancel,
                              [&](codec::SeekableSink& sink, const pcm::CancelToken& token) {
                                return encode(sink, request, buffer, token);
                              });
}

std::expected<void, EngineError> write_bytes_export(const std::filesystem::path& path,
                                                    std::span<const std::uint8_t> bytes,
                                                    bool overwrite,
                                                    const pcm::CancelToken& cancel) {
  if (cancel.is_cancelled()) return std::unexpected(EngineError::cancelled());
  if (auto refused = refuse_existing(path, overwrite)) return std::unexpected(*refused);
  return write_through_temporary(
      path, [&](const std::filesystem::path& temporary) -> std::optional<EngineError> {
        auto sink = codec::FileSink::open(temporary, kWriteBuffer);
        if (!sink) return EngineError(io_from(sink.error()));
        if (auto w = sink->write(bytes); !w) return EngineError(io_from(w.error()));
        if (auto closed = sink->close(); !closed) return EngineError(io_from(closed.error()));
        if (cancel.is_cancelled()) return EngineError::cancelled();
        return std::nullopt;
      });
}

}  // namespace ludmark
