/*
 * Cuts frame ranges out of PCM buffers and joins buffers end to end, keeping the planar or
 * interleaved order of the input. Both edits check the format first and ignore sample values, so a
 * NaN is copied through. Planar stereo is copied channel by channel, because its channels lie one
 * after the other; other input is one run of samples.
 */
#include <new>
#include <stdexcept>

#include "pcm/audio_buffer.h"

namespace pcm {

namespace {

// Rate set, mono or stereo, whole stereo frames; sample values play no part.
bool editable_format(const AudioBuffer& b) noexcept {
  return b.sample_rate != 0 && !b.layout.is_multi() &&
         !(b.layout.is_stereo() && b.samples.size() % 2 != 0);
}

}  // namespace

std::expected<AudioBuffer, PcmError> AudioBuffer::slice_frames(std::uint64_t start,
                                                               std::uint64_t end) const {
  if (!editable_format(*this)) return std::unexpected(PcmError::InvalidFormat);
  const std::uint64_t d = channels();
  const std::uint64_t f_count = frames();
  // Testing end alone is enough, since start is pulled down to it on the next line.
  if (end > f_count) return std::unexpected(PcmError::InvalidRange);
  if (start > end) start = end;  // caller fault; an empty result is the safe answer
  std::vector<float> out;
  if (!planar || d == 1) {
    // Frame numbers become sample offsets: stereo frames [2, 3) are samples [4, 6).
    out.assign(samples.begin() + static_cast<std::ptrdiff_t>(start * d),
               samples.begin() + static_cast<std::ptrdiff_t>(end * d));
  } else {
    out.reserve((end - start) * d);
    for (std::uint64_t c = 0; c < d; ++c) {
      const auto base = samples.begin() + static_cast<std::ptrdiff_t>(c * f_count);
      out.insert(out.end(), base + static_cast<std::ptrdiff_t>(start),
                 base + static_cast<std::ptrdiff_t>(end));
    }
  }
  return AudioBuffer(layout, std::move(out), sample_rate, planar);
}

std::expected<AudioBuffer, PcmError> AudioBuffer::splice_regions(std::vector<SplicePiece> pieces) {
  if (pieces.empty()) return std::unexpected(PcmError::InvalidFormat);
  const AudioBuffer& ref = pieces.front().get();
  std::uint64_t total = 0;
  for (const auto& piece : pieces) {
    const AudioBuffer& b = piece.get();
    if (!editable_format(b)) return std::unexpected(PcmError::InvalidFormat);
    if (!(b.layout == ref.layout) || b.sample_rate != ref.sample_rate || b.planar != ref.planar)
      return std::unexpected(PcmError::IncompatibleFormats);
    // A wrapped total would look small and slip past the capacity test below.
    if (__builtin_add_overflow(total, b.samples.size(), &total))
      return std::unexpected(PcmError::Capacity);
  }

  std::vector<float> out;
  try {
    if (total > out.max_size()) return std::unexpected(PcmError::Capacity);
    // Reserving up front makes a lack of memory show here, where it becomes Capacity; the inserts
    // below then fit without reallocating.
    out.reserve(static_cast<std::size_t>(total));
  } catch (const std::bad_alloc&) {
    return std::unexpected(PcmError::Capacity);
  } catch (const std::length_error&) {
    return std::unexpected(PcmError::Capacity);
  }

  // Copied before the loops, because ref points into the first piece, which is released there.
  const ChannelLayout layout = ref.layout;
  const std::uint32_t rate = ref.sample_rate;
  const bool planar = ref.planar;
  if (!planar || layout.is_mono()) {
    for (auto& piece : pieces) {
      const auto& s = piece.get().samples;
      out.insert(out.end(), s.begin(), s.end());
      piece.release();
    }
  } else {
    // The pieces are walked once per channel, so the first pass still leaves them needed:
    // {1,2,3,4} and {5,6} give {1,2,5}, then {3,4,6}.
    for (std::uint64_t c = 0; c < 2; ++c) {
      for (const auto& piece : pieces) {
        const AudioBuffer& b = piece.get();
        const auto f = static_cast<std::ptrdiff_t>(b.frames());
        const auto begin = b.samples.begin() + static_cast<std::ptrdiff_t>(c) * f;
        out.insert(out.end(), begin, begin + f);
      }
    }
  }
  return AudioBuffer(layout, std::move(out), rate, planar);
}

}  // namespace pcm
