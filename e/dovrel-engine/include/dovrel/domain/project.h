#pragma once
// The transcription document: a titled piano score of notes, chords and an optional
// key on the ticks of a `Clock`, with the score's start and end, the staff split
// and the quantize grid. A plain value: producers build and normalise it, the
// session and the processor keep it as read-only snapshots. [any thread]

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dovrel/domain/clock.h"
#include "vst3/preview_player.h"

namespace dovrel {

enum class Grid : std::uint8_t { Eighth, Sixteenth, ThirtySecond, Triplet };
enum class Hand : std::uint8_t { Right, Left };

struct Note {
  std::uint64_t id = 0;  // at least 1, unique within the project
  std::uint64_t start = 0;
  std::uint64_t end = 0;  // after start
  std::uint8_t pitch = 60;
  std::uint8_t velocity = 100;  // 1..127 in a valid project
  Hand hand = Hand::Right;
  std::optional<float> confidence;  // 0..=1 for transcribed notes; none when played or imported
  friend bool operator==(const Note&, const Note&) = default;
};

struct Chord {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::string label;  // "Am7", "C/E"
  float confidence = 0.0f;
  friend bool operator==(const Chord&, const Chord&) = default;
};

struct TonalKey {
  std::uint8_t tonic = 0;  // pitch class, 0 = C
  bool minor = false;
  std::int8_t fifths = 0;  // sharps positive, flats negative
  friend bool operator==(const TonalKey&, const TonalKey&) = default;
};

// The first failed rule of `Project::validate`.
enum class ProjectError : std::uint8_t { Limits, Note, ChordOrKey };
std::string_view error_text(ProjectError error) noexcept;

class Project {
 public:
  static constexpr std::size_t kMaxTitleBytes = 1024;
  static constexpr std::size_t kMaxNotes = 120'000;
  static constexpr std::size_t kMaxChords = 120'000;
  static constexpr double kMaxSeconds = 1800.0;
  static constexpr std::uint64_t kMaxNextId = UINT64_MAX - 2;
  static constexpr std::size_t kMaxChordLabelBytes = 64;
  // Pieces of notes (one per measure a note touches): the score of every valid
  // project stays small enough to lay out.
  static constexpr std::uint64_t kMaxNotePieces = 1'000'000;

  // 960 PPQ at 120 BPM in 4/4, eight bars long, split at middle C, sixteenths.
  explicit Project(std::string title);
  Project(std::string title, Clock clock) : title(std::move(title)), clock(std::move(clock)) {}

  std::string title;
  Clock clock;
  std::vector<Note> notes;    // by (start, pitch, id) once normalised
  std::vector<Chord> chords;  // by start, not overlapping when valid
  std::optional<TonalKey> key;
  std::uint64_t end_tick = 0;
  std::uint64_t score_origin = 0;  // the tick of the first bar
  std::uint8_t split = 60;         // below: left hand
  Grid grid = Grid::Sixteenth;
  std::uint64_t next_id = 1;

  // Gives `note` the id `next_id` (raising it), appends it, returns the id.
  std::uint64_t push_note(Note note);
  const Note* note_by_id(std::uint64_t id) const noexcept;
  // The chord sounding at `tick`, by binary search over the start-ordered chords.
  const Chord* chord_at(std::uint64_t tick) const noexcept;
  double end_seconds() const noexcept { return clock.seconds_at_tick(end_tick); }
  // The bars from `score_origin` to `end_tick`, preceded by those from tick 0 when
  // a note starts before the origin (the last of them cut at the origin).
  std::vector<MeasureSpan> measures() const;
  // Notes sorted by (start, pitch, id); `end_tick` raised to the latest note end.
  std::uint64_t normalize();
  // The notes in quarter-note beats for the preview synthesizer and MIDI output.
  vst3::PreviewSequence preview_sequence(std::uint64_t generation, double origin_beats) const;
  std::expected<void, ProjectError> validate() const;
  // The measures of `bars` each note touches, summed (stops past kMaxNotePieces).
  std::uint64_t note_pieces(const std::vector<MeasureSpan>& bars) const;

  friend bool operator==(const Project&, const Project&) = default;
};

}  // namespace dovrel
