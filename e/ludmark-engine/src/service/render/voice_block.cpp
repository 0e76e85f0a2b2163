#include "ludmark/service/render/voice_block.h"

#include <algorithm>
#include <cmath>

#include "fx/formant/plan.h"

namespace ludmark {

std::expected<FrameSpan, EngineError> map_clip_window(const ClipWindowProfile& profile,
                                                      FrameSpan window,
                                                      const pcm::CancelToken& token) {
  auto rendered = profile.render.map(window, token);
  if (!rendered) return std::unexpected(std::move(rendered.error()));
  return profile.source.map(*rendered, token);
}

std::expected<std::optional<FrameSpan>, EngineError> clip_window_in_extent(
    const ClipWindowProfile& profile, const ClipWindowRequest& request,
    const pcm::CancelToken& token) {
  const WindowStage& stage = request.in_source ? profile.source : profile.render;
  const FrameSpan extent = stage.extent;
  const FrameSpan w = request.window;
  if (extent.end < w.start || w.end < extent.start) return std::optional<FrameSpan>();
  const FrameSpan clamped{std::clamp(w.start, extent.start, extent.end),
                          std::clamp(w.end, extent.start, extent.end)};
  auto mapped = request.in_source ? profile.source.map(clamped, token)
                                  : map_clip_window(profile, clamped, token);
  if (!mapped) return std::unexpected(std::move(mapped.error()));
  return std::optional<FrameSpan>(*mapped);
}

std::expected<pcm::AudioBuffer, EngineError> render_voice_block(
    const VoiceBlockSpec& spec, std::uint64_t start, std::uint64_t end, const ChunkRender& stem,
    const GainCurve& removed, RenderWorkers& workers, const pcm::CancelToken& token) {
  std::expected<pcm::AudioBuffer, EngineError> block;
  if (spec.single_pass || spec.formant_shift == 0.0f) {
    block = stem(start, end);
  } else {
    auto geometry = fx::stft_geometry_for_rate(spec.rate);
    if (!geometry) return std::unexpected(EngineError(geometry.error()));
    auto block_frames = fx::FormantPlan::block_frames(*geometry);
    if (!block_frames) return std::unexpected(EngineError(block_frames.error()));
    block = workers.voice_stem_blocks(start, end, *block_frames, kVoiceMinBlocksPerTask,
                                      spec.channels, stem, token);
  }
  if (!block) return block;
  if (!removed.spans.empty()) removed.apply(*block, start, spec.rate);
  return block;
}

std::vector<float> refresh_note_pitches(const pitch::NoteSequence& notes,
                                        std::span<const pitch::PitchFrame> frames,
                                        std::span<const float> contour) {
  const std::size_t count = std::min(frames.size(), contour.size());
  auto voiced = [](float hz) { return std::isfinite(hz) && hz > 0.0f; };
  // NaN sorts last, so the median of a mixed list is taken among the numbers first.
  auto before = [](float a, float b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
  };
  std::vector<float> out;
  out.reserve(notes.notes.size());
  std::vector<float> values;
  for (const pitch::Note& note : notes.notes) {
    const std::uint64_t a = note.range.start;
    const std::uint64_t b = note.range.end;
    values.clear();
    std::optional<std::size_t> at_middle;
    const std::uint64_t middle = a + (b - a) / 2;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint64_t p = frames[i].source_position;
      if (p >= a && p < b) values.push_back(contour[i]);
      if (p <= middle) at_middle = i;
    }
    float hz = note.center.hz();
    if (!values.empty()) {
      std::sort(values.begin(), values.end(), before);
      const float median = values[values.size() / 2];
      if (voiced(median)) hz = median;
    } else if (!at_middle || !voiced(contour[*at_middle])) {
      hz = 0.0f;
    }
    out.push_back(hz);
  }
  return out;
}

}  // namespace ludmark
