/*
 * Writes a track to a WAV file through a temporary file, reporting progress and watching for a
 * cancel as it goes. write_export_file picks sample format and dither from the export format,
 * copies the samples into the buffer the codec reads, and hands the atomic writer a callback that
 * fills the temporary file. Errors inside the callback are strings, so a separate flag remembers
 * whether a cancel was the cause.
 */
#include "nattle/infra/export_file.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "codec/dither.h"
#include "codec/export_writers.h"
#include "codec/seekable_sink.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"

namespace nattle {

namespace {

struct ExportSettings {
  codec::WavSampleFormat format;
  codec::Dither dither;
};

// The seeds are fixed so that two exports of one render are identical files.
ExportSettings settings_of(ExportFormat format) {
  switch (format) {
    case ExportFormat::Int16:
      return {codec::WavSampleFormat::Int16, codec::Dither::tpdf(1058567517491ull)};
    case ExportFormat::Int24:
      return {codec::WavSampleFormat::Int24, codec::Dither::tpdf(285916300331ull)};
    case ExportFormat::Float32:
      break;
  }
  // Float32 gets no dither; a value outside the enumerators ends here too.
  return {codec::WavSampleFormat::Float32, codec::Dither::none()};
}

constexpr std::size_t kWriteBufferBytes = 8192;

}  // namespace

std::string_view export_format_label(ExportFormat format) noexcept {
  switch (format) {
    case ExportFormat::Int16:
      return "16-bit";
    case ExportFormat::Int24:
      return "24-bit";
    case ExportFormat::Float32:
      break;
  }
  return "32-bit float";
}

std::expected<void, FailureKind> write_export_file(const TrackAudio& track,
                                                   const std::filesystem::path& target,
                                                   ExportFormat format, ProgressCell& cell,
                                                   ProgressThrottle& throttle) {
  const ExportSettings settings = settings_of(format);
  // The WAV writer reads an owning buffer; the track is immutable and shared, so
  // this is the one copy of the samples the export makes.
  const pcm::AudioBuffer buffer(pcm::ChannelLayout::stereo(),
                                std::vector<float>(track.samples().begin(), track.samples().end()),
                                track.rate());
  const std::uint64_t frames = track.frames();

  // The observer returns nothing to the writer, so a cancel reaches write_wav through this token.
  pcm::CancelToken token;
  bool cancelled = false;
  const codec::WavProgress observe = [&](std::uint64_t written) {
    // A track without frames counts as fully written, which avoids 0 / 0.
    const float fraction =
        frames == 0 ? 1.0f : static_cast<float>(written) / static_cast<float>(frames);
    // Writing covers the range from 0.88 to 1.0, so half the frames show as 0.94.
    const float value = std::min(1.0f, 0.88f + 0.12f * fraction);
    if (report_progress(cell, throttle, value)) {
      cancelled = true;
      token.cancel();
    }
  };

  const base::AtomicWriteOptions options{.temporary_prefix = ".output-",
                                         .temporary_suffix = ".part"};
  // A bare file name lives in the current folder.
  const std::filesystem::path where =
      target.has_parent_path() ? target : std::filesystem::path(".") / target;
  auto written = base::write_file_atomically_at(
      where,
      [&](const std::filesystem::path& temporary) -> std::expected<void, std::string> {
        auto sink = codec::FileSink::open(temporary, kWriteBufferBytes);
        if (!sink) return std::unexpected(sink.error().text);
        if (auto r =
                codec::write_wav(*sink, buffer, settings.format, settings.dither, token, observe);
            !r)
          return std::unexpected(r.error().message());
        // Closed by hand because the last buffered bytes may fail to reach the file only now, and
        // that failure must fail the export.
        if (auto r = sink->close(); !r) return std::unexpected(r.error().text);
        // A cancel that arrives after the last frame still stops the export.
        if (report_progress(cell, throttle, 1.0f)) {
          cancelled = true;
          return std::unexpected(std::string("cancelled"));
        }
        return {};
      },
      options);
  // Once a cancel has been seen the result is Cancelled, whatever error text the writer returned.
  if (!written) return std::unexpected(cancelled ? FailureKind::Cancelled : FailureKind::Write);
  return {};
}

}  // namespace nattle
