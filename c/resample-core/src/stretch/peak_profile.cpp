/*
 * Condenses audio into the record highs of short blocks and finds attacks from those alone,
 * without going back to the samples. Blocks are grouped into pages, which are built whole, shared
 * by pointer and replaced one by one when a range of the source changes. The attack scan runs one
 * detector over the pages in order; its previous peak and slow level carry over from block to
 * block and across page borders, so pages must be scanned from first to last. Building and
 * scanning poll for cancellation and report it, like a failed allocation, as an error result.
 */
#include "resample/peak_profile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "base/invariant.h"
#include "base/saturate.h"

namespace resample {

namespace {

// Whole milliseconds, rounded down: 44100 gives 44 frames. Rates below 1000 give 1, because a
// block of 0 frames would never advance the loops. PeakProfile::build derives its block size the
// same way, and the two must stay equal.
std::uint64_t block_frames_for(std::uint32_t rate) noexcept {
  return rate / 1000 == 0 ? 1 : rate / 1000;
}

// Pages over the absolute frames [start, start + count) of the view.
StretchResult<std::vector<std::shared_ptr<const PeakPage>>> build_pages(
    const StretchSourceView& view, std::uint64_t start, std::uint64_t count,
    std::uint64_t page_frames, std::uint64_t block_frames, StretchCancel cancel) {
  if (page_frames == 0 || block_frames == 0) base::fail_invariant("page or block size 0");
  // Rules out a wrap in start + p below. The page and block positions are relative to start.
  if (count > UINT64_MAX - start) return stretch_failure(StretchErrorKind::Capacity);
  const bool stereo = view.channels() == 2;
  std::vector<std::shared_ptr<const PeakPage>> pages;
  pages.reserve(count / page_frames + (count % page_frames != 0 ? 1 : 0));
  std::vector<std::uint32_t> ends;
  std::vector<float> peaks;
  std::vector<std::uint8_t> offsets;
  for (std::uint64_t page_start = 0; page_start < count; page_start += page_frames) {
    // Comparing the frames left, not the sum, avoids overflow; the last page may be shorter.
    const std::uint64_t page_end =
        count - page_start < page_frames ? count : page_start + page_frames;
    ends.clear();
    peaks.clear();
    offsets.clear();
    std::uint64_t j = 0;
    for (std::uint64_t b = page_start; b < page_end; b += block_frames, ++j) {
      if (j % 32 == 0 && cancel()) return stretch_failure(StretchErrorKind::Cancelled);
      const std::uint64_t block_end = page_end - b < block_frames ? page_end : b + block_frames;
      // Only values above the running maximum are stored: magnitudes 0.1, 0.3, 0.2, 0.5 keep 0.1,
      // 0.3, 0.5 at offsets 0, 1, 3. The last entry is thus the block's peak. A silent block
      // stores nothing, and NaN never passes the comparison.
      float running = 0.0f;
      for (std::uint64_t p = b; p < block_end; ++p) {
        const float m = frame_magnitude(view.frame(start + p), stereo);
        if (m > running) {
          running = m;
          peaks.push_back(m);
          offsets.push_back(static_cast<std::uint8_t>(p - b));
        }
      }
      // Ends count from the start of the page, so a block's entries run from the previous end to
      // its own; equal ends mark a silent block.
      ends.push_back(static_cast<std::uint32_t>(peaks.size()));
    }
    // Exact-size copies: a profile lives in the result cache, so slack is paid for.
    auto page = std::make_shared<PeakPage>();
    page->block_ends.assign(ends.begin(), ends.end());
    page->peaks.assign(peaks.begin(), peaks.end());
    page->offsets.assign(offsets.begin(), offsets.end());
    pages.push_back(std::move(page));
  }
  return pages;
}

}  // namespace

float frame_magnitude(StereoFrame f, bool stereo) noexcept {
  const float a = std::fabs(f.left);
  if (!stereo) return a;
  const float b = std::fabs(f.right);
  // A NaN in one channel yields the other channel's value; only two NaNs give NaN.
  if (a != a) return b;
  if (b != b) return a;
  return a > b ? a : b;
}

StretchResult<PeakProfile> PeakProfile::build(const StretchSourceView& view, StretchCancel cancel) {
  const std::uint32_t rate = view.rate();
  // In-block offsets are one byte: a block may hold at most 256 frames.
  if (rate / 1000 > 256) return stretch_failure(StretchErrorKind::SourceFormat);
  const std::uint32_t block = rate / 1000 == 0 ? 1u : rate / 1000;
  // A page is a whole number of blocks, 256 · 44 = 11264 frames at 44.1 kHz. Only the last block
  // of the profile can be short, which lets scan_page compute block starts by multiplication.
  const std::uint32_t page_frames = 256u * block;
  try {
    auto pages = build_pages(view, view.offset(), view.frames(), page_frames, block, cancel);
    if (!pages) return stretch_failure(pages.error());
    PeakProfile profile;
    profile.pages_ = std::move(*pages);
    profile.frames_ = view.frames();
    profile.page_frames_ = page_frames;
    profile.sample_rate_ = rate;
    return profile;
  } catch (const std::bad_alloc&) {
    return stretch_failure(StretchErrorKind::Capacity);
  }
}

StretchResult<FrameSpan> PeakProfile::expand_to_pages(std::uint64_t start,
                                                      std::uint64_t end) const {
  if (end > frames_) return stretch_failure(StretchErrorKind::SourceFormat);
  // A reversed range is the caller's input, not our invariant: refuse it.
  if (start > end) return stretch_failure(StretchErrorKind::SourceFormat);
  // An empty range is returned as it is, aligned or not.
  if (start == end) return FrameSpan{start, end};
  if (page_frames_ == 0) base::fail_invariant("page size 0");
  // With pages of 11264 frames, 12000 to 30000 widens to 11264 to 33792, or to the profile's end
  // if that comes first. An end already on a page border stays put.
  const std::uint64_t lo = start / page_frames_ * page_frames_;
  std::uint64_t hi = frames_;
  if (end % page_frames_ == 0) {
    hi = end;
  } else if (end / page_frames_ < UINT64_MAX / page_frames_) {
    hi = std::min(frames_, (end / page_frames_ + 1) * page_frames_);
  }
  if (lo > hi) base::fail_invariant("expanded page bounds");
  return FrameSpan{lo, hi};
}

StretchResult<void> PeakProfile::refresh_range(std::uint64_t start, std::uint64_t end,
                                               const pcm::AudioBuffer& buffer,
                                               const pcm::CancelToken& token) {
  if (token.is_cancelled()) return stretch_failure(StretchErrorKind::Cancelled);
  auto expanded = expand_to_pages(start, end);
  if (!expanded) return stretch_failure(expanded.error());
  // The caller must pass a range that is already expanded, with a buffer holding exactly those
  // frames; a partial page could not be rebuilt from it.
  if (*expanded != FrameSpan{start, end}) return stretch_failure(StretchErrorKind::SourceFormat);
  if (buffer.frames() != end - start) return stretch_failure(StretchErrorKind::SourceFormat);
  // The offset makes the buffer's first frame answer to position start, the numbering build_pages
  // reads with.
  auto view = StretchSourceView::with_offset(buffer, sample_rate_, start);
  if (!view) return stretch_failure(StretchErrorKind::SourceFormat);
  try {
    auto pages =
        build_pages(*view, start, end - start, page_frames_, block_frames_for(sample_rate_), token);
    if (!pages) return stretch_failure(pages.error());
    if (token.is_cancelled()) return stretch_failure(StretchErrorKind::Cancelled);
    const std::size_t first = static_cast<std::size_t>(start / page_frames_);
    if (first + pages->size() > pages_.size())
      base::fail_invariant("refreshed pages beyond the profile");
    // Pages are replaced only after all of them are built, so an earlier failure or cancellation
    // leaves the profile as it was. Other holders of an old page keep it unchanged.
    for (std::size_t k = 0; k < pages->size(); ++k) pages_[first + k] = std::move((*pages)[k]);
    return {};
  } catch (const std::bad_alloc&) {
    return stretch_failure(StretchErrorKind::Capacity);
  }
}

std::uint64_t PeakProfile::footprint_bytes() const noexcept {
  using base::saturating_add;
  using base::saturating_mul;
  // An estimate with fixed 48-byte allowances, not a measurement. Pointer slots count by capacity,
  // page contents by size: a page of 256 blocks and 1000 peaks adds 48 + 1024 + 4000 + 1000 = 6072
  // bytes.
  std::uint64_t total =
      saturating_add<std::uint64_t>(48, saturating_mul<std::uint64_t>(8, pages_.capacity()));
  for (const auto& page : pages_) {
    std::uint64_t bytes = 48;
    bytes = saturating_add<std::uint64_t>(
        bytes, saturating_mul<std::uint64_t>(4, page->block_ends.size()));
    bytes =
        saturating_add<std::uint64_t>(bytes, saturating_mul<std::uint64_t>(4, page->peaks.size()));
    bytes = saturating_add<std::uint64_t>(bytes, page->offsets.size());
    total = saturating_add(total, bytes);
  }
  return total;
}

StretchResult<AttackList> PeakProfile::attacks(const pcm::CancelToken& token) const {
  if (token.is_cancelled()) return stretch_failure(StretchErrorKind::Cancelled);
  try {
    AttackDetector detector(sample_rate_);
    for (std::size_t p = 0; p < pages_.size(); ++p) {
      if (token.is_cancelled()) return stretch_failure(StretchErrorKind::Cancelled);
      detector.scan_page(*pages_[p], base::saturating_mul<std::uint64_t>(p, page_frames_));
    }
    return AttackList{std::move(detector.attacks), frames_, sample_rate_};
  } catch (const std::bad_alloc&) {
    return stretch_failure(StretchErrorKind::Capacity);
  }
}

AttackDetector::AttackDetector(std::uint32_t sample_rate) noexcept
    : block_frames(block_frames_for(sample_rate)) {}

void AttackDetector::scan_page(const PeakPage& page, std::uint64_t page_start) {
  std::span<const float> peaks(page.peaks);
  std::span<const std::uint8_t> offsets(page.offsets);
  if (offsets.size() != peaks.size()) base::fail_invariant("offsets and peaks differ in length");
  std::uint32_t b = 0;
  for (std::size_t j = 0; j < page.block_ends.size(); ++j) {
    const std::uint32_t e = page.block_ends[j];
    if (b > e || e > peaks.size()) base::fail_invariant("block ends inconsistent with peaks");
    // Records rise within a block, so the last one is its peak; an empty slice means silence.
    const float peak = e == b ? 0.0f : peaks[e - 1];
    step(page_start + j * block_frames, peak, peaks.subspan(b, e - b), offsets.subspan(b, e - b));
    b = e;
  }
}

float AttackDetector::step(std::uint64_t block_start, float peak, std::span<const float> peaks,
                           std::span<const std::uint8_t> offsets) {
  // Taken before advance, so a block is measured against what came before it and not against
  // itself.
  const float thr = threshold();
  if (takes(block_start, peak, thr)) {
    // Record highs increase within a block: the first above the threshold is the
    // first frame of the block above it.
    const auto it =
        std::partition_point(peaks.begin(), peaks.end(), [thr](float m) { return m <= thr; });
    const std::size_t index = static_cast<std::size_t>(it - peaks.begin());
    if (index >= offsets.size()) base::fail_invariant("entry index outside offsets");
    // With a threshold of 0.2, peaks 0.1, 0.3, 0.5 and offsets 0, 1, 3, the attack lands at
    // block_start + 1.
    take(block_start + offsets[index]);
  }
  advance(peak);
  return thr;
}

float AttackDetector::threshold() const noexcept {
  // The highest of three floors counts. A previous peak of 0.1 and a level of 0.02 give 0.27, 0.09
  // and 0.006, so 0.27; after long silence the constant 0.006 holds.
  return std::max(2.7f * previous_peak, std::max(4.5f * level, 0.006f));
}

void AttackDetector::take(std::uint64_t attack) {
  attacks.push_back(attack);
  // Counted from the attack frame, not its block: 24 · 44 = 1056 frames later at 44.1 kHz.
  next_allowed =
      base::saturating_add(attack, base::saturating_mul<std::uint64_t>(24, block_frames));
}

void AttackDetector::advance(float peak) noexcept {
  previous_peak = peak;
  // A slow average beside the immediate previous peak: from 0.1, a block peaking at 1.0 lifts the
  // level only to 0.181. The floor keeps it from decaying to zero.
  level = std::max(0.09f * peak + 0.91f * level, 0.0001f);
}

}  // namespace resample
