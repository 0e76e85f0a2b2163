#pragma once
// PeakProfile: a compact page-wise summary of the loudness peaks of rendered PCM,
// from which attacks are found again without reading samples. After a partial
// re-render only the pages under the change are rebuilt; the attacks then equal
// those of a full scan. AttackDetector is the attack law shared with the WSOLA
// source scan.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"
#include "resample/stretch_cancel.h"
#include "resample/stretch_error.h"
#include "resample/stretch_source.h"
#include "resample/time_map.h"
#include "resample/wsola_profile.h"

namespace resample {

// Record highs of 256 blocks (fewer on the last page). Immutable once built.
struct PeakPage {
  std::vector<std::uint32_t> block_ends;  // running count of record highs up to each block
  std::vector<float> peaks;               // magnitude of each record high, block after block
  std::vector<std::uint8_t> offsets;      // frame of each record high within its block

  std::size_t blocks() const noexcept { return block_ends.size(); }
};

class PeakProfile {
 public:
  // Profiles the whole view (the caller made it with StretchSourceView::create).
  // Capacity when offset + frames overflows; SourceFormat for rates whose 1 ms block
  // would exceed 256 frames (above 256999 Hz); Cancelled every 32 blocks. [worker]
  static StretchResult<PeakProfile> build(const StretchSourceView& view, StretchCancel cancel = {});

  // [start, end) widened to whole pages (end capped at frames); SourceFormat when
  // end > frames. An empty range is returned unchanged.
  StretchResult<FrameSpan> expand_to_pages(std::uint64_t start, std::uint64_t end) const;

  // Rebuilds the pages of the page-aligned range [start, end) from `buffer`, which
  // holds exactly those frames at the profile's rate. On any failure the profile is
  // unchanged. Needs exclusive access to this profile. [worker]
  StretchResult<void> refresh_range(std::uint64_t start, std::uint64_t end,
                                    const pcm::AudioBuffer& buffer, const pcm::CancelToken& token);

  // Byte estimate for cache accounting (saturating).
  std::uint64_t footprint_bytes() const noexcept;

  // Attack detection over the per-block tables. Cancelled before any page. [worker]
  StretchResult<AttackList> attacks(const pcm::CancelToken& token) const;

  const std::vector<std::shared_ptr<const PeakPage>>& pages() const noexcept { return pages_; }
  std::uint64_t frames() const noexcept { return frames_; }
  std::uint64_t page_frames() const noexcept { return page_frames_; }
  std::uint32_t sample_rate() const noexcept { return sample_rate_; }

 private:
  std::vector<std::shared_ptr<const PeakPage>> pages_;
  std::uint64_t frames_ = 0;
  std::uint64_t page_frames_ = 0;
  std::uint32_t sample_rate_ = 0;
};

// One detection pass over 1 ms blocks: an attack where a block's peak jumps above
// max(2.7 × previous peak, 4.5 × smoothed level, 0.006), at most one per 24 blocks.
struct AttackDetector {
  std::vector<std::uint64_t> attacks;  // ascending frames found so far
  std::uint64_t block_frames = 1;      // max(rate/1000, 1)
  std::uint64_t next_allowed = 0;      // first block start that may take an attack
  float level = 0.0f;                  // smoothed block peak
  float previous_peak = 0.0f;          // peak of the previous block

  explicit AttackDetector(std::uint32_t sample_rate) noexcept;

  // Every block of `page`, whose first frame is `page_start`.
  void scan_page(const PeakPage& page, std::uint64_t page_start);
  // One block: its start frame, its peak and its record highs (magnitudes and
  // in-block offsets). Returns the threshold it compared against.
  float step(std::uint64_t block_start, float peak, std::span<const float> peaks,
             std::span<const std::uint8_t> offsets);

  // The pieces of step, shared with the sample-level scan of a source.
  float threshold() const noexcept;
  bool takes(std::uint64_t block_start, float peak, float threshold) const noexcept {
    return peak > threshold && block_start >= next_allowed;
  }
  void take(std::uint64_t attack);
  void advance(float peak) noexcept;
};

// Magnitude of a frame: the larger absolute channel value, a NaN channel ignored
// in favour of the other.
float frame_magnitude(StereoFrame f, bool stereo) noexcept;

}  // namespace resample
