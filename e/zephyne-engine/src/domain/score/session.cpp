/*
 * Answers questions about the session's score at a given time: its title, the bar and beat, and
 * the pieces just struck. Each answer has a fallback for a session without a score.
 */
#include "zephyne/domain/session.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/saturate.h"
#include "base/utf8.h"

namespace zephyne {

std::string_view DrumSession::display_title() const {
  // A title of white space alone counts as missing, but any other is returned untrimmed.
  if (score && !base::trim_white_space(score->title).empty()) return score->title;
  return "Untitled Groove";
}

BarBeat DrumSession::bar_beat_at(std::uint64_t time_ms) const noexcept {
  if (!score) return {};
  const double t = static_cast<double>(time_ms);
  const double quarter = score->ms_per_beat();
  const double bar_length = std::fmax(score->bar_ms(), 1.0);
  const std::uint64_t index = base::saturating_floor<std::uint64_t>(t / bar_length);
  const std::uint8_t denominator = score->timeSignature.denominator;
  // Beats follow the denominator, so over 8 each lasts half a quarter. With 500 ms quarters in
  // 4/4, 2750 ms is bar 2, beat 2.5.
  const double beat_length =
      4.0 / static_cast<double>(denominator == 0 ? 1 : denominator) * std::max(quarter, 1.0);
  const double into_bar = t - static_cast<double>(index) * bar_length;
  const std::uint8_t numerator = score->timeSignature.numerator;
  return BarBeat{base::saturating_add<std::uint64_t>(index, 1),
                 std::max(into_bar / beat_length, 0.0) + 1.0,
                 static_cast<std::uint8_t>(numerator == 0 ? 1 : numerator)};
}

std::vector<onset::DrumPiece> DrumSession::recent_pieces(std::uint64_t time_ms,
                                                         std::uint64_t window_ms) const {
  std::vector<onset::DrumPiece> pieces;
  if (!score) return pieces;
  // A window longer than the elapsed time starts at 0 instead of wrapping.
  const std::uint64_t from = base::saturating_sub(time_ms, window_ms);
  std::array<bool, onset::kDrumPieceCount> seen{};
  for (const onset::DrumScoreEvent& e : score->events) {
    // Both ends of the window count, and pieces keep the order of their first hit in it.
    if (e.timestampMs < from || e.timestampMs > time_ms) continue;
    auto& once = seen[static_cast<std::size_t>(e.piece)];
    if (once) continue;
    once = true;
    pieces.push_back(e.piece);
  }
  return pieces;
}

}  // namespace zephyne
