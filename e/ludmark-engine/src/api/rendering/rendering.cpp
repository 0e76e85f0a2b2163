#include "ludmark/api/rendering/rendering.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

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

std::expected<std::optional<PlacedBuffer>, EngineError> render_lead_window(
    const RenderScope& scope, const ClipRenderInput& clip, std::uint64_t window_start,
    std::uint64_t window_end) {
  const std::uint64_t start = std::max(clip.span.start, window_start);
  const std::uint64_t end = std::min(clip.span.end, window_end);
  if (start >= end) return std::optional<PlacedBuffer>();
  const std::uint64_t local_start = start - clip.span.start;
  const std::uint64_t local_end = end - clip.span.start;
  RenderRuntime& runtime = *scope.runtime;

  auto key = lead_cache_key(scope, clip, local_start, local_end);
  if (!key) return std::unexpected(std::move(key.error()));
  if (auto hit = runtime.rendered.get(*key)) return PlacedBuffer{std::move(hit), start};

  // The corrected lead goes through its correction, formant and gain stages;
  // the recording as captured through none.
  std::optional<ContourView> contour;
  std::optional<LeadStages> stages;
  if (scope.corrected) {
    auto corrected = corrected_lead_contour(scope, clip);
    if (!corrected) return std::unexpected(std::move(corrected.error()));
    contour = std::move(*corrected);
    auto made =
        lead_stages(*scope.project, *clip.track, *clip.clip, clip.analysis.get(), *clip.pcm);
    if (!made) return std::unexpected(std::move(made.error()));
    stages = std::move(*made);
  }
  const LeadInputs lead{contour ? &*contour : nullptr, stages ? &*stages : nullptr};
  const pitch::NoteSequence* notes =
      clip.clip->notes ? &*clip.clip->notes : (clip.analysis ? &clip.analysis->notes : nullptr);
  const LeadRequest lead_request =
      lead_request_of(*clip.clip, notes, lead.contour, lead.stages, scope.project->formant,
                      *clip.pcm, scope.corrected, scope.project->tuning.concert_pitch_hz);

  const resample::TimeMap& map = clip.clip->time_map;
  const WindowRequest request{scope.settings.sample_rate, local_start, local_end};
  const std::uint64_t budget = budget_of(runtime);

  auto reader = [&](std::uint64_t a,
                    std::uint64_t b) -> std::expected<pcm::AudioBuffer, EngineError> {
    auto read = prepare_window_input(scope, clip, lead, a, b);
    if (!read) return std::unexpected(std::move(read.error()));
    return pcm::AudioBuffer(**read);
  };
  std::expected<ClipWindowPlan, EngineError> plan = std::unexpected(EngineError::cancelled());
  std::optional<SourcePiece> piece;
  if (needs_lead_state(lead_request, map)) {
    // The stretch searches the corrected PCM: its attack pages are kept per
    // clip and only the pages an edit touches are profiled again.
    const std::uint64_t whole = mul(mul(clip.pcm->frames(), clip.pcm->channels()), 4);
    if (whole > budget) return std::unexpected(EngineError::import_limit(whole, budget));
    std::optional<base::Sha256Digest> digest;
    if (clip.analysis) {
      auto digests = runtime.contour_identity().digests(clip.analysis);
      if (!digests) return std::unexpected(std::move(digests.error()));
      digest = digests->pitch;
    }
    LeadContext context;
    context.request = &lead_request;
    context.clip = clip.clip->id;
    context.fingerprint = clip.asset->fingerprint;
    context.analysis_digest = digest;
    context.render = scope.settings;
    context.reuse = true;
    context.runtime = &runtime;
    context.token = scope.token;
    context.read = reader;
    context.plain_attacks = [&] {
      return cached_voice_attacks(runtime, clip.asset->fingerprint, *clip.pcm, *scope.token);
    };
    context.compare = lead_comparisons();
    plan = plan_lead_window(clip.asset->sample_rate, map, request, context);
    piece = std::move(context.piece);
  } else {
    const AttackCacheProvider provider{
        nullptr, false, &runtime, &clip.asset->fingerprint, clip.pcm.get(), scope.token};
    plan = plan_clip_window(clip.asset->sample_rate, map, request, false, provider);
  }
  if (!plan) return std::unexpected(std::move(plan.error()));
  const FrameSpan input = plan->profile ? plan->source_range() : plan->stretch_window;
  const std::uint64_t widest = std::max({input.end - input.start, local_end - local_start,
                                         plan->stretch_window.end - plan->stretch_window.start});
  const std::uint64_t required = mul(mul(widest, clip.pcm->channels()), 4);
  if (required > budget) return std::unexpected(EngineError::import_limit(required, budget));

  // A corrected lead keeps its last render per window: after an edit only the
  // frames that sound different are rendered again and laid over a copy of it
  // — the changed source ranges themselves when the clip is not stretched,
  // else every stretch window that is new or whose support they touch; a
  // window converted to the project's rate converts again only the output
  // frames whose filter reads one of them.
  std::optional<CacheKey> window_key;
  if (scope.corrected && (!plan->profile || plan->planned)) {
    std::optional<base::Sha256Digest> analysed_digest;
    if (clip.analysis) {
      auto digests = runtime.contour_identity().digests(clip.analysis);
      if (!digests) return std::unexpected(std::move(digests.error()));
      analysed_digest = digests->pitch;
    }
    auto made = lead_window_key(clip.asset->fingerprint, clip.clip->id, analysed_digest,
                                scope.settings, local_start, local_end);
    if (!made) return std::unexpected(std::move(made.error()));
    window_key = *made;
    auto stored = std::dynamic_pointer_cast<const LeadWindowState>(runtime.lead_attacks.get(*made));
    if (stored && stored->result && !stored->result->planar &&
        stored->result->frames() == local_end - local_start &&
        stored->stretched == plan->profile.has_value()) {
      std::optional<pitch::SourcePitchCurve> analysed;
      if (contour) {
        auto curve = pitch::SourcePitchCurve::from_track(clip.analysis->pitch);
        if (!curve) return std::unexpected(EngineError(curve.error()));
        analysed = std::move(*curve);
      }
      // A comparison that cannot be made sends the window to the full road.
      auto changes =
          lead_window_changes(*stored, contour, *stages, analysed ? &*analysed : nullptr);
      if (changes && *changes) {
        // Render frames [a, b) of the window again, and the source frames they read.
        struct Part {
          FrameSpan out;
          FrameSpan reads;
          resample::StretchWindow window{};  // the stretch window it lies in
        };
        // The window's frames before any conversion: the request's own
        // frames, or the wider ones a conversion reads.
        const FrameSpan staged = plan->stretch_window;
        std::vector<Part> parts;
        if (!plan->profile) {
          for (const FrameSpan& r : **changes) {
            const std::uint64_t a = std::max(r.start, staged.start);
            const std::uint64_t b = std::min(r.end, staged.end);
            if (a < b) parts.push_back({{a, b}, {a, b}});
          }
        } else {
          for (const resample::StretchWindow& w : plan->planned->plan.windows) {
            const std::uint64_t a = std::max(w.render_start, staged.start);
            const std::uint64_t b = std::min(w.render_end, staged.end);
            if (a >= b) continue;
            // The grain chain of a window is searched from its first grain.
            const FrameSpan reads =
                resample::window_support(*plan->profile, w, 0, b - w.render_start);
            const FrameSpan whole =
                resample::window_support(*plan->profile, w, 0, w.render_end - w.render_start);
            const bool known = std::ranges::find(stored->windows, w) != stored->windows.end();
            const bool touched = std::ranges::any_of(**changes, [&](const FrameSpan& r) {
              return r.start < whole.end && whole.start < r.end;
            });
            if (!known || touched) parts.push_back({{a, b}, reads, w});
          }
        }
        // Frames [part.out) of the stretched window, read through the lead
        // and stretched by its one window; null when the piece does not fit.
        auto render_part = [&](const Part& part) -> std::expected<SharedBuffer, EngineError> {
          auto read = prepare_window_input(scope, clip, lead, part.reads.start, part.reads.end);
          if (!read) return std::unexpected(std::move(read.error()));
          SharedBuffer piece_audio = std::move(*read);
          if (plan->profile) {
            auto view = resample::StretchSourceView::with_offset(*piece_audio, plan->profile->rate,
                                                                 part.reads.start);
            if (!view) return std::unexpected(EngineError(view.error()));
            // The plan narrowed to the one window and the frames it reads.
            resample::StretchPlan narrowed = plan->planned->plan;
            narrowed.windows = {part.window};
            narrowed.selection_start = part.out.start;
            narrowed.selection_end = part.out.end;
            narrowed.support_start = part.reads.start;
            narrowed.support_end = part.reads.end;
            auto stretched = resample::render_stretch_plan(*plan->profile, narrowed, part.out.start,
                                                           part.out.end, *view, *scope.token);
            if (!stretched) return std::unexpected(EngineError(stretched.error()));
            piece_audio = share(std::move(*stretched));
          }
          if (piece_audio->frames() != part.out.end - part.out.start ||
              piece_audio->channels() != stored->result->channels() || piece_audio->planar)
            return SharedBuffer();
          return piece_audio;
        };
        std::optional<SharedBuffer> patched;
        if (!plan->conversion_active) {
          pcm::AudioBuffer out = *stored->result;
          const std::uint64_t channels = out.channels();
          bool spliced = true;
          for (const Part& part : parts) {
            if (scope.token->is_cancelled()) return std::unexpected(EngineError::cancelled());
            auto piece_audio = render_part(part);
            if (!piece_audio) return std::unexpected(std::move(piece_audio.error()));
            if (!*piece_audio) {
              spliced = false;
              break;
            }
            std::copy((*piece_audio)->samples.begin(), (*piece_audio)->samples.end(),
                      out.samples.begin() +
                          static_cast<std::ptrdiff_t>((part.out.start - staged.start) * channels));
          }
          if (spliced) patched = share(std::move(out));
        } else {
          // Nothing of the stretched window is kept: the frames a changed
          // output frame's filter reads are rendered again, window by window.
          bool fits = true;
          const StretchedReader stretched =
              [&](std::uint64_t a,
                  std::uint64_t b) -> std::expected<pcm::AudioBuffer, EngineError> {
            std::vector<Part> pieces;
            if (!plan->profile) {
              pieces.push_back({{a, b}, {a, b}});
            } else {
              for (const resample::StretchWindow& w : plan->planned->plan.windows) {
                const std::uint64_t lo = std::max(w.render_start, a);
                const std::uint64_t hi = std::min(w.render_end, b);
                if (lo >= hi) continue;
                pieces.push_back(
                    {{lo, hi},
                     resample::window_support(*plan->profile, w, 0, hi - w.render_start),
                     w});
              }
            }
            std::vector<SharedBuffer> rendered_pieces;
            std::uint64_t next = a;
            for (const Part& piece : pieces) {
              auto audio = render_part(piece);
              if (!audio) return std::unexpected(std::move(audio.error()));
              if (!*audio || piece.out.start != next) fits = false;
              if (!fits) break;
              next = piece.out.end;
              rendered_pieces.push_back(std::move(*audio));
            }
            // Pieces that do not tile the frames send the window to the full road.
            if (next != b) fits = false;
            if (!fits) return pcm::AudioBuffer(stored->result->layout, {}, clip.pcm->sample_rate);
            if (rendered_pieces.size() == 1) return pcm::AudioBuffer(*rendered_pieces.front());
            std::vector<pcm::SplicePiece> joined;
            for (const SharedBuffer& piece : rendered_pieces) joined.emplace_back(*piece);
            auto whole = pcm::AudioBuffer::splice_regions(std::move(joined));
            if (!whole) return std::unexpected(EngineError(whole.error()));
            return std::move(*whole);
          };
          std::vector<FrameSpan> changed;
          for (const Part& part : parts) changed.push_back(part.out);
          auto again = reconvert_clip_window(*plan, *stored->result, local_start, changed,
                                             stretched, *scope.token);
          if (!again && fits) return std::unexpected(std::move(again.error()));
          if (again && fits) patched = std::move(*again);
        }
        if (patched) {
          if (!scope.token->is_cancelled()) {
            runtime.rendered.insert(*key, *patched, held_bytes(**patched));
            keep_lead_window(runtime, *window_key, contour, *stages, *plan, *patched);
          }
          return PlacedBuffer{std::move(*patched), start};
        }
      }
    }
  }

  auto source = piece ? assemble_window_input(input.start, input.end, piece, reader)
                      : prepare_window_input(scope, clip, lead, input.start, input.end);
  if (!source) return std::unexpected(std::move(source.error()));
  auto rendered =
      render_clip_window(*plan, std::move(*source), runtime.render_workers(), *scope.token);
  if (!rendered) return std::unexpected(std::move(rendered.error()));
  if (!scope.token->is_cancelled()) {
    runtime.rendered.insert(*key, *rendered, held_bytes(**rendered));
    if (window_key) keep_lead_window(runtime, *window_key, contour, *stages, *plan, *rendered);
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

std::expected<std::optional<HarmonyVoiceResult>, EngineError> render_harmony_voice(
    const RenderScope& scope, const ClipRenderInput& clip, const pitch::VoiceSpec& voice,
    float track_gain, float track_pan, std::uint64_t window_start, std::uint64_t window_end) {
  if (!clip.analysis)
    return std::unexpected(
        EngineError::invalid_input("analyze the clip asset before rendering harmonies"));
  RenderRuntime& runtime = *scope.runtime;
  const std::uint32_t project_rate = scope.settings.sample_rate;
  const unsigned __int128 placed = voice_placement(clip.span.start, voice.settings.offset_frames,
                                                   clip.asset->sample_rate, project_rate);
  const std::uint64_t length = clip.span.end - clip.span.start;
  if (placed >= window_end) return std::optional<HarmonyVoiceResult>();
  const std::uint64_t voice_start = static_cast<std::uint64_t>(placed);
  const std::uint64_t voice_end =
      length > ~std::uint64_t{0} - voice_start ? ~std::uint64_t{0} : voice_start + length;
  const std::uint64_t start = std::max(voice_start, window_start);
  const std::uint64_t end = std::min(voice_end, window_end);
  if (start >= end) return std::optional<HarmonyVoiceResult>();
  const std::uint64_t local_start = start - voice_start;
  const std::uint64_t local_end = end - voice_start;

  const VoiceInputClip source{scope.project, clip.track,          clip.clip,
                              clip.asset,    clip.analysis.get(), scope.corrected};
  auto prepared_input = prepare_voice_lead(source, *scope.token);
  if (!prepared_input) return std::unexpected(std::move(prepared_input.error()));
  auto input = voice_input_digest(scope, clip, prepared_input->notes, prepared_input->curve, voice);
  if (!input) return std::unexpected(std::move(input.error()));
  // The voice's plan, from the harmony-plan slot under its input's digest.
  std::shared_ptr<const CachedVoicePlan> planned =
      std::dynamic_pointer_cast<const CachedVoicePlan>(runtime.harmony_plans.get(*input));
  if (!planned) {
    auto fresh = harmony_plan_error(
        pitch::plan_harmony_voices(voice, prepared_input->notes, prepared_input->curve,
                                   scope.project->tuning.concert_pitch_hz, *scope.token));
    if (!fresh) return std::unexpected(std::move(fresh.error()));
    planned = std::make_shared<const CachedVoicePlan>(std::move(*fresh));
    if (!scope.token->is_cancelled())
      runtime.harmony_plans.insert(*input, planned, planned->plan.retained_bytes());
  }
  auto key = voice_render_key({*input,
                               &clip.clip->time_map,
                               clip.clip->voice_warp_transients,
                               project_rate,
                               {local_start, local_end}});
  if (!key) return std::unexpected(std::move(key.error()));
  SharedBuffer rendered = runtime.rendered.get(*key);
  if (!rendered) {
    const pitch::HarmonyVoicePlan* plan = &planned->plan;
    const WindowRequest request{project_rate, local_start, local_end};
    auto digests = runtime.contour_identity().digests(clip.analysis);
    if (!digests) return std::unexpected(std::move(digests.error()));
    auto state_key =
        voice_state_key(clip.asset->fingerprint, clip.clip->id, digests->pitch, voice.id,
                        scope.settings.engine, project_rate, local_start, local_end);
    if (!state_key) return std::unexpected(std::move(state_key.error()));
    // A stretched voice whose warp follows the corrected signal is stretched
    // over the attacks of its own dry voice, else over the recording's. A
    // state rendered over the other attacks is no start for this render.
    const bool own_transients = clip.clip->voice_warp_transients == TransientSource::Corrected &&
                                !clip.clip->time_map.is_identity();
    auto previous =
        std::dynamic_pointer_cast<const VoiceRenderState>(runtime.voice_attacks.get(*state_key));
    if (previous && (dry_attacks(previous->dry) != nullptr) != own_transients) previous.reset();

    std::shared_ptr<const pitch::PreparedSource> prepared;
    auto ensure_prepared = [&]() -> std::expected<void, EngineError> {
      if (prepared) return {};
      auto made =
          prepare_source(runtime, clip.pcm, *clip.asset, clip.analysis, std::nullopt, *scope.token);
      if (!made) return std::unexpected(std::move(made.error()));
      prepared = std::move(*made);
      return {};
    };
    const DryVoiceRender render_dry =
        [&](std::uint64_t a, std::uint64_t b) -> std::expected<pcm::AudioBuffer, EngineError> {
      auto dry = pitch::render_voice_stem(
          *prepared, *plan, pitch::RenderProfile(scope.settings.engine), a, b, *scope.token);
      if (!dry) return std::unexpected(EngineError(dry.error()));
      return std::move(dry->audio);
    };
    // Where the voice renders differently from the previous state's plan.
    std::optional<std::vector<FrameSpan>> changed_ranges;
    auto changed = [&]() -> std::expected<std::vector<FrameSpan>, EngineError> {
      if (changed_ranges) return *changed_ranges;
      auto spans = pitch::voice_changed_spans(*plan, *previous->plan, *prepared);
      if (!spans) return std::unexpected(EngineError(std::move(spans.error())));
      std::vector<FrameSpan> out;
      out.reserve(spans->size());
      for (const auto& [a, b] : *spans) out.push_back({a, b});
      changed_ranges = out;
      return out;
    };

    // The voice's own dry source: the previous state's pages with those under
    // the changes profiled again, else the attack list kept for this voice
    // input, else the whole dry voice rendered (and handed on as the window's
    // input) and paged.
    std::optional<VoiceDrySource> dry_source;
    std::optional<SourcePiece> dry_block;
    auto own_provider = [&](const resample::WsolaProfile& profile, const resample::TimeMap& map,
                            std::uint64_t a, std::uint64_t b) -> ProviderResult {
      if (auto ready = ensure_prepared(); !ready) return std::unexpected(std::move(ready.error()));
      const std::uint64_t frames = clip.asset->source_frames;
      const auto* pages = previous ? std::get_if<ProfilePages>(&previous->dry) : nullptr;
      bool kept = false;
      if (pages && previous->plan && pages->pages.frames() == frames) {
        auto ranges = changed();
        if (!ranges) return std::unexpected(std::move(ranges.error()));
        auto refreshed = refresh_voice_source(*pages, *ranges, render_dry, *scope.token);
        if (!refreshed) return std::unexpected(std::move(refreshed.error()));
        dry_source = std::move(*refreshed);
      }
      auto attacks_key = voice_attacks_key(*input, !map.is_identity());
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
    };
    const AttackCacheProvider provider{
        nullptr, false, &runtime, &clip.asset->fingerprint, clip.pcm.get(), scope.token};
    auto window = own_transients ? plan_clip_window(clip.asset->sample_rate, clip.clip->time_map,
                                                    request, false, own_provider)
                                 : plan_clip_window(clip.asset->sample_rate, clip.clip->time_map,
                                                    request, false, provider);
    if (!window) return std::unexpected(std::move(window.error()));
    const FrameSpan span = window->profile ? window->source_range() : window->stretch_window;
    const std::uint64_t widest =
        std::max({span.end - span.start, local_end - local_start,
                  window->stretch_window.end - window->stretch_window.start});
    const std::uint64_t required = mul(mul(widest, clip.pcm->channels()), 4);
    if (required > budget_of(runtime))
      return std::unexpected(EngineError::import_limit(required, budget_of(runtime)));
    if (auto ready = ensure_prepared(); !ready) return std::unexpected(std::move(ready.error()));
    const std::uint64_t dry_end = std::min(span.end, clip.asset->source_frames);
    const auto shared_plan = std::make_shared<const pitch::HarmonyVoicePlan>(*plan);
    VoiceStretchRequest stretch;
    stretch.previous = previous.get();
    stretch.plan = shared_plan;
    stretch.dry = {std::min(span.start, dry_end), dry_end};
    stretch.map = std::make_shared<const resample::TimeMap>(clip.clip->time_map);
    stretch.changed = changed;
    stretch.render_dry = render_dry;
    stretch.finish = [&](pcm::AudioBuffer dry) {
      return render_clip_window(*window, share(std::move(dry)), runtime.render_workers(),
                                *scope.token);
    };
    if (window->planned) stretch.windows = window->planned->plan.windows;
    if (own_transients && dry_source && window->planned) {
      stretch.dry_source = *dry_source;
      stretch.render_window = [&] {
        return render_voice_window(*window, stretch.dry, dry_block, render_dry,
                                   runtime.render_workers(), *scope.token);
      };
    }
    // The result is patched range by range where its frames depend on known
    // source frames: the dry voice itself, or a planned stretch (each of its
    // windows reads only its own support), at the clip's rate; a converting
    // window converts again only the output frames that hear a patched frame.
    if (!window->profile || window->planned) {
      const FrameSpan dry_span = stretch.dry;
      const FrameSpan staged = window->stretch_window;
      const std::uint64_t frames = staged.end - staged.start;
      if (!window->profile) {
        stretch.affected = [dry_span](const std::vector<FrameSpan>& changed) {
          std::vector<FrameSpan> out;
          for (const FrameSpan& r : changed) {
            const std::uint64_t a = std::max(r.start, dry_span.start);
            const std::uint64_t b = std::min(r.end, dry_span.end);
            if (a < b) out.push_back({a - dry_span.start, b - dry_span.start});
          }
          return out;
        };
        stretch.render_part = [&, dry_span](std::uint64_t a, std::uint64_t b) {
          return stretch.render_dry(a + dry_span.start, b + dry_span.start);
        };
      } else {
        stretch.windows_compared = true;
        stretch.affected = [&, frames, staged](const std::vector<FrameSpan>& changed) {
          std::vector<FrameSpan> out;
          for (const resample::StretchWindow& w : window->planned->plan.windows) {
            const FrameSpan support =
                resample::window_support(*window->profile, w, 0, w.render_end - w.render_start);
            // Over refreshed dry pages or a moved warp a window may be planned anew.
            const bool known = std::ranges::find(previous->windows, w) != previous->windows.end();
            const bool touched = !known || std::ranges::any_of(changed, [&](const FrameSpan& r) {
              return r.start < support.end && support.start < r.end;
            });
            const std::uint64_t a = std::max(w.render_start, staged.start);
            const std::uint64_t b = std::min(w.render_end, staged.end);
            if (touched && a < b)
              out.push_back({a - staged.start, std::min(b - staged.start, frames)});
          }
          return out;
        };
        stretch.render_part = [&, staged](
                                  std::uint64_t a,
                                  std::uint64_t b) -> std::expected<pcm::AudioBuffer, EngineError> {
          // At the clip's rate: a converting window converts it afterwards.
          const WindowRequest part{clip.asset->sample_rate, staged.start + a, staged.start + b};
          auto sub =
              plan_clip_window(clip.asset->sample_rate, clip.clip->time_map, part, false, provider);
          if (!sub) return std::unexpected(std::move(sub.error()));
          const FrameSpan reads = sub->source_range();
          const std::uint64_t reads_end = std::min(reads.end, clip.asset->source_frames);
          auto dry = stretch.render_dry(std::min(reads.start, reads_end), reads_end);
          if (!dry) return std::unexpected(std::move(dry.error()));
          auto out = render_clip_window(*sub, share(std::move(*dry)), runtime.render_workers(),
                                        *scope.token);
          if (!out) return std::unexpected(std::move(out.error()));
          return pcm::AudioBuffer(**out);
        };
      }
    }
    if (stretch.render_part && window->conversion_active) {
      const FrameSpan staged = window->stretch_window;
      stretch.reconvert = [&, staged, local_start](const pcm::AudioBuffer& previous_result,
                                                   const std::vector<FrameSpan>& reached) {
        std::vector<FrameSpan> changed;
        changed.reserve(reached.size());
        for (const FrameSpan& r : reached)
          changed.push_back({staged.start + r.start, staged.start + r.end});
        const StretchedReader stretched = [&, staged](std::uint64_t a, std::uint64_t b) {
          return stretch.render_part(a - staged.start, b - staged.start);
        };
        return reconvert_clip_window(*window, previous_result, local_start, changed, stretched,
                                     *scope.token);
      };
    }
    auto state = stretch_harmony_voice(stretch, *scope.token);
    if (!state) return std::unexpected(std::move(state.error()));
    rendered = state->result;
    if (!scope.token->is_cancelled()) {
      // The result is shared with the rendered-audio slot, which charges it.
      const std::uint64_t weight = voice_state_size(*state);
      runtime.voice_attacks.insert(
          *state_key, std::make_shared<const VoiceRenderState>(std::move(*state)), weight);
    }
    if (!scope.token->is_cancelled())
      runtime.rendered.insert(*key, rendered, held_bytes(*rendered));
  }
  auto mixed = harmony_voice_mix(std::move(rendered), voice.settings.mix.gain,
                                 voice.settings.mix.pan, track_gain, track_pan);
  if (!mixed) return std::unexpected(std::move(mixed.error()));
  mix::StemMix fader{mixed->gain, mixed->pan, voice.settings.mix.mute, voice.settings.mix.solo};
  return HarmonyVoiceResult{{std::move(mixed->audio), start}, fader};
}

std::expected<ProjectMix, EngineError> render_project_mix(
    RenderRuntime& runtime, const JobContext& job, const ProjectRenderRequest& request,
    std::optional<std::pair<std::uint64_t, std::uint64_t>> metering, std::uint64_t stage,
    const pcm::CancelToken& token) {
  if (!job.snapshot.project)
    return std::unexpected(EngineError::invalid_input("project is absent"));
  const Project& project = *job.snapshot.project;
  RenderScope scope{&runtime, &project, project.render, request.plan.corrected, &token};
  if (request.quality == kQualityPreview) scope.settings.quality = ExportStage::Preview;
  if (request.quality == kQualityFinal) scope.settings.quality = ExportStage::Final;

  auto plan = plan_harmony_render(project, request.plan);
  if (!plan) return std::unexpected(std::move(plan.error()));
  const auto [o, t] = plan->output_range;
  if (metering &&
      !(o <= metering->first && metering->first <= metering->second && metering->second <= t))
    return std::unexpected(EngineError::invalid_input("metering range is outside the render"));
  const std::uint64_t budget = budget_of(runtime);
  const std::uint64_t length_bytes = mul(t - o, 8);
  if (length_bytes > budget)
    return std::unexpected(EngineError::import_limit(length_bytes, budget));

  std::uint64_t held = 0;
  auto hold = [&](const pcm::AudioBuffer& buffer) -> std::expected<void, EngineError> {
    held = add(held, held_bytes(buffer));
    if (held > budget) return std::unexpected(EngineError::import_limit(held, budget));
    return {};
  };
  std::map<const AudioAsset*, std::shared_ptr<const pcm::AudioBuffer>> decoded;
  std::vector<MixInput> inputs;
  for (const RenderPlanEntry& entry : plan->entries) {
    if (token.is_cancelled()) return std::unexpected(EngineError::cancelled());
    auto& pcm = decoded[entry.asset];
    if (!pcm) {
      auto fresh = decode_asset(runtime, project, *entry.asset, token);
      if (!fresh) return std::unexpected(std::move(fresh.error()));
      pcm = std::move(*fresh);
      if (auto fits = hold(*pcm); !fits) return std::unexpected(std::move(fits.error()));
    }
    if (auto resolved = project.resolve_clip(entry.track->id, entry.clip->id); !resolved)
      return std::unexpected(EngineError(std::move(resolved.error())));
    const ClipRenderInput clip{entry.track, entry.clip,
                               entry.asset, job.analysis_of(entry.asset->id),
                               pcm,         entry.lead_extent};
    // Previewing a selection of one harmony voice renders the corrected lead
    // its voices are planned from for the same window too, when the working
    // memory allows, so that going back to the whole mix finds it cached.
    if (request.plan.voice != 0 && request.plan.range &&
        scope.settings.quality == ExportStage::Preview && scope.corrected && clip.analysis &&
        !entry.clip->voices.empty()) {
      const std::uint64_t largest =
          std::max({clip.pcm->frames(), clip.span.end - clip.span.start, t - o});
      if (add(held, mul(mul(24, clip.pcm->channels()), largest)) <= budget) {
        auto lead = render_lead_window(scope, clip, o, t);
        if (!lead) return std::unexpected(std::move(lead.error()));
      }
    }
    if (request.plan.voice == 0) {
      auto lead = render_lead_window(scope, clip, o, t);
      if (!lead) return std::unexpected(std::move(lead.error()));
      if (*lead) {
        if (auto fits = hold(*(*lead)->audio); !fits)
          return std::unexpected(std::move(fits.error()));
        const float gain = std::pow(10.0f, entry.track->gain_db / 20.0f);
        inputs.push_back(
            {{(*lead)->audio, (*lead)->position, {gain, entry.track->pan}}, entry.track->id});
      }
    }
    if (!plan->harmony_extents) continue;
    const float track_gain = std::pow(10.0f, entry.track->gain_db / 20.0f);
    for (const pitch::VoiceSpec& voice : entry.clip->voices) {
      if (request.plan.voice != 0 && voice.id != request.plan.voice) continue;
      if (token.is_cancelled()) return std::unexpected(EngineError::cancelled());
      auto rendered = render_harmony_voice(scope, clip, voice, track_gain, entry.track->pan, o, t);
      if (!rendered) return std::unexpected(std::move(rendered.error()));
      if (!*rendered) continue;
      if (auto fits = hold(*(*rendered)->placed.audio); !fits)
        return std::unexpected(std::move(fits.error()));
      inputs.push_back({{(*rendered)->placed.audio, (*rendered)->placed.position, (*rendered)->mix},
                        entry.track->id});
    }
  }

  auto entries = group_mix_inputs(
      inputs, {request.group_by_track, scope.settings.sample_rate, o, t, budget, stage}, token);
  if (!entries) return std::unexpected(std::move(entries.error()));
  auto stems = mixdown_stems(*entries);
  if (!stems) return std::unexpected(std::move(stems.error()));
  const MixSelectionParams whole{o, t, scope.settings.sample_rate, std::nullopt, budget};
  auto mixed = render_mixdown_selection(whole, *stems, token);
  if (!mixed) return std::unexpected(std::move(mixed.error()));
  ProjectMix out{std::move(mixed->audio), o, mixed->peak, mixed->clipped_samples,
                 scope.settings.quality};
  if (metering && *metering != std::pair{o, t}) {
    const MixSelectionParams metered{metering->first, metering->second, scope.settings.sample_rate,
                                     std::nullopt, budget};
    auto levels = render_mixdown_selection(metered, *stems, token);
    if (!levels) return std::unexpected(std::move(levels.error()));
    out.peak = levels->peak;
    out.clipped_samples = levels->clipped_samples;
  }
  return out;
}

}  // namespace ludmark
