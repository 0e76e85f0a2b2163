/*
 * Plans the time stretch of a clip window and caches the peak pages and attacks of a corrected
 * lead, so that an edit need not profile the whole lead again. A stored state is compared with the
 * lead now asked for, giving the changed source ranges. If these lie beyond what the window's
 * stretch depends on, the stored attacks are used as they are; otherwise the pages under them are
 * refreshed and the attacks assembled anew. The conversion must be planned first, since it
 * supplies the window, and the new state is inserted in the cache before the final stretch.
 */
#include "ludmark/service/render/profile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/invariant.h"
#include "base/saturate.h"
#include "fx/formant/plan.h"
#include "ludmark/domain/project/digests.h"
#include "ludmark/service/render/attacks.h"
#include "resample/stretch_source.h"

namespace ludmark {

namespace {

// Sizes stop at the 64-bit maximum instead of wrapping, so a huge state cannot pass for a small
// one in the cache.
std::uint64_t add(std::uint64_t a, std::uint64_t b) noexcept {
  return base::saturating_add<std::uint64_t>(a, b);
}
std::uint64_t mul(std::uint64_t a, std::uint64_t b) noexcept {
  return base::saturating_mul<std::uint64_t>(a, b);
}

bool same_formant(const fx::FormantSettings& a, const fx::FormantSettings& b) noexcept {
  return a.shift_semitones == b.shift_semitones && a.preserve == b.preserve &&
         a.pitch_envelope_shift_semitones == b.pitch_envelope_shift_semitones;
}

}  // namespace

// Only a real time stretch needs a state of its own, and only if the lead has a correction curve,
// a second input or the flag set. The rest can use the plain attacks.
bool needs_lead_state(const LeadRequest& request, const resample::TimeMap& map) noexcept {
  if (request.off || map.is_identity()) return false;
  return request.correction.curve != nullptr || request.second_input || request.flag;
}

// An estimate used as the state's cost on cache insertion. A curve of size 10 counts as 168 + 160
// = 328, no curve as 128.
std::uint64_t lead_state_size(const LeadStretchState& state) noexcept {
  const auto& in = state.inputs;
  std::uint64_t total = in.curve ? add(168, mul(16, in.curve->size())) : 128;
  // Capacity, not size, because reserved but unused storage takes memory too.
  total = add(total, mul(32, in.edits.capacity()));
  total = add(total, mul(24, in.points.capacity()));
  std::uint64_t pages = add(mul(8, state.pages.pages().capacity()), 48);
  // Each page is counted in full, even when another state shares it.
  for (const auto& page : state.pages.pages()) {
    std::uint64_t p = 48;
    p = add(p, mul(4, page->block_ends.size()));
    p = add(p, mul(4, page->peaks.size()));
    p = add(p, page->offsets.size());
    pages = add(pages, p);
  }
  total = add(total, pages);
  const std::uint64_t index = state.assembled ? state.assembled->attacks.size() : 0;
  return add(total, add(mul(8, index), 40));
}

// The correction inputs are left out of the key on purpose of lookup: a lead with new edits still
// finds its earlier state, which dirty_ranges then compares. The clip, the asset fingerprint, the
// digest and the render settings must match exactly.
std::expected<CacheKey, EngineError> lead_state_key(const ClipId& clip,
                                                    const AssetFingerprint& fingerprint,
                                                    const std::optional<base::Sha256Digest>& digest,
                                                    const RenderSettings& render) {
  return cache_key("ludmark/lead-attacks-v1", [&](base::json::Writer& w) {
    w.string(base::to_string(clip.uuid));
    AssetFingerprintCodec::write(w, fingerprint);
    if (digest) {
      write_digest(w, *digest);
    } else {
      // An absent digest is written as null, so it keeps its place and cannot equal a key that has
      // one.
      w.null();
    }
    w.begin_array();
    RenderModeCodec::write(w, render.engine);
    ExportStageCodec::write(w, render.quality);
    w.end_array();
  });
}

// Widens each range to whole pages and merges those that overlap or touch, so no page is read
// twice: 0 to 100 and 100 to 200 become 0 to 200. Empty ranges vanish.
std::expected<std::vector<FrameSpan>, EngineError> profile_page_union(
    const resample::PeakProfile& pages, const std::vector<FrameSpan>& ranges) {
  std::vector<FrameSpan> expanded;
  expanded.reserve(ranges.size());
  for (const FrameSpan& r : ranges) {
    auto e = pages.expand_to_pages(r.start, r.end);
    if (!e) return std::unexpected(EngineError(e.error()));
    expanded.push_back(*e);
  }
  // The merge below compares with the last output range only, which is enough only when the starts
  // ascend.
  std::stable_sort(expanded.begin(), expanded.end(),
                   [](const FrameSpan& a, const FrameSpan& b) { return a.start < b.start; });
  std::vector<FrameSpan> out;
  for (const FrameSpan& r : expanded) {
    if (r.start == r.end) continue;
    if (!out.empty() && r.start <= out.back().end) {
      out.back().end = std::max(out.back().end, r.end);
      if (out.back().end < out.back().start) base::fail_invariant("ordered union of profile pages");
    } else {
      out.push_back(r);
    }
  }
  return out;
}

// Builds in a fixed order, source view, then pages, then attacks, each from the one before. The
// attack list is shared as const, so several holders can use it without a copy.
resample::StretchResult<ProfilePages> prepare_profile_pages(const resample::WsolaProfile& profile,
                                                            const pcm::AudioBuffer& source,
                                                            const pcm::CancelToken& token) {
  if (token.is_cancelled()) return resample::stretch_failure(resample::StretchErrorKind::Cancelled);
  auto view = resample::StretchSourceView::create(source, profile.rate);
  if (!view) return std::unexpected(view.error());
  auto pages = resample::PeakProfile::build(*view, token);
  if (!pages) return std::unexpected(pages.error());
  auto assembled = assemble_attack_profile(*pages, token);
  if (!assembled) return std::unexpected(assembled.error());
  return ProfilePages{std::move(*pages),
                      std::make_shared<const resample::AttackList>(std::move(*assembled))};
}

namespace {

// The source ranges where the stored stretch state's lead sounds different from the
// lead asked for: the curve, point and (with edits or a formant shift) edit changes,
// widened to whole formant blocks; all of it when the formant settings differ.
std::expected<std::vector<FrameSpan>, EngineError> dirty_ranges(const LeadContext& ctx,
                                                                const LeadStretchState& stored,
                                                                std::uint32_t clip_rate,
                                                                std::uint64_t total) {
  const LeadRequest& lead = *ctx.request;
  // Stays null without an analysis digest, and curve_changes is then given a null pointer.
  std::shared_ptr<const pitch::PreparedSource> prepared;
  if (ctx.analysis_digest) {
    auto pkey = prepared_key(ctx.fingerprint, *ctx.analysis_digest, std::nullopt);
    if (!pkey) return std::unexpected(std::move(pkey.error()));
    prepared = ctx.runtime->prepared.get(*pkey);
  }
  const LeadCorrectionInputs& old_in = stored.inputs;
  const LeadCorrectionInputs& new_in = lead.correction;
  if (!same_formant(old_in.formant, new_in.formant)) return std::vector<FrameSpan>{{0, total}};
  auto curve = ctx.compare.curve_changes(old_in, new_in, prepared.get());
  if (!curve) return std::unexpected(std::move(curve.error()));
  std::vector<FrameSpan> dirty = std::move(*curve);
  auto points = ctx.compare.point_changes(old_in.points, new_in.points);
  dirty.insert(dirty.end(), points.begin(), points.end());
  auto net = new_in.formant.net_shift();
  if (!net) return std::unexpected(EngineError(net.error()));
  // With no edits on either side and no net shift, the ranges need no widening. Testing the new
  // shift alone is enough, as the formant settings were found equal above.
  if (old_in.edits.empty() && new_in.edits.empty() && *net == 0.0f) return dirty;
  auto edits = ctx.compare.edit_changes(old_in.edits, new_in.edits);
  dirty.insert(dirty.end(), edits.begin(), edits.end());
  auto geometry = fx::stft_geometry_for_rate(clip_rate);
  if (!geometry) return std::unexpected(EngineError(geometry.error()));
  for (FrameSpan& r : dirty) {
    if (r.start == r.end) continue;
    // Changed samples affect the whole formant blocks they fall in, so the range grows to block
    // bounds before it is used to pick pages.
    auto aligned = fx::FormantPlan::aligned_range(*geometry, total, r.start, r.end);
    if (!aligned) return std::unexpected(EngineError(aligned.error()));
    r = {aligned->first, aligned->second};
  }
  return dirty;
}

// The stored state's stretch, when no changed range reaches into its support.
std::expected<std::optional<PlannedStretch>, EngineError> reuse_stored_stretch(
    const ClipWindowPlan& plan, const LeadStretchState& stored, const resample::TimeMap& map,
    FrameSpan window, const std::vector<FrameSpan>& dirty, const pcm::CancelToken& token) {
  // Planned from the stored attacks first, because the resulting support_end is what the changes
  // are measured against.
  auto planned = stretch_prepared_window(*plan.profile, *stored.assembled, map, window.start,
                                         window.end, token);
  if (!planned) return std::unexpected(std::move(planned.error()));
  std::optional<std::uint64_t> first;
  for (const FrameSpan& r : dirty)
    if (r.start != r.end) first = first ? std::min(*first, r.start) : r.start;
  // Only the earliest change matters. With support_end at 5000, a change starting at 5000 allows
  // reuse and one at 4999 does not, even if it ends before the window. The empty result below
  // means no reuse, not an error.
  if (!first || *first >= planned->plan.support_end)
    return std::optional<PlannedStretch>(std::move(*planned));
  return std::optional<PlannedStretch>();
}

// A new stretch state: without a stored one the whole lead is read and paged (and
// handed on as the window's input), else only the pages under the changed ranges are
// read and profiled again (the last of them handed on).
std::expected<std::shared_ptr<LeadStretchState>, EngineError> fresh_stretch_state(
    LeadContext& ctx, const resample::WsolaProfile& profile, const LeadStretchState* stored,
    const std::vector<FrameSpan>& dirty, std::uint64_t total) {
  const pcm::CancelToken& token = *ctx.token;
  auto state = std::make_shared<LeadStretchState>();
  state->inputs = ctx.request->correction;
  // Drops any earlier piece, so a failure below cannot leave the caller with input from another
  // state.
  ctx.piece.reset();
  if (!stored) {
    auto pcm = ctx.read(0, total);
    if (!pcm) return std::unexpected(std::move(pcm.error()));
    auto pages = prepare_profile_pages(profile, *pcm, token);
    if (!pages) return std::unexpected(EngineError(pages.error()));
    state->pages = std::move(pages->pages);
    state->assembled = std::move(pages->assembled);
    ctx.piece = SourcePiece{0, total, std::make_shared<const pcm::AudioBuffer>(std::move(*pcm))};
    return state;
  }
  auto page_ranges = profile_page_union(stored->pages, dirty);
  if (!page_ranges) return std::unexpected(std::move(page_ranges.error()));
  state->pages = stored->pages;  // pages are shared; replaced ones are rebuilt
  std::optional<SourcePiece> last;
  // Refreshing works on the new state's pages; the stored state is const and may still be in use
  // through the cache. When nothing is dirty the loop does not run, and ctx.piece ends up empty.
  for (const FrameSpan& r : *page_ranges) {
    auto pcm = ctx.read(r.start, r.end);
    if (!pcm) return std::unexpected(std::move(pcm.error()));
    // The samples must cover the page range exactly, or the refreshed peaks would not match their
    // positions.
    if (pcm->frames() != r.end - r.start)
      return std::unexpected(
          EngineError(resample::StretchError(resample::StretchErrorKind::SourceFormat)));
    auto refreshed = state->pages.refresh_range(r.start, r.end, *pcm, token);
    if (!refreshed) return std::unexpected(EngineError(refreshed.error()));
    last = SourcePiece{r.start, r.end, std::make_shared<const pcm::AudioBuffer>(std::move(*pcm))};
  }
  // Attacks are assembled over all pages, refreshed or not, so the list always describes the whole
  // lead.
  auto assembled = assemble_attack_profile(state->pages, token);
  if (!assembled) return std::unexpected(EngineError(assembled.error()));
  state->assembled = std::make_shared<const resample::AttackList>(std::move(*assembled));
  ctx.piece = std::move(last);
  return state;
}

}  // namespace

// Tries the cheapest route first: no stretch for an identity conversion, plain attacks for a lead
// without its own state, the stored state if the changes do not reach the window's stretch, and a
// new state last. ctx.token and ctx.request must be set.
std::expected<ClipWindowPlan, EngineError> plan_lead_window(std::uint32_t clip_rate,
                                                            const resample::TimeMap& map,
                                                            const WindowRequest& request,
                                                            LeadContext& ctx) {
  const pcm::CancelToken& token = *ctx.token;
  const LeadRequest& lead = *ctx.request;
  ClipWindowPlan plan;
  auto identity = detail::plan_conversion(clip_rate, map, request, plan);
  if (!identity) return std::unexpected(std::move(identity.error()));
  // An identity conversion needs no profile or stretch, so the plan goes back as plan_conversion
  // filled it.
  if (*identity) return plan;
  auto profile = resample::WsolaProfile::create(clip_rate);
  if (!profile) return std::unexpected(EngineError(profile.error()));
  plan.profile = std::move(*profile);
  plan.map = map;
  const FrameSpan window = plan.stretch_window;
  if (window.end < window.start) base::fail_invariant("ordered clip window");

  // Moves plan out, so it may run only once and as the last step on its path.
  auto finish =
      [&](const resample::AttackList& source) -> std::expected<ClipWindowPlan, EngineError> {
    auto planned =
        stretch_prepared_window(*plan.profile, source, map, window.start, window.end, token);
    if (!planned) return std::unexpected(std::move(planned.error()));
    plan.planned = std::move(*planned);
    return std::move(plan);
  };

  if (!needs_lead_state(lead, map)) {
    auto plain = ctx.plain_attacks();
    if (!plain) return std::unexpected(std::move(plain.error()));
    return finish(**plain);
  }

  auto key = lead_state_key(ctx.clip, ctx.fingerprint, ctx.analysis_digest, ctx.render);
  if (!key) return std::unexpected(std::move(key.error()));
  // A missing entry and one of another type both give null, and the lead is then profiled from the
  // start.
  auto stored =
      std::dynamic_pointer_cast<const LeadStretchState>(ctx.runtime->lead_attacks.get(*key));
  const std::uint64_t total = lead.total_frames();

  std::vector<FrameSpan> dirty;
  if (stored) {
    auto changed = dirty_ranges(ctx, *stored, clip_rate, total);
    if (!changed) return std::unexpected(std::move(changed.error()));
    dirty = std::move(*changed);
    // Turning reuse off skips only the stored stretch; the stored pages still limit what is read
    // again.
    if (ctx.reuse) {
      auto reused = reuse_stored_stretch(plan, *stored, map, window, dirty, token);
      if (!reused) return std::unexpected(std::move(reused.error()));
      if (*reused) {
        // The cache is not updated here. The stored state keeps its older inputs, so later
        // requests are still compared with the lead its pages were made from.
        plan.planned = std::move(**reused);
        return plan;
      }
    }
  }

  auto state = fresh_stretch_state(ctx, *plan.profile, stored.get(), dirty, total);
  if (!state) return std::unexpected(std::move(state.error()));
  // A state finished under cancellation is not cached. The local pointer keeps it alive for the
  // stretch below, whether or not the cache holds it.
  if (!token.is_cancelled())
    ctx.runtime->lead_attacks.insert(*key, *state, lead_state_size(**state));
  return finish(*(*state)->assembled);
}

}  // namespace ludmark
