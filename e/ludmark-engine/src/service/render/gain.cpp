/*
 * Turns note edits, leveling and deleted notes into a gain curve, a list of spans in source frames
 * sorted by start, and multiplies that curve into audio. build_gain_curve takes one gain per note
 * from its edit plus its leveling offset, then adds zero-gain spans where analysed notes are gone
 * from the edited list. A frame outside the spans has gain 1. gain_at and apply share one binary
 * search that relies on the sort, and changed_gain_spans compares two curves to find the frames
 * whose gain differs.
 */
#include "ludmark/service/render/gain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "base/invariant.h"
#include "service/span_boundaries.h"

namespace ludmark {
namespace {

// At least 1, so a buffer that reports no channels still gets a usable stride and one pass of the
// channel loops.
std::uint64_t channel_count(const pcm::AudioBuffer& buffer) noexcept {
  return std::max<std::uint64_t>(buffer.channels(), 1);
}

// Pins at the largest value, because a wrapped sum would turn a late frame into an early one.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

// Index of the first span whose end is past `frame`, or the span count.
std::size_t span_index(std::span<const GainSpan> spans, std::uint64_t frame) noexcept {
  // A binary search, so the ends must not fall along the list. Ends are exclusive: with spans
  // 0..10 and 10..20, frame 10 gives index 1.
  const auto it = std::partition_point(spans.begin(), spans.end(),
                                       [frame](const GainSpan& s) { return s.end <= frame; });
  return static_cast<std::size_t>(it - spans.begin());
}

std::vector<GainSpan> silent_spans(const std::vector<FrameRange>& regions) {
  std::vector<GainSpan> spans;
  spans.reserve(regions.size());
  for (const auto& [start, end] : regions) {
    spans.push_back({start, end, 0.0f});
  }
  return spans;
}

void sort_by_start(std::vector<GainSpan>& spans) {
  // Stable, so spans with the same start keep the order they were added in: in build_gain_curve a
  // note's own span stays ahead of a silent one.
  std::stable_sort(spans.begin(), spans.end(),
                   [](const GainSpan& a, const GainSpan& b) { return a.start < b.start; });
}

std::uint32_t source_rate(const ClipGainInputs& inputs) noexcept {
  return inputs.source != nullptr ? inputs.source->sample_rate : 0;
}

}  // namespace

// Pools the squares of all channels into one mean, so the result is a single level for the range
// and not one per channel. The range is cut to the buffer, and an empty or reversed one gives 0.
float rms_range(const pcm::AudioBuffer& buffer, std::uint64_t start, std::uint64_t end) noexcept {
  if (buffer.samples.empty()) {
    return 0.0f;
  }
  const std::uint64_t frames = buffer.frames();
  const std::uint64_t channels = channel_count(buffer);
  start = std::min(start, frames);
  end = std::min(end, frames);
  if (start >= end) {
    return 0.0f;
  }
  const std::uint64_t size = buffer.samples.size();
  double sum = 0.0;
  std::uint64_t count = 0;
  for (std::uint64_t c = 0; c < channels; ++c) {
    for (std::uint64_t f = start; f < end; ++f) {
      // With 2 channels of 100 frames, frame 5 of channel 1 is sample 105 when planar and 11 when
      // interleaved.
      const std::uint64_t index = buffer.planar ? c * frames + f : f * channels + c;
      if (index >= size) {
        continue;
      }
      const double s = buffer.samples[index];
      sum += s * s;
      ++count;
    }
  }
  // The minimum of 1 keeps the division defined when no sample was counted, which then gives 0.
  return static_cast<float>(std::sqrt(sum / static_cast<double>(std::max<std::uint64_t>(count, 1))));
}

// Leveling pulls each note's RMS level towards the median of the audible notes'.
// A note quieter than kLevelFloorOfMedian x the median (linear) counts as that
// floor; at full leveling the pull is kLevelingStrength of the distance in dB, and
// no note moves by more than kMaxLevelingOffsetDb.
constexpr float kLevelFloorOfMedian = 0.18f;
constexpr float kMaxLevelingOffsetDb = 8.5f;
constexpr float kLevelingStrength = 0.85f;
// A note's gain (its edit plus its leveling offset) stays inside the edit record's
// range; a gain smaller than kUnchangedGainDb leaves the note as it is.
constexpr float kMinNoteGainDb = -24.0f;
constexpr float kMaxNoteGainDb = 12.0f;
// In linear terms 0.02 dB is a factor of about 1.0023.
constexpr float kUnchangedGainDb = 0.02f;

// The result runs parallel to `notes`, and note_gain_lookup reads it by the same index, so both
// must get the same list. At full leveling with a median of 0.1, a note at 0.05 is 6.02 dB below
// and moves up by 0.85 of that, about 5.1 dB. A note at 0.01 counts as 0.018, which would give
// 12.7 dB and is cut to 8.5.
std::vector<float> leveling_offsets(std::span<const pitch::Note> notes,
                                    const pcm::AudioBuffer& source, float leveling) {
  std::vector<float> offsets(notes.size(), 0.0f);
  // NaN leveling counts as none, like a negative one.
  const float e = std::isnan(leveling) ? 0.0f : std::clamp(leveling, 0.0f, 1.0f);
  if (e < 0.01f || notes.empty()) {
    return offsets;
  }
  std::vector<float> levels;
  levels.reserve(notes.size());
  for (const auto& note : notes) {
    levels.push_back(rms_range(source, note.range.start, note.range.end));
  }
  std::vector<float> audible;
  for (float level : levels) {
    // Near-silent notes stay out, or they would drag the median down. NaN fails this test too,
    // which matters because the sort below needs values that can be ordered.
    if (level > 1e-4f) {
      audible.push_back(level);
    }
  }
  if (audible.empty()) {
    return offsets;
  }
  std::sort(audible.begin(), audible.end());
  // With an even count this is the upper of the two middle values: four levels give the third
  // smallest.
  const float median = std::max(audible[audible.size() / 2], 0.001f);
  // Above zero in any case, so the division and the logarithm below stay finite for a silent note.
  const float floor = std::max(kLevelFloorOfMedian * median, 1e-4f);
  // The limit shrinks with the leveling amount, to 4.25 dB at one half, but not below 0.5 dB.
  const float limit = std::clamp(kMaxLevelingOffsetDb * e, 0.5f, kMaxLevelingOffsetDb);
  const float strength = kLevelingStrength * e;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const float level = std::isnan(levels[i]) ? floor : std::max(levels[i], floor);
    offsets[i] = std::clamp(strength * 20.0f * std::log10(median / level), -limit, limit);
  }
  return offsets;
}

// Adds the edit's gain and the leveling offset in dB and converts the sum to a linear factor: an
// edit of +3 dB with an offset of -1 dB gives 2 dB, a factor of about 1.26. Without a result the
// note gets no span, which reads as gain 1.
std::optional<GainSpan> note_gain_lookup(const GainContext& context, std::size_t index,
                                         const pitch::Note& note) noexcept {
  float a = 0.0f;
  const auto edit = std::find_if(context.edits.begin(), context.edits.end(),
                                 [&](const pitch::NoteEdit& e) { return e.id == note.id; });
  if (edit != context.edits.end() && std::isfinite(edit->gain_db)) {
    a = edit->gain_db;
  }
  // An index past the offsets counts as 0 dB, which covers the empty list used when there is no
  // source audio.
  const float b = index < context.offsets.size() ? context.offsets[index] : 0.0f;
  const float g = std::clamp(a + b, kMinNoteGainDb, kMaxNoteGainDb);
  // The clamp lets NaN through, so the finite test has to come after it.
  if (!std::isfinite(g) || std::fabs(g) < kUnchangedGainDb) {
    return std::nullopt;
  }
  return GainSpan{note.range.start, note.range.end, std::pow(10.0f, g / 20.0f)};
}

// Walks each analysed note and collects the stretches no edited note covers. At 44100 Hz an
// analysed note 1000..5000 with an edited note at 2000..3000 leaves 1000..2000 and 3000..5000.
// Without either list there is nothing to compare and the result is empty.
std::vector<FrameRange> removed_note_regions(const pitch::NoteSequence* edited,
                                             const pitch::NoteSequence* analysed,
                                             std::uint32_t sample_rate) {
  std::vector<FrameRange> regions;
  if (edited == nullptr || analysed == nullptr) {
    return regions;
  }
  const double rate = std::max<double>(sample_rate, 8000.0);
  // Stretches under 10 ms are ignored, which is 480 frames at 48000 Hz. A rate below 8000, also
  // the 0 given for a missing source, counts as 8000.
  const auto min_gap = std::max<std::uint64_t>(64, static_cast<std::uint64_t>(std::llround(rate * 0.01)));
  const auto& kept = edited->notes;
  for (const auto& note : analysed->notes) {
    const std::uint64_t e = note.range.end;
    // `p` is the first frame of the analysed note not yet accounted for; it moves to the end of
    // each edited note that reaches past it.
    std::uint64_t p = note.range.start;
    for (const auto& other : kept) {
      if (other.range.end <= p) {
        continue;
      }
      const std::uint64_t g = other.range.start;
      // Stopping here is right only while the edited notes are ordered by start.
      if (g >= e) {
        break;
      }
      if (p < g && g - p >= min_gap) {
        regions.emplace_back(p, g);
      }
      p = other.range.end;
    }
    if (p < e && e - p >= min_gap) {
      regions.emplace_back(p, e);
    }
  }
  // The merge below looks only at the last merged region, so starts must rise.
  std::stable_sort(regions.begin(), regions.end(),
                   [](const FrameRange& a, const FrameRange& b) { return a.first < b.first; });
  std::vector<FrameRange> merged;
  merged.reserve(regions.size());
  for (const auto& region : regions) {
    // Regions up to half the minimum gap apart become one, 240 frames at 48000 Hz, so no short
    // burst of sound is left between two silences.
    if (!merged.empty() && region.first <= saturating_add(merged.back().second, min_gap / 2)) {
      merged.back().second = std::max(merged.back().second, region.second);
    } else {
      merged.push_back(region);
    }
  }
  return merged;
}

// Edited notes take the place of analysed ones when present. Levels and gains are taken from the
// same list, which keeps the offsets lined up with their notes.
GainCurve build_gain_curve(const ClipGainInputs& inputs) {
  const pitch::NoteSequence* list = inputs.edited != nullptr ? inputs.edited : inputs.analysed;
  std::vector<float> offsets;
  if (list != nullptr && inputs.source != nullptr) {
    offsets = leveling_offsets(list->notes, *inputs.source, inputs.params.leveling);
  }
  GainCurve curve;
  if (list != nullptr) {
    const GainContext context{inputs.edits, offsets};
    for (std::size_t i = 0; i < list->notes.size(); ++i) {
      if (auto span = note_gain_lookup(context, i, list->notes[i])) {
        curve.spans.push_back(*span);
      }
    }
  }
  for (const auto& span :
       silent_spans(removed_note_regions(inputs.edited, inputs.analysed, source_rate(inputs)))) {
    curve.spans.push_back(span);
  }
  // Notes and silences were appended as two separate runs, while the span search needs a single
  // order.
  sort_by_start(curve.spans);
  return curve;
}

// The silences alone, without note edits or leveling.
GainCurve removed_region_curve(const ClipGainInputs& inputs) {
  GainCurve curve{silent_spans(removed_note_regions(inputs.edited, inputs.analysed, source_rate(inputs)))};
  sort_by_start(curve.spans);
  return curve;
}

float GainCurve::gain_at(std::uint64_t frame) const noexcept {
  const std::size_t i = span_index(spans, frame);
  if (i < spans.size() && frame >= spans[i].start) {
    return spans[i].gain;
  }
  return 1.0f;
}

// Scales the buffer in place; its frame 0 is source frame `first_frame`. The factor depends on the
// source frame alone, so a window gets the same gains as the same frames of a whole render. Each
// span eases in and out on a raised cosine.
void GainCurve::apply(pcm::AudioBuffer& buffer, std::uint64_t first_frame,
                      std::uint32_t sample_rate) const {
  if (spans.empty() || buffer.samples.empty()) {
    return;
  }
  // Ramps last 6 ms, 288 frames at 48000 Hz.
  const auto ramp = std::max<std::uint64_t>(
      1, static_cast<std::uint64_t>(std::llround(static_cast<double>(sample_rate) * 0.006)));
  const std::uint64_t frames = buffer.frames();
  const std::uint64_t channels = channel_count(buffer);
  const std::uint64_t size = buffer.samples.size();
  constexpr float kPi = std::numbers::pi_v<float>;
  // Frames rise one by one, so the span search walks forward from the first
  // frame's span instead of searching again for every frame.
  std::size_t k = span_index(spans, first_frame);
  for (std::uint64_t i = 0; i < frames; ++i) {
    const std::uint64_t f = saturating_add(first_frame, i);
    while (k < spans.size() && spans[k].end <= f) ++k;
    if (k >= spans.size() || f < spans[k].start) {
      continue;
    }
    const GainSpan& span = spans[k];
    const float g = span.gain;
    // Capping a ramp at half the span keeps the two ramps from overlapping. A one-frame span has
    // no half and takes its gain flat.
    const std::uint64_t half = (span.end - span.start) / 2;
    float factor = g;
    if (half != 0) {
      const std::uint64_t len = std::min(half, ramp);
      const std::uint64_t from_start = f - span.start;
      const std::uint64_t to_end = span.end - 1 >= f ? span.end - 1 - f : 0;
      // Spans that touch meet at the mean of their gains, so 0.5 next to 0.7 meets at 0.6 from
      // both sides. A free edge starts from 1, the gain outside the spans.
      const float left = k > 0 && spans[k - 1].end == span.start ? (spans[k - 1].gain + g) / 2.0f : 1.0f;
      const float right =
          k + 1 < spans.size() && spans[k + 1].start == span.end ? (g + spans[k + 1].gain) / 2.0f : 1.0f;
      const float flen = static_cast<float>(len);
      if (from_start < len && from_start <= to_end) {
        // The weight is 0 at the edge and 0.5 halfway, so with a 288-frame ramp frame 144 lies
        // midway between `left` and the span's gain.
        factor = left + (g - left) * (0.5f - 0.5f * std::cos(kPi * static_cast<float>(from_start) / flen));
      } else if (to_end < len) {
        factor = right + (g - right) * (0.5f - 0.5f * std::cos(kPi * static_cast<float>(to_end) / flen));
      }
    }
    // Written as a negated comparison so that a NaN factor also leaves the samples as they are.
    if (!(std::fabs(factor - 1.0f) > 1e-5f)) {
      continue;
    }
    for (std::uint64_t c = 0; c < channels; ++c) {
      const std::uint64_t index = buffer.planar ? c * frames + i : i * channels + c;
      if (index >= size) {
        continue;
      }
      const float product = buffer.samples[index] * factor;
      buffer.samples[index] = std::isfinite(product) ? product : 0.0f;
    }
  }
}

// Exact comparison, span by span. A NaN gain differs even from itself, so a curve holding one
// counts as changed.
bool GainCurve::eq(const GainCurve& other) const noexcept {
  if (spans.size() != other.spans.size()) {
    return false;
  }
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const GainSpan& a = spans[i];
    const GainSpan& b = other.spans[i];
    if (a.start != b.start || a.end != b.end || !(a.gain == b.gain)) {
      return false;
    }
  }
  return true;
}

// Looks at `b0` alone, which speaks for the whole interval only if no span of either curve starts
// or ends inside it. Reversed bounds break an invariant and not a user rule.
std::optional<FrameRange> gain_change_span(const GainCurve& old_curve, const GainCurve& new_curve,
                                           std::uint64_t b0, std::uint64_t b1) {
  if (b0 > b1) {
    base::fail_invariant("ordered gain boundaries");
  }
  if (std::fabs(old_curve.gain_at(b0) - new_curve.gain_at(b0)) > 1e-4f) {
    return FrameRange{b0, b1};
  }
  return std::nullopt;
}

// Compares the curves between neighbouring boundaries. Changed intervals that touch are returned
// separately, not joined.
std::vector<FrameRange> changed_gain_spans(const GainCurve& old_curve, const GainCurve& new_curve) {
  std::vector<FrameRange> changed;
  if (old_curve.eq(new_curve)) {
    return changed;
  }
  const std::vector<std::uint64_t> bounds = span_boundaries(old_curve.spans, new_curve.spans);
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    if (auto span = gain_change_span(old_curve, new_curve, bounds[i], bounds[i + 1])) {
      changed.push_back(*span);
    }
  }
  return changed;
}

}  // namespace ludmark
