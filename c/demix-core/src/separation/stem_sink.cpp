/*
 * Writes one 16-bit WAV file per stem and scores each stem by its loudness. The caller opens the
 * sinks, writes the samples, adds to each sink's sum_of_squares itself, and finally hands the
 * sinks over to be finalised. write_stem_sample does not touch that sum, so a caller that leaves
 * it out gets zero confidences.
 */
#include "demix/stem_sink.h"

#include <cmath>

namespace demix {

namespace {
SeparationError encode_error(const codec::WavWriteError& e) {
  return SeparationError::with_text(SeparationError::Kind::Encode, e.text);
}
}  // namespace

std::expected<std::vector<StemSink>, SeparationError> open_stem_sinks(
    const std::filesystem::path& folder, std::span<const std::string> names,
    const codec::WavSpec& format) {
  std::vector<StemSink> sinks;
  sinks.reserve(names.size());
  for (const auto& name : names) {
    auto path = folder / (name + ".wav");
    auto writer = codec::WavWriter::create(path, format, 8192);
    if (!writer) return std::unexpected(encode_error(writer.error()));  // earlier sinks finalise
    sinks.push_back(StemSink{std::move(path), std::move(*writer), SeparatorStem::parse(name), 0.0});
  }
  return sinks;
}

std::expected<void, SeparationError> write_stem_sample(StemSink& sink, float value) {
  if (auto r = sink.writer.write_i16(codec::float_to_pcm16(value)); !r)
    return std::unexpected(encode_error(r.error()));
  return {};
}

std::expected<std::vector<StemFile>, SeparationError> finish_stem_sinks(
    std::vector<StemSink> sinks, std::uint64_t frames, const SeparationRequest& request) {
  std::vector<float> rms(sinks.size());
  // At least 1, so zero frames give 0 instead of 0 / 0. The streaming caller sums both channels,
  // yet the divisor is frames alone; that common factor cancels in the ratio to the peak.
  const double denom = static_cast<double>(frames > 0 ? frames : 1);
  float peak = 0.0f;
  for (std::size_t k = 0; k < sinks.size(); ++k) {
    rms[k] = static_cast<float>(std::sqrt(sinks[k].sum_of_squares / denom));
    // A NaN stem must not become the peak; its own confidence ends up as 0 below.
    if (!std::isnan(rms[k]) && rms[k] > peak) peak = rms[k];
  }
  std::vector<StemFile> files;
  files.reserve(sinks.size());
  for (std::size_t k = 0; k < sinks.size(); ++k) {
    // Remaining sinks finalise themselves when `sinks` is dropped.
    if (request.cancelled()) return std::unexpected(SeparationError::cancelled());
    if (auto r = sinks[k].writer.finalize(); !r) return std::unexpected(encode_error(r.error()));
    float confidence = 0.0f;
    if (peak > 0.0f) {
      // Relative to the loudest stem: values of 0.2 and 0.1 give 1.0 and 0.5. When all stems are
      // silent the peak stays 0 and so does each confidence.
      confidence = rms[k] / peak;
      confidence = std::isnan(confidence) ? 0.0f : confidence < 0.0f ? 0.0f : confidence > 1.0f ? 1.0f : confidence;
    }
    files.push_back(StemFile{sinks[k].path, sinks[k].stem, confidence});
  }
  return files;
}

}  // namespace demix
