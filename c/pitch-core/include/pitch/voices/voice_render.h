#pragma once
// Rendering a planned harmony voice block by block: the lead recording resynthesised
// along the plan's curve, its formants shifted by the voice's formant setting, a
// MIDI-guided voice silenced outside its guide notes, and each stage's output
// checked against the rate, length and shape the plan expects. The plan's time map
// and offset are the engine's to apply when it places the stem.

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "fx/formant/settings.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"
#include "pitch/synthesis/prepared_source.h"
#include "pitch/synthesis/render.h"
#include "pitch/voices/harmony_render_error.h"
#include "pitch/voices/voice_plan.h"

namespace pitch {

// The formant settings of a voice: its shift, with the source movement fully
// preserved and none recorded.
fx::FormantSettings voice_formant_settings(const HarmonyVoicePlan& plan) noexcept;

// The source window the resynthesis of start .. end must cover: the selection itself
// without a formant shift, else widened to whole formant blocks plus the STFT margin
// (clipped to the recording). "voice selection is outside the recording" for an end
// past the time map's source length. [any thread]
std::expected<FrameSpan, HarmonyRenderError> voice_render_window(const HarmonyVoicePlan& plan,
                                                                 std::uint64_t start,
                                                                 std::uint64_t end);

// Multiplies `audio` (its first frame at source position `first`) by the guide gate:
// 0 outside every span, inside a span a linear fade of at most rate / 400 frames at
// each edge. The token is polled every 2048 frames. [worker]
std::expected<void, HarmonyRenderError> gate_to_guides(pcm::AudioBuffer& audio, std::uint64_t first,
                                                       std::span<const FrameSpan> guide_spans,
                                                       const pcm::CancelToken& cancel);

// Exactly the frames start .. end (start <= end) of the voice, at the lead's rate and
// with its layout and planar flag. [worker]
std::expected<RenderedSelection, HarmonyRenderError> render_voice_stem(
    const PreparedSource& source, const HarmonyVoicePlan& plan, const RenderProfile& profile,
    std::uint64_t start, std::uint64_t end, const pcm::CancelToken& cancel);

// What the engine's parallel formant step is given: the resynthesised window (its
// first frame at `window_start`), the recording's length, the selection and the
// voice's settings. It must give the samples of one FormantPlan::apply call over
// the selection, or the engine's error.
template <class EngineError>
using FormantStep = std::function<std::expected<pcm::AudioBuffer, EngineError>(
    const pcm::AudioBuffer& window, std::uint64_t window_start, std::uint64_t source_frames,
    std::uint64_t start, std::uint64_t end, const fx::FormantSettings& settings,
    const pcm::CancelToken& cancel)>;

// What the pooled form reports: the engine's error from its formant step, or the
// voice's own.
template <class EngineError>
using PooledRenderError = std::variant<HarmonyRenderError, EngineError>;

// render_voice_stem with the formant stage performed by `formant_step`; its errors
// reach the caller unchanged, every other failure is the voice's. [worker]
template <class EngineError>
std::expected<RenderedSelection, PooledRenderError<EngineError>> render_voice_stem_pooled(
    const PreparedSource& source, const HarmonyVoicePlan& plan, const RenderProfile& profile,
    std::uint64_t start, std::uint64_t end, const FormantStep<EngineError>& formant_step,
    const pcm::CancelToken& cancel);

// The source spans to render again when a voice's plan changes from `old_plan` to
// `new_plan`: where the curves render differently, the whole recording when the
// formant shift changed or guide spans appeared or vanished, widened to formant
// blocks under a shift, plus both guide lists when they differ. [any thread]
std::expected<std::vector<FrameSpan>, HarmonyRenderError> voice_changed_spans(
    const HarmonyVoicePlan& new_plan, const HarmonyVoicePlan& old_plan,
    const PreparedSource& source);

// ---------------------------------------------------------------------------

namespace voice_detail {

// Steps 1–3 of a voice render: the window and its resynthesis, checked.
std::expected<std::pair<FrameSpan, RenderedSelection>, HarmonyRenderError> resynthesise_window(
    const PreparedSource& source, const HarmonyVoicePlan& plan, const RenderProfile& profile,
    std::uint64_t start, std::uint64_t end, const pcm::CancelToken& cancel);

// Step 4's check of the formant stage's output against the resynthesis.
std::expected<void, HarmonyRenderError> check_formant_output(const pcm::AudioBuffer& shifted,
                                                             const pcm::AudioBuffer& resynthesised,
                                                             const HarmonyVoicePlan& plan,
                                                             std::uint64_t frames);

// Steps 5 and 6: gating and the result.
std::expected<RenderedSelection, HarmonyRenderError> finish_voice(
    pcm::AudioBuffer audio, const HarmonyVoicePlan& plan, std::uint64_t start, std::uint64_t end,
    const RenderStats& stats, const pcm::CancelToken& cancel);

}  // namespace voice_detail

template <class EngineError>
std::expected<RenderedSelection, PooledRenderError<EngineError>> render_voice_stem_pooled(
    const PreparedSource& source, const HarmonyVoicePlan& plan, const RenderProfile& profile,
    std::uint64_t start, std::uint64_t end, const FormantStep<EngineError>& formant_step,
    const pcm::CancelToken& cancel) {
  using Result = std::expected<RenderedSelection, PooledRenderError<EngineError>>;
  auto voice_error = [](HarmonyRenderError e) -> Result {
    return std::unexpected(PooledRenderError<EngineError>(std::in_place_index<0>, std::move(e)));
  };
  auto window = voice_detail::resynthesise_window(source, plan, profile, start, end, cancel);
  if (!window) return voice_error(std::move(window.error()));
  auto& [span, rendered] = *window;
  if (plan.formant_semitones == 0.0f) {
    auto done = voice_detail::finish_voice(std::move(rendered.audio), plan, start, end,
                                           rendered.stats, cancel);
    if (!done) return voice_error(std::move(done.error()));
    return std::move(*done);
  }
  auto shifted = formant_step(rendered.audio, span.first, plan.time_map.source_end(), start, end,
                              voice_formant_settings(plan), cancel);
  if (!shifted)
    return std::unexpected(
        PooledRenderError<EngineError>(std::in_place_index<1>, std::move(shifted.error())));
  if (auto checked =
          voice_detail::check_formant_output(*shifted, rendered.audio, plan, end - start);
      !checked)
    return voice_error(std::move(checked.error()));
  auto done =
      voice_detail::finish_voice(std::move(*shifted), plan, start, end, rendered.stats, cancel);
  if (!done) return voice_error(std::move(done.error()));
  return std::move(*done);
}

}  // namespace pitch
