/*
 * Runs interleaved stereo audio through a processor block by block and writes the result over the
 * input, shifted back by the processor's latency. Both entry points share one loop and differ only
 * in whether a progress callback is passed. Each block is split into two scratch channels,
 * processed in place there, and interleaved again. An error ends the loop at once, so blocks
 * written before it stay in the caller's buffer.
 */
#include "vst3host/offline_render.h"

#include <algorithm>
#include <array>

#include "base/saturate.h"

namespace vst3host {

namespace {

std::expected<void, Vst3HostError> render(OfflineProcessor& processor, std::span<float> samples,
                                          std::uint32_t latency,
                                          std::atomic<std::uint32_t>& percent,
                                          const BounceProgress* progress) {
  if (latency > kMaxInsertLatency)
    return std::unexpected(Vst3HostError::InvalidAudioConfiguration{"insert latency out of range"});
  if (samples.size() % 2 != 0)
    return std::unexpected(Vst3HostError::InvalidAudioConfiguration{"expected interleaved stereo"});

  const std::uint64_t frames = samples.size() / 2;
  const std::uint64_t total = frames + latency;
  // Rounds up so that a partial last block still runs. With blocks of 4 frames, 10 input frames
  // and a latency of 3, total is 13 and (13 + 3) / 4 gives 4 blocks, the last holding 1 frame.
  const std::uint64_t blocks = (total + kOfflineBlockFrames - 1) / kOfflineBlockFrames;
  if (blocks == 0) return {};

  // Fixed scratch for the whole call: the block loop never allocates.
  std::array<float, kOfflineBlockFrames> left{};
  std::array<float, kOfflineBlockFrames> right{};

  for (std::uint64_t b = 0; b < blocks; ++b) {
    const std::uint64_t o = b * kOfflineBlockFrames;
    const std::uint64_t len = std::min(kOfflineBlockFrames, total - o);
    const std::uint64_t from_input = o < frames ? std::min(len, frames - o) : 0;
    for (std::uint64_t i = 0; i < from_input; ++i) {
      left[i] = samples[2 * (o + i)];
      right[i] = samples[2 * (o + i) + 1];
    }
    // Past the input the processor is fed zeros, which pushes out the last `latency` frames. The
    // scratch still holds the previous block's output, so it has to be overwritten here.
    std::fill(left.begin() + from_input, left.begin() + len, 0.0f);
    std::fill(right.begin() + from_input, right.begin() + len, 0.0f);

    if (auto r = processor.bounce(std::span(left.data(), len), std::span(right.data(), len)); !r)
      return std::unexpected(std::move(r.error()));
    if (!processor.bounce_still_valid())
      return std::unexpected(Vst3HostError::BounceLayoutChanged{});

    // Output lags input by the latency, so writing back never reaches input frames
    // that later blocks still read.
    const std::uint64_t first = latency > o ? std::min<std::uint64_t>(latency - o, len) : 0;
    for (std::uint64_t i = first; i < len; ++i) {
      const std::uint64_t out = o + i - latency;
      samples[2 * out] = left[i];
      samples[2 * out + 1] = right[i];
    }

    const float p = static_cast<float>(static_cast<double>(o + len) / static_cast<double>(total));
    const auto pct = base::saturating_cast<std::uint32_t>(p * 100.0f);
    // The callback runs only when the whole percentage changes, not per block. Its argument moves
    // from 0.75 towards 0.85 as p reaches 1.
    if (pct != percent.load(std::memory_order_relaxed)) {
      percent.store(pct, std::memory_order_relaxed);
      if (progress != nullptr && *progress) (*progress)(0.75f + 0.1f * p);
    }
  }
  return {};
}

}  // namespace

std::expected<void, Vst3HostError> bounce_interleaved(OfflineProcessor& processor,
                                                      std::span<float> samples,
                                                      std::uint32_t latency,
                                                      std::atomic<std::uint32_t>& percent) {
  return render(processor, samples, latency, percent, nullptr);
}

std::expected<void, Vst3HostError> bounce_interleaved_with_progress(
    OfflineProcessor& processor, std::span<float> samples, std::uint32_t latency,
    std::atomic<std::uint32_t>& percent, const BounceProgress& progress) {
  return render(processor, samples, latency, percent, &progress);
}

}  // namespace vst3host
