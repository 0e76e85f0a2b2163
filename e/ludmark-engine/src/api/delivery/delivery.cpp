#include "ludmark/api/delivery/delivery.h"

#include <algorithm>
#include <limits>
#include <set>
#include <system_error>

#include "ludmark/api/rendering/rendering.h"
#include "ludmark/service/export_writer.h"
#include "ludmark/service/render/midi.h"
#include "ludmark/service/render/window.h"
#include "pcm/level_pyramid.h"
#include "resample/convert.h"

namespace ludmark {

namespace {

constexpr std::uint32_t kMinOutputRate = 8000;
constexpr std::uint32_t kMaxOutputRate = 192000;

std::unexpected<EngineError> invalid(const char* text) {
  return std::unexpected(EngineError::invalid_input(text));
}

bool output_rate_ok(std::uint32_t rate) noexcept {
  return rate >= kMinOutputRate && rate <= kMaxOutputRate;
}

}  // namespace

std::expected<WaveformOverview, EngineError> waveform_of_buffer(const pcm::AudioBuffer& buffer,
                                                                std::size_t bins) {
  if (bins < 1 || bins > kMaxWaveformBins) return invalid("waveform requires 1 to 65536 bins");
  const std::uint64_t channels = std::max<std::uint64_t>(buffer.channels(), 1);
  const std::uint64_t frames = buffer.samples.size() / channels;
  pcm::LevelAccumulator levels(std::max<std::uint64_t>(frames, 1), bins, channels);
  const std::span<const float> whole(buffer.samples.data(), frames * channels);
  if (buffer.planar && channels > 1) {
    std::vector<float> interleaved(whole.size());
    for (std::uint64_t f = 0; f < frames; ++f)
      for (std::uint64_t c = 0; c < channels; ++c)
        interleaved[f * channels + c] = buffer.samples[c * frames + f];
    levels.push_interleaved(interleaved);
  } else {
    levels.push_interleaved(whole);
  }
  const pcm::LevelPyramid pyramid = std::move(levels).finish();
  WaveformOverview out;
  out.sample_rate = buffer.sample_rate;
  if (!pyramid.empty()) {
    out.peaks.reserve(pyramid.front().size());
    for (const pcm::LevelPoint& point : pyramid.front()) out.peaks.push_back(point.peak);
  } else {
    out.peaks.assign(1, 0.0f);
  }
  return out;
}

std::expected<void, EngineError> check_conversion(const RenderRuntime& runtime,
                                                  const pcm::AudioBuffer& buffer,
                                                  std::uint32_t target) {
  if (buffer.sample_rate == 0) return invalid("zero sample rate");
  if (!output_rate_ok(target))
    return invalid("output sample rate must be between 8000 and 192000 Hz");
  auto frames = resample::converted_frame_count(buffer.frames(), buffer.sample_rate, target);
  if (!frames) return invalid("resampled length exceeds the timeline");
  const unsigned __int128 bytes = static_cast<unsigned __int128>(buffer.channels()) * *frames * 4;
  const std::uint64_t budget = runtime.workers().memory_budget;
  if (bytes > budget) {
    const std::uint64_t required = bytes > std::numeric_limits<std::uint64_t>::max()
                                       ? std::numeric_limits<std::uint64_t>::max()
                                       : static_cast<std::uint64_t>(bytes);
    return std::unexpected(EngineError::import_limit(required, budget));
  }
  return {};
}

std::uint64_t export_dither_seed(std::uint64_t seed, std::uint64_t channels,
                                 std::uint64_t start) noexcept {
  return seed + 0x3C6EF372FE94F82Aull * (channels * start);
}

std::expected<void, EngineError> write_export_file(const RenderRuntime& runtime,
                                                   const pcm::AudioBuffer& buffer,
                                                   const ExportOutputSpec& spec, bool overwrite,
                                                   const pcm::CancelToken& cancel) {
  if (cancel.is_cancelled()) return std::unexpected(EngineError::cancelled());
  if (auto valid = buffer.validate(); !valid) return std::unexpected(EngineError(valid.error()));
  const pcm::AudioBuffer* out = &buffer;
  std::optional<pcm::AudioBuffer> converted;
  if (spec.sample_rate != 0 && spec.sample_rate != buffer.sample_rate) {
    if (auto fits = check_conversion(runtime, buffer, spec.sample_rate); !fits)
      return std::unexpected(std::move(fits.error()));
    auto resampled = resample::convert_rate(buffer, spec.sample_rate);
    if (!resampled) return std::unexpected(EngineError(resampled.error()));
    converted = std::move(*resampled);
    out = &*converted;
  }
  const AudioExportRequest request{spec.dither, spec.destination, 0, spec.encoding};
  return write_audio_export(request, *out, overwrite, cancel);
}

std::expected<void, EngineError> export_audio_file(
    RenderRuntime& runtime, const JobContext& job,
    std::optional<std::pair<std::uint64_t, std::uint64_t>> selection, const ExportOutputSpec& spec,
    bool overwrite, const pcm::CancelToken& cancel) {
  if (cancel.is_cancelled()) return std::unexpected(EngineError::cancelled());
  if (!job.snapshot.project) return invalid("project is absent");
  const std::uint32_t project_rate = job.snapshot.project->render.sample_rate;
  const std::uint32_t rate = spec.sample_rate == 0 ? project_rate : spec.sample_rate;
  if (!output_rate_ok(rate))
    return invalid("output sample rate must be between 8000 and 192000 Hz");
  ProjectRenderRequest request;
  request.plan.range = selection;
  request.plan.corrected = true;
  auto mixed = render_project_mix(runtime, job, request, std::nullopt, 0, cancel);
  if (!mixed) return std::unexpected(std::move(mixed.error()));
  auto start = convert_position(mixed->start, project_rate, rate);
  if (!start) return std::unexpected(std::move(start.error()));
  ExportOutputSpec out = spec;
  out.sample_rate = rate;
  out.dither.seed = export_dither_seed(spec.dither.seed, mixed->audio.channels(), *start);
  return write_export_file(runtime, mixed->audio, out, overwrite, cancel);
}

std::expected<std::vector<ExportedFile>, EngineError> export_files(
    RenderRuntime& runtime, const JobContext& job, std::span<const ExportFileRequest> requests,
    bool overwrite, const pcm::CancelToken& cancel) {
  namespace fs = std::filesystem;
  if (requests.empty() || requests.size() > kMaxExportFiles)
    return invalid("export needs 1 to 128 output files");
  if (!job.snapshot.project) return invalid("project is absent");
  const Project& project = *job.snapshot.project;
  std::vector<fs::path> joined;
  std::set<fs::path> seen;
  for (const ExportFileRequest& request : requests) {
    const ExportSettings settings = request.settings.value_or(project.export_settings);
    if (auto valid = settings.validate(); !valid)
      return std::unexpected(EngineError(std::move(valid.error())));
    if (request.selection && request.selection->first == request.selection->second)
      return invalid("export selection must have positive length");
    if (!request.destination.has_filename()) return invalid("export path needs a filename");
    const fs::path parent =
        request.destination.has_parent_path() ? request.destination.parent_path() : fs::path(".");
    std::error_code ec;
    const fs::path folder = fs::canonical(parent, ec);
    if (ec) return std::unexpected(EngineError(IoError::from_os(ec.value())));
    fs::path path = folder / request.destination.filename();
    if (!seen.insert(path).second) return invalid("export paths must be distinct");
    if (!overwrite) {
      const bool exists = fs::exists(fs::symlink_status(path, ec));
      if (ec && ec != std::errc::no_such_file_or_directory)
        return std::unexpected(EngineError(IoError::from_os(ec.value())));
      if (exists)
        return std::unexpected(EngineError(
            IoError::from_message("export destination already exists: " + path.string())));
    }
    joined.push_back(std::move(path));
  }
  std::vector<ExportedFile> written;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (cancel.is_cancelled()) return std::unexpected(EngineError::cancelled());
    const ExportFileRequest& request = requests[i];
    const ExportSettings settings = request.settings.value_or(project.export_settings);
    if (settings.format.is_midi()) {
      std::vector<AnalysisResult> analyses;
      if (job.analyses)
        for (const auto& [asset, analysis] : *job.analyses)
          if (analysis) analyses.push_back(*analysis);
      RenderRequest midi_request;
      midi_request.range = request.selection;
      midi_request.corrected = true;
      auto bytes =
          export_project_midi(project, analyses, midi_request,
                              {request.midi_ticks_per_quarter, request.midi_tempo_micros}, cancel);
      if (!bytes) return std::unexpected(std::move(bytes.error()));
      if (auto done = write_bytes_export(joined[i], *bytes, overwrite, cancel); !done)
        return std::unexpected(std::move(done.error()));
    } else {
      ExportOutputSpec spec{settings.dither, joined[i], request.tag, settings.sample_rate,
                            settings.format.encoding()};
      if (auto done = export_audio_file(runtime, job, request.selection, spec, overwrite, cancel);
          !done)
        return std::unexpected(std::move(done.error()));
    }
    written.push_back({request.destination, request.tag});
  }
  return written;
}

}  // namespace ludmark
