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

// The overview of a media file opened through the runtime's opener. The frame
// count comes from a first decoding pass; the file is then opened again and
// must describe itself the same way, else InvalidInput "waveform source
// changed between reads" (it was replaced meanwhile, and the bins would be laid
// out for the wrong length). InvalidInput "waveform source has no channels";
// the bins' check as above; the opener's and decoder's errors unchanged;
// Cancelled between packets.
std::expected<WaveformOverview, EngineError> waveform_of_file(const RenderRuntime& runtime,
                                                              const std::filesystem::path& path,
                                                              std::size_t bins,
                                                              const pcm::CancelToken& cancel);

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
// the destination's OutputFile: Audio for a bad buffer, Resample for the
// conversion, Codec for the encoder, Io for the file steps, Cancelled before
// and after encoding (the temporary removed). `progress` hears (0, frames)
// before encoding and (frames, frames) once the file is in place, in output
// frames.
std::expected<void, EngineError> write_export_file(const RenderRuntime& runtime,
                                                   const pcm::AudioBuffer& buffer,
                                                   const ExportOutputSpec& spec, bool overwrite,
                                                   const pcm::CancelToken& cancel,
                                                   const ProgressSink& progress = {});
inline std::expected<void, EngineError> write_export_file_plain(const RenderRuntime& runtime,
                                                                const pcm::AudioBuffer& buffer,
                                                                const ExportOutputSpec& spec,
                                                                bool overwrite,
                                                                const pcm::CancelToken& cancel) {
  return write_export_file(runtime, buffer, spec, overwrite, cancel);
}

// The selection [start, end) of the project clock rendered straight at
// `output_rate`: only the selection and the converter's filter support are
// rendered, and the result is exactly the converted interval, each end
// converted by (p × output + floor(project / 2)) / project. The plan's errors
// unchanged; ImportLimit when the output at 8 bytes a frame exceeds the memory
// budget; Resample when the conversion cannot be planned, ResampleWindow when
// it fails; the mix's errors unchanged.
std::expected<pcm::AudioBuffer, EngineError> render_selection_converted(
    RenderRuntime& runtime, const JobContext& job,
    std::pair<std::uint64_t, std::uint64_t> selection, std::uint32_t project_rate,
    std::uint32_t output_rate, std::uint64_t stage, const pcm::CancelToken& cancel);

// One audio export of the project mix (whole, or the selection of the project
// clock): InvalidInput "output sample rate must be between 8000 and 192000 Hz",
// the mix's and the writer's errors unchanged. A selection at another rate is
// rendered converted; the whole project is rendered, then converted.
// `progress` as for write_export_file.
std::expected<void, EngineError> export_audio_file(
    RenderRuntime& runtime, const JobContext& job,
    std::optional<std::pair<std::uint64_t, std::uint64_t>> selection, const ExportOutputSpec& spec,
    bool overwrite, const pcm::CancelToken& cancel, const ProgressSink& progress = {});
inline std::expected<void, EngineError> export_audio_file_plain(
    RenderRuntime& runtime, const JobContext& job,
    std::optional<std::pair<std::uint64_t, std::uint64_t>> selection, const ExportOutputSpec& spec,
    bool overwrite, const pcm::CancelToken& cancel) {
  return export_audio_file(runtime, job, selection, spec, overwrite, cancel);
}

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
// `progress` hears (files written, files) after every file.
std::expected<std::vector<ExportedFile>, EngineError> export_files(
    RenderRuntime& runtime, const JobContext& job, std::span<const ExportFileRequest> requests,
    bool overwrite, const pcm::CancelToken& cancel, const ProgressSink& progress = {});

}  // namespace ludmark
