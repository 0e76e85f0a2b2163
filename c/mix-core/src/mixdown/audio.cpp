// StemMix validation, per-stem preparation and block accumulation of the mixdown.

#include <cmath>

#include "mix/mixdown.h"

namespace mix {

// The views point at string literals, so they stay valid for the whole run. The switch has no
// default, which lets a compiler warn when a new kind lacks a text; the final return serves values
// outside the enum.
std::string_view error_text(MixdownError e) noexcept {
  switch (e) {
    case MixdownError::InvalidStem:
      return "stem fader must be in 0..=16 and pan in -1..=1";
    case MixdownError::InvalidStemPcm:
      return "stem PCM must be finite mono or stereo at the mix sample rate";
    case MixdownError::InvalidCeiling:
      return "mix peak ceiling must be positive and at most full scale";
    case MixdownError::MemoryBudget:
      return "requested stereo output exceeds the mixdown memory budget";
    case MixdownError::PcmRange:
      return "floating-point mix exceeds representable PCM range";
    case MixdownError::Cancelled:
      return "mixdown cancelled";
  }
  return "unknown mixdown error";
}

std::string_view debug_name(MixdownError e) noexcept {
  switch (e) {
    case MixdownError::InvalidStem:
      return "InvalidStem";
    case MixdownError::InvalidStemPcm:
      return "InvalidStemPcm";
    case MixdownError::InvalidCeiling:
      return "InvalidCeiling";
    case MixdownError::MemoryBudget:
      return "MemoryBudget";
    case MixdownError::PcmRange:
      return "PcmRange";
    case MixdownError::Cancelled:
      return "Cancelled";
  }
  return "Unknown";
}

std::ostream& operator<<(std::ostream& os, MixdownError e) {
  return os << error_text(e);
}

std::expected<void, MixdownError> StemMix::validate() const {
  // Written so that a NaN fails every comparison and so the check.
  if (!(gain >= 0.0f && gain <= 16.0f && std::fabs(pan) <= 1.0f))
    return std::unexpected(MixdownError::InvalidStem);
  return {};
}

std::expected<std::optional<PreparedStem>, MixdownError> prepare_stem(const MixdownStem& stem,
                                                                      std::uint32_t sample_rate,
                                                                      std::uint64_t start_frame,
                                                                      std::uint64_t end_frame) {
  // The prepared stem keeps a pointer to this buffer, so the caller's audio must outlive it.
  const pcm::AudioBuffer& audio = stem.audio.get();
  if (!audio.validate() || audio.sample_rate != sample_rate)
    return std::unexpected(MixdownError::InvalidStemPcm);

  // 128 bits hold a negative offset, an unsigned range and offset + length alike.
  using Wide = __int128;
  const Wide offset = stem.offset;
  // Example: a stem of 1000 frames at offset -100 over the range [0, 500) gives begin 0, stem_end
  // 900 and end 500. Its source_start is then 100, and it covers output frames 0 to 500.
  const Wide begin = offset > Wide{start_frame} ? offset : Wide{start_frame};
  const Wide stem_end = offset + Wide{audio.frames()};
  const Wide end = stem_end < Wide{end_frame} ? stem_end : Wide{end_frame};
  // A stem that only touches the range, or an empty range, also ends here, as an empty optional
  // and not an error.
  if (begin >= end) return std::optional<PreparedStem>{};

  // The pan must already lie in [-1, 1], or one of the square roots below is NaN; render_mixdown
  // validates each stem first.
  const double pan = stem.mix.pan;
  const double gain = stem.mix.gain;
  // A centred mono stem gets about 0.707 per side, whose squares sum to 1, and at full right it
  // gets 0 and 1. A centred stereo stem keeps 1.0 per side.
  const double k = audio.layout.is_mono() ? 0.7071067811865476 : 1.0;
  PreparedStem prepared;
  prepared.audio = &audio;
  // The differences cannot be negative, since begin is the larger of offset and start_frame, so
  // the casts to unsigned keep their values.
  prepared.source_start = static_cast<std::uint64_t>(begin - offset);
  prepared.output_start = static_cast<std::uint64_t>(begin - Wide{start_frame});
  prepared.output_end = static_cast<std::uint64_t>(end - Wide{start_frame});
  prepared.left_gain = std::sqrt(1.0 - pan) * k * gain;
  prepared.right_gain = std::sqrt(1.0 + pan) * k * gain;
  return std::optional<PreparedStem>(prepared);
}

// Only adds, so the caller must clear the block before the first stem.
void accumulate_stem_block(const PreparedStem& stem, std::uint64_t block_start, double* block,
                           std::size_t frames) noexcept {
  const std::uint64_t block_end = block_start + frames;
  // Example: a stem covering output frames 3000 to 5000 in the block 2048 to 4096 gives from 3000
  // and to 4096, written from frame 952 of the block. In the next block from is 4096, and reading
  // resumes 1096 frames after source_start.
  const std::uint64_t from = stem.output_start > block_start ? stem.output_start : block_start;
  const std::uint64_t to = stem.output_end < block_end ? stem.output_end : block_end;
  // Without this return a stem outside the block would make the unsigned count below wrap to a
  // huge number.
  if (from >= to) return;

  const pcm::AudioBuffer& audio = *stem.audio;
  const float* samples = audio.samples.data();
  const std::size_t count = static_cast<std::size_t>(to - from);
  const std::uint64_t source = stem.source_start + (from - stem.output_start);
  double* out = block + 2 * (from - block_start);
  const double lg = stem.left_gain;
  const double rg = stem.right_gain;

  if (audio.layout.is_mono()) {
    const float* in = samples + source;
    for (std::size_t i = 0; i < count; ++i) {
      const double s = in[i];
      out[2 * i] += lg * s;
      out[2 * i + 1] += rg * s;
    }
  } else if (audio.planar) {
    // Planar samples hold the whole left channel first, so the right one begins audio.frames()
    // later.
    const float* left = samples + source;
    const float* right = samples + audio.frames() + source;
    for (std::size_t i = 0; i < count; ++i) {
      out[2 * i] += lg * static_cast<double>(left[i]);
      out[2 * i + 1] += rg * static_cast<double>(right[i]);
    }
  } else {
    const float* in = samples + 2 * source;
    for (std::size_t i = 0; i < count; ++i) {
      out[2 * i] += lg * static_cast<double>(in[2 * i]);
      out[2 * i + 1] += rg * static_cast<double>(in[2 * i + 1]);
    }
  }
}

}  // namespace mix
