/*
 * Records what a lead render was made from and works out which frames differ between two such
 * records. lead_request_of takes the snapshot, the functions handed out by lead_comparisons
 * compare its parts, and lead_window_changes does the same for a window's contour, gain and
 * formant stages. Ranges are half-open and go through one merge before they are returned, so
 * results are sorted and do not overlap. lead_window_key names a window for the cache.
 */
#include "ludmark/service/render/lead_request.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "ludmark/service/render/voice_block.h"
#include "pitch/synthesis/geometry.h"

namespace ludmark {

namespace {

// Sorts, drops empty ranges and joins those that overlap or touch: 0..5 and 5..9 become 0..9.
std::vector<FrameSpan> merged(std::vector<FrameSpan> spans) {
  std::ranges::sort(spans, [](const FrameSpan& a, const FrameSpan& b) {
    return a.start < b.start || (a.start == b.start && a.end < b.end);
  });
  std::vector<FrameSpan> out;
  for (const FrameSpan& s : spans) {
    if (s.start >= s.end) continue;
    if (!out.empty() && s.start <= out.back().end)
      out.back().end = std::max(out.back().end, s.end);
    else
      out.push_back(s);
  }
  return out;
}

// NaN marks an unvoiced frame and does not equal itself, so a plain comparison would report each
// unvoiced frame as changed.
bool same_cents(double a, double b) noexcept {
  return (std::isnan(a) && std::isnan(b)) || a == b;
}

// From the first point to one past the last, which assumes points in rising frame order.
FrameSpan curve_span(const LeadCurve& curve) noexcept {
  if (curve.empty()) return {};
  return {curve.front().frame, curve.back().frame + 1};
}

// The entries of `a` that `b` lacks (both sorted), as ranges.
template <class T, class Less, class Range>
void missing_from(std::vector<T> a, std::vector<T> b, Less less, Range range,
                  std::vector<FrameSpan>& out) {
  // The set difference needs both lists sorted by the same order. They are taken by value, so the
  // caller's lists keep theirs. Repeats count: an entry held twice in `a` and once in `b` is
  // reported once.
  std::ranges::sort(a, less);
  std::ranges::sort(b, less);
  std::vector<T> only;
  std::ranges::set_difference(a, b, std::back_inserter(only), less);
  for (const T& t : only) out.push_back(range(t));
}

}  // namespace

// One point per contour frame, in cents relative to `a4`: with 440 Hz, 880 Hz gives 1200. Frames
// without pitch become NaN points and are not dropped, so the frame lists of two curves can still
// be matched.
LeadCurve lead_curve_of(const ContourView& contour, double a4) {
  LeadCurve curve;
  curve.reserve(contour.frames.size());
  for (const ContourFrame& f : contour.frames) {
    const double cents = f.voiced && f.pitch_hz > 0.0f
                             ? 1200.0 * std::log2(static_cast<double>(f.pitch_hz) / a4)
                             : std::numeric_limits<double>::quiet_NaN();
    curve.push_back({f.source_frame, cents});
  }
  return curve;
}

// Gathers the render's inputs by value, except the curve, which is shared and stays null without a
// corrected contour. Gain spans and note formants go into one list of edits.
LeadRequest lead_request_of(const Clip& clip, const pitch::NoteSequence* notes,
                            const ContourView* corrected, const LeadStages* stages,
                            const fx::FormantSettings& formant, const pcm::AudioBuffer& source,
                            bool corrected_render, double a4) {
  LeadRequest request;
  request.off = !corrected_render;
  request.channels = source.channels();
  request.samples = source.samples.size();
  request.correction.formant = formant;
  if (corrected) request.correction.curve = std::make_shared<const LeadCurve>(lead_curve_of(*corrected, a4));
  // Finds a note's frames by its id; an id that is not in the notes gives nothing, and its formant
  // entry is then left out.
  auto range_of = [&](pitch::NoteId id) -> std::optional<FrameSpan> {
    if (!notes) return std::nullopt;
    for (const pitch::Note& n : notes->notes)
      if (n.id == id) return FrameSpan{n.range.start, n.range.end};
    return std::nullopt;
  };
  if (stages)
    for (const GainSpan& g : stages->gain.spans)
      request.correction.edits.push_back({g.start, g.end, g.gain, 0.0});
  for (const NoteFormant& f : clip.note_formants)
    if (auto r = range_of(f.note))
      request.correction.edits.push_back(
          {r->start, r->end, f.settings.shift_semitones, f.settings.preserve});
  request.flag = stages != nullptr && !stages->empty();
  return request;
}

// Compares the two pitch curves point by point when both have the same frames. No curve on either
// side means no change.
std::expected<std::vector<FrameSpan>, EngineError> correction_change_ranges(
    const LeadCorrectionInputs& stored, const LeadCorrectionInputs& current,
    const pitch::PreparedSource*) {
  const LeadCurve* a = stored.curve.get();
  const LeadCurve* b = current.curve.get();
  if (!a && !b) return std::vector<FrameSpan>();
  // With a curve on one side only, all frames it covers have changed.
  if (!a || !b) return merged({curve_span(a ? *a : *b)});
  const bool same_frames =
      a->size() == b->size() && std::ranges::equal(*a, *b, [](const auto& x, const auto& y) {
        return x.frame == y.frame;
      });
  // Curves on different frames cannot be paired point by point, so the full extent of both is
  // reported.
  if (!same_frames) return merged({curve_span(*a), curve_span(*b)});
  std::vector<FrameSpan> out;
  for (std::size_t i = 0; i < a->size(); ++i) {
    if (same_cents((*a)[i].cents, (*b)[i].cents)) continue;
    // A changed point affects the stretch up to both neighbours: with points at 100, 200 and 300,
    // a change at 200 gives 100..300. The last point ends one frame past itself.
    const std::uint64_t from = (*a)[i == 0 ? 0 : i - 1].frame;
    const std::uint64_t to = i + 1 < a->size() ? (*a)[i + 1].frame : (*a)[i].frame + 1;
    out.push_back({from, to});
  }
  return merged(std::move(out));
}

// Looks for missing entries in both directions, so an edit moved from 0..100 to 500..600 reports
// both places.
std::vector<FrameSpan> edit_entry_change_ranges(const std::vector<LeadEditEntry>& stored,
                                                const std::vector<LeadEditEntry>& current) {
  auto less = [](const LeadEditEntry& x, const LeadEditEntry& y) {
    return std::tie(x.start, x.end, x.first, x.second) < std::tie(y.start, y.end, y.first, y.second);
  };
  auto range = [](const LeadEditEntry& e) { return FrameSpan{e.start, e.end}; };
  std::vector<FrameSpan> out;
  missing_from(stored, current, less, range, out);
  missing_from(current, stored, less, range, out);
  return merged(std::move(out));
}

// Works like the edit comparison, but each point covers just its own frame.
std::vector<FrameSpan> correction_point_change_ranges(
    const std::vector<LeadCorrectionPoint>& stored,
    const std::vector<LeadCorrectionPoint>& current) {
  auto less = [](const LeadCorrectionPoint& x, const LeadCorrectionPoint& y) {
    return std::tie(x.frame, x.cents, x.strength) < std::tie(y.frame, y.cents, y.strength);
  };
  auto range = [](const LeadCorrectionPoint& p) { return FrameSpan{p.frame, p.frame + 1}; };
  std::vector<FrameSpan> out;
  missing_from(stored, current, less, range, out);
  missing_from(current, stored, less, range, out);
  return merged(std::move(out));
}

LeadComparisons lead_comparisons() {
  // Filled by position, so the order here must follow the order of the struct's fields.
  return {correction_change_ranges, correction_point_change_ranges, edit_entry_change_ranges};
}

// Hashes what identifies the window in a fixed order. Changing that order or the tag gives new
// keys, and entries stored under the old ones are no longer found.
std::expected<CacheKey, EngineError> lead_window_key(const AssetFingerprint& fingerprint,
                                                     const ClipId& clip,
                                                     const std::optional<base::Sha256Digest>& analysis,
                                                     const RenderSettings& render,
                                                     std::uint64_t start, std::uint64_t end) {
  return cache_key("ludmark/lead-window-v1", [&](base::json::Writer& w) {
    AssetFingerprintCodec::write(w, fingerprint);
    w.string(base::to_string(clip.uuid));
    if (analysis)
      write_digest(w, *analysis);
    else
      w.null();
    RenderSettingsCodec::write(w, render);
    w.begin_array();
    w.unsigned_integer(start);
    w.unsigned_integer(end);
    w.end_array();
  });
}

// There are three outcomes: an error, no value when the two states cannot be compared range by
// range, and a list of changed ranges, which is empty when nothing changed.
std::expected<std::optional<std::vector<FrameSpan>>, EngineError> lead_window_changes(
    const LeadWindowState& stored, const std::optional<ContourView>& contour,
    const LeadStages& stages, const pitch::SourcePitchCurve* source) {
  using Out = std::optional<std::vector<FrameSpan>>;
  const LeadStages& old = stored.stages;
  if (stored.contour.has_value() != contour.has_value() || (contour && !source)) return Out();
  // These inputs reach the whole clip, so a difference in one of them cannot be narrowed to a
  // range.
  if ((old.formant != nullptr) != (stages.formant != nullptr) ||
      old.formant_base != stages.formant_base || old.rate != stages.rate ||
      old.source_frames != stages.source_frames)
    return Out();
  std::vector<FrameSpan> changed;
  if (contour) {
    // Both contours are converted with the same rate and length, which the checks above have shown
    // to be equal on both sides.
    auto before = contour_pitch_curve(*stored.contour, stages.rate, stages.source_frames);
    if (!before) return std::unexpected(std::move(before.error()));
    auto after = contour_pitch_curve(*contour, stages.rate, stages.source_frames);
    if (!after) return std::unexpected(std::move(after.error()));
    auto spans = pitch::changed_render_spans(*source, *before, *after, std::nullopt);
    if (!spans) return std::unexpected(EngineError(spans.error()));
    for (const auto& [a, b] : *spans) changed.push_back({a, b});
  }
  // A changed gain also moves the ramps around its bounds.
  const std::uint64_t ramp = stages.rate / 160 + 2;
  // At 48000 Hz the margin is 302 frames, just over the 288 of the ramp in GainCurve::apply. The
  // start is tested before subtracting because the frames are unsigned and would wrap below 0.
  for (const auto& [a, b] : changed_gain_spans(old.gain, stages.gain))
    changed.push_back({a > ramp ? a - ramp : 0, std::min(b + ramp, stages.source_frames)});
  auto less = [](const fx::NoteFormantSpan& x, const fx::NoteFormantSpan& y) {
    return std::tie(x.start, x.end, x.settings.shift_semitones, x.settings.preserve,
                    x.settings.pitch_envelope_shift_semitones) <
           std::tie(y.start, y.end, y.settings.shift_semitones, y.settings.preserve,
                    y.settings.pitch_envelope_shift_semitones);
  };
  auto range = [](const fx::NoteFormantSpan& f) { return FrameSpan{f.start, f.end}; };
  missing_from(old.formant_spans, stages.formant_spans, less, range, changed);
  missing_from(stages.formant_spans, old.formant_spans, less, range, changed);
  // Has to follow the gathering of all changes: a formant plan works on aligned blocks, so each
  // range is widened to them. Widened ranges can overlap, which the merge at the end resolves.
  if (stages.formant) {
    for (FrameSpan& r : changed) {
      if (r.start >= r.end) continue;
      auto aligned = fx::FormantPlan::aligned_range(stages.formant->geometry(),
                                                    stages.source_frames, r.start, r.end);
      if (!aligned) return std::unexpected(EngineError(aligned.error()));
      r = {aligned->first, aligned->second};
    }
  }
  return Out(merged(std::move(changed)));
}

}  // namespace ludmark
