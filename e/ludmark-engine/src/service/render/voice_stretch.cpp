/*
 * Stretches harmony voices and decides how much of an earlier result can be kept.
 * reuse_harmony_voice judges whether the old audio can stand unchanged; stretch_harmony_voice
 * patches the changed spans of it, renders a window, or renders everything, in that order of
 * preference. The attack data of a dry voice is held either whole or in pages, and only the paged
 * form can be refreshed in part. Results and attack lists are shared and constant, so an update
 * builds new objects and leaves the previous state intact. The size functions estimate memory with
 * sums that saturate.
 */
#include "ludmark/service/render/voice_stretch.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "ludmark/service/render/attacks.h"

namespace ludmark {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::uint64_t add(std::uint64_t a, std::uint64_t b) noexcept {
  return a > kMax - b ? kMax : a + b;
}
std::uint64_t mul(std::uint64_t a, std::uint64_t b) noexcept {
  // The test for zero has to come first, as it guards the division that detects overflow.
  return a != 0 && b > kMax / a ? kMax : a * b;
}

// Ten attacks count as 8 * 10 + 40 = 120. A null list still counts as 40, so callers need no check
// of their own.
std::uint64_t index_size(const resample::AttackList* list) noexcept {
  return add(mul(8, list ? list->attacks.size() : 0), 40);
}

std::uint64_t pages_estimate(const resample::PeakProfile& pages) noexcept {
  // The capacity is used here, not the size, because reserved slots take up memory too.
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

// Packs the parts into a state and leaves windows and removed at their defaults for the caller to
// fill in.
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

// Adds up the plan, the attack data, the windows and the removed spans. The samples of the result
// are not part of this sum.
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
  total = add(total, mul(sizeof(resample::StretchWindow), state.windows.size()));
  total = add(total, mul(sizeof(GainSpan), state.removed.spans.size()));
  return add(total, 120);
}

// With 10 plain and 5 retargeted attacks this gives 120 + 80 + 16 = 216. Without a retargeted list
// nothing is added for it, which gives 136.
std::uint64_t prepared_pair_size(const resample::AttackList& plain,
                                 const resample::AttackList* retargeted) noexcept {
  std::uint64_t total = index_size(&plain);
  if (retargeted) total = add(total, index_size(retargeted));
  return add(total, 16);
}

// Both maps have to move something. If either is the identity, the answer is no.
bool voice_stretch_needed(const pitch::HarmonyVoicePlan& plan,
                          const resample::TimeMap& clip_map) noexcept {
  return !plan.time_map.is_identity() && !clip_map.is_identity();
}

std::expected<pitch::HarmonyVoicePlan, EngineError> harmony_plan_error(
    std::expected<pitch::HarmonyVoicePlan, pitch::HarmonyRenderError> planned) {
  if (!planned) return std::unexpected(EngineError(std::move(planned.error())));
  return std::move(*planned);
}

// VoiceNotApplicable is a normal answer, meaning that the old audio cannot be used; the error side
// is kept for callbacks that failed.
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
  // Empty ranges change nothing and are passed over. If no real range is left, earliest stays
  // unset and the position checks do not apply.
  for (const FrameSpan& range : request.changed)
    if (range.start < range.end) earliest = std::min(earliest.value_or(range.start), range.start);
  if (earliest && *earliest < planned->support_start) return Out(VoiceNotApplicable{});
  if (!planned->stretched) return Out(previous->result);
  // Markers are compared by value, so two separate map objects with equal markers count as the
  // same map.
  const bool same_map =
      previous->stretch_map &&
      std::ranges::equal(previous->stretch_map->markers(), request.voice_map->markers());
  if (request.changed.empty() && same_map) return Out(previous->result);
  // The comparison is asked for only after the simpler answers have run out. Reuse then needs
  // equal windows and changes that begin at or after the end of the support: with an end of 5000,
  // a change at 5000 passes and one at 4999 does not.
  auto compared = request.compare_stretch();
  if (!compared) return std::unexpected(std::move(compared.error()));
  if (earliest && *earliest < compared->support_end) return Out(VoiceNotApplicable{});
  if (compared->windows_differ) return Out(VoiceNotApplicable{});
  return Out(previous->result);
}

std::expected<VoiceDrySource, EngineError> prepare_voice_source(
    const resample::WsolaProfile& profile, const pcm::AudioBuffer& dry, bool paged,
    const pcm::CancelToken& token) {
  if (token.is_cancelled()) return std::unexpected(EngineError::cancelled());
  if (paged) {
    auto pages = prepare_profile_pages(profile, dry, token);
    if (!pages) return std::unexpected(EngineError(pages.error()));
    return VoiceDrySource(std::move(*pages));
  }
  auto attacks = prepare_stretch_source(profile, dry, token);
  if (!attacks) return std::unexpected(EngineError(attacks.error()));
  return VoiceDrySource(std::make_shared<const resample::AttackList>(std::move(*attacks)));
}

// The reference points into the given source, so it must not outlive it. The pointer itself may be
// null, as it is when stretch_harmony_voice had no dry source to keep.
const std::shared_ptr<const resample::AttackList>& dry_attacks(const VoiceDrySource& dry) noexcept {
  if (const auto* paged = std::get_if<ProfilePages>(&dry)) return paged->assembled;
  return std::get<1>(dry);
}

// Rebuilds only the pages touched by the changed ranges and then assembles the attack list anew.
// The previous pages are not altered, so a failure halfway leaves the caller with a usable old
// state.
std::expected<ProfilePages, EngineError> refresh_voice_source(const ProfilePages& previous,
                                                              const std::vector<FrameSpan>& changed,
                                                              const DryVoiceRender& render_dry,
                                                              const pcm::CancelToken& token) {
  std::vector<FrameSpan> inside;
  for (const FrameSpan& r : changed) {
    // Ranges are cut to the length of the paged source: with 1000 frames, 900-1200 becomes
    // 900-1000 and 1100-1200 is dropped.
    const std::uint64_t end = std::min(r.end, previous.pages.frames());
    if (r.start < end) inside.push_back({r.start, end});
  }
  auto page_ranges = profile_page_union(previous.pages, inside);
  if (!page_ranges) return std::unexpected(std::move(page_ranges.error()));
  // Nothing inside the source changed, so the old pages and their assembled list are returned
  // without rendering.
  if (page_ranges->empty()) return previous;
  ProfilePages out{previous.pages, nullptr};  // pages are shared; replaced ones are rebuilt
  for (const FrameSpan& r : *page_ranges) {
    auto pcm = render_dry(r.start, r.end);
    if (!pcm) return std::unexpected(std::move(pcm.error()));
    // A page range needs exactly its own number of frames; a shorter or longer render would not
    // line up with the pages it replaces.
    if (pcm->frames() != r.end - r.start)
      return std::unexpected(
          EngineError(resample::StretchError(resample::StretchErrorKind::SourceFormat)));
    auto refreshed = out.pages.refresh_range(r.start, r.end, *pcm, token);
    if (!refreshed) return std::unexpected(EngineError(refreshed.error()));
  }
  // Assembly has to wait until the last range is refreshed, since it reads the whole set of pages,
  // both old and new.
  auto assembled = assemble_attack_profile(out.pages, token);
  if (!assembled) return std::unexpected(EngineError(assembled.error()));
  out.assembled = std::make_shared<const resample::AttackList>(std::move(*assembled));
  return out;
}

std::expected<SharedBuffer, EngineError> render_voice_window(
    const ClipWindowPlan& plan, FrameSpan range, const std::optional<SourcePiece>& cached,
    const DryVoiceRender& render_dry, RenderWorkers& workers, const pcm::CancelToken& token) {
  auto input = assemble_window_input(range.start, range.end, cached, render_dry);
  if (!input) return std::unexpected(std::move(input.error()));
  return render_clip_window(plan, std::move(*input), workers, token);
}

std::expected<CacheKey, EngineError> voice_attacks_key(const base::Sha256Digest& voice_input,
                                                       bool clip_map_moves) {
  return cache_key("ludmark/voice-attacks-v1", [&](base::json::Writer& w) {
    write_digest(w, voice_input);
    w.boolean(clip_map_moves);
  });
}

// The callbacks affected, render_part, reconvert and render_window may be left unset, which closes
// the path that needs them. The others are called without a check, so changed has to be set for
// the patch path, and render_dry and finish for the full one.
std::expected<VoiceRenderState, EngineError> stretch_harmony_voice(
    const VoiceStretchRequest& request, const pcm::CancelToken& token) {
  const VoiceRenderState* previous = request.previous;
  // Without a dry source the state gets a null attack list, not a missing field; dry_attacks and
  // index_size both accept that.
  auto dry_kept = [&]() -> VoiceDrySource {
    if (request.dry_source) return *request.dry_source;
    return std::shared_ptr<const resample::AttackList>();
  };
  // Each successful path returns through here, so the request's windows are recorded however the
  // audio was made.
  auto kept = [&](VoiceRenderState state) {
    state.windows = request.windows;
    return state;
  };
  // A warp edit that keeps the map's render end patches only the windows it
  // moved, when the windows are compared.
  const bool same_map = previous && request.map && previous->stretch_map &&
                        (*previous->stretch_map == *request.map ||
                         (request.windows_compared &&
                          previous->stretch_map->render_end() == request.map->render_end()));
  // Patching writes at interleaved sample offsets, so a planar previous result is not taken. Any
  // condition that fails leads on to a fuller render, not to an error.
  if (request.affected && request.render_part && same_map && previous->result && previous->plan &&
      !previous->result->planar) {
    auto changed = request.changed();
    if (!changed) return std::unexpected(std::move(changed.error()));
    // When reconvert is set it gets the old audio and the affected spans and supplies the whole
    // result, so the patch loop below is not run.
    if (request.reconvert) {
      auto result = request.reconvert(*previous->result, request.affected(*changed));
      if (!result) return std::unexpected(std::move(result.error()));
      return kept(
          voice_state(std::move(*result), request.plan, dry_kept(), std::nullopt, request.map));
    }
    // The old audio is shared and constant, so the patches go into a full copy. If a span fails or
    // the work is cancelled, the copy is dropped and the previous state still holds.
    pcm::AudioBuffer out = *previous->result;
    const std::uint64_t channels = out.channels();
    const std::uint64_t frames = out.frames();
    for (const FrameSpan& span : request.affected(*changed)) {
      if (token.is_cancelled()) return std::unexpected(EngineError::cancelled());
      const std::uint64_t a = span.start;
      // Spans may reach past the old audio and are cut to it; one that begins beyond the end
      // becomes empty and is skipped.
      const std::uint64_t b = std::min(span.end, frames);
      if (a >= b) continue;
      auto part = request.render_part(a, b);
      if (!part) return std::unexpected(std::move(part.error()));
      // The copy below trusts the size and layout of the part, so a mismatch has to be caught
      // before it: a longer part would write over neighbouring frames or past the buffer.
      if (part->frames() != b - a || part->channels() != channels || part->planar)
        return std::unexpected(EngineError(pitch::HarmonyRenderError::invalid(
            "synthesis output is incompatible with the voice plan")));
      // Frames are turned into samples by the channel count: in stereo, a patch from frame 100
      // begins at sample 200.
      std::copy(part->samples.begin(), part->samples.end(),
                out.samples.begin() + static_cast<std::ptrdiff_t>(a * channels));
    }
    return kept(voice_state(std::make_shared<const pcm::AudioBuffer>(std::move(out)), request.plan,
                            dry_kept(), std::nullopt, request.map));
  }
  if (request.render_window) {
    auto rendered = request.render_window();
    if (!rendered) return std::unexpected(std::move(rendered.error()));
    return kept(
        voice_state(std::move(*rendered), request.plan, dry_kept(), std::nullopt, request.map));
  }
  auto whole = request.render_dry(request.dry.start, request.dry.end);
  if (!whole) return std::unexpected(std::move(whole.error()));
  auto finished = request.finish(std::move(*whole));
  if (!finished) return std::unexpected(std::move(finished.error()));
  return kept(
      voice_state(std::move(*finished), request.plan, dry_kept(), std::nullopt, request.map));
}

// Combines the gains of voice and track, and adds their pans, clamped to -1 to 1. The gain
// returned stays at or below the ceiling, and whatever exceeds it is worked into the samples.
// Gains of 5 and 4 make 20, so the audio is scaled by 1.25 and the gain is 16.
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
    // Below the ceiling the shared buffer is passed on without copying its samples.
    out.audio = std::move(audio);
    out.gain = m;
  }
  return out;
}

}  // namespace ludmark
