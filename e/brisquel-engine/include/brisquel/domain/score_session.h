#pragma once
// The editor's one way to change a score: every edit is validated, applied, kept in
// order and committed with a snapshot of the state before it, so it can be undone.
// Two revision numbers tell the rest of the plug-in when the score (or its notes)
// changed. Called from one thread; there is no locking inside.

#include <cstdint>
#include <deque>
#include <expected>
#include <set>
#include <vector>

#include "brisquel/domain/score.h"

namespace brisquel {

enum class EditOutcome : std::uint8_t {
  NotFound = 0,
  PitchOutOfRange = 1,
  InvalidTiming = 2,
  Overlap = 3,
  WouldEmpty = 4,
  TooManyNotes = 5,
  Done = 6,
};

// The state before one edit.
struct UndoEntry {
  SingleTrackScore score;
  std::uint64_t revision = 0;
  std::uint64_t notes_revision = 0;
};

struct NoteSplit {
  std::uint64_t kept_id = 0;
  std::uint64_t new_id = 0;
  friend bool operator==(const NoteSplit&, const NoteSplit&) = default;
};

using NoteSelection = std::set<std::uint64_t>;

inline constexpr std::size_t kUndoLimit = 64;
inline constexpr std::uint8_t kNewNoteVelocity = 96;

// The larger of the source duration and the latest note end (a NaN on one side
// gives the other).
double score_extent(const SingleTrackScore& score);
// The seconds of one beat on the quantize grid: the tempo as a MIDI file stores it
// (whole microseconds per quarter), 0.5 s without a tempo in 20..300 BPM.
double quantize_beat_seconds(const SingleTrackScore& score);

class ScoreSession {
 public:
  explicit ScoreSession(SingleTrackScore score);

  const SingleTrackScore& score() const { return score_; }
  const std::deque<UndoEntry>& undo_history() const { return undo_; }
  const std::vector<UndoEntry>& redo_history() const { return redo_; }
  std::uint64_t revision() const { return revision_; }
  std::uint64_t notes_revision() const { return notes_revision_; }
  std::uint64_t edit_depth() const { return edit_depth_; }
  bool allow_empty() const { return allow_empty_; }
  void set_allow_empty(bool allow) { allow_empty_ = allow; }

  bool can_undo() const { return !undo_.empty(); }
  bool can_redo() const { return !redo_.empty(); }
  bool undo();
  bool redo();

  bool set_tempo(double bpm);
  EditOutcome move_note(std::uint64_t id, std::uint8_t pitch, double start);
  EditOutcome set_note_start(std::uint64_t id, double start);
  EditOutcome set_note_end(std::uint64_t id, double end);
  EditOutcome delete_note(std::uint64_t id);
  std::expected<std::uint64_t, EditOutcome> add_note(std::uint8_t pitch, double start, double end);

  // Selection edits.
  EditOutcome shift_notes(const NoteSelection& sel, std::int32_t semitones, double seconds);
  EditOutcome resize_notes(const NoteSelection& sel, bool at_end, double seconds);
  EditOutcome offset_velocity(const NoteSelection& sel, std::int16_t delta);
  EditOutcome delete_notes(const NoteSelection& sel);
  std::expected<std::vector<std::uint64_t>, EditOutcome> insert_notes(std::vector<MidiNote> notes);
  std::vector<std::uint64_t> allocate_ids(std::size_t count) const;
  std::expected<NoteSplit, EditOutcome> split_note(std::uint64_t id, double time);
  std::expected<std::uint64_t, EditOutcome> merge_notes(const NoteSelection& sel);
  std::expected<std::uint64_t, EditOutcome> join_next(std::uint64_t id);
  std::expected<std::uint64_t, EditOutcome> merge_with_next(std::uint64_t id) {
    return join_next(id);
  }

  // Moves the selected starts onto a grid of `grid_beats`; answers how many notes
  // could reach neither neighbouring line without an overlap.
  std::expected<std::uint64_t, EditOutcome> quantize_notes(const NoteSelection& sel,
                                                           double grid_beats);
  // The editor's name for the same edit; the grid is in beats here too.
  std::expected<std::uint64_t, EditOutcome> quantize_starts(const NoteSelection& sel,
                                                            double grid_beats) {
    return quantize_notes(sel, grid_beats);
  }

  // The steps every edit is made of.
  void sort_notes();
  UndoEntry snapshot() const;
  std::uint64_t commit(UndoEntry entry, bool notes_changed);
  EditOutcome commit_validated(UndoEntry entry);

 private:
  std::uint64_t next_revision();
  // The score of `from`'s last entry comes back; the present one goes onto `to`.
  template <class From, class To>
  void restore_from(From& from, To& to);
  // Indexes of the selected notes in score order, or none when one is missing.
  bool select(const NoteSelection& sel, std::vector<std::size_t>& out) const;
  MidiNote* note_by_id(std::uint64_t id);

  SingleTrackScore score_;
  std::deque<UndoEntry> undo_;
  std::vector<UndoEntry> redo_;
  std::uint64_t revision_counter_ = 1;
  std::uint64_t revision_ = 1;
  std::uint64_t notes_revision_ = 1;
  std::uint64_t edit_depth_ = 0;
  bool allow_empty_ = true;
};

}  // namespace brisquel
