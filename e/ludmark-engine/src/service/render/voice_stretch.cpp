#include "ludmark/service/render/voice_stretch.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace ludmark {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::uint64_t add(std::uint64_t a, std::uint64_t b) noexcept {
  return a > kMax - b ? kMax : a + b;
}
std::uint64_t mul(std::uint64_t a, std::uint64_t b) noexcept {
  return a != 0 && b > kMax / a ? kMax : a * b;
}

std::uint64_t index_size(const resample::AttackList* list) noexcept {
  return add(mul(8, list ? list->attacks.size() : 0), 40);
}

std::uint64_t pages_estimate(const resample::PeakProfile& pages) noexcept {
  std::uint64_t total = add(mul(8, pages.pages().capacity()), 48);
  for (const auto& page : pages.pages()) {
    std::uint64_t p = 48;
    p = add(p, mul(4, page->block_ends.size()));
    p = add(p, mul(4, page->peaks.size()));
    p = add(p, page->offsets.size());
    total = add(total, p);
  }
  return total;
}

std::uint64_t plan_size(const pitch::HarmonyVoicePlan* plan) noexcept {
  return plan ? plan->retained_bytes() : 168;
}

}  // namespace

VoiceRenderState voice_state(SharedBuffer result,
                             std::shared_ptr<const pitch::HarmonyVoicePlan> plan,
                             VoiceDrySource dry, std::optional<ProfilePages> stretched,
                             std::shared_ptr<const resample::TimeMap> stretch_map) {
  VoiceRenderState state;
  state.plan = std::move(plan);
  state.dry = std::move(dry);
  state.stretched = std::move(stretched);
  state.stretch_map = std::move(stretch_map);
  state.result = std::move(result);
  return state;
}

std::uint64_t voice_state_size(const VoiceRenderState& state) noexcept {
  std::uint64_t total = plan_size(state.plan.get());
  if (const auto* paged = std::get_if<ProfilePages>(&state.dry)) {
    total = add(total, pages_estimate(paged->pages));
    total = add(total, index_size(paged->assembled.get()));
  } else {
    total = add(total, index_size(std::get<1>(state.dry).get()));
  }
  if (state.stretched) {
    total = add(total, pages_estimate(state.stretched->pages));
    total = add(total, index_size(state.stretched->assembled.get()));
  }
  return add(total, 120);
}

std::uint64_t prepared_pair_size(const resample::AttackList& plain,
                                 const resample::AttackList* retargeted) noexcept {
  std::uint64_t total = index_size(&plain);
  if (retargeted) total = add(total, index_size(retargeted));
  return add(total, 16);
}

bool voice_stretch_needed(const pitch::HarmonyVoicePlan& plan,
                          const resample::TimeMap& clip_map) noexcept {
  return !plan.time_map.is_identity() && !clip_map.is_identity();
}

std::expected<pitch::HarmonyVoicePlan, EngineError> harmony_plan_error(
    std::expected<pitch::HarmonyVoicePlan, pitch::HarmonyRenderError> planned) {
  if (!planned) return std::unexpected(EngineError(std::move(planned.error())));
  return std::move(*planned);
}

std::expected<std::variant<SharedBuffer, VoiceNotApplicable>, EngineError> reuse_harmony_voice(
    const VoiceReuseRequest& request) {
  using Out = std::variant<SharedBuffer, VoiceNotApplicable>;
  const VoiceRenderState* previous = request.previous;
  if (!previous || !previous->result) return Out(VoiceNotApplicable{});
  if (!request.voice_map->is_identity() && !request.clip_map->is_identity()) {
    // A map whose render end moved lays every window out anew.
    if (!previous->stretched || !previous->stretch_map ||
        previous->stretch_map->render_end() != request.voice_map->render_end())
      return Out(VoiceNotApplicable{});
  }
  auto planned = request.plan_window();
  if (!planned) return std::unexpected(std::move(planned.error()));
  std::optional<std::uint64_t> earliest;
  for (const FrameSpan& range : request.changed)
    if (range.start < range.end) earliest = std::min(earliest.value_or(range.start), range.start);
  if (earliest && *earliest < planned->support_start) return Out(VoiceNotApplicable{});
  if (!planned->stretched) return Out(previous->result);
  const bool same_map =
      previous->stretch_map &&
      std::ranges::equal(previous->stretch_map->markers(), request.voice_map->markers());
  if (request.changed.empty() && same_map) return Out(previous->result);
  auto compared = request.compare_stretch();
  if (!compared) return std::unexpected(std::move(compared.error()));
  if (earliest && *earliest < compared->support_end) return Out(VoiceNotApplicable{});
  if (compared->windows_differ) return Out(VoiceNotApplicable{});
  return Out(previous->result);
}

std::expected<VoiceRenderState, EngineError> stretch_harmony_voice(
    const VoiceStretchRequest& request, const pcm::CancelToken& token) {
  const VoiceRenderState* previous = request.previous;
  const bool same_map = previous && request.map && previous->stretch_map &&
                        *previous->stretch_map == *request.map;
  if (request.affected && request.render_part && same_map && previous->result &&
      previous->plan && !previous->result->planar) {
    auto changed = request.changed();
    if (!changed) return std::unexpected(std::move(changed.error()));
    if (request.reconvert) {
      auto result = request.reconvert(*previous->result, request.affected(*changed));
      if (!result) return std::unexpected(std::move(result.error()));
      return voice_state(std::move(*result), request.plan,
                         std::shared_ptr<const resample::AttackList>(), std::nullopt, request.map);
    }
    pcm::AudioBuffer out = *previous->result;
    const std::uint64_t channels = out.channels();
    const std::uint64_t frames = out.frames();
    for (const FrameSpan& span : request.affected(*changed)) {
      if (token.is_cancelled()) return std::unexpected(EngineError::cancelled());
      const std::uint64_t a = span.start;
      const std::uint64_t b = std::min(span.end, frames);
      if (a >= b) continue;
      auto part = request.render_part(a, b);
      if (!part) return std::unexpected(std::move(part.error()));
      if (part->frames() != b - a || part->channels() != channels || part->planar)
        return std::unexpected(EngineError(pitch::HarmonyRenderError::invalid(
            "synthesis output is incompatible with the voice plan")));
      std::copy(part->samples.begin(), part->samples.end(),
                out.samples.begin() + static_cast<std::ptrdiff_t>(a * channels));
    }
    return voice_state(std::make_shared<const pcm::AudioBuffer>(std::move(out)), request.plan,
                       std::shared_ptr<const resample::AttackList>(), std::nullopt, request.map);
  }
  auto whole = request.render_dry(request.dry.start, request.dry.end);
  if (!whole) return std::unexpected(std::move(whole.error()));
  auto finished = request.finish(std::move(*whole));
  if (!finished) return std::unexpected(std::move(finished.error()));
  return voice_state(std::move(*finished), request.plan,
                     std::shared_ptr<const resample::AttackList>(), std::nullopt, request.map);
}

std::expected<HarmonyVoiceMix, EngineError> harmony_voice_mix(SharedBuffer audio, float voice_gain,
                                                              float voice_pan, float track_gain,
                                                              float track_pan) {
  constexpr float kFaderCeiling = 16.0f;
  const float m = voice_gain * track_gain;
  HarmonyVoiceMix out;
  out.pan = std::clamp(voice_pan + track_pan, -1.0f, 1.0f);
  if (m > kFaderCeiling) {
    auto scaled = audio->with_gain(m / kFaderCeiling);
    if (!scaled) return std::unexpected(EngineError(scaled.error()));
    out.audio = std::make_shared<const pcm::AudioBuffer>(std::move(*scaled));
    out.gain = kFaderCeiling;
  } else {
    out.audio = std::move(audio);
    out.gain = m;
  }
  return out;
}

}  // namespace ludmark
