/*
 * Folds a source buffer down to left and right, resamples it into two planes, and separately
 * averages spans of a buffer into single values. The conversion fills fixed-size workspaces from
 * the fold-down and runs them through a two-channel resampler until the required frame count is
 * reached. If the source ends first, one chunk of silence pushes out frames still held back.
 * Averaging reads the samples directly and accepts ranges past the end, which the fold-down treats
 * as a broken invariant.
 */
#include "resample/prepared_source.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/invariant.h"
#include "base/saturate.h"
#include "resample/sinc_resampler.h"  // internal

namespace resample {

StereoFrame stereo_frame(const pcm::AudioBuffer& source, std::uint64_t frame) noexcept {
  const std::uint64_t frames = source.frames();
  // Callers only ask for frames that exist; anything else is a broken invariant.
  if (frame >= frames) base::fail_invariant("prepared source read past its last frame");
  const float* s = source.samples.data();
  const std::uint64_t n = source.channels();
  if (n == 1) return {s[frame], s[frame]};
  if (source.layout.is_stereo()) {
    if (source.planar) return {s[frame], s[frame + frames]};
    return {s[2 * frame], s[2 * frame + 1]};
  }
  // Even-indexed channels are averaged into left and odd-indexed ones into right. With n = 5, left
  // is channels 0, 2 and 4 divided by 3, and right is 1 and 3 divided by 2.
  float even = 0.0f, odd = 0.0f;
  for (std::uint64_t c = 0; c < n; ++c) {
    const float x = source.planar ? s[c * frames + frame] : s[frame * n + c];
    (c % 2 == 0 ? even : odd) += x;
  }
  return {even / static_cast<float>((n + 1) / 2), odd / static_cast<float>(n / 2)};
}

namespace {

// Tells whether a single chunk of silence is enough to drain the resampler. At ratio 0.5 the chunk
// must hold 2 + 258 = 260 frames. The negated comparison also rejects NaN, before the division.
bool flush_fits(double ratio) noexcept {
  if (!(ratio > 0.0) || !std::isfinite(ratio)) return false;
  if (std::ceil(1.0 / ratio) + 258.0 > static_cast<double>(kPreparedChunkFrames)) return false;
  const double expected = std::floor(static_cast<double>(kPreparedChunkFrames) * ratio + 10.0);
  return expected >= 1.0 && expected <= 196618.0;
}

}  // namespace

// Appends to left and right, and frames already in left count towards required_frames. After an
// error the vectors may hold a partial result.
std::expected<void, ResampleError> resample_to_stereo(const pcm::AudioBuffer& source,
                                                      std::uint32_t target_rate,
                                                      std::uint64_t required_frames,
                                                      std::vector<float>& left,
                                                      std::vector<float>& right) {
  const double ratio = static_cast<double>(target_rate) / static_cast<double>(source.sample_rate);
  auto resampler = detail::SincResampler::create(ratio, kPreparedChunkFrames, 2);
  if (!resampler) return std::unexpected(resampler.error());

  constexpr unsigned __int128 kInputBytes = kPreparedChunkFrames * sizeof(float);
  std::vector<float> left_in, right_in, left_out, right_out;
  try {
    left_in.assign(kPreparedChunkFrames, 0.0f);
  } catch (const std::exception&) {
    return std::unexpected(
        ResampleError::allocation_failed("resampler left input workspace", kInputBytes));
  }
  try {
    right_in.assign(kPreparedChunkFrames, 0.0f);
  } catch (const std::exception&) {
    return std::unexpected(
        ResampleError::allocation_failed("resampler right input workspace", kInputBytes));
  }
  const std::size_t out_max = resampler->output_frames_max();
  const unsigned __int128 out_bytes = static_cast<unsigned __int128>(out_max) * sizeof(float);
  if (out_max > 0) {
    try {
      left_out.assign(out_max, 0.0f);
    } catch (const std::exception&) {
      return std::unexpected(
          ResampleError::allocation_failed("resampler left output workspace", out_bytes));
    }
    try {
      right_out.assign(out_max, 0.0f);
    } catch (const std::exception&) {
      return std::unexpected(
          ResampleError::allocation_failed("resampler right output workspace", out_bytes));
    }
  }
  float* outputs[2] = {left_out.data(), right_out.data()};

  // Processes the chunk in the input workspaces and appends what is still missing.
  auto run_chunk = [&]() -> std::expected<void, ResampleError> {
    // The whole workspace is fed each time, so callers must overwrite every frame of it first.
    std::copy(left_in.begin(), left_in.end(), resampler->input(0).begin());
    std::copy(right_in.begin(), right_in.end(), resampler->input(1).begin());
    auto produced = resampler->process(outputs, out_max);
    if (!produced) return std::unexpected(produced.error());
    // The min keeps the unsigned subtraction from wrapping when left is already long enough. With
    // 1000 required, 900 present and 400 produced, 100 are taken and the rest dropped.
    const std::uint64_t missing =
        required_frames - std::min<std::uint64_t>(required_frames, left.size());
    const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(missing, *produced));
    try {
      left.insert(left.end(), left_out.begin(), left_out.begin() + take);
      right.insert(right.end(), right_out.begin(), right_out.begin() + take);
    } catch (const std::exception&) {
      return std::unexpected(ResampleError::allocation_failed(
          "prepared playback frames",
          static_cast<unsigned __int128>(required_frames) * 2 * sizeof(float)));
    }
    return {};
  };

  // A buffer without channels counts as empty, which leaves only the silent chunk to produce
  // output.
  const std::uint64_t frames = source.channels() == 0 ? 0 : source.frames();
  std::uint64_t position = 0;
  while (position < frames && left.size() < required_frames) {
    for (std::size_t i = 0; i < kPreparedChunkFrames; ++i) {
      const std::uint64_t f = position + i;
      // The last chunk is padded with silence, since stereo_frame must not be asked for a frame
      // past the end.
      const StereoFrame s = f < frames ? stereo_frame(source, f) : StereoFrame{0.0f, 0.0f};
      left_in[i] = s.left;
      right_in[i] = s.right;
    }
    if (auto r = run_chunk(); !r) return r;
    // Saturating keeps a position near the 64-bit limit from wrapping to a small value and reading
    // the source again.
    position = base::saturating_add<std::uint64_t>(position, kPreparedChunkFrames);
  }

  if (left.size() < required_frames && flush_fits(ratio)) {
    // The workspaces still hold the last source chunk, which would otherwise be heard twice.
    std::fill(left_in.begin(), left_in.end(), 0.0f);
    std::fill(right_in.begin(), right_in.end(), 0.0f);
    if (auto r = run_chunk(); !r) return r;
  }

  // Catches a flush that was skipped or fell short, and also a left that was longer than required
  // on entry.
  if (left.size() != required_frames)
    return std::unexpected(
        ResampleError::processing("resampler produced " + std::to_string(left.size()) + " of " +
                                  std::to_string(required_frames) + " required frames"));
  return {};
}

// Appends one mean per window of step frames, over all channels together. For 0 to 10 with step 4
// the windows are [0, 4), [4, 8) and [8, 10), giving three values.
void window_means(const pcm::AudioBuffer& source, std::uint64_t start, std::uint64_t end,
                  std::uint64_t step, std::vector<float>& out) {
  // A step of zero would never advance the loop.
  step = std::max<std::uint64_t>(step, 1);
  const std::uint64_t n = source.channels();
  const std::uint64_t frames = source.frames();
  const std::size_t size = source.samples.size();
  const float* s = source.samples.data();
  for (std::uint64_t a = start; a < end;) {
    const std::uint64_t b = std::min(base::saturating_add(a, step), end);
    float sum = 0.0f;
    std::uint64_t count = 0;
    if (n != 0) {
      for (std::uint64_t f = a; f < b; ++f) {
        for (std::uint64_t c = 0; c < n; ++c) {
          // Planar blocks are `frames` long: a frame past them would read the next
          // channel's block, so only existing frames count there.
          const unsigned __int128 index =
              source.planar ? (f < frames ? static_cast<unsigned __int128>(c) * frames + f : size)
                            : static_cast<unsigned __int128>(f) * n + c;
          // The 128-bit index cannot wrap back into the valid range, and the value `size` marks a
          // missing planar frame.
          if (index < size) {
            sum += s[static_cast<std::size_t>(index)];
            ++count;
          }
        }
        // Later interleaved frames lie even further past the end, so the rest of the window is
        // skipped.
        if (!source.planar && static_cast<unsigned __int128>(f) * n >= size) break;
      }
    }
    // A window without samples still yields a value, so the output count depends only on the range
    // and step.
    out.push_back(count == 0 ? 0.0f : sum / static_cast<float>(count));
    a = b;
  }
}

}  // namespace resample
