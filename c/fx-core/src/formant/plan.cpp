/*
 * Plans and runs formant shifting over a selected stretch of source audio. The sample rate fixes
 * the transform geometry, and the geometry fixes a block grid anchored at source frame 0. The
 * range functions map a selection onto that grid, and apply uses the same arithmetic to check its
 * input before it renders batch by batch. Because batches, slices and frame centres all follow the
 * grid rather than the selection, a passage rendered in pieces uses the same frame positions as
 * one rendered whole.
 */
#include "fx/formant/plan.h"

#include <algorithm>
#include <vector>

#include "base/saturate.h"
#include "formant/block.h"

namespace fx {

namespace {

using Kind = FormantError::Kind;

std::unexpected<FormantError> fail(Kind kind) {
  return std::unexpected(FormantError::of(kind));
}

// Rounds up without forming a + b - 1, which could wrap for large a. The divisor must be nonzero;
// callers pass a hop or block length that block_frames has already checked.
std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) noexcept {
  return a / b + (a % b != 0 ? 1 : 0);
}

bool options_valid(const FormantEnvelopeOptions& o, std::uint32_t rate) noexcept {
  // Written so that NaN fails every comparison.
  return o.min_frequency_hz >= 0.0f && o.min_frequency_hz < o.max_frequency_hz &&
         o.max_frequency_hz >= 0.0f && o.max_frequency_hz <= 0.5f * static_cast<float>(rate) &&
         o.smoothing_ms >= 0.25f && o.smoothing_ms <= 5.0f && o.gain_limit_db >= 0.5f &&
         o.gain_limit_db <= 24.0f;
}

}  // namespace

// The frame is the smallest power of two holding at least 42 ms, with a quarter-frame hop and a
// margin of one frame. At 48000 Hz, least is 2016, so the frame is 2048, the hop 512 and the
// margin 2048.
std::expected<StftGeometry, FormantError> stft_geometry_for_rate(std::uint32_t rate) {
  if (rate < 8000 || rate > 192000) return fail(Kind::SampleRate);
  const std::size_t least = static_cast<std::size_t>(rate) * 42 / 1000;
  std::size_t n = 1;
  while (n < least) n *= 2;
  return StftGeometry{n, n / 4, n};
}

std::expected<FormantPlan, FormantError> FormantPlan::create(std::uint32_t rate) {
  return with_options(rate, FormantEnvelopeOptions::defaults_for_rate(rate));
}

std::expected<FormantPlan, FormantError> FormantPlan::with_options(
    std::uint32_t rate, const FormantEnvelopeOptions& options) {
  auto geometry = stft_geometry_for_rate(rate);
  if (!geometry) return std::unexpected(geometry.error());
  // The rate is validated first, so the upper frequency limit is compared with half of a supported
  // rate.
  if (!options_valid(options, rate)) return fail(Kind::EnvelopeOptions);
  auto stft = fft::stft::StftPlan::create(geometry->frame_size, geometry->hop);
  if (!stft) return std::unexpected(FormantError::wrap(std::move(stft.error())));
  auto cepstrum = fft::stft::CepstrumPlan::create(geometry->frame_size);
  if (!cepstrum) return std::unexpected(FormantError::wrap(std::move(cepstrum.error())));
  FormantEnvelope envelope(rate, geometry->frame_size, options, std::move(*cepstrum));
  return FormantPlan(std::move(*stft), std::move(envelope), geometry->frame_size, geometry->hop,
                     rate);
}

std::expected<std::uint64_t, FormantError> FormantPlan::block_frames(const StftGeometry& g) {
  std::uint64_t v = 0;
  // A zero hop is refused here because the callers divide by the result. At a hop of 512 a block
  // is 16384 frames.
  if (g.hop == 0 || __builtin_mul_overflow(std::uint64_t{32}, std::uint64_t{g.hop}, &v)) {
    return fail(Kind::Capacity);
  }
  return v;
}

// Gives the source frames that rendering [start, end) reads: the selection is snapped out to whole
// blocks, then widened by the margin. With 16384-frame blocks and a 2048 margin, 20000 to 40000
// becomes 16384 to 49152, then 14336 to 51200, cut at the source end. An empty selection needs
// nothing.
std::expected<FrameRange, FormantError> FormantPlan::affected_range(const StftGeometry& g,
                                                                    std::uint64_t source_frames,
                                                                    std::uint64_t start,
                                                                    std::uint64_t end) {
  if (source_frames < end) return fail(Kind::Range);
  auto v = block_frames(g);
  if (!v) return std::unexpected(v.error());
  if (start == end) return FrameRange{end, end};
  const std::uint64_t first = base::saturating_sub(start / *v * *v, std::uint64_t{g.margin});
  const std::uint64_t last = std::min(
      source_frames,
      base::saturating_add(base::saturating_mul(ceil_div(end, *v), *v), std::uint64_t{g.margin}));
  if (last < first) return fail(Kind::Range);
  return FrameRange{first, last};
}

// Works in the opposite order to affected_range: it widens by the margin first and then snaps out
// to blocks, so both ends fall on the grid unless the source ends sooner. With the same numbers,
// 17952 to 42048 becomes 16384 to 49152.
std::expected<FrameRange, FormantError> FormantPlan::aligned_range(const StftGeometry& g,
                                                                   std::uint64_t source_frames,
                                                                   std::uint64_t start,
                                                                   std::uint64_t end) {
  if (source_frames < end) return fail(Kind::Range);
  auto v = block_frames(g);
  if (!v) return std::unexpected(v.error());
  if (start == end) return FrameRange{end, end};
  const std::uint64_t first = base::saturating_sub(start, std::uint64_t{g.margin}) / *v * *v;
  std::uint64_t product = 0;
  const std::uint64_t blocks = ceil_div(base::saturating_add(end, std::uint64_t{g.margin}), *v);
  // If the rounded-up end does not fit in 64 bits it lies past any source, so the source length is
  // the answer.
  const std::uint64_t last = __builtin_mul_overflow(blocks, *v, &product)
                                 ? source_frames
                                 : std::min(source_frames, product);
  return FrameRange{first, last};
}

std::expected<pcm::AudioBuffer, FormantError> FormantPlan::apply(
    const pcm::AudioBuffer& source, std::uint64_t source_start, std::uint64_t source_frames,
    std::uint64_t start, std::uint64_t end, const FormantSettingsSource& settings,
    const pcm::CancelToken& cancel) const {
  if (cancel.is_cancelled()) return fail(Kind::Cancelled);
  if (source.layout.is_multi() || source.sample_rate != sample_rate_ ||
      (source.layout.is_stereo() && source.samples.size() % 2 != 0)) {
    return fail(Kind::SourceFormat);
  }
  const StftGeometry g = geometry();
  auto needed = affected_range(g, source_frames, start, end);
  if (!needed) return std::unexpected(needed.error());
  const std::uint64_t channels = source.channels();
  const std::uint64_t held = source.samples.size() / channels;
  std::uint64_t held_end = 0;
  if (__builtin_add_overflow(source_start, held, &held_end)) return fail(Kind::Capacity);
  // The caller may hold only a piece of the source, beginning at source_start. That piece must lie
  // inside the source and cover the whole needed range, which keeps the slice offsets below from
  // going negative or past the held samples.
  if (source_frames < held_end || needed->first < source_start || held_end < needed->second) {
    return fail(Kind::Range);
  }

  // The lengths are unsigned, so a reversed selection is turned into zero frames instead of
  // wrapping to a huge count.
  auto output = silent_buffer_like(source, end < start ? 0 : end - start);
  if (!output) return std::unexpected(output.error());
  if (start >= end) return output;

  // Dereferenced without a check because affected_range has already succeeded with the same
  // geometry.
  const std::uint64_t v = *block_frames(g);
  const std::uint64_t n = g.frame_size;
  const std::uint64_t hop = g.hop;
  const std::uint64_t first = start / v;
  // The end is exclusive, so end = 16384 still belongs to block 0 and does not pull in block 1.
  const std::uint64_t last = (end - 1) / v;
  // Four blocks per mono batch and one per stereo batch bound the per-batch lists.
  const std::uint64_t per_batch = channels == 1 ? 4 : 1;
  std::vector<float> shifts;
  for (std::uint64_t b = first; b <= last; b += per_batch) {
    if (cancel.is_cancelled()) return fail(Kind::Cancelled);
    const std::uint64_t e =
        std::min(base::saturating_mul(std::min(last + 1, b + per_batch), v), source_frames);
    // Slices start a whole number of hops before the batch, so frame centres fall
    // on the same source positions wherever a batch or a caller's piece begins.
    const std::uint64_t slice_start = base::saturating_sub(b * v, n);
    const std::uint64_t slice_end = std::min(source_frames, base::saturating_add(e, n));
    // One shift per hop, with the last centre at or beyond the final sample. A slice of 1000
    // frames at hop 512 gives 3 centres, at 0, 512 and 1024.
    const std::uint64_t frames =
        slice_start >= slice_end ? 0 : ceil_div(slice_end - slice_start - 1, hop) + 1;
    shifts.clear();
    for (std::uint64_t i = 0; i < frames; ++i) {
      // The last centre can fall past the source, so its settings are read at the final source
      // frame.
      const std::uint64_t at = std::min(slice_start + i * hop, source_frames - 1);
      auto shift = settings.at(at).net_shift();
      if (!shift) return std::unexpected(shift.error());
      shifts.push_back(*shift);
    }
    if (cancel.is_cancelled()) return fail(Kind::Cancelled);
    // A batch covers whole blocks, but only its overlap with the selection is written.
    const std::uint64_t out_start = std::max(b * v, start);
    const std::uint64_t out_end = std::min(e, end);
    auto block =
        process_block(source, static_cast<std::size_t>(slice_start - source_start),
                      static_cast<std::size_t>(slice_end - source_start),
                      static_cast<std::size_t>(out_start - slice_start),
                      static_cast<std::size_t>(out_end - slice_start), shifts, *this, cancel);
    if (!block) return std::unexpected(block.error());
    write_block_channels(*output, *block, start, end, out_start, out_end, slice_start);
  }
  return output;
}

}  // namespace fx
