#include "ludmark/service/render/lead_request.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ludmark {

namespace {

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

bool same_cents(double a, double b) noexcept {
  return (std::isnan(a) && std::isnan(b)) || a == b;
}

FrameSpan curve_span(const LeadCurve& curve) noexcept {
  if (curve.empty()) return {};
  return {curve.front().frame, curve.back().frame + 1};
}

// The entries of `a` that `b` lacks (both sorted), as ranges.
template <class T, class Less, class Range>
void missing_from(std::vector<T> a, std::vector<T> b, Less less, Range range,
                  std::vector<FrameSpan>& out) {
  std::ranges::sort(a, less);
  std::ranges::sort(b, less);
  std::vector<T> only;
  std::ranges::set_difference(a, b, std::back_inserter(only), less);
  for (const T& t : only) out.push_back(range(t));
}

}  // namespace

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

std::expected<std::vector<FrameSpan>, EngineError> correction_change_ranges(
    const LeadCorrectionInputs& stored, const LeadCorrectionInputs& current,
    const pitch::PreparedSource*) {
  const LeadCurve* a = stored.curve.get();
  const LeadCurve* b = current.curve.get();
  if (!a && !b) return std::vector<FrameSpan>();
  if (!a || !b) return merged({curve_span(a ? *a : *b)});
  const bool same_frames =
      a->size() == b->size() && std::ranges::equal(*a, *b, [](const auto& x, const auto& y) {
        return x.frame == y.frame;
      });
  if (!same_frames) return merged({curve_span(*a), curve_span(*b)});
  std::vector<FrameSpan> out;
  for (std::size_t i = 0; i < a->size(); ++i) {
    if (same_cents((*a)[i].cents, (*b)[i].cents)) continue;
    const std::uint64_t from = (*a)[i == 0 ? 0 : i - 1].frame;
    const std::uint64_t to = i + 1 < a->size() ? (*a)[i + 1].frame : (*a)[i].frame + 1;
    out.push_back({from, to});
  }
  return merged(std::move(out));
}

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
  return {correction_change_ranges, correction_point_change_ranges, edit_entry_change_ranges};
}

}  // namespace ludmark
