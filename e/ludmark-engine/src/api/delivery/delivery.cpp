/*
 * Turns audio buffers, media files and project renders into waveform overviews and export files.
 * The waveform functions feed interleaved samples to a level accumulator and keep the peaks of its
 * first level. For exports, export_files checks the whole batch, then sends each request to the
 * MIDI writer or to export_audio_file, which renders the project mix and passes it to
 * write_export_file. A selection that needs another rate is converted as a rendered window, while
 * other audio is converted whole just before writing. Both conversions check the memory budget
 * before they run.
 */
#include "ludmark/api/delivery/delivery.h"

#include <algorithm>
#include <limits>
#include <set>
#include <system_error>

#include "base/invariant.h"
#include "ludmark/api/rendering/rendering.h"
#include "ludmark/service/export_writer.h"
#include "ludmark/service/render/midi.h"
#include "ludmark/service/render/window.h"
#include "pcm/level_pyramid.h"
#include "resample/convert.h"
#include "resample/window_render.h"

namespace ludmark {

namespace {

// The error texts below spell these limits out as digits, so a change here has to be repeated
// there.
constexpr std::uint32_t kMinOutputRate = 8000;
constexpr std::uint32_t kMaxOutputRate = 192000;

// Converts to any of the expected return types used here, which lets each check return it
// directly.
std::unexpected<EngineError> invalid(const char* text) {
  return std::unexpected(EngineError::invalid_input(text));
}

// Clamps instead of truncating, so a huge byte count is still reported as huge: 2^64 + 5 becomes
// 2^64 - 1, where a plain cast would report 5.
std::uint64_t saturate(unsigned __int128 value) noexcept {
  return value > std::numeric_limits<std::uint64_t>::max()
             ? std::numeric_limits<std::uint64_t>::max()
             : static_cast<std::uint64_t>(value);
}

// Both ends are accepted: 8000 and 192000 pass, 7999 and 192001 do not. A rate of 0 fails as well,
// so callers that use 0 for "keep the rate" must resolve it first.
bool output_rate_ok(std::uint32_t rate) noexcept {
  return rate >= kMinOutputRate && rate <= kMaxOutputRate;
}

}  // namespace

namespace {

// Runs before an accumulator is built, so a bin count of 0 never reaches one.
bool bins_ok(std::size_t bins) noexcept {
  return bins >= 1 && bins <= kMaxWaveformBins;
}

// Consumes the accumulator, which must already have received all its samples. Only the first level
// of the pyramid is used, one peak per point.
WaveformOverview finish_overview(pcm::LevelAccumulator&& levels, std::uint32_t sample_rate) {
  const pcm::LevelPyramid pyramid = std::move(levels).finish();
  WaveformOverview out;
  out.sample_rate = sample_rate;
  if (!pyramid.empty()) {
    out.peaks.reserve(pyramid.front().size());
    for (const pcm::LevelPoint& point : pyramid.front()) out.peaks.push_back(point.peak);
  } else {
    // An empty pyramid still yields one silent bin, so a caller can draw it without a special
    // case.
    out.peaks.assign(1, 0.0f);
  }
  return out;
}

}  // namespace

std::expected<WaveformOverview, EngineError> waveform_of_buffer(const pcm::AudioBuffer& buffer,
                                                                std::size_t bins) {
  if (!bins_ok(bins)) return invalid("waveform requires 1 to 65536 bins");
  const std::uint64_t channels = std::max<std::uint64_t>(buffer.channels(), 1);
  // Integer division drops a trailing partial frame: 7 stereo samples count as 3 frames, and the
  // span below then covers 6 samples.
  const std::uint64_t frames = buffer.samples.size() / channels;
  // An empty buffer is declared as one frame, keeping the accumulator's length above zero; no
  // sample is pushed for it.
  pcm::LevelAccumulator levels(std::max<std::uint64_t>(frames, 1), bins, channels);
  const std::span<const float> whole(buffer.samples.data(), frames * channels);
  if (buffer.planar && channels > 1) {
    std::vector<float> interleaved(whole.size());
    // Planar storage keeps each channel in one run, so sample f of channel c sits at c * frames +
    // f. With 2 channels of 3 frames, frame 1 of channel 1 is read from index 4 and written to
    // index 3.
    for (std::uint64_t f = 0; f < frames; ++f)
      for (std::uint64_t c = 0; c < channels; ++c)
        interleaved[f * channels + c] = buffer.samples[c * frames + f];
    levels.push_interleaved(interleaved);
  } else {
    levels.push_interleaved(whole);
  }
  return finish_overview(std::move(levels), buffer.sample_rate);
}

// Reads the file twice, because the accumulator needs the total length before its first sample.
// Packets are handled one at a time, so the decoded file is never collected in memory here.
std::expected<WaveformOverview, EngineError> waveform_of_file(const RenderRuntime& runtime,
                                                              const std::filesystem::path& path,
                                                              std::size_t bins,
                                                              const pcm::CancelToken& cancel) {
  if (!bins_ok(bins)) return invalid("waveform requires 1 to 65536 bins");
  auto first = runtime.opener().open(path, runtime);
  if (!first) return std::unexpected(std::move(first.error()));
  const std::uint64_t channels = first->channels();
  // Must come before the counting loop, which divides by the channel count.
  if (channels == 0) return invalid("waveform source has no channels");
  // The container states no frame count, so one pass counts them.
  std::uint64_t frames = 0;
  for (;;) {
    if (cancel.is_cancelled()) return std::unexpected(EngineError::cancelled());
    auto packet = first->next_packet();
    if (!packet) return std::unexpected(EngineError(std::move(packet.error())));
    // The outer expected carries a decoder error, the inner optional the end of the stream; an
    // empty packet object therefore ends the pass normally.
    if (!*packet) break;
    frames += (*packet)->samples.size() / channels;
  }
  auto second = runtime.opener().open(path, runtime);
  if (!second) return std::unexpected(std::move(second.error()));
  // The frame count and channel layout come from the first pass, so they may only be applied to a
  // stream that reports the same container, channels and rate.
  if (second->container() != first->container() || second->channels() != channels ||
      second->sample_rate() != first->sample_rate())
    return invalid("waveform source changed between reads");
  pcm::LevelAccumulator levels(std::max<std::uint64_t>(frames, 1), bins, channels);
  for (;;) {
    if (cancel.is_cancelled()) return std::unexpected(EngineError::cancelled());
    auto packet = second->next_packet();
    if (!packet) return std::unexpected(EngineError(std::move(packet.error())));
    if (!*packet) break;
    levels.push_interleaved((*packet)->samples);
  }
  return finish_overview(std::move(levels), second->sample_rate());
}

// Checks a whole-buffer conversion without doing it: both rates, the resulting length, then the
// output's size against the memory budget. A size equal to the budget is allowed.
std::expected<void, EngineError> check_conversion(const RenderRuntime& runtime,
                                                  const pcm::AudioBuffer& buffer,
                                                  std::uint32_t target) {
  if (buffer.sample_rate == 0) return invalid("zero sample rate");
  if (!output_rate_ok(target))
    return invalid("output sample rate must be between 8000 and 192000 Hz");
  auto frames = resample::converted_frame_count(buffer.frames(), buffer.sample_rate, target);
  if (!frames) return invalid("resampled length exceeds the timeline");
  // Widened to 128 bits before multiplying, so the product cannot wrap and slip under the budget.
  // Two channels of 48000 output frames at 4 bytes a sample give 384000 bytes.
  const unsigned __int128 bytes = static_cast<unsigned __int128>(buffer.channels()) * *frames * 4;
  const std::uint64_t budget = runtime.workers().memory_budget;
  if (bytes > budget) {
    return std::unexpected(EngineError::import_limit(saturate(bytes), budget));
  }
  return {};
}

// Moves the seed by one constant step for each interleaved sample that precedes `start`. Stereo
// from frame 100 moves it 200 steps, and a start of 0 leaves it unchanged. The unsigned arithmetic
// wraps modulo 2^64.
std::uint64_t export_dither_seed(std::uint64_t seed, std::uint64_t channels,
                                 std::uint64_t start) noexcept {
  return seed + 0x3C6EF372FE94F82Aull * (channels * start);
}

std::expected<void, EngineError> write_export_file(const RenderRuntime& runtime,
                                                   const pcm::AudioBuffer& buffer,
                                                   const ExportOutputSpec& spec, bool overwrite,
                                                   const pcm::CancelToken& cancel,
                                                   const ProgressSink& progress) {
  if (cancel.is_cancelled()) return std::unexpected(EngineError::cancelled());
  if (auto valid = buffer.validate(); !valid) return std::unexpected(EngineError(valid.error()));
  // Points at the caller's buffer or into `converted`, which is declared outside the branch so
  // that it outlives the write.
  const pcm::AudioBuffer* out = &buffer;
  std::optional<pcm::AudioBuffer> converted;
  // A rate of 0 or one equal to the buffer's skips conversion, and with it the rate and budget
  // checks in check_conversion.
  if (spec.sample_rate != 0 && spec.sample_rate != buffer.sample_rate) {
    if (auto fits = check_conversion(runtime, buffer, spec.sample_rate); !fits)
      return std::unexpected(std::move(fits.error()));
    auto resampled = resample::convert_rate(buffer, spec.sample_rate);
    if (!resampled) return std::unexpected(EngineError(resampled.error()));
    converted = std::move(*resampled);
    out = &*converted;
  }
  const std::uint64_t frames = out->frames();
  // Progress has just two reports, none and all of the output frames, counted after any
  // conversion. The final one is sent only when the write succeeded.
  if (progress) progress(0, frames);
  const AudioExportRequest request{spec.dither, spec.destination, 0, spec.encoding};
  if (auto written = write_audio_export(request, *out, overwrite, cancel); !written) return written;
  if (progress) progress(frames, frames);
  return {};
}

// Works backwards from the output: it resolves the selection, converts its ends to the output
// rate, asks which input frames the filter needs for them, and renders just those before
// resampling.
std::expected<pcm::AudioBuffer, EngineError> render_selection_converted(
    RenderRuntime& runtime, const JobContext& job,
    std::pair<std::uint64_t, std::uint64_t> selection, std::uint32_t project_rate,
    std::uint32_t output_rate, std::uint64_t stage, const pcm::CancelToken& cancel) {
  if (!job.snapshot.project) return invalid("project is absent");
  RenderRequest extent_request;
  extent_request.range = selection;
  extent_request.corrected = true;
  // This plan is made only for its resolved range and the end of the project's material; the audio
  // itself is rendered further down over a wider range.
  auto extent = plan_harmony_render(*job.snapshot.project, extent_request);
  if (!extent) return std::unexpected(std::move(extent.error()));
  const auto [start, end] = extent->output_range;
  auto out_start = convert_position(start, project_rate, output_rate);
  if (!out_start) return std::unexpected(std::move(out_start.error()));
  auto out_end = convert_position(end, project_rate, output_rate);
  if (!out_end) return std::unexpected(std::move(out_end.error()));
  if (*out_end < *out_start)
    base::fail_invariant("sample rate conversion preserves endpoint order");
  // Counted at 8 bytes an output frame, so 48000 frames need 384000 bytes. Checking here refuses
  // an oversized selection before any mixing is done.
  const unsigned __int128 bytes = static_cast<unsigned __int128>(*out_end - *out_start) * 8;
  const std::uint64_t budget = runtime.workers().memory_budget;
  if (bytes > budget) return std::unexpected(EngineError::import_limit(saturate(bytes), budget));
  // The whole timeline is the conversion's source, so the support past the
  // selection's end is the project's own audio there, not padding.
  const std::uint64_t source_frames = std::max(extent->largest_extent_end, end);
  auto plan =
      resample::resample_selection(project_rate, source_frames, output_rate, *out_start, *out_end);
  if (!plan) return std::unexpected(EngineError(std::move(plan.error())));
  // The filter reads neighbours on both sides, so the planned input may be wider than the
  // selection but never narrower.
  if (plan->input_start > start || plan->input_end < end)
    base::fail_invariant("input interval covers the selection and its filter support");
  ProjectRenderRequest request;
  request.plan.range = std::pair{plan->input_start, plan->input_end};
  request.plan.corrected = true;
  auto mixed = render_project_mix(runtime, job, request, std::nullopt, stage, cancel);
  if (!mixed) return std::unexpected(std::move(mixed.error()));
  // mixed->start tells the resampler which project frame the first mixed sample is, since the mix
  // begins at the widened input and not at the timeline's origin.
  auto converted =
      resample::render_finite_window_default(*plan, mixed->audio, mixed->start, cancel);
  if (!converted) {
    // Cancellation is mapped to the engine's own cancelled error, so callers can tell it from a
    // failed resample.
    if (converted.error().kind == resample::ResampleWindowError::Kind::Cancelled)
      return std::unexpected(EngineError::cancelled());
    return std::unexpected(EngineError(std::move(converted.error())));
  }
  return std::move(*converted);
}

std::expected<void, EngineError> export_audio_file(
    RenderRuntime& runtime, const JobContext& job,
    std::optional<std::pair<std::uint64_t, std::uint64_t>> selection, const ExportOutputSpec& spec,
    bool overwrite, const pcm::CancelToken& cancel, const ProgressSink& progress) {
  if (cancel.is_cancelled()) return std::unexpected(EngineError::cancelled());
  if (!job.snapshot.project) return invalid("project is absent");
  const std::uint32_t project_rate = job.snapshot.project->render.sample_rate;
  const std::uint32_t rate = spec.sample_rate == 0 ? project_rate : spec.sample_rate;
  // Tested before rendering, so a bad rate costs no work. The project's own rate has to pass too
  // when the spec leaves the rate at 0.
  if (!output_rate_ok(rate))
    return invalid("output sample rate must be between 8000 and 192000 Hz");
  pcm::AudioBuffer audio;
  std::uint64_t render_start = 0;
  // Only a selection at a foreign rate takes this road, where the filter sees the project's audio
  // beyond the cut. Otherwise the mix stays at the project rate, and write_export_file converts it
  // if the rates differ.
  if (rate != project_rate && selection) {
    auto converted =
        render_selection_converted(runtime, job, *selection, project_rate, rate, 0, cancel);
    if (!converted) return std::unexpected(std::move(converted.error()));
    audio = std::move(*converted);
    render_start = selection->first;
  } else {
    ProjectRenderRequest request;
    request.plan.range = selection;
    request.plan.corrected = true;
    auto mixed = render_project_mix(runtime, job, request, std::nullopt, 0, cancel);
    if (!mixed) return std::unexpected(std::move(mixed.error()));
    audio = std::move(mixed->audio);
    render_start = mixed->start;
  }
  // The seed depends on the position in output frames, so the start is converted from the project
  // rate first.
  auto start = convert_position(render_start, project_rate, rate);
  if (!start) return std::unexpected(std::move(start.error()));
  ExportOutputSpec out = spec;
  out.sample_rate = rate;
  out.dither.seed = export_dither_seed(spec.dither.seed, audio.channels(), *start);
  return write_export_file(runtime, audio, out, overwrite, cancel, progress);
}

// Works in two passes: every request is checked before the first file is written, so a bad entry
// late in the list stops the batch with nothing exported. An error or cancellation in the second
// pass returns no list, and files finished by then are left in place.
std::expected<std::vector<ExportedFile>, EngineError> export_files(
    RenderRuntime& runtime, const JobContext& job, std::span<const ExportFileRequest> requests,
    bool overwrite, const pcm::CancelToken& cancel, const ProgressSink& progress) {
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
    // A bare filename has an empty parent, which canonical cannot resolve, so the current
    // directory stands in for it.
    const fs::path parent =
        request.destination.has_parent_path() ? request.destination.parent_path() : fs::path(".");
    std::error_code ec;
    // Resolving the folder makes different spellings of one target compare equal, such as
    // "a/../x.wav" and "x.wav". The folder must exist; the filename is appended unresolved, since
    // the file itself may not exist yet.
    const fs::path folder = fs::canonical(parent, ec);
    if (ec) return std::unexpected(EngineError(IoError::from_os(ec.value())));
    fs::path path = folder / request.destination.filename();
    if (!seen.insert(path).second) return invalid("export paths must be distinct");
    if (!overwrite) {
      // symlink_status does not follow a link, so a dangling link at the destination also counts
      // as existing. A missing path may still set `ec`, which is the wanted case here and not an
      // error.
      const bool exists = fs::exists(fs::symlink_status(path, ec));
      if (ec && ec != std::errc::no_such_file_or_directory)
        return std::unexpected(EngineError(IoError::from_os(ec.value())));
      if (exists)
        return std::unexpected(EngineError(
            IoError::from_message("export destination already exists: " + path.string())));
    }
    // Pushed once per request in order, so joined[i] belongs to requests[i] in the writing pass.
    joined.push_back(std::move(path));
  }
  std::vector<ExportedFile> written;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (cancel.is_cancelled()) return std::unexpected(EngineError::cancelled());
    const ExportFileRequest& request = requests[i];
    const ExportSettings settings = request.settings.value_or(project.export_settings);
    if (settings.format.is_midi()) {
      std::vector<AnalysisResult> analyses;
      // The map and its single entries may be null; both are skipped, and the MIDI export gets
      // only the analyses present.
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
      // A settings rate of 0 is passed on as it is and becomes the project rate in
      // export_audio_file.
      ExportOutputSpec spec{settings.dither, joined[i], request.tag, settings.sample_rate,
                            settings.format.encoding()};
      if (auto done = export_audio_file(runtime, job, request.selection, spec, overwrite, cancel);
          !done)
        return std::unexpected(std::move(done.error()));
    }
    // Reports the destination as the caller gave it, not the resolved path that was written.
    written.push_back({request.destination, request.tag});
    // Counts finished files, not frames: the second of five files reports 2 of 5.
    if (progress) progress(written.size(), requests.size());
  }
  return written;
}

}  // namespace ludmark
