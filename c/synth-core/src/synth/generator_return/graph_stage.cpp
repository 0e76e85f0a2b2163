#include <xmmintrin.h>

#include <algorithm>
#include <cstring>

#include "filter/vector_math.h"
#include "running_sums.h"
#include "synth/generator_return.h"
#include "synth/numeric.h"

namespace synth {

GraphReturnStage::GraphReturnStage(std::uint8_t f, std::size_t length)
    : lowpass_taps(design_return_lowpass(length)),
      lowpass_ring{},
      lowpass_position(0),
      halfband_taps(design_halfband_taps()),
      halfband_ring{},
      halfband_position(0),
      factor(f),
      lowpass_split_kept(false),
      lowpass_split_position(0),
      lowpass_split{} {}

namespace {

// The 47-tap half-band at the newest slot: the centre (0.5, 23 slots back), then
// the odd offsets.
float halfband_output(const GraphReturnStage& s) noexcept {
  const std::uint64_t p = s.halfband_position;
  float acc = 0.5f * s.halfband_ring[(p - 23) & 63];
  for (std::uint64_t i = 0; i < kHalfbandTaps; ++i)
    acc = s.halfband_ring[(p - 2 * i) & 63] * s.halfband_taps[i] + acc;
  return acc;
}

float lowpass_output(const GraphReturnStage& s) noexcept {
  const std::uint64_t q = s.lowpass_position;
  float acc = 0.0f;
  for (std::size_t j = 0; j < s.lowpass_taps.size(); ++j)
    acc = s.lowpass_ring[(q - j) & 127] * s.lowpass_taps[j] + acc;
  return acc;
}

void push_halfband(GraphReturnStage& s, float a, float b) noexcept {
  s.halfband_ring[(s.halfband_position + 1) & 63] = a;
  s.halfband_ring[(s.halfband_position + 2) & 63] = b;
  s.halfband_position += 2;
}

void push_lowpass(GraphReturnStage& s, float a, float b) noexcept {
  s.lowpass_ring[(s.lowpass_position + 1) & 127] = a;
  s.lowpass_ring[(s.lowpass_position + 2) & 127] = b;
  s.lowpass_position += 2;
}

// The two lowpass outputs of two stages with rings already pushed, as lowpass_output.
std::pair<float, float> lowpass_outputs(const GraphReturnStage& a,
                                        const GraphReturnStage& b) noexcept {
  const std::uint64_t qa = a.lowpass_position;
  const std::uint64_t qb = b.lowpass_position;
  float acc_a = 0.0f;
  float acc_b = 0.0f;
  for (std::size_t j = 0; j < a.lowpass_taps.size(); ++j) {
    acc_a = a.lowpass_ring[(qa - j) & 127] * a.lowpass_taps[j] + acc_a;
    acc_b = b.lowpass_ring[(qb - j) & 127] * b.lowpass_taps[j] + acc_b;
  }
  return {acc_a, acc_b};
}

}  // namespace

std::pair<float, float> GraphReturnStage::process_pair(GraphReturnStage& a,
                                                       std::span<const float> a_inputs,
                                                       GraphReturnStage& b,
                                                       std::span<const float> b_inputs) noexcept {
  if (a.factor != b.factor || a.factor == 0 || a.lowpass_taps.size() != b.lowpass_taps.size()) {
    const float first = a.process(a_inputs);
    return {first, b.process(b_inputs)};
  }
  if (a.factor == 1) {
    push_lowpass(a, a_inputs[0], a_inputs[1]);
    push_lowpass(b, b_inputs[0], b_inputs[1]);
    return lowpass_outputs(a, b);
  }
  // Both pairs of inputs of each stage are pushed before either half-band output is
  // formed: the second push lands 63 and 62 slots behind the first output's newest slot,
  // outside the 47 slots it reads, so the four sums are independent.
  const std::uint64_t pa = a.halfband_position + 2;
  const std::uint64_t pb = b.halfband_position + 2;
  push_halfband(a, a_inputs[0], a_inputs[1]);
  push_halfband(a, a_inputs[2], a_inputs[3]);
  push_halfband(b, b_inputs[0], b_inputs[1]);
  push_halfband(b, b_inputs[2], b_inputs[3]);
  float a0 = 0.5f * a.halfband_ring[(pa - 23) & 63];
  float a1 = 0.5f * a.halfband_ring[(pa + 2 - 23) & 63];
  float b0 = 0.5f * b.halfband_ring[(pb - 23) & 63];
  float b1 = 0.5f * b.halfband_ring[(pb + 2 - 23) & 63];
  for (std::uint64_t i = 0; i < kHalfbandTaps; ++i) {
    a0 = a.halfband_ring[(pa - 2 * i) & 63] * a.halfband_taps[i] + a0;
    a1 = a.halfband_ring[(pa + 2 - 2 * i) & 63] * a.halfband_taps[i] + a1;
    b0 = b.halfband_ring[(pb - 2 * i) & 63] * b.halfband_taps[i] + b0;
    b1 = b.halfband_ring[(pb + 2 - 2 * i) & 63] * b.halfband_taps[i] + b1;
  }
  push_lowpass(a, a0, a1);
  push_lowpass(b, b0, b1);
  return lowpass_outputs(a, b);
}

float GraphReturnStage::process(std::span<const float> inputs) noexcept {
  if (factor == 0) return inputs[0];
  if (factor == 1) {
    push_lowpass(*this, inputs[0], inputs[1]);
    return lowpass_output(*this);
  }
  push_halfband(*this, inputs[0], inputs[1]);
  const float a = halfband_output(*this);
  push_halfband(*this, inputs[2], inputs[3]);
  const float b = halfband_output(*this);
  push_lowpass(*this, a, b);
  return lowpass_output(*this);
}

namespace {

// The block filters' build: the wide one where the processor has it (the road the
// vector math takes); both give the same bits.
const return_sums::Filters& filters() noexcept {
  return filter::vector_math_wide() ? return_sums::kAvx : return_sums::kBaseline;
}

static_assert(return_sums::kMostInputs == 127 + 2 * GraphReturnStage::kBlockFrames);
static_assert(return_sums::kHalfInputs == GraphReturnStage::kSplitHalf);

// A block's inputs split by slot parity (return_sums::Side's halves).
using Halves = float[2][return_sums::kHalfInputs];

void check_inputs(std::size_t count) noexcept {
  if (count > return_sums::kMostInputs)
    invariant_failure("graph return: block longer than its scratch");
}

// Slots first + 2 m and first + 2 m + 1 of x take p[2 m] and p[2 m + 1] for m < pairs
// (copies: the shuffles move bits).
void split_pairs(Halves& x, std::size_t first, const float* p, std::size_t pairs) noexcept {
  float* const a = &x[first & 1][first >> 1];
  float* const b = &x[(first + 1) & 1][(first + 1) >> 1];
  std::size_t m = 0;
  for (; m + 4 <= pairs; m += 4) {
    const __m128 lo = _mm_loadu_ps(p + 2 * m);
    const __m128 hi = _mm_loadu_ps(p + 2 * m + 4);
    _mm_storeu_ps(a + m, _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(b + m, _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
  }
  for (; m < pairs; ++m) {
    a[m] = p[2 * m];
    b[m] = p[2 * m + 1];
  }
}

// Slots [first, first + count) of x take v[0, count).
void split_run(Halves& x, std::size_t first, const float* v, std::size_t count) noexcept {
  split_pairs(x, first, v, count / 2);
  if (count % 2 == 1) {
    const std::size_t last = first + count - 1;
    x[last & 1][last >> 1] = v[count - 1];
  }
}

// Slots [0, count) of x take ring[(from + j) mod N] for j < count <= N: at most two runs.
template <std::size_t N>
void split_ring(Halves& x, const float (&ring)[N], std::uint64_t from, std::size_t count) noexcept {
  const std::size_t start = from & (N - 1);
  const std::size_t run = std::min(count, N - start);
  split_run(x, 0, ring + start, run);
  split_run(x, run, ring, count - run);
}

// to[i] = from[i] for i < n in increasing i, four at a time: also a move to a lower
// address within one array. GCC expands a memcpy of a length it does not know into
// `rep movs`, whose start-up costs more than these few vectors.
void copy_forward(float* to, const float* from, std::size_t n) noexcept {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) _mm_storeu_ps(to + i, _mm_loadu_ps(from + i));
  for (; i < n; ++i) to[i] = from[i];
}

// ring[(first + t) mod N] = fresh[t] for t < count, in order: past N slots only the
// last N values stay, so only they are copied.
template <std::size_t N>
void write_ring(float (&ring)[N], std::uint64_t first, const float* fresh,
                std::size_t count) noexcept {
  if (count > N) {
    first += count - N;
    fresh += count - N;
    count = N;
  }
  const std::size_t start = first & (N - 1);
  const std::size_t run = std::min(count, N - start);
  copy_forward(ring + start, fresh, run);
  copy_forward(ring, fresh + run, count - run);
}

// The half-band outputs at every second of `count` new inputs (contiguous) pushed behind
// the ring's newest slot, as halfband_output after each second push; the ring takes the
// inputs.
void halfband_block(GraphReturnStage& s, const float* fresh, std::size_t count,
                    float* outputs) noexcept {
  // The oldest slot an output reads is 46 behind its newest.
  constexpr std::size_t kHistory = 2 * (kHalfbandTaps - 1) + 1;
  check_inputs(kHistory + count);
  Halves x;
  const std::uint64_t p = s.halfband_position;
  split_ring(x, s.halfband_ring, p - (kHistory - 1), kHistory);
  split_run(x, kHistory, fresh, count);
  // The first output's newest slot is two past the ring's.
  const return_sums::Side side{{x[0], x[1]}, s.halfband_taps.data(), nullptr, outputs};
  filters().halfband(&side, 1, kHistory + 1, count / 2, kHalfbandTaps);
  write_ring(s.halfband_ring, p + 1, fresh, count);
  s.halfband_position = p + count;
}

// The lowpass's inputs before a block's outputs: its history (kept from the last block
// where it still holds, else split from the ring) and `pairs` new pairs (contiguous)
// split into the stage's halves; the slot of the oldest new input.
std::size_t split_lowpass(GraphReturnStage& s, const float* fresh, std::size_t pairs) noexcept {
  const std::size_t taps = s.lowpass_taps.size();
  // The ring holds the last 128 inputs; an output reads taps - 1 behind its newest.
  if (taps > 127) invariant_failure("graph return: lowpass longer than its ring");
  const std::size_t history = taps == 0 ? 0 : taps - 1;
  check_inputs(history + 2 * pairs);
  if (!s.lowpass_split_kept || s.lowpass_split_position != s.lowpass_position)
    split_ring(s.lowpass_split, s.lowpass_ring, s.lowpass_position - (history - 1), history);
  split_pairs(s.lowpass_split, history, fresh, pairs);
  return history;
}

// The block's sums over the stage's halves.
return_sums::Side lowpass_side(const GraphReturnStage& s, const float* gains,
                               float* outputs) noexcept {
  return {{s.lowpass_split[0], s.lowpass_split[1]}, s.lowpass_taps.data(), gains, outputs};
}

// After a block: the ring takes the new pairs in order, as push_lowpass after each, and
// the halves keep the newest `history` slots at their start for the next block (an even
// shift, so each slot keeps its half).
void push_lowpass_block(GraphReturnStage& s, const float* fresh, std::size_t pairs,
                        std::size_t history) noexcept {
  write_ring(s.lowpass_ring, s.lowpass_position + 1, fresh, 2 * pairs);
  s.lowpass_position += 2 * pairs;
  for (std::size_t p = 0; p < 2; ++p)
    copy_forward(s.lowpass_split[p], s.lowpass_split[p] + pairs, (history + 1 - p) / 2);
  s.lowpass_split_kept = true;
  s.lowpass_split_position = s.lowpass_position;
}

// The lowpass's new pairs of `count` frames at inputs[k stride] into `pairs`: the frames'
// own first two sub-samples (factor 1), or the half-band's outputs (factor 2).
void lowpass_inputs(GraphReturnStage& s, const float* inputs, std::size_t stride, std::size_t count,
                    float* pairs) noexcept {
  std::size_t k = 0;
  if (s.factor == 1) {
    if (stride == 4) {
      // Two frames a vector: the low halves of two whole rows (so never the last row,
      // whose other two entries need not exist).
      for (; k + 2 < count; k += 2)
        _mm_storeu_ps(pairs + 2 * k, _mm_movelh_ps(_mm_loadu_ps(inputs + 4 * k),
                                                   _mm_loadu_ps(inputs + 4 * k + 4)));
    }
    for (; k < count; ++k) {
      pairs[2 * k] = inputs[k * stride];
      pairs[2 * k + 1] = inputs[k * stride + 1];
    }
    return;
  }
  if (stride == 4) {
    halfband_block(s, inputs, 4 * count, pairs);
    return;
  }
  float quads[4 * GraphReturnStage::kBlockFrames];
  for (; k < count; ++k)
    for (std::size_t i = 0; i < 4; ++i) quads[4 * k + i] = inputs[k * stride + i];
  halfband_block(s, quads, 4 * count, pairs);
}

}  // namespace

void GraphReturnStage::process_block(const float* inputs, std::size_t stride, std::size_t count,
                                     float* outputs, const float* gains) noexcept {
  if (count > kBlockFrames) invariant_failure("graph return: block longer than its scratch");
  if (factor == 0) {
    for (std::size_t k = 0; k < count; ++k)
      outputs[k] = gains == nullptr ? inputs[k * stride] : inputs[k * stride] * gains[k];
    return;
  }
  float pairs[2 * kBlockFrames];
  lowpass_inputs(*this, inputs, stride, count, pairs);
  const std::size_t history = split_lowpass(*this, pairs, count);
  // The first output's newest input is the second new one.
  const return_sums::Side side = lowpass_side(*this, gains, outputs);
  filters().lowpass(&side, 1, history + 1, count, lowpass_taps.size());
  push_lowpass_block(*this, pairs, count, history);
}

void GraphReturnStage::process_block_pair(GraphReturnStage& a, const float* a_inputs,
                                          GraphReturnStage& b, const float* b_inputs,
                                          std::size_t stride, std::size_t count, const float* gains,
                                          float* a_outputs, float* b_outputs) noexcept {
  if (a.factor != b.factor || a.factor == 0 || a.lowpass_taps.size() != b.lowpass_taps.size()) {
    a.process_block(a_inputs, stride, count, a_outputs, gains);
    b.process_block(b_inputs, stride, count, b_outputs, gains);
    return;
  }
  if (count > kBlockFrames) invariant_failure("graph return: block longer than its scratch");
  float a_pairs[2 * kBlockFrames];
  float b_pairs[2 * kBlockFrames];
  lowpass_inputs(a, a_inputs, stride, count, a_pairs);
  lowpass_inputs(b, b_inputs, stride, count, b_pairs);
  const std::size_t history = split_lowpass(a, a_pairs, count);
  split_lowpass(b, b_pairs, count);
  const return_sums::Side sides[2] = {lowpass_side(a, gains, a_outputs),
                                      lowpass_side(b, gains, b_outputs)};
  filters().lowpass(sides, 2, history + 1, count, a.lowpass_taps.size());
  push_lowpass_block(a, a_pairs, count, history);
  push_lowpass_block(b, b_pairs, count, history);
}

std::pair<std::size_t, std::size_t> graph_return_default_length() noexcept {
  return {kReturnLowpassTaps, kReturnLowpassTaps * sizeof(float)};
}

}  // namespace synth
