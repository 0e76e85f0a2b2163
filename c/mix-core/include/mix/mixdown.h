#pragma once
// The stereo mixdown: rendered stems, each placed at a signed timeline frame with
// its StemMix, summed in 64-bit blocks of 2048 frames over a range of timeline
// frames, measured (peak, clipped samples), optionally scaled down to a peak
// ceiling, and delivered as interleaved 32-bit stereo. The output is bounded by a
// memory budget; nothing larger than one block is held in 64-bit form.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "mix/mixdown_error.h"
#include "mix/stem_mix.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"

namespace mix {

inline constexpr std::size_t kMixBlockFrames = 2048;

struct MixdownStem {
  std::reference_wrapper<const pcm::AudioBuffer> audio;  // borrowed for the call
  std::int64_t offset = 0;  // timeline frame of the stem's first frame; may be negative
  StemMix mix;
};

struct MixdownRequest {
  std::span<const MixdownStem> stems;  // summed in this order
  std::uint64_t start_frame = 0;       // first timeline frame of the mix
  std::uint64_t end_frame = 0;         // timeline frame after the last one
  std::uint32_t sample_rate = 0;       // every mixed stem must have exactly this rate
  std::optional<float> peak_ceiling;   // in (0, 1]: the mix is scaled down to stay under it
  std::uint64_t memory_budget = 0;     // bytes allowed for the 32-bit stereo output
};

struct MixdownOutput {
  pcm::AudioBuffer audio;             // Stereo, interleaved, at the mix rate
  double peak = 0.0;                  // largest |sample| of the mix before the ceiling gain
  double applied_gain = 1.0;          // ceiling / peak when the ceiling lowered the mix
  std::uint64_t clipped_samples = 0;  // channel samples above 1.0, before the ceiling gain
};

// An active stem that overlaps the range, ready to be added block by block.
struct PreparedStem {
  const pcm::AudioBuffer* audio = nullptr;
  std::uint64_t source_start = 0;  // stem frame at which the overlap begins
  std::uint64_t output_start = 0;  // output frames (from start_frame) of the overlap
  std::uint64_t output_end = 0;    // exclusive
  double left_gain = 0.0;
  double right_gain = 0.0;
};

// Checks the stem's PCM (valid mono or stereo at `sample_rate`, else InvalidStemPcm)
// and clips it to [start_frame, end_frame): nothing when it does not overlap. The
// gains follow the constant-power law: sqrt(1 - pan) and sqrt(1 + pan) times the
// gain, and times 1/sqrt 2 for a mono stem. [any thread]
std::expected<std::optional<PreparedStem>, MixdownError> prepare_stem(const MixdownStem& stem,
                                                                      std::uint32_t sample_rate,
                                                                      std::uint64_t start_frame,
                                                                      std::uint64_t end_frame);

// Adds the stem into `block` (interleaved 64-bit stereo, `frames` frames whose first
// is output frame `block_start`), over the part of the block the stem covers. [any thread]
void accumulate_stem_block(const PreparedStem& stem, std::uint64_t block_start, double* block,
                           std::size_t frames) noexcept;

// The whole mixdown on the calling thread; the token is polled before each stem and
// before each block of each pass. Nothing partial is returned. [worker]
std::expected<MixdownOutput, MixdownError> render_mixdown(const MixdownRequest& request,
                                                          const pcm::CancelToken& cancel);

}  // namespace mix
