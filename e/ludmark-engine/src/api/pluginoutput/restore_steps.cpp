/*
 * Supplies the engine work needed to bring back a saved session: decoding the vocal with its
 * waveform peaks, building render inputs and preparing a clip for rendering. The decode loop
 * gathers packets into one interleaved buffer, while clip preparation collects the project, clip
 * position and stored analysis into a context for the engine. `engine_restore_steps` bundles both
 * with the worker's render steps as function objects. Failures, including cancellation, travel
 * back as error values.
 */
#include "ludmark/api/pluginoutput/restore_steps.h"

#include <new>
#include <span>
#include <utility>
#include <vector>

#include "base/saturate.h"
#include "ludmark/api/delivery/delivery.h"
#include "ludmark/api/pluginoutput/render_steps.h"

namespace ludmark {

std::expected<DecodedVocal, EngineError> decode_vocal_with_overview(
    const RenderRuntime& runtime, const std::filesystem::path& path, std::size_t bins,
    const pcm::CancelToken& cancel) {
  auto decoder = runtime.opener().open(path, runtime);
  if (!decoder) return std::unexpected(std::move(decoder.error()));
  const std::uint64_t channels = decoder->channels();
  const std::uint32_t rate = decoder->sample_rate();
  std::vector<float> samples;
  for (;;) {
    // Checked once per packet, so a cancel takes effect at the next packet and the samples
    // gathered so far are discarded.
    if (cancel.is_cancelled()) return std::unexpected(EngineError::cancelled());
    auto packet = decoder->next_packet();
    if (!packet) return std::unexpected(EngineError(std::move(packet.error())));
    // An empty packet slot is the normal end of the stream, unlike the error case above.
    if (!*packet) break;
    const std::span<const float> more = (*packet)->samples;
    try {
      samples.insert(samples.end(), more.begin(), more.end());
    } catch (const std::bad_alloc&) {
      // Reports the sample count that was wanted: with 1000 samples held and 500 arriving, that is
      // 1500. The saturating add keeps the figure from wrapping.
      return std::unexpected(EngineError::import_allocation(
          base::saturating_add<std::uint64_t>(samples.size(), more.size())));
    }
  }
  const pcm::ChannelLayout layout = channels == 1   ? pcm::ChannelLayout::mono()
                                    : channels == 2 ? pcm::ChannelLayout::stereo()
                                                    : pcm::ChannelLayout::multi(channels);
  DecodedVocal out{pcm::AudioBuffer(layout, std::move(samples), rate), {}};
  // The samples already belong to `out.audio` here, so the peaks are computed from the buffer that
  // is returned.
  auto overview = waveform_of_buffer(out.audio, bins);
  if (!overview) return std::unexpected(std::move(overview.error()));
  out.overview = std::move(overview->peaks);
  return out;
}

// Needs a job context, a project and an analysis of the clip's asset, and fails if one is absent.
// A null `vocal` is passed on with a source rate of 0.
std::expected<std::shared_ptr<const ClipRenderState>, EngineError> prepare_clip_render(
    const RenderInputs& inputs, const ClipId& clip, const SharedBuffer& vocal,
    const pcm::CancelToken& cancel) {
  const JobContext* job = job_context_of(inputs);
  const Project* project = inputs.project.get();
  if (job == nullptr || project == nullptr)
    return std::unexpected(EngineError::invalid_input("clip asset has not been analyzed yet"));
  auto location = project->find_clip_location(clip);
  if (!location) return std::unexpected(EngineError(std::move(location.error())));
  const auto [track_index, clip_index] = *location;
  const Track& track = project->tracks[track_index];
  const Clip& stored = track.clips[clip_index];
  std::shared_ptr<const AnalysisResult> analysis = job->analysis_of(stored.asset);
  if (!analysis)
    return std::unexpected(EngineError::invalid_input("clip asset has not been analyzed yet"));
  auto resolved = project->resolve_clip(track.id, clip);
  if (!resolved) return std::unexpected(EngineError(std::move(resolved.error())));

  ClipRenderContext context;
  context.buffer = vocal;
  context.source_rate = vocal ? vocal->sample_rate : 0;
  // Turns the clip's place in its track into a place in the whole project. With tracks of 3 and 2
  // clips, clip 1 of the third track gets 3 + 2 + 1 = 6.
  std::size_t index = clip_index;
  for (std::size_t t = 0; t < track_index; ++t) index += project->tracks[t].clips.size();
  context.index = index;
  // Points into the project, which `inputs` keeps alive during this call; the context itself must
  // not outlive it.
  context.map = &stored.time_map;
  // The analysis is already at hand, so the callback just returns it, after honouring a cancel.
  // Its captured share keeps the result alive on its own.
  context.analysis = [analysis](const pcm::CancelToken& token)
      -> std::expected<std::shared_ptr<const AnalysisResult>, EngineError> {
    if (token.is_cancelled()) return std::unexpected(EngineError::cancelled());
    return analysis;
  };
  context.settings = {project, &*resolved, {}};
  auto state = prepare_clip_render(context, cancel);
  if (!state) return std::unexpected(std::move(state.error()));
  return std::make_shared<const ClipRenderState>(std::move(*state));
}

RestoreSteps engine_restore_steps(std::shared_ptr<RenderRuntime> runtime, WorkerSteps render) {
  RestoreSteps steps;
  steps.decode_vocal_with_overview = [runtime](const std::filesystem::path& path, std::size_t bins,
                                               const pcm::CancelToken& cancel) {
    return decode_vocal_with_overview(*runtime, path, bins, cancel);
  };
  steps.build_render_inputs = [](const JobContext& job) { return render_inputs(job); };
  steps.prepare_clip_render = [](const RenderInputs& inputs, const ClipId& clip,
                                 const SharedBuffer& vocal, const pcm::CancelToken& cancel)
      -> std::expected<std::shared_ptr<const void>, EngineError> {
    auto state = prepare_clip_render(inputs, clip, vocal, cancel);
    if (!state) return std::unexpected(std::move(state.error()));
    // The type is erased here, but the shared pointer keeps the deleter of the real type, so the
    // last owner still destroys it properly.
    return std::shared_ptr<const void>(std::move(*state));
  };
  steps.render = std::move(render);
  return steps;
}

}  // namespace ludmark
