#include "ludmark/api/pluginoutput/render_steps.h"

#include <utility>

#include "ludmark/api/rendering/rendering.h"

namespace ludmark {

namespace {

// What `render_inputs` puts behind the inputs' session pointer.
struct StepSession {
  JobContext job;
};

}  // namespace

RenderInputs render_inputs(JobContext job) {
  RenderInputs inputs;
  inputs.project = job.snapshot.project;
  inputs.sample_rate = inputs.project ? inputs.project->render.sample_rate : 0;
  inputs.session = std::make_shared<const StepSession>(StepSession{std::move(job)});
  return inputs;
}

ProjectVocalStep project_vocal_step(std::shared_ptr<RenderRuntime> runtime) {
  return [runtime = std::move(runtime)](
             const RenderInputs& inputs, bool corrected,
             const pcm::CancelToken& token) -> std::expected<pcm::AudioBuffer, EngineError> {
    const auto* session = static_cast<const StepSession*>(inputs.session.get());
    if (!session)
      return std::unexpected(EngineError::invalid_input("render inputs carry no job context"));
    ProjectRenderRequest request;
    request.plan.corrected = corrected;
    auto mixed = render_project_mix(*runtime, session->job, request, std::nullopt, 0, token);
    if (!mixed) return std::unexpected(std::move(mixed.error()));
    return std::move(mixed->audio);
  };
}

}  // namespace ludmark
