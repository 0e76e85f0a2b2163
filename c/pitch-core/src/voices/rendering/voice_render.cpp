// Voice stems: resynthesis along the plan's curve, the formant stage, the guide
// gate, and the spans a plan change renders again.

#include "pitch/voices/voice_render.h"

#include <algorithm>

#include "fx/formant/plan.h"

namespace pitch {

namespace {

// Lets functions with different result types share one error expression, since std::unexpected
// converts to an expected of any value type.
std::unexpected<HarmonyRenderError> fail(HarmonyRenderError e) {
  return std::unexpected(std::move(e));
}

// Frames between two looks at the cancel token; the first look is at frame 0, before any sample is
// changed.
constexpr std::uint64_t kGatePollFrames = 2048;

bool same_shift(float a, float b) noexcept {
  return a == b;
}  // a NaN differs from everything

}  // namespace

fx::FormantSettings voice_formant_settings(const HarmonyVoicePlan& plan) noexcept {
  return fx::FormantSettings{plan.formant_semitones, 1.0f, 0.0f};
}

// Gives the frames to resynthesise for a selection: the selection itself without a formant shift,
// or else the range the formant stage needs around it.
std::expected<FrameSpan, HarmonyRenderError> voice_render_window(const HarmonyVoicePlan& plan,
                                                                 std::uint64_t start,
                                                                 std::uint64_t end) {
  const std::uint64_t source_frames = plan.time_map.source_end();
  if (end > source_frames)
    return fail(HarmonyRenderError::invalid("voice selection is outside the recording"));
  // render_voice_stem makes the same test and then uses the window's audio directly as the
  // selection, so the two conditions must stay alike.
  if (plan.formant_semitones == 0.0f) return FrameSpan{start, end};
  auto geometry = fx::stft_geometry_for_rate(plan.curve.rate());
  if (!geometry) return fail(HarmonyRenderError::from(geometry.error()));
  auto range = fx::FormantPlan::affected_range(*geometry, source_frames, start, end);
  if (!range) return fail(HarmonyRenderError::from(range.error()));
  return FrameSpan{range->first, range->second};
}

// Silences the audio outside the guide spans and fades it at their edges, in place. Frame 0 of the
// buffer stands at position first, and the spans must be sorted, nonoverlapping and half-open.
// After a cancellation the frames before the poll are already gated.
std::expected<void, HarmonyRenderError> gate_to_guides(pcm::AudioBuffer& audio, std::uint64_t first,
                                                       std::span<const FrameSpan> guide_spans,
                                                       const pcm::CancelToken& cancel) {
  const std::uint64_t frames = audio.frames();
  const std::uint64_t channels = audio.channels();
  // Integer division rounds down: 48000 Hz gives 120 frames and 44100 Hz gives 110.
  const std::uint64_t max_fade = audio.sample_rate / 400;  // at most 2.5 ms
  float* samples = audio.samples.data();
  // Finds the first span that ends after the buffer's start, so spans that lie wholly before it
  // are not walked.
  auto span = std::upper_bound(guide_spans.begin(), guide_spans.end(), first,
                               [](std::uint64_t p, const FrameSpan& s) { return p < s.second; });
  for (std::uint64_t i = 0; i < frames; ++i) {
    if (i % kGatePollFrames == 0 && cancel.is_cancelled())
      return fail(HarmonyRenderError::cancelled());
    const std::uint64_t p = first + i;
    while (span != guide_spans.end() && span->second <= p) ++span;
    double gain = 0.0;
    if (span != guide_spans.end() && span->first <= p) {
      // Leaves room for both ramps in a short span: 5 frames give a fade of at most 2, with edges
      // 0, 1, 2, 1, 0 and gains 0, 0.5, 1, 0.5, 0. One or two frames give a fade of 0, which is
      // played at full gain instead of dividing by zero.
      const std::uint64_t fade = std::min((span->second - span->first - 1) / 2, max_fade);
      const std::uint64_t edge = std::min(p - span->first, span->second - 1 - p);
      gain = fade == 0 ? 1.0 : std::min(1.0, static_cast<double>(edge) / static_cast<double>(fade));
    }
    // Frames at full gain are left untouched; those outside the spans go on with gain 0.
    if (gain == 1.0) continue;
    for (std::uint64_t c = 0; c < channels; ++c) {
      float& s = audio.planar ? samples[c * frames + i] : samples[i * channels + c];
      s = static_cast<float>(s * gain);
    }
  }
  return {};
}

namespace voice_detail {

std::expected<std::pair<FrameSpan, RenderedSelection>, HarmonyRenderError> resynthesise_window(
    const PreparedSource& source, const HarmonyVoicePlan& plan, const RenderProfile& profile,
    std::uint64_t start, std::uint64_t end, const pcm::CancelToken& cancel) {
  // May be wider than the requested selection, so the caller gets the window back with the audio.
  auto window = voice_render_window(plan, start, end);
  if (!window) return fail(std::move(window.error()));
  auto rendered = profile.render_prepared(source, plan.curve, *window, 0, cancel);
  if (!rendered) return fail(HarmonyRenderError::from(rendered.error()));
  const pcm::AudioBuffer& audio = rendered->audio;
  // Later steps take frame 0 of this audio to be the window's start, so a result with another
  // range, rate or length must stop here.
  if (rendered->selection_start != window->first || rendered->selection_end != window->second ||
      audio.sample_rate != plan.curve.rate() || audio.frames() != window->second - window->first ||
      !audio.validate())
    return fail(
        HarmonyRenderError::invalid("synthesis output is incompatible with the voice plan"));
  return std::pair<FrameSpan, RenderedSelection>{*window, std::move(*rendered)};
}

// The expected length is that of the selection, not of the wider window that was resynthesised.
std::expected<void, HarmonyRenderError> check_formant_output(const pcm::AudioBuffer& shifted,
                                                             const pcm::AudioBuffer& resynthesised,
                                                             const HarmonyVoicePlan& plan,
                                                             std::uint64_t frames) {
  if (shifted.sample_rate != plan.curve.rate() || !(shifted.layout == resynthesised.layout) ||
      shifted.planar != resynthesised.planar || shifted.frames() != frames || !shifted.validate())
    return fail(HarmonyRenderError::invalid("formant output is incompatible with the voice plan"));
  return {};
}

std::expected<RenderedSelection, HarmonyRenderError> finish_voice(
    pcm::AudioBuffer audio, const HarmonyVoicePlan& plan, std::uint64_t start, std::uint64_t end,
    const RenderStats& stats, const pcm::CancelToken& cancel) {
  // Gating comes last, on audio that already begins at start. A plan without guide spans is not
  // gated at all, whereas a present but empty list silences the whole selection.
  if (plan.guide_spans)
    if (auto gated = gate_to_guides(audio, start, *plan.guide_spans, cancel); !gated)
      return fail(std::move(gated.error()));
  return RenderedSelection{std::move(audio), start, end, start, end, stats};
}

}  // namespace voice_detail

std::expected<RenderedSelection, HarmonyRenderError> render_voice_stem(
    const PreparedSource& source, const HarmonyVoicePlan& plan, const RenderProfile& profile,
    std::uint64_t start, std::uint64_t end, const pcm::CancelToken& cancel) {
  auto window = voice_detail::resynthesise_window(source, plan, profile, start, end, cancel);
  if (!window) return fail(std::move(window.error()));
  auto& [span, rendered] = *window;
  // Without a shift the window equals the selection, so nothing has to be trimmed.
  if (plan.formant_semitones == 0.0f)
    return voice_detail::finish_voice(std::move(rendered.audio), plan, start, end, rendered.stats,
                                      cancel);
  auto formant = fx::FormantPlan::create(plan.curve.rate());
  if (!formant) return fail(HarmonyRenderError::from(formant.error()));
  // Takes the window's audio, placed by span.first, and yields just [start, end).
  auto shifted =
      formant->apply(rendered.audio, span.first, plan.time_map.source_end(), start, end,
                     fx::FormantSettingsSource::constant(voice_formant_settings(plan)), cancel);
  if (!shifted) return fail(HarmonyRenderError::from(shifted.error()));
  if (auto checked =
          voice_detail::check_formant_output(*shifted, rendered.audio, plan, end - start);
      !checked)
    return fail(std::move(checked.error()));
  return voice_detail::finish_voice(std::move(*shifted), plan, start, end, rendered.stats, cancel);
}

// Lists the spans to render again when one plan replaces another. The result may hold overlapping
// or unsorted spans, because guide spans are appended to the curve's changes.
std::expected<std::vector<FrameSpan>, HarmonyRenderError> voice_changed_spans(
    const HarmonyVoicePlan& new_plan, const HarmonyVoicePlan& old_plan,
    const PreparedSource& source) {
  auto changed = source.changed_spans(old_plan.curve, new_plan.curve);
  if (!changed) return fail(HarmonyRenderError::from(changed.error()));
  std::vector<FrameSpan> spans = std::move(*changed);
  const std::uint64_t frames = source.curve().frames();
  const FrameSpan whole{0, frames};
  // A new shift alters the whole voice, so the curve's changes no longer matter. A NaN shift also
  // ends up here, as it never equals itself.
  if (!same_shift(new_plan.formant_semitones, old_plan.formant_semitones)) {
    spans = {whole};
  } else if (new_plan.formant_semitones != 0.0f) {
    auto geometry = fx::stft_geometry_for_rate(source.curve().rate());
    if (!geometry) return fail(HarmonyRenderError::from(geometry.error()));
    // With an unchanged nonzero shift, each changed span is replaced by the range the formant plan
    // aligns it to.
    for (FrameSpan& span : spans) {
      auto aligned = fx::FormantPlan::aligned_range(*geometry, frames, span.first, span.second);
      if (!aligned) return fail(HarmonyRenderError::from(aligned.error()));
      span = *aligned;
    }
  }
  const auto& fresh = new_plan.guide_spans;
  const auto& stale = old_plan.guide_spans;
  // Gaining or losing the gate affects the frames between guides too, so the whole voice is
  // listed.
  if (fresh.has_value() != stale.has_value()) {
    spans = {whole};
  } else if (fresh && *fresh != *stale) {
    // Both lists are needed: new spans may open frames that were silent, and old ones may cover
    // frames that must now fall silent. Frames outside both are silent under either plan.
    spans.insert(spans.end(), fresh->begin(), fresh->end());
    spans.insert(spans.end(), stale->begin(), stale->end());
  }
  return spans;
}

}  // namespace pitch
