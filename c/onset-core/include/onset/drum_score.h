#pragma once
// The drum score: the one record the drum plug-in's parts exchange (detector,
// editor, layout, synthesizer, exports, saved state). Its three enumerations, the
// fixed per-piece tables, the normalisation every producer and edit ends with, and
// the timing derived from tempo and metre. Plain values; any thread. [any thread]

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/tempo_range.h"

namespace onset {

enum class DrumPiece : std::uint8_t {
  kick,
  snare,
  closed_hat,
  open_hat,
  pedal_hat,
  ride,
  crash,
  low_tom,
  mid_tom,
  high_tom,
};
inline constexpr std::size_t kDrumPieceCount = 10;

// The hi-hat is one instrument whatever its articulation.
inline constexpr bool is_hi_hat(DrumPiece piece) {
  return piece == DrumPiece::closed_hat || piece == DrumPiece::open_hat ||
         piece == DrumPiece::pedal_hat;
}
inline constexpr bool is_tom(DrumPiece piece) {
  return piece == DrumPiece::low_tom || piece == DrumPiece::mid_tom ||
         piece == DrumPiece::high_tom;
}

enum class Articulation : std::uint8_t { normal, ghost, accent, rimshot, side_stick, bell, choke };
inline constexpr std::size_t kArticulationCount = 7;

// Where a hit came from.
enum class HitSource : std::uint8_t { audio, drum_stem, midi, internal, manual };
inline constexpr std::size_t kHitSourceCount = 5;

// The JSON names, in ordinal order.
inline constexpr std::array<std::string_view, kDrumPieceCount> kDrumPieceNames{
    "kick", "snare", "closed_hat", "open_hat", "pedal_hat",
    "ride", "crash", "low_tom",    "mid_tom",  "high_tom"};
inline constexpr std::array<std::string_view, kArticulationCount> kArticulationNames{
    "normal", "ghost", "accent", "rimshot", "side_stick", "bell", "choke"};
inline constexpr std::array<std::string_view, kHitSourceCount> kHitSourceNames{
    "audio", "drum_stem", "midi", "internal", "manual"};

// Stems down for the feet, up for the hands.
enum class DrumVoice : std::uint8_t { feet, hands };

// The fixed properties of one piece.
struct DrumPieceInfo {
  std::string_view label_key;  // catalog key, e.g. "kit.kick"
  std::string_view label;      // its English text
  std::string_view lane_code;  // two letters for the lane and grid views
  std::uint8_t gm_note;        // General MIDI percussion key of a normal hit
  std::int8_t staff_step;      // 0 = bottom line, 8 = top line, one step = half a space
  DrumVoice voice;
};
const DrumPieceInfo& piece_info(DrumPiece piece) noexcept;

// The General MIDI key of a hit: the piece's note, except a rimshot or side stick
// on the snare (37) and the bell of the ride (53).
std::uint8_t gm_note(DrumPiece piece, Articulation articulation) noexcept;

// Hi-hats, ride and crash: written with a cross notehead.
bool is_cymbal(DrumPiece piece) noexcept;

// The pieces from the top of the staff down.
inline constexpr std::array<DrumPiece, kDrumPieceCount> kStaffOrder{
    DrumPiece::crash,    DrumPiece::open_hat, DrumPiece::closed_hat, DrumPiece::ride,
    DrumPiece::high_tom, DrumPiece::mid_tom,  DrumPiece::snare,      DrumPiece::low_tom,
    DrumPiece::kick,     DrumPiece::pedal_hat};

struct TimeSignature {
  std::uint8_t numerator = 4;    // beats per bar
  std::uint8_t denominator = 4;  // note value of a beat; valid only as a power of two

  bool is_valid() const noexcept;
  friend bool operator==(const TimeSignature&, const TimeSignature&) = default;
};

// One drum hit.
struct DrumScoreEvent {
  std::string id;                 // names the hit inside its score (uniqueness is not enforced)
  std::uint64_t timestampMs = 0;  // onset from the score start
  std::uint64_t durationMs = 90;  // 1..10000 after normalisation
  DrumPiece piece = DrumPiece::kick;
  Articulation articulation = Articulation::normal;
  std::uint8_t velocity = 100;  // 1..127 after normalisation
  float confidence = 1.0f;      // 0..1 after normalisation
  HitSource source = HitSource::manual;

  // Clamps duration, velocity and confidence into their ranges (NaN confidence -> 0).
  void normalize() noexcept;
  friend bool operator==(const DrumScoreEvent&, const DrumScoreEvent&) = default;
};

// A drum score keeps every tempo the host range takes (20..320 BPM), wider than the
// score range other products clamp to: its records, sheets and MIDI files carry 320.
inline constexpr base::TempoRange kDrumScoreTempoRange = base::kHostTempoRange;

// The tempos a user sets on a drum score (a blank score, the tempo dialog).
inline constexpr base::TempoRange kDrumScoreEditTempoRange{.lowest = 40.0, .highest = 260.0};

// A drum score. A default-made score is the untitled one: "Untitled groove", 120
// BPM, 4/4, no length, no hits.
struct DrumScore {
  std::string title = "Untitled groove";
  float tempoBpm = 120.0f;  // quarter-note beats per minute, 20..320 after normalisation
  TimeSignature timeSignature;
  std::uint64_t durationMs = 0;        // at least the end of the last hit after normalisation
  std::vector<DrumScoreEvent> events;  // sorted by (time, piece, id) after normalisation

  // An empty 4/4 score of `bars` bars (at least one) at `tempo` clamped to 40..260.
  static DrumScore blank(std::string title, float tempo, std::uint32_t bars);

  // Brings the score into its invariants: tempo (NaN -> 120), signature (invalid ->
  // 4/4), each hit's clamps, a stable sort of the hits and a length that covers
  // them. Never removes a hit or changes a time, piece, id or the title.
  void normalize();

  // Timing from the tempo (not finite -> 120, else clamped to 20..320) and the metre.
  double effective_tempo() const noexcept;
  double ms_per_beat() const noexcept;
  double beats_per_bar() const noexcept;  // quarter-note beats
  double bar_ms() const noexcept;
  std::uint64_t bar_count() const noexcept;  // at least 1

  friend bool operator==(const DrumScore&, const DrumScore&) = default;
};

// The most bars any view, sheet or export of a score lays out. A longer score (a
// hit days away) would cost its layout gigabytes of empty measures, so states
// holding one are refused and the layout stops here. 10,000 bars is over two hours
// at 320 BPM in 4/4.
inline constexpr std::uint64_t kMaxDrumScoreBars = 10'000;

// The tempo the timing functions use for `tempo_bpm`.
double effective_tempo(float tempo_bpm) noexcept;

// The hit order: time, then piece ordinal, then id byte by byte.
bool hit_order_less(const DrumScoreEvent& a, const DrumScoreEvent& b) noexcept;

}  // namespace onset
