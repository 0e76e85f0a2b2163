/*
 * Lays measures end to end by turning each one's length, kept as an exact fraction of quarter
 * notes, into ticks. The length comes from the content of all parts, while number, signature and
 * header value are taken from the first part. Each measure is rounded on its own and starts where
 * the previous one ended, so spans leave no gaps.
 */
#include "score/measure_spans.h"

#include <algorithm>
#include <limits>

namespace score {
namespace {

std::uint64_t content_end(const Measure& measure) {
  std::uint64_t end = 0;
  for (const ScoreEvent& event : measure.events)
    end = std::max<std::uint64_t>(end, event.end_tick());
  return end;
}

// ⌊(n × ppq + ⌊d / 2⌋) / d⌋, saturating; products stay exact in 128 bits.
std::uint64_t rounded_ticks(std::uint64_t n, std::uint64_t d, std::uint64_t ppq) {
  // A zero denominator gives length 0 and avoids a division by zero.
  if (d == 0) return 0;
  const unsigned __int128 t = (static_cast<unsigned __int128>(n) * ppq + d / 2) / d;
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  return t > kMax ? kMax : static_cast<std::uint64_t>(t);
}

}  // namespace

std::pair<std::uint64_t, std::uint64_t> measure_length(const std::vector<ScorePart>& parts,
                                                       std::size_t index, std::uint64_t ppq) {
  std::optional<std::pair<std::uint64_t, std::uint64_t>> candidate;
  const MeasureAttributes* first = nullptr;
  for (const ScorePart& part : parts) {
    if (index >= part.measures.size()) continue;
    const Measure& measure = part.measures[index];
    // Parts may use different divisions, so each offer keeps its own denominator; divisions 0
    // counts as 1.
    const std::pair<std::uint64_t, std::uint64_t> offer{
        content_end(measure), std::max<std::uint64_t>(measure.attributes.divisions, 1)};
    if (!candidate) {
      candidate = offer;
      first = &measure.attributes;
      continue;
    }
    // Cross-multiplying compares fractions without rounding: 8 ticks at divisions 2 against 4 at 1
    // gives 8 × 1 and 4 × 2, a tie, and the later part's fraction is kept.
    const auto lhs = static_cast<unsigned __int128>(offer.first) * candidate->second;
    const auto rhs = static_cast<unsigned __int128>(candidate->first) * offer.second;
    if (lhs >= rhs) candidate = offer;
  }
  if (!candidate) return {0, 1};
  // Content of at least half a tick at this PPQ counts; shorter is an empty measure.
  const auto half_tick =
      static_cast<unsigned __int128>(ppq) * candidate->first + candidate->second / 2;
  // At PPQ 1, one tick at divisions 4 gives 1 + 2 = 3, below 4, so the signature decides.
  if (half_tick >= candidate->second) return *candidate;
  // A 6/8 signature gives 24/8, three quarters. `first` was set together with the candidate, so it
  // is not null here.
  return {std::uint64_t{first->beats} * 4, first->beat_type == 0 ? 1u : first->beat_type};
}

std::vector<ScoreMeasureSpan> measure_spans(const ScoreTimeline& timeline, std::uint64_t ppq) {
  std::vector<ScoreMeasureSpan> spans;
  if (timeline.parts.empty()) return spans;
  ppq = std::clamp<std::uint64_t>(ppq, 1, 32767);
  std::size_t count = std::numeric_limits<std::size_t>::max();
  for (const ScorePart& part : timeline.parts) count = std::min(count, part.measures.size());
  spans.reserve(count);
  std::uint64_t tick = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const auto [n, d] = measure_length(timeline.parts, i, ppq);
    const Measure& measure = timeline.parts.front().measures[i];
    ScoreMeasureSpan span;
    span.number = measure.number;
    span.index = i;
    span.measure_index = i;
    span.start = tick;
    const std::uint64_t length = rounded_ticks(n, d, ppq);
    // The end stops at the largest value and does not wrap, so start never exceeds end.
    span.end = tick > std::numeric_limits<std::uint64_t>::max() - length
                   ? std::numeric_limits<std::uint64_t>::max()
                   : tick + length;
    span.quarters_num = n;
    span.quarters_den = d;
    span.beats = measure.attributes.beats;
    span.beat_type = measure.attributes.beat_type;
    span.header_value = measure.header_value;
    tick = span.end;
    spans.push_back(std::move(span));
  }
  return spans;
}

}  // namespace score
