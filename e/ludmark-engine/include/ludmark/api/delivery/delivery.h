#pragma once
// Delivering a project: one audio file rendered from the project mix,
// converted to the output rate and written through a temporary file beside its
// destination, and waveform overviews of rendered buffers. [worker]

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "codec/dither.h"
#include "ludmark/api/engine_error.h"
#include "ludmark/api/render_runtime.h"
#include "ludmark/domain/export_settings.h"
#include "ludmark/domain/project/session.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"

namespace ludmark {

inline constexpr std::size_t kMaxWaveformBins = 65536;

struct WaveformOverview {
  std::vector<float> peaks;  // one largest magnitude per bin, over every channel
  std::uint32_t sample_rate = 0;
};

// InvalidInput "waveform requires 1 to 65536 bins"; a buffer without frames
// gives an overview laid out for one frame. Planar buffers are read frame by
// frame.
std::expected<WaveformOverview, EngineError> waveform_of_buffer(const pcm::AudioBuffer& buffer,
                                                                std::size_t bins);

// What one audio file is written as.
struct ExportOutputSpec {
  codec::Dither dither;
  std::filesystem::path destination;
  std::uint8_t tag = 0;
  std::uint32_t sample_rate = 0;  // 0: the project's render rate
  ExportAudioEncoding encoding = ExportAudioEncoding::WavFloat;
};

// A whole-buffer conversion to `target` checked before it runs: InvalidInput
// "zero sample rate", "output sample rate must be between 8000 and 192000 Hz"
// or "resampled length exceeds the timeline"; ImportLimit when the converted
// buffer at 4 bytes a sample exceeds the memory budget.
std::expected<void, EngineError> check_conversion(const RenderRuntime& runtime,
                                                  const pcm::AudioBuffer& buffer,
                                                  std::uint32_t target);

// The dither seed of a render starting at output frame `start`: seed +
// 0x3C6EF372FE94F82A × (channels × start), wrapping.
std::uint64_t export_dither_seed(std::uint64_t seed, std::uint64_t channels,
                                 std::uint64_t start) noexcept;

// Converts the buffer when the export settings name another rate, then encodes it through
// a temporary file renamed over the destination: Audio for a bad buffer,
// Resample for the conversion, Codec for the encoder, Io for the file steps,
// Cancelled before and after encoding (the temporary removed).
std::expected<void, EngineError> write_export_file(const RenderRuntime& runtime,
                                                   const pcm::AudioBuffer& buffer,
                                                   const ExportOutputSpec& spec, bool overwrite,
                                                   const pcm::CancelToken& cancel);

// One audio export of the project mix (whole, or the selection of the project
// clock): InvalidInput "output sample rate must be between 8000 and 192000 Hz",
// the mix's and the writer's errors unchanged.
std::expected<void, EngineError> export_audio_file(
    RenderRuntime& runtime, const JobContext& job,
    std::optional<std::pair<std::uint64_t, std::uint64_t>> selection, const ExportOutputSpec& spec,
    bool overwrite, const pcm::CancelToken& cancel);

inline constexpr std::size_t kMaxExportFiles = 128;

// One output file of a batch.
struct ExportFileRequest {
  std::optional<std::pair<std::uint64_t, std::uint64_t>> selection;  // none: the whole render
  std::optional<ExportSettings> settings;                            // none: the project's
  std::filesystem::path destination;
  std::uint8_t tag = 0;
  std::uint32_t midi_tempo_micros = 500'000;
  std::uint16_t midi_ticks_per_quarter = 480;
};

struct ExportedFile {
  std::filesystem::path destination;  // as the request gave it
  std::uint8_t tag = 0;
};

// Every request checked before the first file is written, in order:
// InvalidInput "export needs 1 to 128 output files"; the settings' check as
// Project; "export selection must have positive length"; "export path needs a
// filename"; the parent folder made canonical (Io); "export paths must be
// distinct"; without overwrite Io "export destination already exists: " and
// the canonical path. Then each file in order (Cancelled between files); the
// first failure ends the batch and the files already written stay.
std::expected<std::vector<ExportedFile>, EngineError> export_files(
    RenderRuntime& runtime, const JobContext& job, std::span<const ExportFileRequest> requests,
    bool overwrite, const pcm::CancelToken& cancel);

}  // namespace ludmark
