// The mixdown entry: request checks, stem preparation, then the measuring pass
// and, with a ceiling, the scaling pass over the same 2048-frame blocks.

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <stdexcept>

#include "mix/mixdown.h"

namespace mix {

namespace {

// The largest finite float. Converting a larger double to float is undefined, so magnitudes are
// compared with this first.
constexpr double kLargestFloat = 3.4028234663852886e38;

// Both passes sum through this one type, so the scaling pass sees the same values that the
// measuring pass took its peak from.
struct BlockWalk {
  const std::vector<PreparedStem>& stems;
  std::vector<double>& scratch;  // 2 * min(frames, 2048) samples

  // Sums the block at output frame `start` of `count` frames into the scratch.
  void sum(std::uint64_t start, std::size_t count) const {
    // accumulate_stem_block adds to what is there, so the previous block has to be cleared.
    std::fill_n(scratch.begin(), 2 * count, 0.0);
    for (const PreparedStem& stem : stems)
      accumulate_stem_block(stem, start, scratch.data(), count);
  }
};

// Turns a failed allocation into false, which the caller reports as MemoryBudget. Reserving
// everything at once also spares the later inserts a reallocation.
bool reserve_output(std::vector<float>& out, std::uint64_t samples) {
  try {
    out.reserve(static_cast<std::size_t>(samples));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

}  // namespace

std::expected<MixdownOutput, MixdownError> render_mixdown(const MixdownRequest& request,
                                                          const pcm::CancelToken& cancel) {
  // The frame count is compared in 128 bits: 2 * frames could overflow 64 bits.
  const __int128 frames_wide = __int128{request.end_frame} - __int128{request.start_frame};
  // A float takes 4 bytes and a frame two floats: a budget of 800 bytes allows 200 samples, so 100
  // frames pass and 101 do not. A range that ends before it starts gets the same error.
  if (frames_wide < 0 || 2 * frames_wide > __int128{request.memory_budget / 4})
    return std::unexpected(MixdownError::MemoryBudget);
  const auto frames = static_cast<std::uint64_t>(frames_wide);

  const std::optional<float>& ceiling = request.peak_ceiling;
  // Negated as a whole so that a NaN ceiling is refused too.
  if (ceiling && !(*ceiling > 0.0f && *ceiling <= 1.0f))
    return std::unexpected(MixdownError::InvalidCeiling);

  // Covers muted and unsoloed stems as well, before any PCM is looked at.
  for (const MixdownStem& stem : request.stems)
    if (auto valid = stem.mix.validate(); !valid) return std::unexpected(valid.error());

  bool solo_mode = false;
  // A stem that is both soloed and muted does not switch solo mode on.
  for (const MixdownStem& stem : request.stems) solo_mode |= stem.mix.solo && !stem.mix.mute;

  std::vector<PreparedStem> prepared;
  prepared.reserve(request.stems.size());
  for (const MixdownStem& stem : request.stems) {
    if (cancel.is_cancelled()) return std::unexpected(MixdownError::Cancelled);
    // Skipped stems never reach prepare_stem, so a silent stem with the wrong rate does not fail
    // the mix. A soloed stem at gain 0 is skipped here but still silences the unsoloed ones.
    if (stem.mix.mute || (solo_mode && !stem.mix.solo) || stem.mix.gain == 0.0f) continue;
    auto one = prepare_stem(stem, request.sample_rate, request.start_frame, request.end_frame);
    if (!one) return std::unexpected(one.error());
    if (*one) prepared.push_back(**one);
  }

  std::vector<float> out;
  // Without a ceiling samples are written during the first pass, so memory is claimed before any
  // summing. With one, the claim waits until the measuring pass is done.
  if (!ceiling && !reserve_output(out, 2 * frames))
    return std::unexpected(MixdownError::MemoryBudget);

  const std::size_t block_frames =
      static_cast<std::size_t>(frames < kMixBlockFrames ? frames : kMixBlockFrames);
  std::vector<double> scratch(2 * block_frames);
  const BlockWalk walk{prepared, scratch};
  std::array<float, 2 * kMixBlockFrames> narrowed;

  MixdownOutput result;
  // 5000 frames give blocks of 2048, 2048 and 904. An empty range runs no block and returns no
  // samples, peak 0 and gain 1.
  for (std::uint64_t start = 0; start < frames; start += kMixBlockFrames) {
    if (cancel.is_cancelled()) return std::unexpected(MixdownError::Cancelled);
    const auto count = static_cast<std::size_t>(frames - start < kMixBlockFrames ? frames - start
                                                                                 : kMixBlockFrames);
    walk.sum(start, count);
    for (std::size_t i = 0; i < 2 * count; ++i) {
      const double magnitude = std::fabs(scratch[i]);
      if (magnitude > result.peak) result.peak = magnitude;
      // A magnitude of exactly 1.0 is not counted.
      result.clipped_samples += magnitude > 1.0 ? 1 : 0;
      if (!ceiling) {
        if (magnitude > kLargestFloat) return std::unexpected(MixdownError::PcmRange);
        narrowed[i] = static_cast<float>(scratch[i]);
      }
    }
    if (!ceiling) out.insert(out.end(), narrowed.begin(), narrowed.begin() + 2 * count);
  }

  if (ceiling) {
    const double limit = *ceiling;
    // Only ever lowers the mix: peak 2.0 under a ceiling of 0.5 gives 0.25, while peak 0.3 keeps
    // 1.0. A silent mix also takes the 1.0 branch, so a zero peak is never divided by.
    result.applied_gain = result.peak > limit ? limit / result.peak : 1.0;
    if (!reserve_output(out, 2 * frames)) return std::unexpected(MixdownError::MemoryBudget);
    const double gain = result.applied_gain;
    for (std::uint64_t start = 0; start < frames; start += kMixBlockFrames) {
      if (cancel.is_cancelled()) return std::unexpected(MixdownError::Cancelled);
      const auto count = static_cast<std::size_t>(
          frames - start < kMixBlockFrames ? frames - start : kMixBlockFrames);
      // The blocks are summed again because the first pass kept only its measurements. The gain is
      // applied in 64 bits before narrowing, so a peak beyond the float range can still be
      // delivered.
      walk.sum(start, count);
      for (std::size_t i = 0; i < 2 * count; ++i)
        narrowed[i] = static_cast<float>(scratch[i] * gain);
      out.insert(out.end(), narrowed.begin(), narrowed.begin() + 2 * count);
    }
  }

  result.audio =
      pcm::AudioBuffer(pcm::ChannelLayout::stereo(), std::move(out), request.sample_rate, false);
  return result;
}

}  // namespace mix
