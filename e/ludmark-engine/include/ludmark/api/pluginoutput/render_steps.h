#pragma once
// The engine's own steps for the plug-in's render worker: the project's vocal
// is the project mix of the snapshot's job context, through the runtime's
// caches, so a render after an edit renders only what the edit touched.
// [worker]

#include <expected>
#include <functional>
#include <memory>
#include <vector>

#include "ludmark/api/engine_error.h"
#include "ludmark/api/pluginoutput/render_worker.h"
#include "ludmark/api/render_runtime.h"
#include "ludmark/domain/project/session.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"

namespace ludmark {

// The inputs of a job context: its project, the context itself as the session
// the steps read, and the project's rate.
RenderInputs render_inputs(JobContext job);

using ProjectVocalStep = std::function<std::expected<pcm::AudioBuffer, EngineError>(
    const RenderInputs&, bool corrected, const pcm::CancelToken&)>;

// The whole project mixed: corrected with its harmony voices, or every clip as
// recorded. The inputs must come from `render_inputs`; without a session they
// are InvalidInput "render inputs carry no job context". The mix's errors
// unchanged.
ProjectVocalStep project_vocal_step(std::shared_ptr<RenderRuntime> runtime);

// The corrected project exported whole at the project's rate to the job's path
// (replacing it), dithered with the request's seed when asked; inputs as above.
std::function<std::expected<void, EngineError>(const AudioExportRequest&)> audio_export_step(
    std::shared_ptr<RenderRuntime> runtime);

// The project's notes written as a Standard MIDI File to the job's path
// (replacing it) through the export batch of one MIDI output at the request's
// tempo and resolution; inputs as above.
std::function<std::expected<void, EngineError>(const MidiExportRequest&)> midi_export_step(
    std::shared_ptr<RenderRuntime> runtime);

// The peak overview of a rendered buffer.
std::expected<std::vector<float>, EngineError> waveform_overview_step(
    const pcm::AudioBuffer& buffer, std::size_t bins);

// The steps above filled in; the edit test stays the caller's.
WorkerSteps engine_worker_steps(std::shared_ptr<RenderRuntime> runtime);

}  // namespace ludmark
