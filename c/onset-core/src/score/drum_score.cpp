/*
 * Describes the drum pieces in one constant table and keeps a score's values inside the ranges the
 * rest of the code works with. Normalising a score repairs its tempo and time signature first,
 * then clamps each hit, stretches the length to cover the hits and sorts them. The timing methods
 * build on one another, from effective tempo to beat, bar and bar count. They clamp the tempo on
 * each call, so they can also be asked before normalize() has run.
 */
#include "onset/drum_score.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "base/saturate.h"

namespace onset {
namespace {

// Indexed by the numeric value of DrumPiece, so the rows must stay in the order of that enum; a
// swapped row would give one piece the name and note of another.
constexpr std::array<DrumPieceInfo, kDrumPieceCount> kPieces{{
    {"kit.kick", "Kick", "KD", 36, 1, DrumVoice::feet},
    {"kit.snare", "Snare", "SD", 38, 5, DrumVoice::hands},
    {"kit.closed_hat", "Closed Hi-Hat", "HH", 42, 9, DrumVoice::hands},
    {"kit.open_hat", "Open Hi-Hat", "OH", 46, 9, DrumVoice::hands},
    {"kit.pedal_hat", "Pedal Hi-Hat", "PH", 44, -1, DrumVoice::feet},
    {"kit.ride", "Ride", "RD", 51, 8, DrumVoice::hands},
    {"kit.crash", "Crash", "CR", 49, 10, DrumVoice::hands},
    {"kit.low_tom", "Floor Tom", "LT", 45, 3, DrumVoice::hands},
    {"kit.mid_tom", "Mid Tom", "MT", 47, 6, DrumVoice::hands},
    {"kit.high_tom", "High Tom", "HT", 50, 7, DrumVoice::hands},
}};

constexpr std::uint64_t kMaxHitMs = 10'000;

}  // namespace

const DrumPieceInfo& piece_info(DrumPiece piece) noexcept {
  return kPieces[static_cast<std::size_t>(piece)];
}

bool is_cymbal(DrumPiece piece) noexcept {
  switch (piece) {
    case DrumPiece::closed_hat:
    case DrumPiece::open_hat:
    case DrumPiece::pedal_hat:
    case DrumPiece::ride:
    case DrumPiece::crash:
      return true;
    default:
      return false;
  }
}

// Articulation matters only for the snare and the ride; any other pair takes the note of the
// piece's row. Rimshot and side stick share 37, so the note alone cannot tell them apart.
std::uint8_t gm_note(DrumPiece piece, Articulation articulation) noexcept {
  if (piece == DrumPiece::snare &&
      (articulation == Articulation::rimshot || articulation == Articulation::side_stick))
    return 37;
  if (piece == DrumPiece::ride && articulation == Articulation::bell) return 53;
  return piece_info(piece).gm_note;
}

bool TimeSignature::is_valid() const noexcept {
  return numerator != 0 && denominator != 0 && std::has_single_bit(denominator);
}

void DrumScoreEvent::normalize() noexcept {
  durationMs = std::clamp<std::uint64_t>(durationMs, 1, kMaxHitMs);
  velocity = std::clamp<std::uint8_t>(velocity, 1, 127);
  // The finite check comes first because std::clamp returns a NaN unchanged.
  confidence = std::isfinite(confidence) ? std::clamp(confidence, 0.0f, 1.0f) : 0.0f;
}

double effective_tempo(float tempo_bpm) noexcept {
  return kDrumScoreTempoRange.clamp_or_default(static_cast<double>(tempo_bpm));
}

bool hit_order_less(const DrumScoreEvent& a, const DrumScoreEvent& b) noexcept {
  if (a.timestampMs != b.timestampMs) return a.timestampMs < b.timestampMs;
  // Simultaneous hits follow the enum order of their pieces, then their ids, so the order does not
  // depend on how they were inserted unless all three match.
  if (a.piece != b.piece) return a.piece < b.piece;
  // char_traits<char> compares as unsigned char: byte order, a prefix first.
  return a.id < b.id;
}

DrumScore DrumScore::blank(std::string title, float tempo, std::uint32_t bars) {
  // A tempo that is not a number falls back to the default instead of giving a
  // score without length.
  const float clamped = std::isnan(tempo) ? static_cast<float>(base::kDefaultTempoBpm)
                                          : kDrumScoreEditTempoRange.clamp(tempo);
  DrumScore score;
  score.title = std::move(title);
  score.tempoBpm = clamped;
  score.timeSignature = TimeSignature{};
  // Zero bars count as one. Two bars at 120 BPM last 2 * 4 * 60000 / 120 = 4000 ms.
  const double bar_count = std::max<std::uint32_t>(bars, 1);
  score.durationMs = base::saturating_round<std::uint64_t>(bar_count * 4.0 * 60000.0 /
                                                           static_cast<double>(clamped));
  return score;
}

void DrumScore::normalize() {
  tempoBpm = kDrumScoreTempoRange.clamp_or_default(tempoBpm);
  if (!timeSignature.is_valid()) timeSignature = TimeSignature{};
  std::uint64_t end = durationMs;
  for (DrumScoreEvent& e : events) {
    e.normalize();
    // Uses the length just clamped: a hit at 5000 ms stored as 60000 ms long ends at 15000. The
    // score's length only ever grows here.
    end = std::max(end, base::saturating_add(e.timestampMs, e.durationMs));
  }
  if (!events.empty()) std::stable_sort(events.begin(), events.end(), hit_order_less);
  durationMs = end;
}

double DrumScore::effective_tempo() const noexcept {
  return onset::effective_tempo(tempoBpm);
}

double DrumScore::ms_per_beat() const noexcept {
  return 60000.0 / effective_tempo();
}

double DrumScore::beats_per_bar() const noexcept {
  // Beats are quarter notes whatever the denominator: 6/8 gives 6 * 4 / 8 = 3.
  return static_cast<double>(timeSignature.numerator) * 4.0 /
         static_cast<double>(timeSignature.denominator);
}

double DrumScore::bar_ms() const noexcept {
  return beats_per_bar() * ms_per_beat();
}

std::uint64_t DrumScore::bar_count() const noexcept {
  const double length = std::max(static_cast<double>(durationMs), 1.0);
  // A denominator of 0 (only before normalisation) makes the bar infinite or NaN:
  // max with 1 keeps NaN out (fmax ignores it), and the result stays at least 1.
  const double bars = std::ceil(length / std::fmax(bar_ms(), 1.0));
  // A started bar counts whole: 4001 ms of 2000 ms bars gives 3.
  return std::max<std::uint64_t>(1, base::saturating_cast<std::uint64_t>(bars));
}

}  // namespace onset
