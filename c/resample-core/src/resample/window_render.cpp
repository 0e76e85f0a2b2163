/*
 * Renders any range of a conversion's output on its own, with the same positions as a run from the
 * start. resample_selection turns a range of output frames into a plan with the source frames it
 * needs and the start position; render_finite_window takes the plan with PCM covering those frames
 * and produces the samples. resampling_impact answers the reverse question, which output frames a
 * changed source range touches. All three depend on advance_position, which reproduces repeated
 * additions of the step, rounding included, without performing each one.
 */
#include "resample/window_render.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/saturate.h"
#include "fallible.h"
#include "frame_render.h"
#include "resample/convert.h"

namespace resample {

namespace {

constexpr std::string_view kWindowContext = "resampling window";
// Frames rendered between two looks at the cancel token, so a cancel waits for at most one such
// block.
constexpr std::size_t kCancelPollFrames = 1024;

// The eleven exponent bits of a double without the sign: 1.0 gives 1023, zero and subnormals 0,
// infinity and NaN 2047. Equal results mean that two finite normal values share one binade and so
// one spacing.
int biased_exponent(double x) noexcept {
  return static_cast<int>((std::bit_cast<std::uint64_t>(x) >> 52) & 0x7ff);
}

ResampleError processing(const char* text) {
  return ResampleError::processing(text);
}

std::expected<std::uint64_t, ResampleError> total_output_frames(std::uint64_t frames,
                                                                std::uint32_t source_rate,
                                                                std::uint32_t target_rate) {
  // Both rates are checked first, so that a zero rate is reported as such and not as an overflow.
  if (source_rate == 0) return std::unexpected(ResampleError::unsupported_sample_rate(0));
  if (target_rate == 0) return std::unexpected(ResampleError::unsupported_sample_rate(0));
  auto total = converted_frame_count(frames, source_rate, target_rate);
  if (!total) return std::unexpected(processing("output frame count overflow"));
  return *total;
}

// Limits a support bound, which may lie before the first or after the last frame, to the source:
// −100 becomes 0.
std::uint64_t clamp_to_source(__int128 frame, std::uint64_t source_frames) noexcept {
  if (frame <= 0) return 0;
  if (frame >= static_cast<__int128>(source_frames)) return source_frames;
  return static_cast<std::uint64_t>(frame);
}

__int128 saturating_add_i128(__int128 a, __int128 b) noexcept {
  __int128 r;
  if (__builtin_add_overflow(a, b, &r)) {
    constexpr __int128 kMax = static_cast<__int128>(~static_cast<unsigned __int128>(0) >> 1);
    // An addition overflows only when both operands have the same sign, so the sign of b tells
    // which end was passed.
    return b > 0 ? kMax : -kMax - 1;
  }
  return r;
}

// Copies source frames [r0, r1) of `source` to position `origin` of each scratch
// vector, the vectors first filled with end − start + 1 zeros.
std::expected<void, ResampleError> fill_window_input(const ResampleWindowPlan& plan,
                                                     const pcm::AudioBuffer& source,
                                                     std::uint64_t r0, std::uint64_t r1,
                                                     ResampleWindowScratch& scratch,
                                                     std::uint64_t channels) {
  __int128 span;
  // The limit is strict so that adding 1 below still fits 64 bits.
  if (plan.end < plan.start || __builtin_sub_overflow(plan.end, plan.start, &span) ||
      static_cast<unsigned __int128>(span) >= UINT64_MAX)
    return std::unexpected(processing("filter input capacity overflow"));
  const unsigned __int128 width = static_cast<unsigned __int128>(span) + 1;
  for (std::uint64_t c = 0; c < channels; ++c) {
    auto& v = scratch.channels[c];
    // Clearing first makes resize write zeros everywhere; samples of an earlier window would
    // otherwise survive in the padding.
    v.clear();
    try {
      v.reserve(static_cast<std::size_t>(width));
      v.resize(static_cast<std::size_t>(width), 0.0f);
    } catch (const std::exception&) {
      return std::unexpected(
          ResampleError::allocation_failed(kWindowContext, width * sizeof(float)));
    }
  }
  // With no source frames in the support the vectors stay zero and the output is silence.
  if (r0 < r1) {
    __int128 origin_signed;
    // The origin is the number of padding zeros ahead of the source: a support starting at −100
    // with input_start 0 puts frame 0 at index 100.
    if (__builtin_sub_overflow(static_cast<__int128>(plan.input_start), plan.start,
                               &origin_signed) ||
        origin_signed < 0 || static_cast<unsigned __int128>(origin_signed) > UINT64_MAX)
      return std::unexpected(processing("filter input origin overflow"));
    const auto origin = static_cast<std::uint64_t>(origin_signed);
    // A plan not made by resample_selection could place the frames past the vectors.
    if (r1 - r0 > width || origin > width - (r1 - r0))
      return std::unexpected(processing("invalid resampling support range"));
    const float* src = source.samples.data();
    // Planar stereo stores the whole of one channel before the next, so each copy is contiguous.
    // Mono takes the other branch whatever its flag says, since with one channel f * channels + c
    // is just f.
    if (source.planar && channels == 2) {
      const std::uint64_t frames = source.samples.size() / channels;
      for (std::uint64_t c = 0; c < channels; ++c)
        std::copy(src + c * frames + r0, src + c * frames + r1,
                  scratch.channels[c].data() + origin);
    } else {
      for (std::uint64_t c = 0; c < channels; ++c) {
        float* dst = scratch.channels[c].data() + origin;
        for (std::uint64_t f = r0; f < r1; ++f) dst[f - r0] = src[f * channels + c];
      }
    }
  }
  return {};
}

// Smallest n in [0, total) with predicate(floor(p(n))) true, or total.
template <class Predicate>
std::uint64_t first_output_where(std::uint64_t total, double step, Predicate predicate) {
  // Bisection: every index below lo fails the predicate and hi passes it or equals total. This
  // needs a predicate that stays true once it becomes true, which holds because the positions
  // never decrease for a positive step.
  std::uint64_t lo = 0, hi = total;
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    // Output frame n lies n + 1 additions after the first position, hence mid + 1.
    const double p = advance_position(kFirstPosition, mid + 1, step);
    if (predicate(floor_to_i128(p)))
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

}  // namespace

// Returns what n separate additions of step to x would give, rounding included; a plain x + n *
// step would round differently and drift from the streaming converter. Inside one binade the
// spacing of doubles is constant, so once two successive additions move x by the same amount, the
// following ones do too and can be taken in one jump. Near a binade's edge it goes back to single
// additions.
double advance_position(double x, std::uint64_t n, double step) noexcept {
  // NaN stays NaN; no need to walk the additions.
  if (n > 0 && (x != x || step != step)) return x + step;
  while (n > 0) {
    const double y = x + step;
    // The step is too small to move x, so further additions would change nothing.
    if (y == x) return x;
    x = y;
    --n;
    const int ex = biased_exponent(x);
    if (n == 0 || ex == 0 || ex >= 2046) continue;  // the top binade has no finite edge
    const double y1 = x + step;
    const double y2 = y1 + step;
    // Past a power of two the spacing changes, and with it the rounded step, so no jump is
    // attempted across it.
    if (biased_exponent(y1) != ex || biased_exponent(y2) != ex) continue;
    const double d = y1 - x;
    // Unequal differences mean that rounding alternates between neighbours; only an even movement
    // can be multiplied.
    if (d != y2 - y1 || d == 0.0) continue;
    const std::uint64_t sign = std::bit_cast<std::uint64_t>(x) & (std::uint64_t{1} << 63);
    // Upwards to the next power of two for positive x; towards zero, to the smallest
    // magnitude of this binade, for negative x.
    const double edge = sign == 0
                            ? std::bit_cast<double>(static_cast<std::uint64_t>(ex + 1) << 52)
                            : std::bit_cast<double>(sign | static_cast<std::uint64_t>(ex) << 52);
    std::uint64_t k = base::saturating_cast<std::uint64_t>(std::trunc((edge - x) / d));
    // Never jumps over more additions than remain.
    k = std::min(k, n);
    if (k == 0) continue;
    // Exact while the result stays in the binade, because x and d are both multiples of its
    // spacing.
    const double c = x + d * static_cast<double>(k);
    if (c >= edge || biased_exponent(c) != ex) {
      // One addition less stops short of the edge, which the next pass then crosses singly. From
      // −128 with step 0.5 and n = 300, the first addition gives −127.5; the edge is −64 and k is
      // 127, which would land on it, so x becomes −64.5 with 173 additions left.
      x = x + d * static_cast<double>(k - 1);
      n -= k - 1;
    } else {
      x = c;
      n -= k;
    }
  }
  return x;
}

std::string error_text(const ResampleWindowError& e) {
  // A cancelled error carries no meaningful resample part, so the kind is tested before that part
  // is read.
  if (e.kind == ResampleWindowError::Kind::Cancelled) return "sample rate conversion cancelled";
  return error_text(e.resample);
}

std::ostream& operator<<(std::ostream& os, const ResampleWindowError& e) {
  if (e.kind == ResampleWindowError::Kind::Cancelled) return os << "Cancelled";
  return os << "Resample(" << e.resample << ")";
}

// Plans the output frames [selection_start, selection_end). start and end bound the filter support
// and may reach outside the source; input_start and input_end are the same bounds limited to real
// frames, which is what the caller has to supply.
std::expected<ResampleWindowPlan, ResampleError> resample_selection(std::uint32_t source_rate,
                                                                    std::uint64_t source_frames,
                                                                    std::uint32_t target_rate,
                                                                    std::uint64_t selection_start,
                                                                    std::uint64_t selection_end) {
  const auto total = total_output_frames(source_frames, source_rate, target_rate);
  if (!total) return std::unexpected(total.error());
  if (selection_end > *total)
    return std::unexpected(processing("resampling selection exceeds output duration"));
  if (selection_start > selection_end)
    return std::unexpected(processing("invalid resampling support range"));

  ResampleWindowPlan plan;
  plan.source_frames = source_frames;
  plan.source_rate = source_rate;
  plan.target_rate = target_rate;
  plan.ratio = static_cast<double>(target_rate) / static_cast<double>(source_rate);
  const std::uint64_t count = selection_end - selection_start;
  plan.output_frames = count;
  // An empty selection leaves the support fields at their defaults, so they mean nothing when
  // output_frames is 0.
  if (count == 0) return plan;

  // Equal rates need no filter: the input is the selection itself, without any support around it.
  if (source_rate == target_rate) {
    plan.start = selection_start;
    plan.end = selection_end;
    plan.input_start = std::min(selection_start, source_frames);
    plan.input_end = std::min(selection_end, source_frames);
    return plan;
  }

  const double step = 1.0 / plan.ratio;
  // The position one step before the first selected frame, since rendering adds the step before
  // each frame. Doubling the rate gives step 0.5; a selection from frame 0 has x_a = −128 and its
  // first frame at −127.5, so start is −128.
  const double x_a = advance_position(kFirstPosition, selection_start, step);
  plan.start = floor_to_i128(x_a + step);
  // Going on from x_a gives the same value as counting from the first position, because both
  // reproduce the same chain of additions.
  const double x_b = advance_position(x_a, count, step);
  plan.end = saturating_add_i128(floor_to_i128(x_b), static_cast<__int128>(kSincSupport));
  plan.input_start = clamp_to_source(plan.start, source_frames);
  plan.input_end = clamp_to_source(plan.end, source_frames);
  plan.start_position = x_a;
  if (plan.input_start > plan.input_end)
    return std::unexpected(processing("invalid resampling support range"));
  return plan;
}

// Renders a plan from source, whose first frame is source frame offset. The PCM may cover more
// than the plan needs but not less. scratch keeps its vectors and kernel between calls, so it must
// not be used by two calls at once.
std::expected<pcm::AudioBuffer, ResampleWindowError> render_finite_window(
    const ResampleWindowPlan& plan, const pcm::AudioBuffer& source, std::uint64_t offset,
    ResampleWindowScratch& scratch, const pcm::CancelToken& token) {
  if (token.is_cancelled()) return std::unexpected(ResampleWindowError::cancelled());

  const std::uint64_t channels = source.channels();
  // The channel count is tested first, so a count of 0 never reaches the remainder or the division
  // below.
  if ((channels != 1 && channels != 2) || source.samples.size() % channels != 0)
    return std::unexpected(
        ResampleError::unsupported_channel_layout("resampling window needs mono or stereo PCM"));

  const std::uint64_t frames = source.samples.size() / channels;
  std::uint64_t in_end;
  if (__builtin_add_overflow(offset, frames, &in_end))
    return std::unexpected(processing("input window overflow"));
  constexpr const char* kNotCovered = "PCM does not cover the converter's required input window";
  if (source.sample_rate != plan.source_rate || in_end > plan.source_frames)
    return std::unexpected(processing(kNotCovered));

  // Has to come before the coverage check, as an empty plan has no input range. The planar flag
  // survives only where no conversion takes place, because converted output is interleaved.
  if (plan.output_frames == 0)
    return pcm::AudioBuffer(source.layout, {}, plan.target_rate,
                            source.planar && source.sample_rate == plan.target_rate);

  if (plan.input_start < offset || in_end < plan.input_end)
    return std::unexpected(processing(kNotCovered));
  // From here on, frames count from the start of the buffer: with offset 1000, input_start 1200
  // becomes 200. The check above rules out a negative result.
  const std::uint64_t r0 = plan.input_start - offset;
  const std::uint64_t r1 = plan.input_end - offset;
  if (r0 > r1) return std::unexpected(processing("invalid resampling support range"));

  // Copies the frames unfiltered and leaves scratch untouched.
  if (plan.source_rate == plan.target_rate) {
    auto slice = source.slice_frames(r0, r1);
    if (!slice)
      return std::unexpected(
          ResampleError::processing(std::string(pcm::error_text(slice.error()))));
    return std::move(*slice);
  }

  if (auto filled = fill_window_input(plan, source, r0, r1, scratch, channels); !filled)
    return std::unexpected(filled.error());
  // Compared as doubles: NaN never equals the cached ratio, so it rebuilds.
  if (scratch.kernel && !(scratch.kernel->ratio == plan.ratio)) scratch.kernel.reset();
  if (!scratch.kernel) {
    auto kernel = SincKernel::build(plan.ratio);
    if (!kernel)
      return std::unexpected(
          ResampleError::allocation_failed(kWindowContext, SincKernel::kTableBytes));
    scratch.kernel.emplace(ResampleWindowScratch::KernelCache{plan.ratio, std::move(*kernel)});
  }

  // Multiplied in 128 bits so that the checks below see the true count and not a wrapped one.
  const unsigned __int128 count = static_cast<unsigned __int128>(plan.output_frames) * channels;
  if (count > UINT64_MAX) return std::unexpected(processing("output capacity overflow"));
  if (count > SIZE_MAX / sizeof(float))
    return std::unexpected(ResampleError::allocation_failed(kWindowContext, count * sizeof(float)));
  auto out = detail::zeroed_samples(static_cast<std::size_t>(count));
  if (!out)
    return std::unexpected(ResampleError::allocation_failed(kWindowContext, count * sizeof(float)));

  const float* inputs[2] = {scratch.channels[0].data(), scratch.channels[1].data()};
  // plan.start is the source frame at index 0 of the scratch vectors, padding included, so
  // positions need no shift of their own.
  const detail::SourceWindow window{std::span<const float* const>(inputs, channels), plan.start,
                                    scratch.channels[0].size()};
  const double step = 1.0 / plan.ratio;
  // render_frames moves x on, so each block continues where the one before it stopped.
  double x = plan.start_position;
  for (std::uint64_t k = 0; k < plan.output_frames; k += kCancelPollFrames) {
    if (token.is_cancelled()) return std::unexpected(ResampleWindowError::cancelled());
    const std::size_t block = static_cast<std::size_t>(
        std::min<std::uint64_t>(kCancelPollFrames, plan.output_frames - k));
    float* base = out->data() + k * channels;
    // Interleaved output: each channel starts at its own offset and advances by the channel count.
    // For mono the span passed below hides the second pointer.
    float* targets[2] = {base, base + 1};
    const auto done =
        detail::render_frames(scratch.kernel->kernel, window, x, step,
                              std::span<float* const>(targets, channels), channels, block);
    // Only a plan not made by resample_selection can step outside its own support.
    if (done.frames != block)
      return std::unexpected(processing("invalid resampling support range"));
  }
  return pcm::AudioBuffer(source.layout, std::move(*out), plan.target_rate, false);
}

// For single windows: the scratch lives for this call only. Repeated calls should share one
// through render_finite_window to save the allocations.
std::expected<pcm::AudioBuffer, ResampleWindowError> render_finite_window_default(
    const ResampleWindowPlan& plan, const pcm::AudioBuffer& source, std::uint64_t offset,
    const pcm::CancelToken& token) {
  ResampleWindowScratch scratch;
  return render_finite_window(plan, source, offset, scratch, token);
}

// Finds the output frames that need rendering again after source frames [changed_start,
// changed_end) change. A frame is affected when its support, kSincSupport frames from its base,
// overlaps the change.
std::expected<OutputFrameRange, ResampleError> resampling_impact(std::uint32_t source_rate,
                                                                 std::uint64_t source_frames,
                                                                 std::uint32_t target_rate,
                                                                 std::uint64_t changed_start,
                                                                 std::uint64_t changed_end) {
  if (source_rate == 0 || target_rate == 0)
    return std::unexpected(ResampleError::unsupported_sample_rate(0));
  if (changed_end > source_frames)
    return std::unexpected(processing("changed PCM exceeds source duration"));
  const auto total = total_output_frames(source_frames, source_rate, target_rate);
  if (!total) return std::unexpected(total.error());
  if (changed_start > changed_end)
    return std::unexpected(processing("invalid resampling support range"));
  if (source_rate == target_rate) return OutputFrameRange{changed_start, changed_end};
  // An empty change affects nothing, so it maps to an empty range at the matching output place.
  if (changed_start == changed_end) {
    const auto x = converted_frame_count(changed_start, source_rate, target_rate);
    if (!x) return std::unexpected(processing("output frame count overflow"));
    return OutputFrameRange{*x, *x};
  }
  if (*total == 0) return OutputFrameRange{0, 0};

  // Written as the inverse of the ratio, as in planning; source / target could round differently
  // and shift a boundary.
  const double step = 1.0 / (static_cast<double>(target_rate) / static_cast<double>(source_rate));
  const auto c0 = static_cast<__int128>(changed_start);
  const auto c1 = static_cast<__int128>(changed_end);
  // The first frame whose support reaches past the start of the change.
  const std::uint64_t first = first_output_where(
      *total, step, [&](__int128 base) { return base + static_cast<__int128>(kSincSupport) > c0; });
  // The first frame whose support begins at or after the end of the change, which makes the range
  // half-open. With a doubled rate and a change ending at 1001, the position −128 + 0.5 × (n + 1)
  // reaches 1001 at n = 2257, or total if that is smaller.
  const std::uint64_t second =
      first_output_where(*total, step, [&](__int128 base) { return base >= c1; });
  return OutputFrameRange{first, std::max(first, second)};
}

}  // namespace resample
