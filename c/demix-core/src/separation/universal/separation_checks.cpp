/*
 * Holds the checks around a separation run: the request and the disk space beforehand, the audio
 * on its way in, and the stem files afterwards. The functions share no state and report failures
 * as a SeparationError, so the caller chooses the order. The required bytes from
 * estimate_stem_storage fit the argument of ensure_scratch_storage. Failures of the audio
 * conversion are translated into the same error type.
 */
#include "demix/separation_checks.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <sys/statvfs.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>

#include "base/muldiv.h"
#include "codec/conform.h"

namespace demix {

namespace {

using Kind = SeparationError::Kind;
using Label = SeparatorStem::Label;

SeparationError invalid(std::string text) {
  return SeparationError::with_text(Kind::InvalidInput, std::move(text));
}

// Keeps the detail each kind carries: the rate, the text, or the context with a byte count. The
// return after the switch serves a kind value outside the listed enumerators.
SeparationError from_resample(const resample::ResampleError& e) {
  using R = resample::ResampleError::Kind;
  switch (e.kind) {
    case R::UnsupportedSampleRate:
      return SeparationError::unsupported_sample_rate(e.rate);
    case R::UnsupportedChannelLayout:
      return SeparationError::with_text(Kind::UnsupportedChannelLayout, e.text);
    case R::Processing:
      return SeparationError::with_text(Kind::Resample, e.text);
    case R::AllocationFailed: {
      // A size above UINT64_MAX is capped, since a plain cast would drop the high bits and report
      // a small number.
      const auto bytes = e.requested_bytes > UINT64_MAX
                             ? UINT64_MAX
                             : static_cast<std::uint64_t>(e.requested_bytes);
      return SeparationError::audio_allocation(std::string(e.context), bytes);
    }
    case R::BackendUnavailable:
      return SeparationError::with_text(Kind::BackendUnavailable, e.text);
  }
  return SeparationError::with_text(Kind::Resample, e.text);
}

}  // namespace

std::expected<void, SeparationError> check_request(const SeparationRequest& request) {
  if (request.mode != SeparationMode::SixStemExperimental) {
    return std::unexpected(invalid("universal stem separation requires SixStemExperimental mode"));
  }
  if (request.output_sample_rate && *request.output_sample_rate != 44100) {
    return std::unexpected(invalid("universal stem output sample rate must be 44100"));
  }
  return {};
}

std::expected<StemStorageEstimate, SeparationError> estimate_stem_storage(
    std::uint64_t frames, std::uint32_t sample_rate) {
  if (sample_rate == 0) {
    return std::unexpected(
        invalid("universal stem storage estimate requires a non-zero sample rate"));
  }
  const auto overflow = [] {
    return std::unexpected(invalid("universal stem storage estimate overflowed"));
  };
  // Length after resampling to 44100 Hz, rounded up so a partial frame still counts. The check
  // above keeps the divisor from being zero.
  const auto f44 = base::mul_div_ceil(frames, 44100, sample_rate);
  if (!f44) return overflow();
  // Each frame costs 24 bytes: six stems of two 16-bit samples. The 128-bit type holds this result
  // for any 64-bit frame count, so the range test below sees the true value.
  unsigned __int128 bytes = static_cast<unsigned __int128>(*f44) * 24 + 264;
  if (static_cast<unsigned __int128>(*f44) * 6 > UINT64_MAX || bytes > UINT64_MAX)
    return overflow();
  // Adds an eighth and 16 MiB as headroom. One second at 48000 Hz becomes 44100 frames or
  // 1,058,664 bytes, and 1,058,664 + 132,333 + 16,777,216 = 17,968,213 are required.
  const unsigned __int128 required = bytes + bytes / 8 + 16'777'216;
  if (required > UINT64_MAX) return overflow();
  return StemStorageEstimate{static_cast<std::uint64_t>(bytes),
                             static_cast<std::uint64_t>(required)};
}

std::expected<void, SeparationError> ensure_scratch_storage(const std::filesystem::path& folder,
                                                            std::uint64_t required) {
  std::error_code ec;
  // statvfs needs an existing path, so the folder is made first; it stays behind even when space
  // is short.
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(SeparationError::with_text(Kind::Io, ec.message()));
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) {
    return std::unexpected(SeparationError::with_text(Kind::Io, std::strerror(errno)));
  }
  // Blocks free to an unprivileged writer: the blocks reserved for the
  // superuser cannot hold our stems.
  const unsigned __int128 free_bytes =
      static_cast<unsigned __int128>(info.f_bavail) * info.f_frsize;
  // Capped so that a huge volume does not wrap to a small figure and fail the comparison.
  const std::uint64_t free64 =
      free_bytes > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(free_bytes);
  if (free64 < required) {
    return std::unexpected(SeparationError::insufficient_scratch_storage(folder, required, free64));
  }
  return {};
}

std::expected<pcm::AudioBuffer, SeparationError> prepare_separation_input(
    const pcm::AudioBuffer& buffer, const SeparationRequest& request) {
  if (request.cancelled()) return std::unexpected(SeparationError::cancelled());
  report_progress(request, SeparationStage::Preparing, 0.1f);
  if (request.cancelled()) return std::unexpected(SeparationError::cancelled());
  const std::uint64_t channels = buffer.channels();
  // Fewer samples than channels means not even one whole frame.
  if (channels == 0 || buffer.samples.size() < channels) {
    return std::unexpected(invalid("universal stem separation requires non-empty audio"));
  }
  // Checked before the conversion, where one NaN or infinity could spread into neighbouring
  // samples.
  for (float s : buffer.samples) {
    if (!std::isfinite(s)) {
      return std::unexpected(
          invalid("universal stem separation input contains a non-finite sample"));
    }
  }
  auto converted = codec::conform_audio(buffer, codec::kSeparationInput);
  if (!converted) return std::unexpected(from_resample(converted.error()));
  if (request.cancelled()) return std::unexpected(SeparationError::cancelled());
  report_progress(request, SeparationStage::Preparing, 0.2f);
  return std::move(*converted);
}

std::expected<void, SeparationError> check_separation_result(std::span<const StemFile> files) {
  static constexpr std::array<Label, 6> kOrder = {Label::Drums,  Label::Bass,   Label::Other,
                                                  Label::Vocals, Label::Guitar, Label::Piano};
  std::array<std::uint8_t, 6> counts{};
  for (const auto& file : files) {
    if (file.stem.label == Label::Accompaniment || file.stem.label == Label::Custom) {
      return std::unexpected(SeparationError::with_text(
          Kind::InferenceFailed,
          "universal separator returned unexpected stem " + file.stem.debug_name()));
    }
    for (std::size_t i = 0; i < kOrder.size(); ++i) {
      // Stops at 255 because the eight-bit count would wrap: 257 copies of one stem would
      // otherwise read as 1 and pass.
      if (kOrder[i] == file.stem.label && counts[i] < 255) ++counts[i];
    }
  }
  for (auto c : counts) {
    // Catches missing and duplicate stems alike; two Drums and no Piano print as [2, 1, 1, 1, 1,
    // 0], in the order of kOrder.
    if (c != 1) {
      return std::unexpected(SeparationError::with_text(
          Kind::InferenceFailed,
          fmt::format("universal separator must return each of six stems exactly once; counts=[{}]",
                      fmt::join(counts, ", "))));
    }
  }
  // Runs only once the set of stems is complete. A lookup error also makes is_regular_file return
  // false, so it is reported as a file that was not written.
  for (const auto& file : files) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file.path, ec)) {
      return std::unexpected(SeparationError::with_text(
          Kind::InferenceFailed, "universal " + file.stem.debug_name() +
                                     " stem file was not written: " + file.path.string()));
    }
    // A missing confidence is allowed; a present one must be finite and within 0 to 1, both ends
    // included.
    if (file.confidence &&
        (!std::isfinite(*file.confidence) || *file.confidence < 0.0f || *file.confidence > 1.0f)) {
      return std::unexpected(SeparationError::with_text(
          Kind::InferenceFailed,
          "universal " + file.stem.debug_name() + " stem file has invalid confidence"));
    }
  }
  return {};
}

}  // namespace demix
