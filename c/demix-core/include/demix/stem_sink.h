#pragma once
// Streaming of separated stems into 16-bit stereo WAV files with a running energy
// per stem, turned into a confidence relative to the loudest stem at the end.

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "codec/wav_writer.h"
#include "demix/separation_error.h"
#include "demix/separation_progress.h"
#include "demix/separator_stem.h"

namespace demix {

struct StemSink {
  std::filesystem::path path;
  codec::WavWriter writer;
  SeparatorStem stem;
  double sum_of_squares = 0.0;  // over written frames of left² + right²
};

struct StemFile {
  std::filesystem::path path;
  SeparatorStem stem;
  std::optional<float> confidence;  // RMS relative to the loudest stem, 0..1
};

// One sink per name, in order: folder / (name + ".wav"), replacing existing files. [worker]
std::expected<std::vector<StemSink>, SeparationError> open_stem_sinks(
    const std::filesystem::path& folder, std::span<const std::string> names,
    const codec::WavSpec& format);

// Writes one sample as 16-bit PCM. The caller adds left² + right² per frame. [worker]
std::expected<void, SeparationError> write_stem_sample(StemSink& sink, float value);

// Finalises every file and computes confidences over `frames` frames. [worker]
std::expected<std::vector<StemFile>, SeparationError> finish_stem_sinks(
    std::vector<StemSink> sinks, std::uint64_t frames, const SeparationRequest& request);

}  // namespace demix
