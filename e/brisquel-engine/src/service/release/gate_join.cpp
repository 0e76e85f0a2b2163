// Notes cut to where the audio really sounds: a gate with hysteresis over 10 ms
// frames, note starts pulled back to the true onset, and short fragments joined
// with the same-pitch note that follows them when the level runs on evenly.

#include <algorithm>
#include <cstdint>

#include "brisquel/service/refinement.h"
#include "service/refine_common.h"

namespace brisquel {

namespace {

constexpr std::uint64_t kFrameMs = 10;
constexpr std::uint64_t kMinPieceMs = 25;
constexpr float kFloor = 0.002f;

// The 10 ms frame levels of [start, end): frames at start, start + 10, ... that fit.
std::vector<float> frame_levels(const pcm::AudioBuffer& audio, const DetectedNote& n) {
  std::vector<float> levels;
  for (std::uint64_t t = n.start_ms; t + kFrameMs <= n.end_ms; t += kFrameMs)
    levels.push_back(rms(audio, t, kFrameMs));
  return levels;
}

void emit_piece(std::vector<DetectedNote>& out, const DetectedNote& n, std::uint64_t a,
                std::uint64_t b) {
  if (b < a || b - a < kMinPieceMs) return;
  DetectedNote piece = n;
  piece.start_ms = a;
  piece.end_ms = b;
  out.push_back(std::move(piece));
}

// Phase 1: one note to the pieces where it sounds (possibly none).
void gate_note(const pcm::AudioBuffer& audio, const DetectedNote& n,
               std::vector<DetectedNote>& out) {
  if (n.end_ms < n.start_ms + kMinPieceMs) return;
  const std::vector<float> levels = frame_levels(audio, n);
  float peak = 0.0f;
  for (float v : levels) peak = std::max(peak, v);
  if (levels.empty() || peak < kFloor) return;
  const float low = std::max(0.015f * peak, kFloor);
  const float high = std::max(0.04f * peak, kFloor);

  bool open = false;
  std::uint64_t piece_start = 0;
  std::uint64_t sounding_end = 0;
  constexpr std::uint64_t kLoud = ~std::uint64_t{0};
  std::uint64_t quiet_since = kLoud;  // start of the running quiet stretch
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const std::uint64_t t = n.start_ms + i * kFrameMs;
    const float v = levels[i];
    const std::uint64_t frame_end = std::min(t + kFrameMs, n.end_ms);
    if (!open) {
      if (v >= high) {
        open = true;
        piece_start = t;
        sounding_end = frame_end;
        quiet_since = kLoud;
      }
      continue;
    }
    if (v >= low) {
      sounding_end = frame_end;
      quiet_since = kLoud;
      continue;
    }
    if (quiet_since == kLoud) quiet_since = t;
    if (t + kFrameMs - quiet_since >= kMinPieceMs) {
      emit_piece(out, n, piece_start, std::min(quiet_since + kFrameMs, sounding_end));
      open = false;
      quiet_since = kLoud;
    }
  }
  if (open) {
    const std::uint64_t tail = n.end_ms >= kFrameMs ? n.end_ms - kFrameMs : 0;
    const std::uint64_t end =
        rms(audio, tail, kFrameMs) >= low ? n.end_ms : std::max(sounding_end, piece_start);
    emit_piece(out, n, piece_start, end);
  }
}

// Phase 2: a note well after its same-pitch predecessor starts where its level
// first reaches 4 % of its loudest frame.
void pull_onset(const pcm::AudioBuffer& audio, const DetectedNote& prev, DetectedNote& n) {
  float loudest = 0.0f;
  bool any = false;
  for (std::uint64_t t = n.start_ms; t < n.end_ms; t += kFrameMs) {
    loudest = std::max(loudest, rms(audio, t, kFrameMs));
    any = true;
  }
  const float threshold = any ? std::max(0.04f * loudest, kFloor) : kFloor;
  const std::int64_t s = static_cast<std::int64_t>(n.start_ms);
  std::int64_t t = std::max(static_cast<std::int64_t>(prev.end_ms) + 15, s - 80);
  for (; t + static_cast<std::int64_t>(kFrameMs) <= s; t += kFrameMs) {
    if (t >= 0 && rms(audio, static_cast<std::uint64_t>(t), kFrameMs) >= threshold) {
      n.start_ms = static_cast<std::uint64_t>(t);
      return;
    }
  }
}

// Phase 3: whether fragment i runs on into its same-pitch successor j.
bool joins(const pcm::AudioBuffer& audio, const DetectedNote& i, const DetectedNote& j) {
  const std::uint64_t gap = j.start_ms > i.end_ms ? j.start_ms - i.end_ms : 0;
  if (gap > 15) return false;
  if (i.end_ms > i.start_ms && i.end_ms - i.start_ms > 75) return false;
  const std::uint64_t b_start = std::max(i.end_ms >= 30 ? i.end_ms - 30 : 0, i.start_ms);
  const float before = rms(audio, b_start, 30);
  const float after = rms(audio, i.end_ms, 30);
  const bool louder_successor =
      before > kFloor && after <= 1.45f * before && j.velocity >= std::min(i.velocity + 15, 255);
  if (i.velocity < j.velocity) return louder_successor;
  return before > kFloor && (after <= 1.15f * before || louder_successor);
}

}  // namespace

RefineResult gate_and_join(std::vector<DetectedNote> notes, const pcm::AudioBuffer& audio,
                           const pcm::CancelToken& cancel) {
  if (!detail::pass_applies(notes, audio, 1)) return notes;
  std::vector<DetectedNote> out;
  out.reserve(notes.size());
  for (const DetectedNote& n : notes) {
    if (cancel.is_cancelled()) return std::unexpected(RefineError::Cancelled);
    gate_note(audio, n, out);
  }

  for (std::size_t i = 1; i < out.size(); ++i) {
    if (cancel.is_cancelled()) return std::unexpected(RefineError::Cancelled);
    const DetectedNote& prev = out[i - 1];
    if (prev.pitch == out[i].pitch && prev.end_ms + 35 < out[i].start_ms)
      pull_onset(audio, prev, out[i]);
  }

  for (std::size_t i = 0; i < out.size(); ++i) {
    if (cancel.is_cancelled()) return std::unexpected(RefineError::Cancelled);
    for (;;) {
      std::size_t j = i + 1;
      while (j < out.size() && out[j].pitch != out[i].pitch) ++j;
      if (j == out.size() || !joins(audio, out[i], out[j])) break;
      out[i].end_ms = out[j].end_ms;
      out[i].velocity = std::max(out[i].velocity, out[j].velocity);
      out.erase(out.begin() + static_cast<std::ptrdiff_t>(j));
    }
  }
  return out;
}

}  // namespace brisquel
