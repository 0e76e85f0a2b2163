/*
 * Adapts the engine's render, export and waveform calls to the function objects a background
 * worker runs. A job context is wrapped behind an untyped session pointer in the render inputs,
 * and the project and export steps unwrap it again before calling the engine. Each of those steps
 * holds a share of the runtime, so the runtime lives as long as the step does. Engine failures
 * come back as error values, and inputs without a session yield an invalid-input error.
 */
#include "ludmark/api/pluginoutput/render_steps.h"

#include <utility>

#include "ludmark/api/delivery/delivery.h"
#include "ludmark/api/rendering/rendering.h"

namespace ludmark {

namespace {

// What `render_inputs` puts behind the inputs' session pointer.
struct StepSession {
  JobContext job;
};

// Yields null when the inputs carry no session. The cast is unchecked, so the pointer has to come
// from `render_inputs`, which stores a `StepSession`.
const StepSession* session_of(const RenderInputs& inputs) {
  return static_cast<const StepSession*>(inputs.session.get());
}

std::unexpected<EngineError> no_session() {
  return std::unexpected(EngineError::invalid_input("render inputs carry no job context"));
}

}  // namespace

RenderInputs render_inputs(JobContext job) {
  RenderInputs inputs;
  // The project and rate are read out before `job` is moved into the session below. Without a
  // project the rate is 0, which the MIDI step reads as "keep the default".
  inputs.project = job.snapshot.project;
  inputs.sample_rate = inputs.project ? inputs.project->render.sample_rate : 0;
  inputs.session = std::make_shared<const StepSession>(StepSession{std::move(job)});
  return inputs;
}

ProjectVocalStep project_vocal_step(std::shared_ptr<RenderRuntime> runtime) {
  return [runtime = std::move(runtime)](
             const RenderInputs& inputs, bool corrected,
             const pcm::CancelToken& token) -> std::expected<pcm::AudioBuffer, EngineError> {
    const StepSession* session = session_of(inputs);
    if (!session) return no_session();
    ProjectRenderRequest request;
    request.plan.corrected = corrected;
    auto mixed = render_project_mix(*runtime, session->job, request, std::nullopt, 0, token);
    if (!mixed) return std::unexpected(std::move(mixed.error()));
    return std::move(mixed->audio);
  };
}

std::function<std::expected<void, EngineError>(const AudioExportRequest&)> audio_export_step(
    std::shared_ptr<RenderRuntime> runtime) {
  return [runtime = std::move(runtime)](
             const AudioExportRequest& request) -> std::expected<void, EngineError> {
    const AudioExportJob& job = *request.job;
    const StepSession* session = session_of(job.inputs);
    if (!session) return no_session();
    ExportOutputSpec spec;
    // The seed matters only when dither is on; the same request seed is what reaches the dither
    // generator.
    spec.dither = request.dither ? codec::Dither::tpdf(request.seed) : codec::Dither::none();
    spec.destination = job.path;
    spec.encoding = job.encoding;
    spec.sample_rate = job.sample_rate;
    return export_audio_file(*runtime, session->job, std::nullopt, spec, true, job.token);
  };
}

std::function<std::expected<void, EngineError>(const MidiExportRequest&)> midi_export_step(
    std::shared_ptr<RenderRuntime> runtime) {
  return [runtime = std::move(runtime)](
             const MidiExportRequest& request) -> std::expected<void, EngineError> {
    const MidiExportJob& job = *request.job;
    const StepSession* session = session_of(job.inputs);
    if (!session) return no_session();
    ExportFileRequest file;
    ExportSettings settings;
    settings.format = ExportFormat::midi();
    // 0 means the rate is unknown, so the rate `ExportSettings` starts with stays in force.
    if (request.sample_rate != 0) settings.sample_rate = request.sample_rate;
    file.settings = settings;
    file.destination = job.path;
    file.midi_tempo_micros = request.tempo_micros;
    file.midi_ticks_per_quarter = request.ticks_per_quarter;
    // The engine call takes a list of files, so the one request is passed as a span of length 1.
    // It views the local `file`, which outlives the call.
    auto written = export_files(*runtime, session->job, std::span(&file, 1), true, job.token);
    if (!written) return std::unexpected(std::move(written.error()));
    return {};
  };
}

std::expected<std::vector<float>, EngineError> waveform_overview_step(
    const pcm::AudioBuffer& buffer, std::size_t bins) {
  auto overview = waveform_of_buffer(buffer, bins);
  if (!overview) return std::unexpected(std::move(overview.error()));
  return std::move(overview->peaks);
}

WorkerSteps engine_worker_steps(std::shared_ptr<RenderRuntime> runtime) {
  WorkerSteps steps;
  // The runtime handle is copied into three steps, so each can outlive this function and the
  // others.
  steps.render_project_vocal = project_vocal_step(runtime);
  steps.export_audio = audio_export_step(runtime);
  steps.export_outputs = midi_export_step(runtime);
  steps.waveform_overview = waveform_overview_step;
  return steps;
}

}  // namespace ludmark
