/*
 * Renders a frame range of a clip, with or without the formant pass. Source audio comes from the
 * clip's revision callback when it has one, otherwise from its buffer. Without a formant plan that
 * source is the result; with one, the source is either fetched block by block by the workers or
 * rendered once over a widened range and then processed. A listener, if set, sees the finished
 * range before it is returned.
 */
#include "ludmark/service/render/clip_render.h"

namespace ludmark {

std::expected<SharedBuffer, EngineError> clip_source_range(const ClipRenderContext& clip,
                                                           const pitch::RenderRequest* request,
                                                           std::uint64_t start, std::uint64_t end,
                                                           const pcm::CancelToken& cancel) {
  if (clip.revision) {
    auto out = clip.revision(request, start, end, cancel);
    if (!out) return std::unexpected(EngineError(out.error()));
    return std::make_shared<const pcm::AudioBuffer>(std::move(*out));
  }
  // The whole buffer is shared rather than copied, so callers may hold the clip's own audio and
  // must treat it as read-only.
  if (start == 0 && end == clip.buffer->frames()) return clip.buffer;
  auto copy = clip.buffer->slice_frames(start, end);
  if (!copy) return std::unexpected(EngineError(copy.error()));
  return std::make_shared<const pcm::AudioBuffer>(std::move(*copy));
}

bool clip_has_direct_edits(const ClipRenderContext& clip) noexcept {
  // These win over the edits below: a set render_flag or a map that changes something gives false
  // even when a formant plan or revision exists. A missing map counts as identity.
  if (clip.render_flag || (clip.map && !clip.map->is_identity())) return false;
  return clip.formant != nullptr || static_cast<bool>(clip.revision) || clip.edit_flag;
}

std::expected<FrameSpan, EngineError> clip_affected_range(const ClipRenderContext& clip,
                                                          std::uint64_t start, std::uint64_t end) {
  if (!clip.formant) return FrameSpan{start, end};
  // The formant pass can need frames around the ones asked for, so the range is widened by the
  // plan's geometry, given the clip's length.
  auto reach =
      fx::FormantPlan::affected_range(clip.formant->geometry(), clip.buffer->frames(), start, end);
  if (!reach) return std::unexpected(EngineError(reach.error()));
  return FrameSpan{reach->first, reach->second};
}

std::expected<SharedBuffer, EngineError> render_clip_range(const ClipRenderContext& clip,
                                                           const pitch::RenderRequest* request,
                                                           std::uint64_t start, std::uint64_t end,
                                                           RenderWorkers& workers,
                                                           const pcm::CancelToken& cancel) {
  std::expected<SharedBuffer, EngineError> out;
  if (!clip.formant) {
    out = clip_source_range(clip, request, start, end, cancel);
  } else {
    const fx::FormantPlan& plan = *clip.formant;
    const std::uint64_t frames = clip.buffer->frames();
    std::expected<pcm::AudioBuffer, EngineError> shifted;
    // The block road needs a request, a revision callback and an unflagged clip; otherwise the
    // source is rendered in one piece.
    if (request && clip.revision && !clip.flagged) {
      auto block = plan.block_frames();
      if (!block) return std::unexpected(EngineError(block.error()));
      // The context holds raw pointers and a callback that captures locals by reference, so it
      // must not be used after this call returns.
      RenderWorkers::CorrectedFormantContext ctx;
      ctx.plan = &plan;
      ctx.recording_frames = frames;
      ctx.settings = &clip.formant_settings;
      ctx.render_voice_source =
          [&](std::uint64_t e, std::uint64_t f) -> std::expected<pcm::AudioBuffer, EngineError> {
        auto source = clip_source_range(clip, request, e, f, cancel);
        if (!source) return std::unexpected(std::move(source.error()));
        // Hands the worker its own copy, since the source may be the clip's shared buffer.
        return **source;
      };
      shifted = workers.corrected_formant_blocks(start, end, *block, kVoiceFormantMinBlocks,
                                                 clip.buffer->channels(), ctx, cancel);
    } else {
      auto reach = clip_affected_range(clip, start, end);
      if (!reach) return std::unexpected(std::move(reach.error()));
      // The source covers the widened range while start and end still name the wanted output.
      // Passing reach->start tells the pass where the source's first frame lies in the recording.
      auto source = clip_source_range(clip, request, reach->start, reach->end, cancel);
      if (!source) return std::unexpected(std::move(source.error()));
      const fx::FormantSettingsSource& settings = clip.formant_settings;
      shifted =
          settings.spans().empty()
              ? workers.formant_pass_constant(plan, **source, reach->start, frames,
                                              settings.fallback(), start, end, cancel)
              : workers.formant_pass_segments(plan, **source, reach->start, frames,
                                              {settings.spans().begin(), settings.spans().end()},
                                              settings.fallback(), start, end, cancel);
    }
    if (!shifted) return std::unexpected(std::move(shifted.error()));
    out = std::make_shared<const pcm::AudioBuffer>(std::move(*shifted));
  }
  // Called only on success, with the range asked for and not the widened one.
  if (out && clip.listener) clip.listener(**out, FrameSpan{start, end}, clip.source_rate);
  return out;
}

}  // namespace ludmark
