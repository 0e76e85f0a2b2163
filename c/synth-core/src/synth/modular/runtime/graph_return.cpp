/*
 * Turns a voice's frames of 1, 2 or 4 sub-samples into one stereo output frame each, applying gain
 * and fade. The constructor picks one of two laws: without a coefficient table the legacy stages
 * filter first and scale the result, and with one the gain, delayed through a ring, is applied to
 * the sub-samples before decimation. Both start in mono, where one lane serves both channels. At
 * the first frame whose channels differ in bits, lane 0's history is copied to lane 1 and both
 * lanes run. Rendering, checkpoint copies and reset work in the storage the constructor made.
 */
#include "synth/graph_return.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "synth/numeric.h"

namespace synth {
namespace {

// Indexed by the return's index, which the constructor limits to 2. Entry i equals 1 << i, which
// is why shifting right by the index turns sub-samples into frames.
constexpr std::uint64_t kSubsamples[3] = {1, 2, 4};

// The highest index in [lo, hi] whose entry is not zero (NaN is not zero), or none.
std::optional<std::size_t> last_non_zero(const GeneratorReturnPlan& t, std::size_t lo,
                                         std::size_t hi) noexcept {
  // The test decrements before the body runs, so 12..23 is visited as 23 down to 12, and the
  // unsigned index never enters the body below lo.
  for (std::size_t i = hi + 1; i-- > lo;) {
    if (!(t.values[i] == 0.0)) return i;
  }
  return std::nullopt;
}

// Both lanes are built here, though mono uses only the first, so the later split only copies into
// storage that exists.
LegacyReturn make_legacy(std::uint8_t index, std::uint64_t taps) {
  return LegacyReturn{
      {GraphReturnStage(index, taps), GraphReturnStage(index, taps)}, kSubsamples[index], true};
}

void clear_lane(ReturnDecimatorState& h) noexcept {
  h = ReturnDecimatorState{};
}

// Only the history goes; taps and factor stay, so the stage can filter again at once. The kept
// split must be dropped with the ring it was taken from.
void clear_stage(GraphReturnStage& s) noexcept {
  std::fill(std::begin(s.lowpass_ring), std::end(s.lowpass_ring), 0.0f);
  std::fill(std::begin(s.halfband_ring), std::end(s.halfband_ring), 0.0f);
  s.lowpass_position = 0;
  s.halfband_position = 0;
  s.lowpass_split_kept = false;
}

// Field by field, so that the taps are copied into the existing storage (a checkpoint
// copy and the stereo split run on the audio thread); lane lengths must agree.
void copy_stage(GraphReturnStage& to, const GraphReturnStage& from) noexcept {
  // The copy below writes into the existing taps without resizing, so a shorter destination would
  // be overrun.
  if (to.lowpass_taps.size() != from.lowpass_taps.size()) {
    invariant_failure("graph return: checkpoint lane length");
  }
  std::copy(from.lowpass_taps.begin(), from.lowpass_taps.end(), to.lowpass_taps.begin());
  std::copy(std::begin(from.lowpass_ring), std::end(from.lowpass_ring),
            std::begin(to.lowpass_ring));
  std::copy(std::begin(from.halfband_ring), std::end(from.halfband_ring),
            std::begin(to.halfband_ring));
  to.halfband_taps = from.halfband_taps;
  to.lowpass_position = from.lowpass_position;
  to.halfband_position = from.halfband_position;
  to.factor = from.factor;
  // The kept halves are the source's: the next block splits its history from the ring.
  to.lowpass_split_kept = false;
}

// memcmp's answer for 2 to 4 sub-samples (equal bit patterns), without a call a frame.
bool same_subsamples(const float* a, const float* b, std::size_t n) noexcept {
  const auto pair = [](const float* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  };
  // Bits are compared, not values: +0 and -0 count as different, and two NaNs with one pattern as
  // equal.
  if (pair(a) != pair(b)) return false;
  if (n == 4) return pair(a + 2) == pair(b + 2);
  return n == 2 || std::bit_cast<std::uint32_t>(a[2]) == std::bit_cast<std::uint32_t>(b[2]);
}

}  // namespace

// Counted in sub-samples. At index 2 the final stage runs after the halving, so its delay counts
// twice: last non-zero entries at 102 and 23 give e = 78, g = 46 and 2 * 78 + 46 = 202. An
// all-zero final stage gives e = 0, and an all-zero halfband g = 23.
std::uint64_t return_decimator_latency(const GeneratorReturnPlan& t, std::uint8_t index) noexcept {
  if (index == 0) return 0;
  const std::optional<std::size_t> final_stage = last_non_zero(t, 24, 102);
  const std::uint64_t e = final_stage ? *final_stage - 24 : 0;
  if (index == 1) return e;
  const std::optional<std::size_t> halfband = last_non_zero(t, 12, 23);
  const std::uint64_t g = halfband ? 2 * *halfband : 23;
  return 2 * e + g;
}

std::pair<float, float> LegacyReturn::render_frame(const float* left, const float* right,
                                                   float gain) noexcept {
  const std::size_t n = subsample_count;
  if (n == 1) return {left[0] * gain, right[0] * gain};
  if (mono) {
    if (n > 4) invariant_failure("stereo history: sub-sample index out of range");
    if (std::memcmp(left, right, n * sizeof(float)) == 0) {
      const float v = lanes[0].process({left, n}) * gain;
      return {v, v};
    }
    // Must come before this frame is processed: both channels share the past up to here, and lane
    // 1 has not been fed while in mono.
    copy_stage(lanes[1], lanes[0]);
    mono = false;
  }
  const auto [l, r] = GraphReturnStage::process_pair(lanes[0], {left, n}, lanes[1], {right, n});
  return {l * gain, r * gain};
}

void LegacyReturn::render_frames(const float* left, const float* right, const float* gains,
                                 std::size_t count, float* left_out, float* right_out) noexcept {
  const std::size_t n = subsample_count;
  if (n == 1) {
    for (std::size_t k = 0; k < count; ++k) {
      // Frames are four floats apart whatever the sub-sample count, so the stride stays 4 even
      // when one is used.
      left_out[k] = left[4 * k] * gains[k];
      right_out[k] = right[4 * k] * gains[k];
    }
    return;
  }
  if (n > 4) invariant_failure("stereo history: sub-sample index out of range");
  std::size_t k = 0;
  if (mono) {
    while (k < count && same_subsamples(left + 4 * k, right + 4 * k, n)) ++k;
    // Lane 0 renders the leading run of k matching frames. If frame 5 of 16 is the first to
    // differ, frames 0 to 4 go through here and the other 11 through the pair call below.
    lanes[0].process_block(left, 4, k, left_out, gains);
    std::copy(left_out, left_out + k, right_out);
    if (k == count) return;
    // Lane 0 has now taken in the k shared frames, so the copy gives lane 1 the history it would
    // have had.
    copy_stage(lanes[1], lanes[0]);
    mono = false;
  }
  GraphReturnStage::process_block_pair(lanes[0], left + 4 * k, lanes[1], right + 4 * k, 4,
                                       count - k, gains + k, left_out + k, right_out + k);
}

GraphReturn::GraphReturn(std::uint8_t index, ReturnCoefficientTable table,
                         const ReturnOutputLayout& layout)
    : state_(std::in_place_type<DecimatedReturn>) {
  // Checked first because the index is used to read kSubsamples on both paths below.
  if (index > 2) invariant_failure("graph return: more than 4 sub-samples");
  if (static_cast<bool>(table) != layout.has_delay_line) {
    invariant_failure(
        "internal error: entered unreachable code: resources and output layout share one "
        "program");
  }
  if (!table) {
    state_ = make_legacy(index, layout.legacy_taps);
    return;
  }
  DecimatedReturn& d = std::get<DecimatedReturn>(state_);
  for (ReturnLane& lane : d.lanes) {
    lane.table = table;
    lane.index = index;
  }
  // Sized once, one slot per sub-sample of delay, and filled with zeros, so the first sub-samples
  // are muted until the first gain comes round. A zero delay leaves it empty and the gain is used
  // directly.
  d.gain_ring.assign(layout.delay, 0.0f);
  d.subsample_count = kSubsamples[index];
  // With a delay of 10 and a latency of 202 at index 2, this is 212 >> 2 = 53 frames.
  d.tail_frames = (layout.delay + return_decimator_latency(*table, index)) >> index;
}

std::pair<float, float> GraphReturn::render_frame(const float* left, const float* right, float gain,
                                                  float fade) noexcept {
  if (LegacyReturn* l = std::get_if<LegacyReturn>(&state_)) {
    return l->render_frame(left, right, gain * fade);
  }
  DecimatedReturn& d = std::get<DecimatedReturn>(state_);
  double L[4];
  double R[4];
  const std::size_t n = d.subsample_count;
  const std::size_t ring = d.gain_ring.size();
  bool same = true;
  for (std::size_t i = 0; i < n; ++i) {
    float delayed = gain;
    if (ring != 0) {
      // The old value is read before the slot is overwritten, which delays the gain by the ring's
      // full length. The position moves once a sub-sample: a ring of 8 with 4 sub-samples delays
      // by two frames.
      delayed = d.gain_ring[d.gain_pos];
      d.gain_ring[d.gain_pos] = gain;
      d.gain_pos = d.gain_pos + 1 == ring ? 0 : d.gain_pos + 1;
    }
    L[i] = static_cast<double>(left[i]) * delayed;
    R[i] = static_cast<double>(right[i]) * delayed;
    // Compared after the gain, since these products are what the lanes filter.
    same = same && std::bit_cast<std::uint64_t>(L[i]) == std::bit_cast<std::uint64_t>(R[i]);
  }
  // Any gain other than zero, NaN included, reloads the tail; each zero-gain frame then takes one
  // off until it stays at 0.
  if (!(gain == 0.0f)) {
    d.tail_left = d.tail_frames;
  } else if (d.tail_left != 0) {
    --d.tail_left;
  }
  ReturnLane& a = d.lanes[0];
  ReturnLane& b = d.lanes[1];
  if (same && d.mono) {
    const float v = static_cast<float>(return_decimate(a.history, *a.table, a.index, L)) * fade;
    return {v, v};
  }
  if (d.mono) {
    // Copied before either decimation of this frame, so both lanes start from the same past. Only
    // the history is needed: the constructor gave both lanes the same table and index.
    b.history = a.history;
    d.mono = false;
  }
  return {static_cast<float>(return_decimate(a.history, *a.table, a.index, L)) * fade,
          static_cast<float>(return_decimate(b.history, *b.table, b.index, R)) * fade};
}

void GraphReturn::copy_from_checkpoint(const GraphReturn& other) noexcept {
  // The law is fixed at construction, so a checkpoint can only be restored into a return of the
  // same law.
  if (state_.index() != other.state_.index()) {
    invariant_failure(
        "internal error: entered unreachable code: same program and resources bind return law");
  }
  if (LegacyReturn* l = std::get_if<LegacyReturn>(&state_)) {
    const LegacyReturn& o = std::get<LegacyReturn>(other.state_);
    for (std::size_t i = 0; i < 2; ++i) copy_stage(l->lanes[i], o.lanes[i]);
    l->subsample_count = o.subsample_count;
    l->mono = o.mono;
    return;
  }
  DecimatedReturn& d = std::get<DecimatedReturn>(state_);
  const DecimatedReturn& o = std::get<DecimatedReturn>(other.state_);
  if (d.gain_ring.size() != o.gain_ring.size()) {
    invariant_failure("graph return: checkpoint ring length");
  }
  // Table and index are not copied; the target keeps those it was built with.
  for (std::size_t i = 0; i < 2; ++i) d.lanes[i].history = o.lanes[i].history;
  std::copy(o.gain_ring.begin(), o.gain_ring.end(), d.gain_ring.begin());
  d.gain_pos = o.gain_pos;
  d.subsample_count = o.subsample_count;
  d.tail_frames = o.tail_frames;
  d.tail_left = o.tail_left;
  d.mono = o.mono;
}

void GraphReturn::reset() noexcept {
  if (LegacyReturn* l = std::get_if<LegacyReturn>(&state_)) {
    for (GraphReturnStage& s : l->lanes) clear_stage(s);
    return;
  }
  DecimatedReturn& d = std::get<DecimatedReturn>(state_);
  for (ReturnLane& lane : d.lanes) clear_lane(lane.history);
  std::fill(d.gain_ring.begin(), d.gain_ring.end(), 0.0f);
  d.gain_pos = 0;
  d.tail_left = 0;
  // Valid again because both histories were just cleared to the same state.
  d.mono = true;
}

}  // namespace synth
