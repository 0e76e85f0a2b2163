#include "ludmark/api/rendering/rendering.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "ludmark/api/pluginoutput/render_worker.h"
#include "ludmark/service/mixdown_selection.h"
#include "ludmark/service/render/attacks.h"
#include "ludmark/service/render/contour.h"
#include "ludmark/service/render/lead_request.h"
#include "ludmark/service/render/lead_stages.h"
#include "ludmark/service/render/mix_inputs.h"
#include "ludmark/service/render/voice_block.h"
#include "ludmark/service/render/voice_keys.h"
#include "ludmark/service/render/voice_stretch.h"
#include "pitch/contour/pitch_hz.h"
#include "pitch/synthesis/render.h"
#include "pitch/voices/voice_plan.h"
#include "pitch/voices/voice_render.h"
#include "resample/stretch_source.h"
#include "resample/wsola_render.h"

namespace ludmark {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::uint64_t mul(std::uint64_t a, std::uint64_t b) noexcept {
  return a != 0 && b > kMax / a ? kMax : a * b;
}
std::uint64_t add(std::uint64_t a, std::uint64_t b) noexcept {
  return a > kMax - b ? kMax : a + b;
}

std::uint64_t budget_of(const RenderRuntime& runtime) noexcept {
  return runtime.workers().memory_budget;
}

std::uint64_t held_bytes(const pcm::AudioBuffer& buffer) noexcept {
  return mul(buffer.samples.size(), 4);
}

SharedBuffer share(pcm::AudioBuffer buffer) {
  return std::make_shared<const pcm::AudioBuffer>(std::move(buffer));
}

const pitch::NoteSequence& lead_notes(const RenderScope& scope, const ClipRenderInput& clip) {
  return scope.corrected && clip.clip->notes ? *clip.clip->notes : clip.analysis->notes;
}

}  // namespace

std::expected<Digest, EngineError> lead_cache_key(const RenderScope& scope,
                                                  const ClipRenderInput& clip, std::uint64_t start,
                                                  std::uint64_t end) {
  const Project& project = *scope.project;
  std::optional<AnalysisIdentity> analysis;
  if (clip.analysis) {
    auto digests = scope.runtime->contour_identity().digests(clip.analysis);
    if (!digests) return std::unexpected(std::move(digests.error()));
    analysis = AnalysisIdentity{digests->pitch, digests->notes};
  }
  auto context = project.resolve_clip(clip.track->id, clip.clip->id);
  if (!context) return std::unexpected(EngineError(std::move(context.error())));
  const pitch::CorrectionEdits correction{context->correction, context->track_correction,
                                          context->note_edits, context->selections};
  const LeadRenderKey key{clip.asset ? &clip.asset->fingerprint : nullptr,
                          &clip.clip->time_map,
                          clip.clip->warp_transients,
                          analysis,
                          clip.clip->note_formants,
                          clip.clip->target_regions,
                          &correction,
                          clip.clip->notes ? &*clip.clip->notes : nullptr,
                          &project.formant,
                          &scope.settings,
                          &project.tuning,
                          scope.corrected ? SourceVersion::Corrected : SourceVersion::Original,
                          {start, end}};
  return lead_render_key(key);
}

namespace {

// Source frames [start, end) of the lead: resynthesised along `contour` when
// there is one, else the decoded asset itself.
std::expected<SharedBuffer, EngineError> read_lead_range(const RenderScope& scope,
                                                         const ClipRenderInput& clip,
                                                         const ContourView* contour,
                                                         std::uint64_t start, std::uint64_t end) {
  if (contour) {
    auto target = contour_pitch_curve(*contour, clip.asset->sample_rate, clip.asset->source_frames);
    if (!target) return std::unexpected(std::move(target.error()));
    auto prepared = prepare_source(*scope.runtime, clip.pcm, *clip.asset, clip.analysis,
                                   pitch::FrameSpan{start, end}, *scope.token);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    auto rendered = pitch::render_prepared(scope.settings.engine, **prepared, *target,
                                           pitch::FrameSpan{start, end}, 0, *scope.token);
    if (!rendered) return std::unexpected(EngineError(rendered.error()));
    if (rendered->audio.frames() == end - start) return share(std::move(rendered->audio));
    // The render may cover a wider region than asked; keep exactly the frames.
    const std::uint64_t from = start - std::min(start, rendered->output_start);
    auto exact = rendered->audio.slice_frames(from, from + (end - start));
    if (!exact) return std::unexpected(EngineError(exact.error()));
    return share(std::move(*exact));
  }
  if (start == 0 && end == clip.pcm->frames()) return clip.pcm;
  auto slice = clip.pcm->slice_frames(start, std::min(end, clip.pcm->frames()));
  if (!slice) return std::unexpected(EngineError(slice.error()));
  return share(std::move(*slice));
}

// The corrected contour of the clip's lead when the render is corrected and the
// correction moves it.
std::expected<std::optional<ContourView>, EngineError> corrected_lead_contour(
    const RenderScope& scope, const ClipRenderInput& clip) {
  if (!scope.corrected || !clip.analysis) return std::optional<ContourView>();
  RenderRequest request;
  request.corrected = true;
  auto correction = lead_correction(*scope.project, *clip.track, *clip.clip, *clip.analysis,
                                    lead_notes(scope, clip), request, *scope.token, false);
  if (!correction) return std::unexpected(std::move(correction.error()));
  return std::move(correction->contour);
}

void keep_lead_window(RenderRuntime& runtime, const CacheKey& key,
                      const std::optional<ContourView>& contour, const LeadStages& stages,
                      const ClipWindowPlan& plan, SharedBuffer result) {
  auto state = std::make_shared<LeadWindowState>();
  state->contour = contour;
  state->stages = stages;
  state->stretched = plan.profile.has_value();
  if (plan.planned) state->windows = plan.planned->plan.windows;
  state->result = std::move(result);
  // The result is shared with the rendered-audio slot, which charges it.
  std::uint64_t weight = 256;
  if (contour) weight = add(weight, mul(contour->frames.size(), sizeof(ContourFrame)));
  weight = add(weight, mul(stages.gain.spans.size(), sizeof(GainSpan)));
  weight = add(weight, mul(state->windows.size(), sizeof(resample::StretchWindow)));
  runtime.lead_attacks.insert(key, std::move(state), weight);
}

}  // namespace

std::expected<SharedBuffer, EngineError> read_lead_source(const RenderScope& scope,
                                                          const ClipRenderInput& clip,
                                                          std::uint64_t start, std::uint64_t end) {
  auto contour = corrected_lead_contour(scope, clip);
  if (!contour) return std::unexpected(std::move(contour.error()));
  if (!scope.corrected) return read_lead_range(scope, clip, nullptr, start, end);
  auto stages =
      lead_stages(*scope.project, *clip.track, *clip.clip, clip.analysis.get(), *clip.pcm);
  if (!stages) return std::unexpected(std::move(stages.error()));
  const LeadInputs lead{*contour ? &**contour : nullptr, &*stages};
  return prepare_window_input(scope, clip, lead, start, end);
}

std::expected<SharedBuffer, EngineError> prepare_window_input(const RenderScope& scope,
                                                              const ClipRenderInput& clip,
                                                              const LeadInputs& lead,
                                                              std::uint64_t start,
                                                              std::uint64_t end) {
  FrameSpan read{start, end};
  if (lead.stages) {
    auto reach = lead_stage_input(*lead.stages, start, end);
    if (!reach) return std::unexpected(std::move(reach.error()));
    read = *reach;
  }
  const std::uint64_t budget = budget_of(*scope.runtime);
  const std::uint64_t required = mul(mul(read.end - read.start, clip.pcm->channels()), 4);
  if (required > budget) return std::unexpected(EngineError::import_limit(required, budget));
  auto source = read_lead_range(scope, clip, lead.contour, read.start, read.end);
  if (!source || !lead.stages) return source;
  return apply_lead_stages(*lead.stages, std::move(*source), read.start, start, end,
                           scope.runtime->render_workers(), *scope.token);
}

namespace {

// One lead window's render: the window in project and clip frames and what the
// lead is read through, made once and read by every step.
struct LeadWindowPass {
  const RenderScope& scope;
  const ClipRenderInput& clip;
  std::uint64_t start = 0;        // project frames
  std::uint64_t local_start = 0;  // clip frames
  std::uint64_t local_end = 0;
  std::optional<ContourView> contour;
  std::optional<LeadStages> stages;
  LeadInputs lead{};

  // Source frames [a, b) read through the lead's inputs.
  std::expected<pcm::AudioBuffer, EngineError> read(std::uint64_t a, std::uint64_t b) const {
    auto read = prepare_window_input(scope, clip, lead, a, b);
    if (!read) return std::unexpected(std::move(read.error()));
    return pcm::AudioBuffer(**read);
  }
};

// The corrected lead goes through its correction, formant and gain stages; the
// recording as captured through none.
std::expected<void, EngineError> make_lead_inputs(LeadWindowPass& pass) {
  if (pass.scope.corrected) {
    auto corrected = corrected_lead_contour(pass.scope, pass.clip);
    if (!corrected) return std::unexpected(std::move(corrected.error()));
    pass.contour = std::move(*corrected);
    auto made = lead_stages(*pass.scope.project, *pass.clip.track, *pass.clip.clip,
                            pass.clip.analysis.get(), *pass.clip.pcm);
    if (!made) return std::unexpected(std::move(made.error()));
    pass.stages = std::move(*made);
  }
  pass.lead = {pass.contour ? &*pass.contour : nullptr, pass.stages ? &*pass.stages : nullptr};
  return {};
}

// The pitch digest of the clip's analysis, none without one.
std::expected<std::optional<base::Sha256Digest>, EngineError> analysis_digest(
    RenderRuntime& runtime, const ClipRenderInput& clip) {
  if (!clip.analysis) return std::optional<base::Sha256Digest>();
  auto digests = runtime.contour_identity().digests(clip.analysis);
  if (!digests) return std::unexpected(std::move(digests.error()));
  return std::optional<base::Sha256Digest>(digests->pitch);
}

struct PlannedLeadWindow {
  ClipWindowPlan plan;
  std::optional<SourcePiece> piece;  // source frames the planning already rendered
};

// The window's stretch and conversion plan.
std::expected<PlannedLeadWindow, EngineError> plan_lead(const LeadWindowPass& pass) {
  const RenderScope& scope = pass.scope;
  const ClipRenderInput& clip = pass.clip;
  RenderRuntime& runtime = *scope.runtime;
  const pitch::NoteSequence* notes =
      clip.clip->notes ? &*clip.clip->notes : (clip.analysis ? &clip.analysis->notes : nullptr);
  const LeadRequest lead_request = lead_request_of(
      *clip.clip, notes, pass.lead.contour, pass.lead.stages, scope.project->formant, *clip.pcm,
      scope.corrected, scope.project->tuning.concert_pitch_hz);
  const resample::TimeMap& map = clip.clip->time_map;
  const WindowRequest request{scope.settings.sample_rate, pass.local_start, pass.local_end};
  if (!needs_lead_state(lead_request, map)) {
    const AttackCacheProvider provider{
        nullptr, false, &runtime, &clip.asset->fingerprint, clip.pcm.get(), scope.token};
    auto plan = plan_clip_window(clip.asset->sample_rate, map, request, false, provider);
    if (!plan) return std::unexpected(std::move(plan.error()));
    return PlannedLeadWindow{std::move(*plan), std::nullopt};
  }
  // The stretch searches the corrected PCM: its attack pages are kept per clip and
  // only the pages an edit touches are profiled again.
  const std::uint64_t budget = budget_of(runtime);
  const std::uint64_t whole = mul(mul(clip.pcm->frames(), clip.pcm->channels()), 4);
  if (whole > budget) return std::unexpected(EngineError::import_limit(whole, budget));
  auto digest = analysis_digest(runtime, clip);
  if (!digest) return std::unexpected(std::move(digest.error()));
  LeadContext context;
  context.request = &lead_request;
  context.clip = clip.clip->id;
  context.fingerprint = clip.asset->fingerprint;
  context.analysis_digest = *digest;
  context.render = scope.settings;
  context.reuse = true;
  context.runtime = &runtime;
  context.token = scope.token;
  context.read = [&pass](std::uint64_t a, std::uint64_t b) { return pass.read(a, b); };
  context.plain_attacks = [&] {
    return cached_voice_attacks(runtime, clip.asset->fingerprint, *clip.pcm, *scope.token);
  };
  context.compare = lead_comparisons();
  auto plan = plan_lead_window(clip.asset->sample_rate, map, request, context);
  if (!plan) return std::unexpected(std::move(plan.error()));
  return PlannedLeadWindow{std::move(*plan), std::move(context.piece)};
}

// Frames [out) of the window rendered again, the source frames they read, and the
// stretch window they lie in.
struct LeadPart {
  FrameSpan out;
  FrameSpan reads;
  resample::StretchWindow window{};
};

// The parts of the window to render again: the changed source ranges themselves
// when the clip is not stretched, else every stretch window that is new or whose
// support they touch.
std::vector<LeadPart> changed_parts(const ClipWindowPlan& plan, const LeadWindowState& stored,
                                    const std::vector<FrameSpan>& changes) {
  // The window's frames before any conversion: the request's own frames, or the
  // wider ones a conversion reads.
  const FrameSpan staged = plan.stretch_window;
  std::vector<LeadPart> parts;
  if (!plan.profile) {
    for (const FrameSpan& r : changes) {
      const std::uint64_t a = std::max(r.start, staged.start);
      const std::uint64_t b = std::min(r.end, staged.end);
      if (a < b) parts.push_back({{a, b}, {a, b}});
    }
    return parts;
  }
  for (const resample::StretchWindow& w : plan.planned->plan.windows) {
    const std::uint64_t a = std::max(w.render_start, staged.start);
    const std::uint64_t b = std::min(w.render_end, staged.end);
    if (a >= b) continue;
    // The grain chain of a window is searched from its first grain.
    const FrameSpan reads = resample::window_support(*plan.profile, w, 0, b - w.render_start);
    const FrameSpan whole =
        resample::window_support(*plan.profile, w, 0, w.render_end - w.render_start);
    const bool known = std::ranges::find(stored.windows, w) != stored.windows.end();
    const bool touched = std::ranges::any_of(
        changes, [&](const FrameSpan& r) { return r.start < whole.end && whole.start < r.end; });
    if (!known || touched) parts.push_back({{a, b}, reads, w});
  }
  return parts;
}

// Frames [part.out) of the stretched window, read through the lead and stretched by
// its one window; null when the piece does not fit the stored render.
std::expected<SharedBuffer, EngineError> render_part(const LeadWindowPass& pass,
                                                     const ClipWindowPlan& plan,
                                                     const LeadWindowState& stored,
                                                     const LeadPart& part) {
  auto read =
      prepare_window_input(pass.scope, pass.clip, pass.lead, part.reads.start, part.reads.end);
  if (!read) return std::unexpected(std::move(read.error()));
  SharedBuffer piece_audio = std::move(*read);
  if (plan.profile) {
    auto view = resample::StretchSourceView::with_offset(*piece_audio, plan.profile->rate,
                                                         part.reads.start);
    if (!view) return std::unexpected(EngineError(view.error()));
    // The plan narrowed to the one window and the frames it reads.
    resample::StretchPlan narrowed = plan.planned->plan;
    narrowed.windows = {part.window};
    narrowed.selection_start = part.out.start;
    narrowed.selection_end = part.out.end;
    narrowed.support_start = part.reads.start;
    narrowed.support_end = part.reads.end;
    auto stretched = resample::render_stretch_plan(*plan.profile, narrowed, part.out.start,
                                                   part.out.end, *view, *pass.scope.token);
    if (!stretched) return std::unexpected(EngineError(stretched.error()));
    piece_audio = share(std::move(*stretched));
  }
  if (piece_audio->frames() != part.out.end - part.out.start ||
      piece_audio->channels() != stored.result->channels() || piece_audio->planar)
    return SharedBuffer();
  return piece_audio;
}

// An unconverted window: the parts rendered again and laid over a copy of the stored
// render; none when a part does not fit.
std::expected<std::optional<SharedBuffer>, EngineError> splice_parts(
    const LeadWindowPass& pass, const ClipWindowPlan& plan, const LeadWindowState& stored,
    const std::vector<LeadPart>& parts) {
  const FrameSpan staged = plan.stretch_window;
  pcm::AudioBuffer out = *stored.result;
  const std::uint64_t channels = out.channels();
  for (const LeadPart& part : parts) {
    if (pass.scope.token->is_cancelled()) return std::unexpected(EngineError::cancelled());
    auto piece_audio = render_part(pass, plan, stored, part);
    if (!piece_audio) return std::unexpected(std::move(piece_audio.error()));
    if (!*piece_audio) return std::optional<SharedBuffer>();
    std::copy((*piece_audio)->samples.begin(), (*piece_audio)->samples.end(),
              out.samples.begin() +
                  static_cast<std::ptrdiff_t>((part.out.start - staged.start) * channels));
  }
  return std::optional<SharedBuffer>(share(std::move(out)));
}

// The parts that cover stretched frames [a, b): the frames themselves without a
// stretch, else their share of each stretch window.
std::vector<LeadPart> parts_over(const ClipWindowPlan& plan, std::uint64_t a, std::uint64_t b) {
  std::vector<LeadPart> pieces;
  if (!plan.profile) {
    pieces.push_back({{a, b}, {a, b}});
    return pieces;
  }
  for (const resample::StretchWindow& w : plan.planned->plan.windows) {
    const std::uint64_t lo = std::max(w.render_start, a);
    const std::uint64_t hi = std::min(w.render_end, b);
    if (lo >= hi) continue;
    pieces.push_back(
        {{lo, hi}, resample::window_support(*plan.profile, w, 0, hi - w.render_start), w});
  }
  return pieces;
}

// Stretched frames [a, b) rendered part by part and joined; `fits` turns false (and
// the result is empty) when the parts do not tile the frames.
std::expected<pcm::AudioBuffer, EngineError> render_stretched(const LeadWindowPass& pass,
                                                              const ClipWindowPlan& plan,
                                                              const LeadWindowState& stored,
                                                              std::uint64_t a, std::uint64_t b,
                                                              bool& fits) {
  std::vector<SharedBuffer> rendered_pieces;
  std::uint64_t next = a;
  for (const LeadPart& piece : parts_over(plan, a, b)) {
    auto audio = render_part(pass, plan, stored, piece);
    if (!audio) return std::unexpected(std::move(audio.error()));
    if (!*audio || piece.out.start != next) fits = false;
    if (!fits) break;
    next = piece.out.end;
    rendered_pieces.push_back(std::move(*audio));
  }
  // Pieces that do not tile the frames send the window to the full road.
  if (next != b) fits = false;
  if (!fits) return pcm::AudioBuffer(stored.result->layout, {}, pass.clip.pcm->sample_rate);
  if (rendered_pieces.size() == 1) return pcm::AudioBuffer(*rendered_pieces.front());
  std::vector<pcm::SplicePiece> joined;
  for (const SharedBuffer& piece : rendered_pieces) joined.emplace_back(*piece);
  auto whole = pcm::AudioBuffer::splice_regions(std::move(joined));
  if (!whole) return std::unexpected(EngineError(whole.error()));
  return std::move(*whole);
}

// A converted window: nothing of the stretched window is kept, so the frames a
// changed output frame's filter reads are rendered again, window by window; none
// when they do not fit.
std::expected<std::optional<SharedBuffer>, EngineError> reconvert_parts(
    const LeadWindowPass& pass, const ClipWindowPlan& plan, const LeadWindowState& stored,
    const std::vector<LeadPart>& parts) {
  bool fits = true;
  const StretchedReader stretched = [&](std::uint64_t a, std::uint64_t b) {
    return render_stretched(pass, plan, stored, a, b, fits);
  };
  std::vector<FrameSpan> changed;
  for (const LeadPart& part : parts) changed.push_back(part.out);
  auto again = reconvert_clip_window(plan, *stored.result, pass.local_start, changed, stretched,
                                     *pass.scope.token);
  if (!again && fits) return std::unexpected(std::move(again.error()));
  if (again && fits) return std::optional<SharedBuffer>(std::move(*again));
  return std::optional<SharedBuffer>();
}

// The key of the window's last render, kept for a corrected lead whose window is
// planned (or not stretched).
std::expected<std::optional<CacheKey>, EngineError> lead_window_key_of(const LeadWindowPass& pass,
                                                                       const ClipWindowPlan& plan) {
  if (!pass.scope.corrected || (plan.profile && !plan.planned)) return std::optional<CacheKey>();
  auto analysed_digest = analysis_digest(*pass.scope.runtime, pass.clip);
  if (!analysed_digest) return std::unexpected(std::move(analysed_digest.error()));
  auto made = lead_window_key(pass.clip.asset->fingerprint, pass.clip.clip->id, *analysed_digest,
                              pass.scope.settings, pass.local_start, pass.local_end);
  if (!made) return std::unexpected(std::move(made.error()));
  return std::optional<CacheKey>(*made);
}

// A corrected lead keeps its last render per window: after an edit only the frames
// that sound different are rendered again and laid over a copy of it; a window
// converted to the project's rate converts again only the output frames whose
// filter reads one of them. None when the stored render cannot serve.
std::expected<std::optional<SharedBuffer>, EngineError> patch_lead_window(
    const LeadWindowPass& pass, const ClipWindowPlan& plan, const CacheKey& window_key) {
  auto stored = std::dynamic_pointer_cast<const LeadWindowState>(
      pass.scope.runtime->lead_attacks.get(window_key));
  if (!stored || !stored->result || stored->result->planar ||
      stored->result->frames() != pass.local_end - pass.local_start ||
      stored->stretched != plan.profile.has_value())
    return std::optional<SharedBuffer>();
  std::optional<pitch::SourcePitchCurve> analysed;
  if (pass.contour) {
    auto curve = pitch::SourcePitchCurve::from_track(pass.clip.analysis->pitch);
    if (!curve) return std::unexpected(EngineError(curve.error()));
    analysed = std::move(*curve);
  }
  // A comparison that cannot be made sends the window to the full road.
  auto changes =
      lead_window_changes(*stored, pass.contour, *pass.stages, analysed ? &*analysed : nullptr);
  if (!changes || !*changes) return std::optional<SharedBuffer>();
  const std::vector<LeadPart> parts = changed_parts(plan, *stored, **changes);
  return plan.conversion_active ? reconvert_parts(pass, plan, *stored, parts)
                                : splice_parts(pass, plan, *stored, parts);
}

}  // namespace

std::expected<std::optional<PlacedBuffer>, EngineError> render_lead_window(
    const RenderScope& scope, const ClipRenderInput& clip, std::uint64_t window_start,
    std::uint64_t window_end) {
  const std::uint64_t start = std::max(clip.span.start, window_start);
  const std::uint64_t end = std::min(clip.span.end, window_end);
  if (start >= end) return std::optional<PlacedBuffer>();
  LeadWindowPass pass{scope, clip, start, start - clip.span.start, end - clip.span.start};
  RenderRuntime& runtime = *scope.runtime;

  auto key = lead_cache_key(scope, clip, pass.local_start, pass.local_end);
  if (!key) return std::unexpected(std::move(key.error()));
  if (auto hit = runtime.rendered.get(*key)) return PlacedBuffer{std::move(hit), start};

  if (auto made = make_lead_inputs(pass); !made) return std::unexpected(std::move(made.error()));
  auto planned = plan_lead(pass);
  if (!planned) return std::unexpected(std::move(planned.error()));
  const ClipWindowPlan& plan = planned->plan;
  const FrameSpan input = plan.profile ? plan.source_range() : plan.stretch_window;
  const std::uint64_t widest = std::max({input.end - input.start, pass.local_end - pass.local_start,
                                         plan.stretch_window.end - plan.stretch_window.start});
  const std::uint64_t budget = budget_of(runtime);
  const std::uint64_t required = mul(mul(widest, clip.pcm->channels()), 4);
  if (required > budget) return std::unexpected(EngineError::import_limit(required, budget));

  auto window_key = lead_window_key_of(pass, plan);
  if (!window_key) return std::unexpected(std::move(window_key.error()));
  if (*window_key) {
    auto patched = patch_lead_window(pass, plan, **window_key);
    if (!patched) return std::unexpected(std::move(patched.error()));
    if (*patched) {
      if (!scope.token->is_cancelled()) {
        runtime.rendered.insert(*key, **patched, held_bytes(***patched));
        keep_lead_window(runtime, **window_key, pass.contour, *pass.stages, plan, **patched);
      }
      return PlacedBuffer{std::move(**patched), start};
    }
  }

  const WindowReader reader = [&pass](std::uint64_t a, std::uint64_t b) { return pass.read(a, b); };
  auto source = planned->piece
                    ? assemble_window_input(input.start, input.end, planned->piece, reader)
                    : prepare_window_input(scope, clip, pass.lead, input.start, input.end);
  if (!source) return std::unexpected(std::move(source.error()));
  auto rendered =
      render_clip_window(plan, std::move(*source), runtime.render_workers(), *scope.token);
  if (!rendered) return std::unexpected(std::move(rendered.error()));
  if (!scope.token->is_cancelled()) {
    runtime.rendered.insert(*key, *rendered, held_bytes(**rendered));
    if (*window_key)
      keep_lead_window(runtime, **window_key, pass.contour, *pass.stages, plan, *rendered);
  }
  return PlacedBuffer{std::move(*rendered), start};
}

std::expected<Digest, EngineError> voice_input_digest(const RenderScope& scope,
                                                      const ClipRenderInput& clip,
                                                      const pitch::NoteSequence& lead_notes,
                                                      const pitch::SourcePitchCurve& lead_curve,
                                                      const pitch::VoiceSpec& voice) {
  auto digests = scope.runtime->contour_identity().digests(clip.analysis);
  if (!digests) return std::unexpected(std::move(digests.error()));
  auto notes = note_sequence_digest(lead_notes);
  if (!notes) return std::unexpected(std::move(notes.error()));
  const VoiceInputKey lead{&clip.asset->fingerprint,
                           *notes,
                           scope.settings.engine,
                           &lead_curve,
                           static_cast<float>(scope.project->tuning.concert_pitch_hz),
                           std::nullopt,
                           &clip.clip->time_map};
  auto input = voice_input_key(lead);
  if (!input) return std::unexpected(std::move(input.error()));
  auto request = voice_request_key(clip.asset->fingerprint, clip.clip->id, *digests, voice,
                                   scope.settings.engine,
                                   static_cast<float>(scope.project->tuning.concert_pitch_hz));
  if (!request) return std::unexpected(std::move(request.error()));
  base::Sha256 joined;
  joined.update(std::span<const unsigned char>(input->data(), input->size()));
  joined.update(std::span<const unsigned char>(request->data(), request->size()));
  return joined.finish();
}

std::expected<VoiceRequest, EngineError> voice_request_of(const RenderScope& scope,
                                                          const ClipRenderInput& clip,
                                                          const pitch::VoiceSpec& voice) {
  VoiceRequest request{clip.asset->fingerprint,
                       clip.clip->id,
                       clip.analysis,
                       voice,
                       scope.settings.engine,
                       static_cast<float>(scope.project->tuning.concert_pitch_hz),
                       std::nullopt};
  if (scope.corrected) {
    auto lead = lead_cache_key(scope, clip, 0, clip.span.end - clip.span.start);
    if (!lead) return std::unexpected(std::move(lead.error()));
    request.lead = *lead;
  }
  return request;
}

namespace {

// Where a harmony voice sounds inside a window: project frames from `start`, voice
// frames [local_start, local_end).
struct VoiceWindow {
  std::uint64_t start = 0;
  std::uint64_t local_start = 0;
  std::uint64_t local_end = 0;
};

// The voice placed by its offset, cut to the window; none when it does not sound there.
std::optional<VoiceWindow> voice_window(const ClipRenderInput& clip, const pitch::VoiceSpec& voice,
                                        std::uint32_t project_rate, std::uint64_t window_start,
                                        std::uint64_t window_end) {
  const unsigned __int128 placed = voice_placement(clip.span.start, voice.settings.offset_frames,
                                                   clip.asset->sample_rate, project_rate);
  const std::uint64_t length = clip.span.end - clip.span.start;
  if (placed >= window_end) return std::nullopt;
  const std::uint64_t voice_start = static_cast<std::uint64_t>(placed);
  const std::uint64_t voice_end =
      length > ~std::uint64_t{0} - voice_start ? ~std::uint64_t{0} : voice_start + length;
  const std::uint64_t start = std::max(voice_start, window_start);
  const std::uint64_t end = std::min(voice_end, window_end);
  if (start >= end) return std::nullopt;
  return VoiceWindow{start, start - voice_start, end - voice_start};
}

// The voice's input prepared: its lead notes and contour and its plan.
std::expected<std::shared_ptr<const VoiceInput>, EngineError> prepared_voice_input(
    const RenderScope& scope, const ClipRenderInput& clip, const pitch::VoiceSpec& voice,
    const pcm::CancelToken& token) {
  const VoiceInputClip source{scope.project, clip.track,          clip.clip,
                              clip.asset,    clip.analysis.get(), scope.corrected};
  auto input = prepare_voice_input(source, voice, token);
  if (!input) return std::unexpected(std::move(input.error()));
  return std::make_shared<const VoiceInput>(std::move(*input));
}

// The voice's plan, from the harmony-plan slot under its input's digest; on a miss
// the plan of the input the request cache's miss prepared, else of one prepared now.
std::expected<std::shared_ptr<const CachedVoicePlan>, EngineError> voice_plan(
    const RenderScope& scope, const ClipRenderInput& clip, const pitch::VoiceSpec& voice,
    std::shared_ptr<const VoiceInput> prepared, const Digest& input) {
  RenderRuntime& runtime = *scope.runtime;
  std::shared_ptr<const CachedVoicePlan> planned =
      std::dynamic_pointer_cast<const CachedVoicePlan>(runtime.harmony_plans.get(input));
  if (planned) return planned;
  if (!prepared) {
    auto fresh = prepared_voice_input(scope, clip, voice, *scope.token);
    if (!fresh) return std::unexpected(std::move(fresh.error()));
    prepared = std::move(*fresh);
  }
  planned = std::make_shared<const CachedVoicePlan>(prepared->plan);
  if (!scope.token->is_cancelled())
    runtime.harmony_plans.insert(input, planned, planned->plan.retained_bytes());
  return planned;
}

// The stretches of the clip's analysed notes its edited notes no longer cover,
// silent in its voices as in its lead. The recording as captured keeps them, and
// so do voices planned from the analysed notes, whose input digest would not see
// a deletion.
GainCurve voice_removed_curve(const RenderScope& scope, const ClipRenderInput& clip) {
  if (!scope.corrected || !clip.clip->notes || !clip.analysis) return {};
  ClipGainInputs inputs;
  inputs.edited = &*clip.clip->notes;
  inputs.analysed = &clip.analysis->notes;
  inputs.source = clip.pcm.get();
  return removed_region_curve(inputs);
}

// One fresh render of a harmony voice's window: what its steps share, at one
// address for the renderers handed to the stretch.
struct VoiceRenderPass {
  VoiceRenderPass(const RenderScope& s, const ClipRenderInput& c, const pitch::HarmonyVoicePlan& p,
                  const Digest& in, const VoiceWindow& w)
      : scope(s),
        clip(c),
        runtime(*s.runtime),
        plan(p),
        input(in),
        window(w),
        removed(voice_removed_curve(s, c)),
        provider{nullptr, false, &*s.runtime, &c.asset->fingerprint, c.pcm.get(), s.token} {}

  const RenderScope& scope;
  const ClipRenderInput& clip;
  RenderRuntime& runtime;
  const pitch::HarmonyVoicePlan& plan;
  const Digest& input;  // the voice input's digest
  VoiceWindow window;
  GainCurve removed;  // the clip's deleted notes, source frames
  // A stretched voice whose warp follows the corrected signal is stretched over
  // the attacks of its own dry voice, else over the recording's.
  bool own_transients = false;
  std::shared_ptr<const VoiceRenderState> previous;  // the last state over this window
  std::shared_ptr<const pitch::PreparedSource> prepared;
  std::optional<std::vector<FrameSpan>> changed_ranges;
  std::optional<VoiceDrySource> dry_source;
  std::optional<SourcePiece> dry_block;  // the whole dry voice, when it was rendered
  const AttackCacheProvider provider;    // the recording's attacks

  std::expected<void, EngineError> ensure_prepared() {
    if (prepared) return {};
    auto made =
        prepare_source(runtime, clip.pcm, *clip.asset, clip.analysis, std::nullopt, *scope.token);
    if (!made) return std::unexpected(std::move(made.error()));
    prepared = std::move(*made);
    return {};
  }

  // Dry voice frames [a, b): under a formant shift in formant blocks on the render
  // pool (each block resynthesises its own formant reach, so the blocks splice to
  // the one-pass bits), deleted notes silenced.
  std::expected<pcm::AudioBuffer, EngineError> render_dry(std::uint64_t a, std::uint64_t b) const {
    const ChunkRender stem = [this](
                                 std::uint64_t from,
                                 std::uint64_t to) -> std::expected<pcm::AudioBuffer, EngineError> {
      auto dry = pitch::render_voice_stem(
          *prepared, plan, pitch::RenderProfile(scope.settings.engine), from, to, *scope.token);
      if (!dry) return std::unexpected(EngineError(dry.error()));
      return std::move(dry->audio);
    };
    const VoiceBlockSpec spec{plan.curve.rate(), clip.pcm->channels(), plan.formant_semitones,
                              false};
    return render_voice_block(spec, a, b, stem, removed, runtime.render_workers(), *scope.token);
  }
  DryVoiceRender dry_render() const {
    return [this](std::uint64_t a, std::uint64_t b) { return render_dry(a, b); };
  }

  // Where the voice renders differently from the previous state's plan.
  std::expected<std::vector<FrameSpan>, EngineError> changed() {
    if (changed_ranges) return *changed_ranges;
    auto spans = pitch::voice_changed_spans(plan, *previous->plan, *prepared);
    if (!spans) return std::unexpected(EngineError(std::move(spans.error())));
    std::vector<FrameSpan> out;
    out.reserve(spans->size());
    for (const auto& [a, b] : *spans) out.push_back({a, b});
    // A deleted or restored note changes the gain only inside its span (the
    // ramps lie within it).
    for (const auto& [a, b] : changed_gain_spans(previous->removed, removed)) out.push_back({a, b});
    changed_ranges = out;
    return out;
  }

  // The voice's own dry source: the previous state's pages with those under the
  // changes profiled again, else the attack list kept for this voice input, else
  // the whole dry voice rendered (and handed on as the window's input) and paged.
  ProviderResult own_attacks(const resample::WsolaProfile& profile, const resample::TimeMap& map,
                             std::uint64_t a, std::uint64_t b) {
    if (auto ready = ensure_prepared(); !ready) return std::unexpected(std::move(ready.error()));
    const std::uint64_t frames = clip.asset->source_frames;
    const auto* pages = previous ? std::get_if<ProfilePages>(&previous->dry) : nullptr;
    bool kept = false;
    if (pages && previous->plan && pages->pages.frames() == frames) {
      auto ranges = changed();
      if (!ranges) return std::unexpected(std::move(ranges.error()));
      auto refreshed = refresh_voice_source(*pages, *ranges, dry_render(), *scope.token);
      if (!refreshed) return std::unexpected(std::move(refreshed.error()));
      dry_source = std::move(*refreshed);
    }
    auto attacks_key = voice_attacks_key(input, !map.is_identity());
    if (!attacks_key) return std::unexpected(std::move(attacks_key.error()));
    if (!dry_source) {
      if (auto hit = std::dynamic_pointer_cast<const CachedAttacks>(
              runtime.voice_attacks.get(*attacks_key))) {
        dry_source = std::shared_ptr<const resample::AttackList>(hit, &hit->attacks);
        kept = true;
      }
    }
    if (!dry_source) {
      const std::uint64_t whole = mul(mul(frames, clip.pcm->channels()), 4);
      if (whole > budget_of(runtime))
        return std::unexpected(EngineError::import_limit(whole, budget_of(runtime)));
      auto dry = render_dry(0, frames);
      if (!dry) return std::unexpected(std::move(dry.error()));
      auto source = prepare_voice_source(profile, *dry, true, *scope.token);
      if (!source) return std::unexpected(std::move(source.error()));
      dry_source = std::move(*source);
      dry_block = SourcePiece{0, frames, share(std::move(*dry))};
    }
    const resample::AttackList& attacks = *dry_attacks(*dry_source);
    if (!kept && !scope.token->is_cancelled())
      runtime.voice_attacks.insert(*attacks_key, std::make_shared<const CachedAttacks>(attacks),
                                   attack_list_weight(attacks));
    auto stretched = stretch_prepared_window(profile, attacks, map, a, b, *scope.token);
    if (!stretched) return std::unexpected(std::move(stretched.error()));
    return std::optional<PlannedStretch>(std::move(*stretched));
  }
};

// The state the render starts from, and the key it is kept under. A state rendered
// over the other attacks is no start for this render.
std::expected<CacheKey, EngineError> previous_voice_state(VoiceRenderPass& pass,
                                                          const pitch::VoiceSpec& voice) {
  const ClipRenderInput& clip = pass.clip;
  auto digests = pass.runtime.contour_identity().digests(clip.analysis);
  if (!digests) return std::unexpected(std::move(digests.error()));
  auto state_key = voice_state_key(clip.asset->fingerprint, clip.clip->id, digests->pitch, voice.id,
                                   pass.scope.settings.engine, pass.scope.settings.sample_rate,
                                   pass.window.local_start, pass.window.local_end);
  if (!state_key) return std::unexpected(std::move(state_key.error()));
  pass.own_transients = clip.clip->voice_warp_transients == TransientSource::Corrected &&
                        !clip.clip->time_map.is_identity();
  pass.previous =
      std::dynamic_pointer_cast<const VoiceRenderState>(pass.runtime.voice_attacks.get(*state_key));
  if (pass.previous && (dry_attacks(pass.previous->dry) != nullptr) != pass.own_transients)
    pass.previous.reset();
  return *state_key;
}

// The window's stretch and conversion, over the voice's own attacks or the
// recording's; ImportLimit when its widest frames do not fit the budget.
std::expected<ClipWindowPlan, EngineError> plan_voice_window(VoiceRenderPass& pass) {
  const ClipRenderInput& clip = pass.clip;
  const WindowRequest request{pass.scope.settings.sample_rate, pass.window.local_start,
                              pass.window.local_end};
  auto own = [&pass](const resample::WsolaProfile& profile, const resample::TimeMap& map,
                     std::uint64_t a,
                     std::uint64_t b) { return pass.own_attacks(profile, map, a, b); };
  auto window = pass.own_transients ? plan_clip_window(clip.asset->sample_rate, clip.clip->time_map,
                                                       request, false, own)
                                    : plan_clip_window(clip.asset->sample_rate, clip.clip->time_map,
                                                       request, false, pass.provider);
  if (!window) return std::unexpected(std::move(window.error()));
  const FrameSpan span = window->profile ? window->source_range() : window->stretch_window;
  const std::uint64_t widest =
      std::max({span.end - span.start, pass.window.local_end - pass.window.local_start,
                window->stretch_window.end - window->stretch_window.start});
  const std::uint64_t required = mul(mul(widest, clip.pcm->channels()), 4);
  if (required > budget_of(pass.runtime))
    return std::unexpected(EngineError::import_limit(required, budget_of(pass.runtime)));
  return window;
}

// The stretch request's inputs: the plan, the dry frames, the map and the
// renderers of the whole window.
void describe_stretch(VoiceRenderPass& pass, const ClipWindowPlan& window,
                      VoiceStretchRequest& stretch) {
  const FrameSpan span = window.profile ? window.source_range() : window.stretch_window;
  const std::uint64_t dry_end = std::min(span.end, pass.clip.asset->source_frames);
  stretch.previous = pass.previous.get();
  stretch.plan = std::make_shared<const pitch::HarmonyVoicePlan>(pass.plan);
  stretch.dry = {std::min(span.start, dry_end), dry_end};
  stretch.map = std::make_shared<const resample::TimeMap>(pass.clip.clip->time_map);
  stretch.changed = [&pass] { return pass.changed(); };
  stretch.render_dry = pass.dry_render();
  stretch.finish = [&pass, &window](pcm::AudioBuffer dry) {
    return render_clip_window(window, share(std::move(dry)), pass.runtime.render_workers(),
                              *pass.scope.token);
  };
  if (window.planned) stretch.windows = window.planned->plan.windows;
  if (pass.own_transients && pass.dry_source && window.planned) {
    stretch.dry_source = *pass.dry_source;
    stretch.render_window = [&pass, &window, &stretch] {
      return render_voice_window(window, stretch.dry, pass.dry_block, stretch.render_dry,
                                 pass.runtime.render_workers(), *pass.scope.token);
    };
  }
}

// An unstretched window is patched over the dry frames the changes reach.
void patch_over_dry_voice(VoiceStretchRequest& stretch) {
  const FrameSpan dry_span = stretch.dry;
  stretch.affected = [dry_span](const std::vector<FrameSpan>& changed) {
    std::vector<FrameSpan> out;
    for (const FrameSpan& r : changed) {
      const std::uint64_t a = std::max(r.start, dry_span.start);
      const std::uint64_t b = std::min(r.end, dry_span.end);
      if (a < b) out.push_back({a - dry_span.start, b - dry_span.start});
    }
    return out;
  };
  stretch.render_part = [&stretch, dry_span](std::uint64_t a, std::uint64_t b) {
    return stretch.render_dry(a + dry_span.start, b + dry_span.start);
  };
}

// A planned stretch is patched window by window: each stretch window reads only its
// own support, so only those that are new or whose support a change touches are
// rendered again.
void patch_over_stretch_windows(VoiceRenderPass& pass, const ClipWindowPlan& window,
                                VoiceStretchRequest& stretch) {
  const FrameSpan staged = window.stretch_window;
  const std::uint64_t frames = staged.end - staged.start;
  stretch.windows_compared = true;
  stretch.affected = [&pass, &window, frames, staged](const std::vector<FrameSpan>& changed) {
    std::vector<FrameSpan> out;
    for (const resample::StretchWindow& w : window.planned->plan.windows) {
      const FrameSpan support =
          resample::window_support(*window.profile, w, 0, w.render_end - w.render_start);
      // Over refreshed dry pages or a moved warp a window may be planned anew.
      const bool known =
          std::ranges::find(pass.previous->windows, w) != pass.previous->windows.end();
      const bool touched = !known || std::ranges::any_of(changed, [&](const FrameSpan& r) {
        return r.start < support.end && support.start < r.end;
      });
      const std::uint64_t a = std::max(w.render_start, staged.start);
      const std::uint64_t b = std::min(w.render_end, staged.end);
      if (touched && a < b) out.push_back({a - staged.start, std::min(b - staged.start, frames)});
    }
    return out;
  };
  stretch.render_part = [&pass, &stretch, staged](
                            std::uint64_t a,
                            std::uint64_t b) -> std::expected<pcm::AudioBuffer, EngineError> {
    const ClipRenderInput& clip = pass.clip;
    // At the clip's rate: a converting window converts it afterwards.
    const WindowRequest part{clip.asset->sample_rate, staged.start + a, staged.start + b};
    auto sub =
        plan_clip_window(clip.asset->sample_rate, clip.clip->time_map, part, false, pass.provider);
    if (!sub) return std::unexpected(std::move(sub.error()));
    const FrameSpan reads = sub->source_range();
    const std::uint64_t reads_end = std::min(reads.end, clip.asset->source_frames);
    auto dry = stretch.render_dry(std::min(reads.start, reads_end), reads_end);
    if (!dry) return std::unexpected(std::move(dry.error()));
    auto out = render_clip_window(*sub, share(std::move(*dry)), pass.runtime.render_workers(),
                                  *pass.scope.token);
    if (!out) return std::unexpected(std::move(out.error()));
    return pcm::AudioBuffer(**out);
  };
}

// A converting window converts again only the output frames that hear a patched
// frame.
void reconvert_patched_frames(VoiceRenderPass& pass, const ClipWindowPlan& window,
                              VoiceStretchRequest& stretch) {
  const FrameSpan staged = window.stretch_window;
  stretch.reconvert = [&pass, &window, &stretch, staged](const pcm::AudioBuffer& previous_result,
                                                         const std::vector<FrameSpan>& reached) {
    std::vector<FrameSpan> changed;
    changed.reserve(reached.size());
    for (const FrameSpan& r : reached)
      changed.push_back({staged.start + r.start, staged.start + r.end});
    const StretchedReader stretched = [&stretch, staged](std::uint64_t a, std::uint64_t b) {
      return stretch.render_part(a - staged.start, b - staged.start);
    };
    return reconvert_clip_window(window, previous_result, pass.window.local_start, changed,
                                 stretched, *pass.scope.token);
  };
}

// The voice's window rendered afresh (or patched over its previous state) and kept
// in the rendered-audio and voice-state slots.
std::expected<SharedBuffer, EngineError> render_voice_fresh(VoiceRenderPass& pass,
                                                            const pitch::VoiceSpec& voice,
                                                            const CacheKey& key) {
  auto state_key = previous_voice_state(pass, voice);
  if (!state_key) return std::unexpected(std::move(state_key.error()));
  auto window = plan_voice_window(pass);
  if (!window) return std::unexpected(std::move(window.error()));
  if (auto ready = pass.ensure_prepared(); !ready) return std::unexpected(std::move(ready.error()));
  VoiceStretchRequest stretch;
  describe_stretch(pass, *window, stretch);
  // The result is patched range by range where its frames depend on known source
  // frames: the dry voice itself, or a planned stretch, at the clip's rate.
  if (!window->profile) {
    patch_over_dry_voice(stretch);
  } else if (window->planned) {
    patch_over_stretch_windows(pass, *window, stretch);
  }
  if (stretch.render_part && window->conversion_active)
    reconvert_patched_frames(pass, *window, stretch);
  auto state = stretch_harmony_voice(stretch, *pass.scope.token);
  if (!state) return std::unexpected(std::move(state.error()));
  SharedBuffer rendered = state->result;
  if (!pass.scope.token->is_cancelled()) {
    // The result is shared with the rendered-audio slot, which charges it.
    state->removed = pass.removed;
    const std::uint64_t weight = voice_state_size(*state);
    pass.runtime.voice_attacks.insert(
        *state_key, std::make_shared<const VoiceRenderState>(std::move(*state)), weight);
  }
  if (!pass.scope.token->is_cancelled())
    pass.runtime.rendered.insert(key, rendered, held_bytes(*rendered));
  return rendered;
}

}  // namespace

std::expected<std::optional<HarmonyVoiceResult>, EngineError> render_harmony_voice(
    const RenderScope& scope, const ClipRenderInput& clip, const pitch::VoiceSpec& voice,
    float track_gain, float track_pan, std::uint64_t window_start, std::uint64_t window_end) {
  if (!clip.analysis)
    return std::unexpected(
        EngineError::invalid_input("analyze the clip asset before rendering harmonies"));
  const std::uint32_t project_rate = scope.settings.sample_rate;
  const std::optional<VoiceWindow> window =
      voice_window(clip, voice, project_rate, window_start, window_end);
  if (!window) return std::optional<HarmonyVoiceResult>();

  auto request = voice_request_of(scope, clip, voice);
  if (!request) return std::unexpected(std::move(request.error()));
  const PrepareVoiceInput prepare =
      [&](const pcm::CancelToken& token) -> std::expected<PreparedVoiceInput, EngineError> {
    auto prepared = prepared_voice_input(scope, clip, voice, token);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    auto input = voice_input_digest(scope, clip, (*prepared)->notes, (*prepared)->curve, voice);
    if (!input) return std::unexpected(std::move(input.error()));
    auto origin = voice_origin_key(clip.asset->fingerprint, *input, scope.settings.engine,
                                   clip.clip->id, voice.id);
    if (!origin) return std::unexpected(std::move(origin.error()));
    return PreparedVoiceInput{std::move(*prepared), *input, *origin};
  };
  auto resolved = resolve_voice_input(*scope.runtime, *request, prepare, *scope.token);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  Digest input{};
  std::shared_ptr<const VoiceInput> prepared;
  if (const auto* stored = std::get_if<0>(&*resolved)) {
    input = (*stored)->input;
  } else {
    const PreparedVoiceInput& fresh = std::get<1>(*resolved);
    input = fresh.input_key;
    prepared = std::static_pointer_cast<const VoiceInput>(fresh.input);
  }
  auto planned = voice_plan(scope, clip, voice, std::move(prepared), input);
  if (!planned) return std::unexpected(std::move(planned.error()));
  auto key = voice_render_key({input,
                               &clip.clip->time_map,
                               clip.clip->voice_warp_transients,
                               project_rate,
                               {window->local_start, window->local_end}});
  if (!key) return std::unexpected(std::move(key.error()));
  SharedBuffer rendered = scope.runtime->rendered.get(*key);
  if (!rendered) {
    VoiceRenderPass pass(scope, clip, (*planned)->plan, input, *window);
    auto fresh = render_voice_fresh(pass, voice, *key);
    if (!fresh) return std::unexpected(std::move(fresh.error()));
    rendered = std::move(*fresh);
  }
  auto mixed = harmony_voice_mix(std::move(rendered), voice.settings.mix.gain,
                                 voice.settings.mix.pan, track_gain, track_pan);
  if (!mixed) return std::unexpected(std::move(mixed.error()));
  mix::StemMix fader{mixed->gain, mixed->pan, voice.settings.mix.mute, voice.settings.mix.solo};
  return HarmonyVoiceResult{{std::move(mixed->audio), window->start}, fader};
}

namespace {

// One project mix: the render window [o, t), the working memory it holds and the
// inputs gathered for the mixdown.
struct MixPass {
  RenderRuntime& runtime;
  const JobContext& job;
  const Project& project;
  const ProjectRenderRequest& request;
  RenderScope scope;
  std::uint64_t o = 0, t = 0;  // project frames
  std::uint64_t budget = 0;
  // Bytes of the decoded and rendered audio kept, counted by the lead and the
  // harmony half alike.
  std::mutex held_guard;
  JobPcmBytes held;
  std::map<const AudioAsset*, std::shared_ptr<const pcm::AudioBuffer>> decoded;
  std::vector<MixInput> inputs;

  // Counts `buffer` against the budget; ImportLimit once they no longer fit.
  // [any thread]
  std::expected<void, EngineError> hold(const pcm::AudioBuffer& buffer) {
    return held.add_samples(buffer.samples.size());
  }
  // Before the halves fork.
  std::uint64_t held_so_far() const noexcept {
    return held.total > kMax ? kMax : static_cast<std::uint64_t>(held.total);
  }
};

// The entry's asset, decoded once per mix.
std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineError> decoded_asset(
    MixPass& m, const RenderPlanEntry& entry) {
  auto& pcm = m.decoded[entry.asset];
  if (pcm) return pcm;
  auto fresh = decode_asset(m.runtime, m.project, *entry.asset, *m.scope.token);
  if (!fresh) return std::unexpected(std::move(fresh.error()));
  pcm = std::move(*fresh);
  if (auto fits = m.hold(*pcm); !fits) return std::unexpected(std::move(fits.error()));
  return pcm;
}

// Previewing a selection of one harmony voice renders the corrected lead its voices
// are planned from for the same window too, when the working memory allows, so that
// going back to the whole mix finds it cached.
std::expected<void, EngineError> warm_lead_for_voice_preview(const MixPass& m,
                                                             const RenderPlanEntry& entry,
                                                             const ClipRenderInput& clip) {
  if (!(m.request.plan.voice != 0 && m.request.plan.range &&
        m.scope.settings.quality == ExportStage::Preview && m.scope.corrected && clip.analysis &&
        !entry.clip->voices.empty()))
    return {};
  const std::uint64_t largest =
      std::max({clip.pcm->frames(), clip.span.end - clip.span.start, m.t - m.o});
  if (add(m.held_so_far(), mul(mul(24, clip.pcm->channels()), largest)) > m.budget) return {};
  auto lead = render_lead_window(m.scope, clip, m.o, m.t);
  if (!lead) return std::unexpected(std::move(lead.error()));
  return {};
}

// One plan entry as both halves render it: its asset decoded, its clip resolved.
struct MixClip {
  const RenderPlanEntry* entry = nullptr;
  ClipRenderInput clip;
};

// Every entry's asset decoded and clip resolved, in plan order, before the
// halves fork: the decode map is this render's own and unguarded.
std::expected<std::vector<MixClip>, EngineError> prepare_clips(MixPass& m,
                                                               const ProjectRenderPlan& plan) {
  std::vector<MixClip> clips;
  clips.reserve(plan.entries.size());
  for (const RenderPlanEntry& entry : plan.entries) {
    if (m.scope.token->is_cancelled()) return std::unexpected(EngineError::cancelled());
    auto pcm = decoded_asset(m, entry);
    if (!pcm) return std::unexpected(std::move(pcm.error()));
    if (auto resolved = m.project.resolve_clip(entry.track->id, entry.clip->id); !resolved)
      return std::unexpected(EngineError(std::move(resolved.error())));
    const ClipRenderInput clip{entry.track, entry.clip,
                               entry.asset, m.job.analysis_of(entry.asset->id),
                               *pcm,        entry.lead_extent};
    if (auto warmed = warm_lead_for_voice_preview(m, entry, clip); !warmed)
      return std::unexpected(std::move(warmed.error()));
    clips.push_back({&entry, clip});
  }
  return clips;
}

// The clip's lead at its track's gain and pan; none outside the window.
std::expected<std::optional<MixInput>, EngineError> render_lead_input(MixPass& m,
                                                                      const MixClip& c) {
  auto lead = render_lead_window(m.scope, c.clip, m.o, m.t);
  if (!lead) return std::unexpected(std::move(lead.error()));
  if (!*lead) return std::optional<MixInput>();
  if (auto fits = m.hold(*(*lead)->audio); !fits) return std::unexpected(std::move(fits.error()));
  const float gain = std::pow(10.0f, c.entry->track->gain_db / 20.0f);
  return MixInput{{(*lead)->audio, (*lead)->position, {gain, c.entry->track->pan}},
                  c.entry->track->id};
}

// One harmony voice of a clip as the harmony half lists it; none when it does
// not sound in the window.
struct MixVoice {
  std::size_t clip = 0;  // index into the mix's clips
  std::optional<MixInput> input;
};
std::uint64_t voice_samples(const MixVoice& voice) noexcept {
  return voice.input ? voice.input->entry.audio->samples.size() : 0;
}

// The voices to render, clip by clip in plan order (only the selected one when a
// voice is asked for).
std::vector<std::pair<std::size_t, const pitch::VoiceSpec*>> listed_voices(
    const MixPass& m, const std::vector<MixClip>& clips) {
  std::vector<std::pair<std::size_t, const pitch::VoiceSpec*>> out;
  for (std::size_t i = 0; i < clips.size(); ++i)
    for (const pitch::VoiceSpec& voice : clips[i].entry->clip->voices)
      if (m.request.plan.voice == 0 || voice.id == m.request.plan.voice)
        out.emplace_back(i, &voice);
  return out;
}

// The leads (unless one voice is asked for) and the harmony voices of every clip
// as the two halves of one fork-join on the render pool; the mix inputs then in
// plan order, each clip's lead before its voices. A lead error wins.
std::expected<void, EngineError> gather_inputs(MixPass& m, const std::vector<MixClip>& clips,
                                               bool harmonies) {
  std::vector<std::optional<MixInput>> leads(clips.size());
  const bool skip_lead = m.request.plan.voice != 0;
  const RenderWorkers::LeadHalf lead =
      [&]() -> std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineError> {
    if (skip_lead) return nullptr;
    for (std::size_t i = 0; i < clips.size(); ++i) {
      if (m.scope.token->is_cancelled()) return std::unexpected(EngineError::cancelled());
      auto input = render_lead_input(m, clips[i]);
      if (!input) return std::unexpected(std::move(input.error()));
      leads[i] = std::move(*input);
    }
    // Each clip's lead stays its own mix input: no joined lead buffer.
    return nullptr;
  };
  const auto voices = harmonies ? listed_voices(m, clips)
                                : std::vector<std::pair<std::size_t, const pitch::VoiceSpec*>>();
  BasicVoiceListJob<MixVoice> list;
  list.shared = &m.held;
  const RenderWorkers::HarmonyHalf harmony = [&]() -> std::expected<void, EngineError> {
    return render_voice_list<MixVoice>(
        voices.size(),
        [&](std::size_t k) -> std::expected<MixVoice, EngineError> {
          if (m.scope.token->is_cancelled()) return std::unexpected(EngineError::cancelled());
          const auto [i, voice] = voices[k];
          const RenderPlanEntry& entry = *clips[i].entry;
          const float track_gain = std::pow(10.0f, entry.track->gain_db / 20.0f);
          auto rendered = render_harmony_voice(m.scope, clips[i].clip, *voice, track_gain,
                                               entry.track->pan, m.o, m.t);
          if (!rendered) return std::unexpected(std::move(rendered.error()));
          if (!*rendered) return MixVoice{i, std::nullopt};
          return MixVoice{i, MixInput{{(*rendered)->placed.audio, (*rendered)->placed.position,
                                       (*rendered)->mix},
                                      entry.track->id}};
        },
        list);
  };
  auto joined = m.runtime.render_workers().render_lead_and_harmony(lead, harmony, *m.scope.token);
  if (!joined) return std::unexpected(std::move(joined.error()));
  std::size_t k = 0;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    if (leads[i]) m.inputs.push_back(std::move(*leads[i]));
    for (; k < list.rendered.size() && list.rendered[k].clip == i; ++k)
      if (list.rendered[k].input) m.inputs.push_back(std::move(*list.rendered[k].input));
  }
  return {};
}

// The inputs grouped into stems and mixed down over the window; the peak and clipping
// of the metering range when it is narrower.
std::expected<ProjectMix, EngineError> mix_and_meter(
    const MixPass& m, std::optional<std::pair<std::uint64_t, std::uint64_t>> metering,
    std::uint64_t stage) {
  const pcm::CancelToken& token = *m.scope.token;
  const std::uint32_t rate = m.scope.settings.sample_rate;
  auto entries = group_mix_inputs(
      m.inputs, {m.request.group_by_track, rate, m.o, m.t, m.budget, stage}, token);
  if (!entries) return std::unexpected(std::move(entries.error()));
  auto stems = mixdown_stems(*entries);
  if (!stems) return std::unexpected(std::move(stems.error()));
  const MixSelectionParams whole{m.o, m.t, rate, std::nullopt, m.budget};
  auto mixed = render_mixdown_selection(whole, *stems, token);
  if (!mixed) return std::unexpected(std::move(mixed.error()));
  ProjectMix out{std::move(mixed->audio), m.o, mixed->peak, mixed->clipped_samples,
                 m.scope.settings.quality};
  if (metering && *metering != std::pair{m.o, m.t}) {
    const MixSelectionParams metered{metering->first, metering->second, rate, std::nullopt,
                                     m.budget};
    auto levels = render_mixdown_selection(metered, *stems, token);
    if (!levels) return std::unexpected(std::move(levels.error()));
    out.peak = levels->peak;
    out.clipped_samples = levels->clipped_samples;
  }
  return out;
}

}  // namespace

std::expected<ProjectMix, EngineError> render_project_mix(
    RenderRuntime& runtime, const JobContext& job, const ProjectRenderRequest& request,
    std::optional<std::pair<std::uint64_t, std::uint64_t>> metering, std::uint64_t stage,
    const pcm::CancelToken& token) {
  if (!job.snapshot.project)
    return std::unexpected(EngineError::invalid_input("project is absent"));
  const Project& project = *job.snapshot.project;
  MixPass m{runtime, job, project, request,
            RenderScope{&runtime, &project, project.render, request.plan.corrected, &token}};
  if (request.quality == kQualityPreview) m.scope.settings.quality = ExportStage::Preview;
  if (request.quality == kQualityFinal) m.scope.settings.quality = ExportStage::Final;

  auto plan = plan_harmony_render(project, request.plan);
  if (!plan) return std::unexpected(std::move(plan.error()));
  std::tie(m.o, m.t) = plan->output_range;
  if (metering &&
      !(m.o <= metering->first && metering->first <= metering->second && metering->second <= m.t))
    return std::unexpected(EngineError::invalid_input("metering range is outside the render"));
  m.budget = budget_of(runtime);
  m.held.limit = m.budget;
  m.held.guard = &m.held_guard;
  const std::uint64_t length_bytes = mul(m.t - m.o, 8);
  if (length_bytes > m.budget)
    return std::unexpected(EngineError::import_limit(length_bytes, m.budget));

  auto clips = prepare_clips(m, *plan);
  if (!clips) return std::unexpected(std::move(clips.error()));
  if (auto gathered = gather_inputs(m, *clips, plan->harmony_extents); !gathered)
    return std::unexpected(std::move(gathered.error()));
  return mix_and_meter(m, metering, stage);
}

}  // namespace ludmark
