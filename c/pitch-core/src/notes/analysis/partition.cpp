// Candidate picking and the optimal partition: the boundaries are the chain of
// candidates, at least the minimum note length apart, with the largest summed
// strength. A piece shorter than 7 frames whose pitch spreads widely is charged,
// so that a short blip between two notes does not become a note of its own.

#include <algorithm>
#include <cmath>
#include <limits>

#include "run_stages.h"
#include "spectrum/total_order.h"

namespace pitch::run_stages {

namespace {

constexpr std::uint64_t kShortPieceFrames = 7;
constexpr float kShortPiecePenalty = 1.5f;

// A peak is above the two values before it and not below the two after it.
bool is_peak(std::span<const BoundaryScore> s, std::size_t q, float BoundaryScore::*channel) {
  const float v = s[q].*channel;
  if (!(v > 0.0f)) return false;
  if (q >= 1 && !(v > s[q - 1].*channel)) return false;
  if (q >= 2 && !(v > s[q - 2].*channel)) return false;
  if (q + 1 < s.size() && !(v >= s[q + 1].*channel)) return false;
  if (q + 2 < s.size() && !(v >= s[q + 2].*channel)) return false;
  return true;
}

// The pitch spread of a short piece, robust to one outlying frame once it has
// five or six frames.
float short_piece_spread(std::span<const float> piece) {
  float v[kShortPieceFrames];
  const std::size_t len = piece.size();
  for (std::size_t k = 0; k < len; ++k) {  // insertion sort of at most six values
    std::size_t j = k;
    for (; j > 0 && spectrum::total_order_less(piece[k], v[j - 1]); --j) v[j] = v[j - 1];
    v[j] = piece[k];
  }
  if (len <= 4) return v[len - 1] - v[0];
  return std::fmin(v[len - 2] - v[0], v[len - 1] - v[1]);
}

}  // namespace

std::vector<BoundaryCandidate> pick_candidates(std::span<const BoundaryScore> scores,
                                               std::uint64_t min_note_frames, std::uint64_t n) {
  std::vector<BoundaryCandidate> candidates{{0, 0.0f}};
  for (std::size_t q = 0; q < scores.size(); ++q) {
    float strength = 0.0f;
    if (is_peak(scores, q, &BoundaryScore::pitch)) strength = scores[q].pitch;
    if (is_peak(scores, q, &BoundaryScore::attack)) {
      strength = std::fmax(strength, scores[q].attack);
    }
    if (strength > 0.0f) candidates.push_back({min_note_frames + q, strength});
  }
  candidates.push_back({n, 0.0f});
  return candidates;
}

std::expected<std::vector<std::uint64_t>, NoteAnalysisError> optimal_partition(
    std::span<const BoundaryCandidate> candidates, std::span<const float> cents,
    std::uint64_t min_note_frames, float change_cents, const pcm::CancelToken& cancel) {
  struct Best {
    std::size_t back = 0;
    float total = 0.0f;
  };
  const std::size_t count = candidates.size();
  std::vector<Best> best(count);
  // prefix[j]: the candidate with the largest total among 0..=j, the earliest on ties.
  std::vector<std::size_t> prefix(count, 0);
  const std::uint64_t far_distance = std::max(kShortPieceFrames, min_note_frames);
  const auto count_at_most = [&](std::size_t j, std::uint64_t distance) -> std::size_t {
    const std::uint64_t pos = candidates[j].position;
    if (pos < distance) return 0;
    const auto end = candidates.begin() + static_cast<std::ptrdiff_t>(j);
    return static_cast<std::size_t>(std::partition_point(candidates.begin(), end,
                                                         [&](const BoundaryCandidate& c) {
                                                           return c.position <= pos - distance;
                                                         }) -
                                    candidates.begin());
  };
  for (std::size_t j = 1; j < count; ++j) {
    if (cancelled_at(j, cancel)) return std::unexpected(NoteAnalysisError::cancelled());
    const std::uint64_t pos = candidates[j].position;
    const std::size_t reachable = count_at_most(j, min_note_frames);
    const std::size_t far = count_at_most(j, far_distance);
    float value = -std::numeric_limits<float>::infinity();
    std::size_t back = 0;
    // Near predecessors, nearest first: a later one must be strictly better.
    for (std::size_t i = reachable; i-- > far;) {
      const std::uint64_t from = candidates[i].position;
      const float spread = short_piece_spread(cents.subspan(from, pos - from));
      const float v =
          spread > 0.7f * change_cents ? best[i].total - kShortPiecePenalty : best[i].total;
      if (v > value) {
        value = v;
        back = i;
      }
    }
    if (far > 0 && best[prefix[far - 1]].total > value) {
      back = prefix[far - 1];
      value = best[back].total;
    }
    best[j] = {back, value + candidates[j].strength};
    prefix[j] = best[j].total > best[prefix[j - 1]].total ? j : prefix[j - 1];
  }
  std::vector<std::uint64_t> boundaries;
  for (std::size_t j = count - 1;; j = best[j].back) {
    boundaries.push_back(candidates[j].position);
    if (j == 0) break;
  }
  std::reverse(boundaries.begin(), boundaries.end());
  return boundaries;
}

}  // namespace pitch::run_stages
