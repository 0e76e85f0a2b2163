/*
 * Finds which source frames a harmony voice needs for a stretch of output, renders voice blocks,
 * and prepares the lead that a voice plan is built on. Windows are traced backwards: from output
 * through the clip's map to clip source, then through the plan's own map, then to the guide
 * window. The stretched variants take the same path but widen the first two windows for WSOLA.
 * Lead preparation runs the other way, from analysis and optional correction to notes, contour and
 * curve, which then feed the plan.
 */
#include "ludmark/service/render/voice_block.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/invariant.h"
#include "fx/formant/plan.h"
#include "ludmark/service/render/voice_stretch.h"
#include "pitch/voices/voice_render.h"
#include "resample/wsola_profile.h"

namespace ludmark {

// The two stages run in a fixed order: the render stage's answer is the input of the source stage,
// so they cannot be swapped or run side by side.
std::expected<FrameSpan, EngineError> map_clip_window(const ClipWindowProfile& profile,
                                                      FrameSpan window,
                                                      const pcm::CancelToken& token) {
  auto rendered = profile.render.map(window, token);
  if (!rendered) return std::unexpected(std::move(rendered.error()));
  return profile.source.map(*rendered, token);
}

// An empty optional means the window lies wholly outside the extent, which is not an error. With
// an extent of 100-500, a window of 50-200 is clamped to 100-200 and mapped, while 600-700 gives
// nothing.
std::expected<std::optional<FrameSpan>, EngineError> clip_window_in_extent(
    const ClipWindowProfile& profile, const ClipWindowRequest& request,
    const pcm::CancelToken& token) {
  const WindowStage& stage = request.in_source ? profile.source : profile.render;
  const FrameSpan extent = stage.extent;
  const FrameSpan w = request.window;
  // Both comparisons are strict, so a window that only touches the extent still goes on: 500-600
  // against 100-500 becomes the empty window 500-500 and is mapped.
  if (extent.end < w.start || w.end < extent.start) return std::optional<FrameSpan>();
  const FrameSpan clamped{std::clamp(w.start, extent.start, extent.end),
                          std::clamp(w.end, extent.start, extent.end)};
  auto mapped = request.in_source ? profile.source.map(clamped, token)
                                  : map_clip_window(profile, clamped, token);
  if (!mapped) return std::unexpected(std::move(mapped.error()));
  return std::optional<FrameSpan>(*mapped);
}

namespace {

constexpr std::uint64_t kNoLimit = ~std::uint64_t{0};

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) noexcept {
  return a > kNoLimit - b ? kNoLimit : a + b;
}

// What a WSOLA grain at `rate` may read beyond the frames it places.
std::expected<std::uint64_t, EngineError> stretch_margin(std::uint32_t rate) {
  auto profile = resample::WsolaProfile::create(rate);
  if (!profile) return std::unexpected(EngineError(profile.error()));
  return profile->window_len + profile->search_radius;
}

// `span` widened by `margin` each side, its end kept within `limit` (unless it
// already lies beyond it).
FrameSpan widen(FrameSpan span, std::uint64_t margin, std::uint64_t limit) noexcept {
  const std::uint64_t start = span.start > margin ? span.start - margin : 0;
  // With a margin of 150 and a limit of 300, the span 100-200 becomes 0-300. A span ending at 400
  // keeps its end of 400, since the limit must not cut off what was asked for.
  const std::uint64_t end = std::min(add_saturating(span.end, margin), std::max(limit, span.end));
  return {start, end};
}

// A map with fewer than two markers has no segment and so no end to respect; widening is then
// bounded only by saturation.
std::uint64_t map_limit(const resample::TimeMap& map) noexcept {
  return map.size() < 2 ? kNoLimit : map.source_end();
}

// Chains the three windows, each step taking the result of the one before. The two callables
// decide whether margins are added, so clip_windows and stretched_clip_windows share the order of
// steps and the error handling.
template <class SourceWindow, class RenderWindow>
std::expected<ClipWindows, EngineError> windows_of(const pitch::HarmonyVoicePlan& plan,
                                                   std::uint64_t start, std::uint64_t end,
                                                   SourceWindow&& source_window,
                                                   RenderWindow&& render_window) {
  auto source = source_window(FrameSpan{start, end});
  if (!source) return std::unexpected(std::move(source.error()));
  // A reversed window here is a broken promise of the mapping code, not bad input, so it is
  // reported as an invariant failure and not as an EngineError.
  if (source->end < source->start) base::fail_invariant("ordered clip window");
  auto render = render_window(*source);
  if (!render) return std::unexpected(std::move(render.error()));
  auto guide = pitch::voice_render_window(plan, render->start, render->end);
  if (!guide) return std::unexpected(EngineError(std::move(guide.error())));
  return ClipWindows{*source, *render, FrameSpan{guide->first, guide->second}};
}

}  // namespace

// Takes a span on the render side of a map back to the source frames behind it. The start is
// rounded down and the end up, so no partly used frame is lost. With markers at source 0, render 0
// and source 100, render 200, the span 51-101 gives 25-51.
FrameSpan source_span_under(const resample::TimeMap& map, FrameSpan render) noexcept {
  const auto m = map.markers();
  if (m.size() < 2 || map.is_identity()) return render;
  // Render frame r back to its source frame, rounded down (or up), inside the
  // segment that plays it; cut segments play no frames and are passed over.
  auto source_of = [&](std::uint64_t r, bool up) -> std::uint64_t {
    if (r >= map.render_end()) return map.source_end();
    for (std::size_t i = 1; i < m.size(); ++i) {
      const resample::WarpMarker& p = m[i - 1];
      const resample::WarpMarker& q = m[i];
      if (q.render == p.render) continue;
      // On a marker shared by two segments, a start belongs to the segment that begins there and
      // an end to the one that finishes there. Otherwise an end on a cut would pull in source from
      // beyond the cut.
      const bool inside = up ? (p.render < r && r <= q.render) : (p.render <= r && r < q.render);
      if (!inside) continue;
      // The product of two 64-bit distances can need more than 64 bits, so it is formed in 128
      // bits before the division.
      const unsigned __int128 num =
          static_cast<unsigned __int128>(r - p.render) * (q.source - p.source);
      const std::uint64_t den = q.render - p.render;
      const unsigned __int128 offset = up ? (num + den - 1) / den : num / den;
      return p.source + static_cast<std::uint64_t>(offset);
    }
    // Reached when the position lies before the first segment, or when an end falls exactly on the
    // first marker.
    return m.front().source;
  };
  const std::uint64_t start = source_of(render.start, false);
  // An empty span on a cut can come out reversed. If source 100 jumps to 300 at render 100, the
  // span 100-100 gives a start of 300 and an end of 100; the maximum turns this into the empty
  // span 300-300.
  return {start, std::max(start, source_of(render.end, true))};
}

std::expected<FrameSpan, EngineError> source_window_for_clip(std::uint32_t rate,
                                                             const ClipWarp& clip,
                                                             FrameSpan range,
                                                             const pcm::CancelToken& token) {
  if (token.is_cancelled()) return std::unexpected(EngineError::cancelled());
  // The map's markers count frames at the clip's own rate, so the range has to be converted before
  // it is looked up, not after.
  if (rate != clip.rate) {
    auto start = convert_position(range.start, rate, clip.rate);
    if (!start) return std::unexpected(std::move(start.error()));
    auto end = convert_position(range.end, rate, clip.rate);
    if (!end) return std::unexpected(std::move(end.error()));
    range = {*start, *end};
  }
  return source_span_under(*clip.map, range);
}

std::expected<FrameSpan, EngineError> stretched_source_window_for_clip(
    std::uint32_t rate, const ClipWarp& clip, FrameSpan range, const pcm::CancelToken& token) {
  auto window = source_window_for_clip(rate, clip, range, token);
  if (!window) return window;
  auto margin = stretch_margin(clip.rate);
  if (!margin) return std::unexpected(std::move(margin.error()));
  // The margin is counted at the clip's rate, as the window is by now, so the two can be added
  // directly.
  return widen(*window, *margin, map_limit(*clip.map));
}

// The clip's source frames are the render side of the plan's map, so the same backward step used
// for the clip's map serves a second time here.
std::expected<FrameSpan, EngineError> render_window_for_clip(const pitch::HarmonyVoicePlan& plan,
                                                             FrameSpan source,
                                                             const pcm::CancelToken& token) {
  if (token.is_cancelled()) return std::unexpected(EngineError::cancelled());
  return source_span_under(plan.time_map, source);
}

std::expected<FrameSpan, EngineError> stretched_render_window_for_clip(
    const pitch::HarmonyVoicePlan& plan, std::uint32_t clip_rate, FrameSpan source,
    const pcm::CancelToken& token) {
  auto window = render_window_for_clip(plan, source, token);
  if (!window) return window;
  auto margin = stretch_margin(clip_rate);
  if (!margin) return std::unexpected(std::move(margin.error()));
  return widen(*window, *margin, map_limit(plan.time_map));
}

std::expected<ClipWindows, EngineError> clip_windows(const ClipWarp& clip,
                                                     const pitch::HarmonyVoicePlan& plan,
                                                     std::uint64_t start, std::uint64_t end,
                                                     const pcm::CancelToken& token) {
  const std::uint32_t rate = plan.curve.rate();
  return windows_of(
      plan, start, end,
      [&](FrameSpan range) { return source_window_for_clip(rate, clip, range, token); },
      [&](FrameSpan source) { return render_window_for_clip(plan, source, token); });
}

std::expected<ClipWindows, EngineError> stretched_clip_windows(const ClipWarp& clip,
                                                               const pitch::HarmonyVoicePlan& plan,
                                                               std::uint64_t start,
                                                               std::uint64_t end,
                                                               const pcm::CancelToken& token) {
  const std::uint32_t rate = plan.curve.rate();
  return windows_of(
      plan, start, end,
      [&](FrameSpan range) { return stretched_source_window_for_clip(rate, clip, range, token); },
      [&](FrameSpan source) {
        return stretched_render_window_for_clip(plan, clip.rate, source, token);
      });
}

// Renders the voice between start and end, then applies the removed gain. An error from the stem
// or the workers is returned before any gain is touched.
std::expected<pcm::AudioBuffer, EngineError> render_voice_block(
    const VoiceBlockSpec& spec, std::uint64_t start, std::uint64_t end, const ChunkRender& stem,
    const GainCurve& removed, RenderWorkers& workers, const pcm::CancelToken& token) {
  std::expected<pcm::AudioBuffer, EngineError> block;
  // Without a formant shift, or in a single pass, one call to the stem covers the whole range.
  // Otherwise the work is handed to the workers along with the block length that the formant plan
  // gives for this rate.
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
  // The block's first sample stands at position start, so start goes along with it; without it the
  // spans would be applied as if each block began at zero.
  if (!removed.spans.empty()) removed.apply(*block, start, spec.rate);
  return block;
}

std::expected<ClipWindowBlock, EngineError> render_clip_window_block(
    const ClipWindowProfile& profile, const VoiceBlockSpec& spec, std::uint64_t start,
    std::uint64_t end, const ChunkRender& stem, const GainCurve& removed, RenderWorkers& workers,
    const pcm::CancelToken& token) {
  auto block = render_voice_block(spec, start, end, stem, removed, workers, token);
  if (!block) return std::unexpected(std::move(block.error()));
  auto window = map_clip_window(profile, FrameSpan{start, end}, token);
  if (!window) return std::unexpected(std::move(window.error()));
  return ClipWindowBlock{std::move(*block), *window};
}

// Gives one pitch per note, in note order, from a contour that pairs with the frames by index.
// Callers rely on the result having as many entries as there are notes, so an unpitched note
// yields 0 and is not left out.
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
    // Remembers the last frame at or before the note's middle. It matters only for a note so short
    // that no frame falls inside it.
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
      // For an even count this takes the upper of the two middle values. The values 220, NaN and
      // 210 sort to 210, 220, NaN and give 220; with 220, NaN, NaN the median is NaN and the note
      // keeps its centre.
      const float median = values[values.size() / 2];
      // A note with frames inside it never drops to 0 here, even when the median is unvoiced. Only
      // a note without frames can, when the frame nearest before its middle is missing or
      // unvoiced.
      if (voiced(median)) hz = median;
    } else if (!at_middle || !voiced(contour[*at_middle])) {
      hz = 0.0f;
    }
    out.push_back(hz);
  }
  return out;
}

std::expected<pitch::SourcePitchCurve, EngineError> contour_pitch_curve(
    const ContourView& contour, std::uint32_t rate, std::uint64_t source_frames) {
  std::vector<pitch::PitchPoint> points;
  points.reserve(contour.frames.size());
  for (const ContourFrame& frame : contour.frames) {
    // Stopping at the first frame past the end relies on the frames being in rising order.
    if (frame.source_frame >= source_frames) break;
    // Positions must strictly rise, so of several frames at one position the first is kept.
    // Positions 0, 256, 256 and 512 with 512 source frames leave points at 0 and 256.
    if (!points.empty() && frame.source_frame <= points.back().position) continue;
    // An unvoiced frame still becomes a point, one without a pitch, so that the gap stays in the
    // curve.
    points.push_back({frame.source_frame,
                      frame.voiced ? pitch::PitchHz::from_hz(frame.pitch_hz) : std::nullopt});
  }
  auto curve = pitch::SourcePitchCurve::create(std::move(points), rate, source_frames);
  if (!curve) return std::unexpected(EngineError(curve.error()));
  return std::move(*curve);
}

std::expected<VoiceLead, EngineError> prepare_voice_lead(const VoiceInputClip& clip,
                                                         const pcm::CancelToken& token) {
  if (token.is_cancelled()) return std::unexpected(EngineError::cancelled());
  const AnalysisResult& analysis = *clip.analysis;
  // Notes edited on the clip count only for a corrected lead; an uncorrected one uses the notes of
  // the analysis.
  const pitch::NoteSequence& notes =
      clip.corrected && clip.clip->notes ? *clip.clip->notes : analysis.notes;
  std::optional<ContourView> corrected;
  if (clip.corrected) {
    RenderRequest request;
    request.corrected = true;
    auto correction =
        lead_correction(*clip.project, *clip.track, *clip.clip, analysis, notes, request, token,
                        false);
    if (!correction) return std::unexpected(std::move(correction.error()));
    corrected = std::move(correction->contour);
  }
  // Also taken when correction was asked for but produced no contour, so the analysed pitch serves
  // as the fallback.
  if (!corrected) {
    auto made = pitch::SourcePitchCurve::from_track(analysis.pitch);
    if (!made) return std::unexpected(EngineError(std::move(made.error())));
    return VoiceLead{notes, ContourView::of(analysis.pitch), std::move(*made)};
  }
  // One value per contour frame, with NaN for unvoiced, keeps the indices in step with the
  // analysis frames; dropping unvoiced entries would shift each later value onto the wrong frame.
  std::vector<float> values;
  values.reserve(corrected->frames.size());
  for (const ContourFrame& f : corrected->frames)
    values.push_back(f.voiced ? f.pitch_hz : std::numeric_limits<float>::quiet_NaN());
  const std::vector<float> hz = refresh_note_pitches(notes, analysis.pitch.frames, values);
  // Copying the whole sequence and clearing its notes keeps whatever else the sequence carries.
  // Notes whose refreshed pitch is not accepted are then left out, so the lead may hold fewer
  // notes than the clip.
  pitch::NoteSequence lead = notes;
  lead.notes.clear();
  for (std::size_t i = 0; i < notes.notes.size(); ++i) {
    auto pitch = pitch::PitchHz::from_hz(hz[i]);
    if (!pitch) continue;
    pitch::Note note = notes.notes[i];
    note.center = *pitch;
    lead.notes.push_back(std::move(note));
  }
  auto curve = contour_pitch_curve(*corrected, clip.asset->sample_rate, clip.asset->source_frames);
  if (!curve) return std::unexpected(std::move(curve.error()));
  return VoiceLead{std::move(lead), std::move(*corrected), std::move(*curve)};
}

std::expected<VoiceInput, EngineError> prepare_voice_input(const VoiceInputClip& clip,
                                                           const pitch::VoiceSpec& voice,
                                                           const pcm::CancelToken& token) {
  auto lead = prepare_voice_lead(clip, token);
  if (!lead) return std::unexpected(std::move(lead.error()));
  // The plan is made from the lead's notes and curve, so it has to be finished before they are
  // moved into the result.
  auto plan = harmony_plan_error(pitch::plan_harmony_voices(
      voice, lead->notes, lead->curve, clip.project->tuning.concert_pitch_hz, token));
  if (!plan) return std::unexpected(std::move(plan.error()));
  return VoiceInput{std::move(lead->notes), std::move(lead->contour), std::move(lead->curve),
                    std::move(*plan)};
}

}  // namespace ludmark
