#include "grumbolt/service/transcribe/postprocess/note_cleanup.h"

#include <algorithm>
#include <cmath>

namespace grumbolt {

namespace {

// Notes starting at most this long after a cluster's anchor belong to it.
constexpr std::uint64_t kClusterMs = 70;

struct NoteCandidate {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::int32_t pitch = 0;
  std::uint8_t velocity = 0;
  float confidence = 0.0f;
};

// Confidences that do not compare (NaN) count as equal.
bool more_confident(float a, float b) noexcept {
  return a > b;
}
bool equally_confident(float a, float b) noexcept {
  return !(a < b) && !(a > b);
}

// Start ascending, then confidence descending, then pitch ascending. Because
// NaN confidences compare equal to everything, this is no strict weak order;
// the merge sort below stays well defined with it.
bool sorted_before(const NoteCandidate& a, const NoteCandidate& b) noexcept {
  if (a.start != b.start) return a.start < b.start;
  if (!equally_confident(a.confidence, b.confidence))
    return more_confident(a.confidence, b.confidence);
  return a.pitch < b.pitch;
}

// Stable merge sort that only asks "does b go before a".
void stable_merge_sort(std::vector<NoteCandidate>& v) {
  std::vector<NoteCandidate> scratch(v.size());
  for (std::size_t width = 1; width < v.size(); width *= 2) {
    for (std::size_t lo = 0; lo < v.size(); lo += 2 * width) {
      const std::size_t mid = std::min(lo + width, v.size());
      const std::size_t hi = std::min(lo + 2 * width, v.size());
      std::size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) scratch[k++] = sorted_before(v[j], v[i]) ? v[j++] : v[i++];
      while (i < mid) scratch[k++] = v[i++];
      while (j < hi) scratch[k++] = v[j++];
    }
    v.swap(scratch);
  }
}

// The best is kept when it is more confident, or equally confident and lower;
// otherwise the later candidate takes its place.
bool keeps_best(const NoteCandidate& best, const NoteCandidate& candidate) noexcept {
  if (more_confident(best.confidence, candidate.confidence)) return true;
  return equally_confident(best.confidence, candidate.confidence) && best.pitch < candidate.pitch;
}

}  // namespace

std::vector<TranscribedNote> clean_up_notes(std::vector<DetectedNote> notes, std::uint8_t lowest,
                                            std::uint8_t highest) {
  std::vector<NoteCandidate> candidates;
  candidates.reserve(notes.size());
  for (const DetectedNote& n : notes) {
    if (n.end_ms <= n.start_ms || n.pitch < lowest || n.pitch > highest) continue;
    const float confidence =
        std::isnan(n.confidence) ? n.confidence : std::clamp(n.confidence, 0.0f, 1.0f);
    candidates.push_back({n.start_ms, n.end_ms, n.pitch, n.velocity, confidence});
  }
  notes = {};
  stable_merge_sort(candidates);

  std::vector<NoteCandidate> picked;
  for (std::size_t anchor = 0; anchor < candidates.size();) {
    std::size_t best = anchor;
    std::size_t next = anchor + 1;
    for (; next < candidates.size() &&
           candidates[next].start - candidates[anchor].start <= kClusterMs;
         ++next)
      if (!keeps_best(candidates[best], candidates[next])) best = next;
    picked.push_back(candidates[best]);
    anchor = next;
  }
  for (std::size_t i = 0; i + 1 < picked.size(); ++i)
    if (picked[i].end > picked[i + 1].start) picked[i].end = picked[i + 1].start;

  std::vector<TranscribedNote> out;
  out.reserve(picked.size());
  for (const NoteCandidate& c : picked) {
    if (c.end <= c.start) continue;
    out.push_back({static_cast<double>(c.start) / 1000.0,
                   static_cast<double>(c.end - c.start) / 1000.0,
                   static_cast<std::uint8_t>(std::clamp(c.pitch, 0, 127)),
                   std::min<std::uint8_t>(c.velocity, 127)});
  }
  return out;
}

}  // namespace grumbolt
