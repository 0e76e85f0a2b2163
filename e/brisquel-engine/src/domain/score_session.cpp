/*
 * Edits a single-track note list and keeps its undo and redo history. An edit checks its
 * arguments, takes a snapshot, changes the score and then goes through commit or commit_validated,
 * which stores the snapshot as the undo step and sets a new revision. Edits that can change times
 * or pitches take the validated path, where an overlap of two notes of one pitch puts the snapshot
 * back. The list must stay in start order, because the overlap scan, merging and quantizing rely
 * on it, so edits that move starts sort before committing.
 */
#include "brisquel/domain/score_session.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "base/tempo_range.h"
#include "brisquel/domain/score_rules.h"

namespace brisquel {

namespace {

constexpr double kSameTime = 1e-9;

bool finite_non_negative(double t) {
  return std::isfinite(t) && t >= 0.0;
}  // -0.0 passes

// The larger of two values where a NaN yields the other side.
double max_known(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}

}  // namespace

// The greater of the source duration and the last note end, used by edits as the right-hand limit:
// a 10 s source with a note ending at 12 s gives 12. With no notes, the source duration alone
// decides.
double score_extent(const SingleTrackScore& score) {
  double latest = std::numeric_limits<double>::quiet_NaN();
  for (const MidiNote& n : score.notes) latest = max_known(latest, n.endS);
  return max_known(score.sourceDurationS, latest);
}

ScoreSession::ScoreSession(SingleTrackScore score) : score_(std::move(score)) {}

// The counter is not turned back by undo, so an edit after an undo gets a fresh number. With
// revision and counter both at 5, an edit makes them 6, undo returns the revision to 5 but moves
// the counter to 7, and the next edit is 8.
std::uint64_t ScoreSession::next_revision() {
  ++revision_counter_;
  if (revision_counter_ == 0) revision_counter_ = 1;  // revision 0 never exists
  return revision_counter_;
}

void ScoreSession::sort_notes() {
  brisquel::sort_notes(score_.notes);
}

UndoEntry ScoreSession::snapshot() const {
  return {score_, revision_, notes_revision_};
}

// Records an edit already made in score_; entry must hold the state from before it. Redo steps are
// dropped because they no longer follow from the current score. The notes revision moves only when
// notes changed, so a tempo change leaves it alone.
std::uint64_t ScoreSession::commit(UndoEntry entry, bool notes_changed) {
  undo_.push_back(std::move(entry));
  if (undo_.size() > kUndoLimit) undo_.pop_front();
  redo_.clear();
  ++edit_depth_;
  revision_ = next_revision();
  if (notes_changed) notes_revision_ = revision_;
  return revision_;
}

// On an overlap the old score is moved back, and history and revisions stay as they were. A note
// is compared with the end of the previous one of its pitch, which needs start order. Notes may
// touch: after an end of 2.0, a start of 2.0 passes and 1.9 gives Overlap.
EditOutcome ScoreSession::commit_validated(UndoEntry entry) {
  std::array<double, 128> last_end;
  last_end.fill(0.0);
  for (const MidiNote& n : score_.notes) {
    if (n.midiPitch >= 128) continue;
    if (last_end[n.midiPitch] > n.startS) {
      score_ = std::move(entry.score);
      return EditOutcome::Overlap;
    }
    last_end[n.midiPitch] = n.endS;
  }
  commit(std::move(entry), true);
  return EditOutcome::Done;
}

// Makes the newest entry of one stack the current state and puts the replaced state on the other.
// The caller must check that the source stack is not empty. The two sizes together stay the same,
// so no trimming to kUndoLimit is needed here.
template <class From, class To>
void ScoreSession::restore_from(From& from, To& to) {
  UndoEntry entry = std::move(from.back());
  from.pop_back();
  UndoEntry current{std::move(score_), revision_, notes_revision_};
  score_ = std::move(entry.score);
  revision_ = entry.revision;
  notes_revision_ = entry.notes_revision;
  next_revision();
  to.push_back(std::move(current));
}

bool ScoreSession::undo() {
  if (undo_.empty()) return false;
  restore_from(undo_, redo_);
  if (edit_depth_ > 0) --edit_depth_;
  return true;
}

bool ScoreSession::redo() {
  if (redo_.empty()) return false;
  restore_from(redo_, undo_);
  ++edit_depth_;
  return true;
}

bool ScoreSession::set_tempo(double bpm) {
  if (!base::kScoreTempoRange.holds(bpm)) return false;
  if (bpm == effective_tempo(score_)) return false;
  UndoEntry entry = snapshot();
  score_.tempoBpm = bpm;
  commit(std::move(entry), false);
  return true;
}

MidiNote* ScoreSession::note_by_id(std::uint64_t id) {
  return find_note(score_, id);
}

// Keeps the note's length and holds it within the score extent: with an extent of 10 s and a 2 s
// note, the latest start is 8 s. A move to the same place succeeds without an undo step.
EditOutcome ScoreSession::move_note(std::uint64_t id, std::uint8_t pitch, double start) {
  if (pitch >= 128) return EditOutcome::PitchOutOfRange;
  MidiNote* n = note_by_id(id);
  if (!n) return EditOutcome::NotFound;
  if (!finite_non_negative(start)) return EditOutcome::InvalidTiming;
  const double extent = score_extent(score_);
  const double length = n->endS - n->startS;
  if (start > extent - length + kSameTime) return EditOutcome::InvalidTiming;
  if (pitch == n->midiPitch && std::fabs(n->startS - start) < kSameTime) return EditOutcome::Done;
  UndoEntry entry = snapshot();
  n = note_by_id(id);
  shift_note(*n, pitch, start, std::min(start + length, extent));
  sort_notes();
  return commit_validated(std::move(entry));
}

EditOutcome ScoreSession::set_note_start(std::uint64_t id, double start) {
  if (!finite_non_negative(start)) return EditOutcome::InvalidTiming;
  MidiNote* n = note_by_id(id);
  if (!n) return EditOutcome::NotFound;
  if (start >= n->endS) return EditOutcome::InvalidTiming;
  if (std::fabs(n->startS - start) < kSameTime) return EditOutcome::Done;
  UndoEntry entry = snapshot();
  trim_note(*n, start, n->endS);
  sort_notes();
  return commit_validated(std::move(entry));
}

EditOutcome ScoreSession::set_note_end(std::uint64_t id, double end) {
  if (!std::isfinite(end)) return EditOutcome::InvalidTiming;
  MidiNote* n = note_by_id(id);
  if (!n) return EditOutcome::NotFound;
  if (end <= n->startS || end > score_extent(score_)) return EditOutcome::InvalidTiming;
  if (std::fabs(n->endS - end) < kSameTime) return EditOutcome::Done;
  UndoEntry entry = snapshot();
  // The start stays as it is, so the list keeps its order and needs no sort.
  trim_note(*n, n->startS, end);
  return commit_validated(std::move(entry));
}

EditOutcome ScoreSession::delete_note(std::uint64_t id) {
  // Checked before the id is looked up, so an unknown id in a one-note score gives WouldEmpty
  // rather than NotFound.
  if (!allow_empty_ && score_.notes.size() < 2) return EditOutcome::WouldEmpty;
  return delete_notes(NoteSelection{id});
}

std::expected<std::uint64_t, EditOutcome> ScoreSession::add_note(std::uint8_t pitch, double start,
                                                                 double end) {
  if (pitch >= 128) return std::unexpected(EditOutcome::PitchOutOfRange);
  if (!(std::isfinite(start) && std::isfinite(end) && start >= 0.0 && start < end))
    return std::unexpected(EditOutcome::InvalidTiming);
  MidiNote n;
  n.midiPitch = pitch;
  n.startS = start;
  n.endS = end;
  n.velocity = kNewNoteVelocity;
  auto ids = insert_notes({std::move(n)});
  if (!ids) return std::unexpected(ids.error());
  return ids->front();
}

// Collects the list positions of the selected notes in list order, and returns false if some ids
// were not found. The positions go stale once the list is sorted or notes are added or removed.
bool ScoreSession::select(const NoteSelection& sel, std::vector<std::size_t>& out) const {
  out.clear();
  for (std::size_t i = 0; i < score_.notes.size(); ++i)
    if (sel.contains(score_.notes[i].id)) out.push_back(i);
  return out.size() == sel.size();
}

// Moves the selection as a block. The first loop checks the found notes before the second changes
// one, so a refusal leaves the score untouched. A pitch or timing error in a found note is
// reported ahead of a missing id.
EditOutcome ScoreSession::shift_notes(const NoteSelection& sel, std::int32_t semitones,
                                      double seconds) {
  // A larger step would take a valid pitch out of range, and the limit keeps the sum with
  // midiPitch from overflowing.
  if (semitones < -127 || semitones > 127) return EditOutcome::PitchOutOfRange;
  if (!std::isfinite(seconds)) return EditOutcome::InvalidTiming;
  const double extent = score_extent(score_);
  std::vector<std::size_t> picked;
  const bool all_found = select(sel, picked);
  for (std::size_t i : picked) {
    const MidiNote& n = score_.notes[i];
    const int p = n.midiPitch + semitones;
    if (p < 0 || p > 127) return EditOutcome::PitchOutOfRange;
    if (n.startS + seconds < -kSameTime || n.endS + seconds > extent + kSameTime)
      return EditOutcome::InvalidTiming;
  }
  if (!all_found) return EditOutcome::NotFound;
  if (picked.empty() || (semitones == 0 && std::fabs(seconds) < kSameTime))
    return EditOutcome::Done;
  UndoEntry entry = snapshot();
  for (std::size_t i : picked) {
    MidiNote& n = score_.notes[i];
    shift_note(n, static_cast<std::uint8_t>(n.midiPitch + semitones),
               std::max(n.startS + seconds, 0.0), std::min(n.endS + seconds, extent));
  }
  sort_notes();
  return commit_validated(std::move(entry));
}

EditOutcome ScoreSession::resize_notes(const NoteSelection& sel, bool at_end, double seconds) {
  if (!std::isfinite(seconds)) return EditOutcome::InvalidTiming;
  const double extent = score_extent(score_);
  std::vector<std::size_t> picked;
  const bool all_found = select(sel, picked);
  for (std::size_t i : picked) {
    const MidiNote& n = score_.notes[i];
    const double s = at_end ? n.startS : n.startS + seconds;
    const double e = at_end ? n.endS + seconds : n.endS;
    if (e > extent + kSameTime || s < -kSameTime) return EditOutcome::InvalidTiming;
    // Compares the edges as the second loop will clamp them, so a note squeezed to nothing refuses
    // the whole call.
    if (std::max(s, 0.0) >= std::min(e, extent)) return EditOutcome::InvalidTiming;
  }
  if (!all_found) return EditOutcome::NotFound;
  if (picked.empty() || std::fabs(seconds) < kSameTime) return EditOutcome::Done;
  UndoEntry entry = snapshot();
  for (std::size_t i : picked) {
    MidiNote& n = score_.notes[i];
    if (at_end)
      trim_note(n, n.startS, std::min(n.endS + seconds, extent));
    else
      trim_note(n, std::max(n.startS + seconds, 0.0), n.endS);
  }
  if (!at_end) sort_notes();
  return commit_validated(std::move(entry));
}

EditOutcome ScoreSession::offset_velocity(const NoteSelection& sel, std::int16_t delta) {
  if (sel.empty()) return EditOutcome::Done;
  std::vector<std::size_t> picked;
  const bool all_found = select(sel, picked);
  int largest = 1, smallest = 127;
  for (std::size_t i : picked) {
    largest = std::max<int>(largest, score_.notes[i].velocity);
    smallest = std::min<int>(smallest, score_.notes[i].velocity);
  }
  if (!all_found) return EditOutcome::NotFound;
  // One common amount is applied so that differences between notes survive, cut down to keep the
  // result within 1 to 127. Velocities 100 and 120 with a delta of 20 get 7 and become 107 and
  // 127.
  const int d = std::clamp<int>(delta, 1 - smallest, 127 - largest);
  if (d == 0) return EditOutcome::Done;
  UndoEntry entry = snapshot();
  for (std::size_t i : picked)
    score_.notes[i].velocity = static_cast<std::uint8_t>(score_.notes[i].velocity + d);
  commit(std::move(entry), true);
  return EditOutcome::Done;
}

EditOutcome ScoreSession::delete_notes(const NoteSelection& sel) {
  if (sel.empty()) return EditOutcome::Done;
  std::vector<std::size_t> picked;
  if (!select(sel, picked)) return EditOutcome::NotFound;
  if (!allow_empty_ && picked.size() == score_.notes.size()) return EditOutcome::WouldEmpty;
  UndoEntry entry = snapshot();
  std::erase_if(score_.notes, [&](const MidiNote& n) { return sel.contains(n.id); });
  commit(std::move(entry), true);
  return EditOutcome::Done;
}

// New ids normally follow the largest one in use: with 3 and 7 present, two new ids are 8 and 9.
// Nothing is reserved, so the ids must be stored in the score before the next call.
std::vector<std::uint64_t> ScoreSession::allocate_ids(std::size_t count) const {
  std::uint64_t m = 0;
  for (const MidiNote& n : score_.notes) m = std::max(m, n.id);
  std::vector<std::uint64_t> ids;
  ids.reserve(count);
  const std::uint64_t n = count;
  // If the run of new ids would reach kInvalidNoteId, the loop further down fills gaps from 1
  // upward instead.
  if (n <= kInvalidNoteId - m && m + n != kInvalidNoteId) {
    for (std::uint64_t k = 1; k <= n; ++k) ids.push_back(m + k);
    return ids;
  }
  std::set<std::uint64_t> used;
  for (const MidiNote& note : score_.notes) used.insert(note.id);
  for (std::uint64_t c = 1; ids.size() < count && c != kInvalidNoteId; ++c)
    if (!used.contains(c)) ids.push_back(c);
  return ids;
}

// Adds the notes as one undo step and overwrites the ids they carry. The returned ids follow the
// input order, not the sorted list. Overlaps with existing notes are found by commit_validated.
std::expected<std::vector<std::uint64_t>, EditOutcome> ScoreSession::insert_notes(
    std::vector<MidiNote> notes) {
  if (score_.notes.size() + notes.size() > kMaxScoreNotes)
    return std::unexpected(EditOutcome::TooManyNotes);
  const std::vector<std::uint64_t> ids = allocate_ids(notes.size());
  for (std::size_t i = 0; i < notes.size(); ++i) notes[i].id = ids[i];
  if (!is_clean_score(notes)) return std::unexpected(EditOutcome::InvalidTiming);
  UndoEntry entry = snapshot();
  for (MidiNote& n : notes) score_.notes.push_back(std::move(n));
  sort_notes();
  const EditOutcome out = commit_validated(std::move(entry));
  if (out != EditOutcome::Done) return std::unexpected(out);
  return ids;
}

namespace {

bool nearly_flat(const std::vector<PitchPoint>& bend) {
  return std::all_of(bend.begin(), bend.end(),
                     [](const PitchPoint& p) { return std::fabs(p.semitones) <= 0.01f; });
}

}  // namespace

std::expected<NoteSplit, EditOutcome> ScoreSession::split_note(std::uint64_t id, double time) {
  if (!std::isfinite(time)) return std::unexpected(EditOutcome::InvalidTiming);
  if (score_.notes.size() >= kMaxScoreNotes) return std::unexpected(EditOutcome::TooManyNotes);
  auto it = std::find_if(score_.notes.begin(), score_.notes.end(),
                         [&](const MidiNote& n) { return n.id == id; });
  if (it == score_.notes.end()) return std::unexpected(EditOutcome::NotFound);
  const double s = it->startS;
  const double e = it->endS;
  // Both halves must last at least 20 ms, within a microsecond.
  if (e - s < 0.039999 || time < s + 0.02 - 1e-6 || time > e - 0.02 + 1e-6)
    return std::unexpected(EditOutcome::InvalidTiming);
  const std::uint64_t new_id = allocate_ids(1).front();
  const std::size_t index = static_cast<std::size_t>(it - score_.notes.begin());
  UndoEntry entry = snapshot();
  MidiNote first = score_.notes[index];
  MidiNote second = first;
  trim_note(first, s, time);
  trim_note(second, time, e);
  if (nearly_flat(first.bend)) first.bend.clear();
  if (nearly_flat(second.bend)) second.bend.clear();
  second.id = new_id;
  score_.notes[index] = std::move(first);
  score_.notes.insert(score_.notes.begin() + static_cast<std::ptrdiff_t>(index) + 1,
                      std::move(second));
  sort_notes();
  const EditOutcome out = commit_validated(std::move(entry));
  if (out != EditOutcome::Done) return std::unexpected(out);
  return NoteSplit{id, new_id};
}

namespace {

// Needs at least one part, in start order and of one pitch. The result runs from the first start
// to the latest end, so gaps between parts are filled.
MidiNote merged_note(const std::vector<const MidiNote*>& parts) {
  const MidiNote& first = *parts.front();
  MidiNote m;
  m.id = first.id;
  m.midiPitch = first.midiPitch;
  m.startS = first.startS;
  m.endS = first.endS;
  double total = 0.0, weighted = 0.0;
  bool any_bend = false;
  for (const MidiNote* p : parts) {
    m.endS = std::max(m.endS, p->endS);
    const double l = std::max(p->endS - p->startS, 0.0);
    total += l;
    weighted += p->velocity * l;
    any_bend = any_bend || !p->bend.empty();
  }
  // Velocity is weighted by length: 1 s at 100 and 3 s at 60 give 280 / 4 = 70. Without real
  // length there is nothing to divide by, so the first part decides.
  if (total > 1e-9) {
    m.velocity = static_cast<std::uint8_t>(std::clamp(std::round(weighted / total), 1.0, 127.0));
  } else {
    m.velocity = std::clamp<std::uint8_t>(first.velocity, 1, 127);
  }
  if (!any_bend) return m;
  // A point at the same time as the last one replaces it, so where two parts touch, the start
  // value of the later part wins.
  auto append = [&](PitchPoint q) {
    if (!m.bend.empty() && std::fabs(q.timeS - m.bend.back().timeS) <= kSameTime)
      m.bend.back() = q;
    else
      m.bend.push_back(q);
  };
  for (const MidiNote* p : parts) {
    append({p->startS, static_cast<float>(bend_value_at(*p, p->startS))});
    for (const PitchPoint& q : p->bend)
      if (q.timeS > p->startS + kSameTime && q.timeS < p->endS - kSameTime) append(q);
    append({p->endS, static_cast<float>(bend_value_at(*p, p->endS))});
  }
  if (nearly_flat(m.bend)) m.bend.clear();
  return m;
}

}  // namespace

// An unselected note of the same pitch inside the joined span gives Overlap: notes at 1 to 2 and 4
// to 5 cannot merge across one at 2.5 to 3.
std::expected<std::uint64_t, EditOutcome> ScoreSession::merge_notes(const NoteSelection& sel) {
  if (sel.size() < 2) return std::unexpected(EditOutcome::InvalidTiming);
  std::vector<std::size_t> picked;
  if (!select(sel, picked)) return std::unexpected(EditOutcome::NotFound);
  std::vector<const MidiNote*> parts;
  for (std::size_t i : picked) parts.push_back(&score_.notes[i]);
  const std::uint8_t pitch = parts.front()->midiPitch;
  double latest = parts.front()->endS;
  for (const MidiNote* p : parts) {
    if (p->midiPitch != pitch) return std::unexpected(EditOutcome::InvalidTiming);
    latest = std::max(latest, p->endS);
  }
  const double s = parts.front()->startS;
  for (const MidiNote& n : score_.notes)
    if (n.midiPitch == pitch && !sel.contains(n.id) && s + kSameTime < n.endS &&
        n.startS < latest - kSameTime)
      return std::unexpected(EditOutcome::Overlap);
  // The parts point into the list, so the merged note must be built before the list changes.
  MidiNote merged = merged_note(parts);
  const std::uint64_t id = merged.id;
  UndoEntry entry = snapshot();
  score_.notes[picked.front()] = std::move(merged);
  std::erase_if(score_.notes, [&](const MidiNote& n) { return n.id != id && sel.contains(n.id); });
  sort_notes();
  const EditOutcome out = commit_validated(std::move(entry));
  if (out != EditOutcome::Done) return std::unexpected(out);
  return id;
}

std::expected<std::uint64_t, EditOutcome> ScoreSession::join_next(std::uint64_t id) {
  auto it = std::find_if(score_.notes.begin(), score_.notes.end(),
                         [&](const MidiNote& n) { return n.id == id; });
  if (it == score_.notes.end()) return std::unexpected(EditOutcome::NotFound);
  auto next = std::find_if(it + 1, score_.notes.end(),
                           [&](const MidiNote& n) { return n.midiPitch == it->midiPitch; });
  if (next == score_.notes.end()) return std::unexpected(EditOutcome::InvalidTiming);
  return merge_notes(NoteSelection{id, next->id});
}

// Without a usable tempo the beat is 0.5 s, as at 120 bpm. The rounding shows at 130 bpm:
// 461538.46 becomes 461538, a beat of 0.461538 s.
double quantize_beat_seconds(const SingleTrackScore& score) {
  if (!(score.tempoBpm && base::kScoreTempoRange.holds(*score.tempoBpm))) return 0.5;
  // The tempo as a MIDI file stores it: whole microseconds per quarter note.
  const double q = std::clamp(std::round(60'000'000.0 / *score.tempoBpm), 0.0, 4294967295.0);
  return q / 1'000'000.0;
}

// Moves selected starts to the grid, keeps lengths and returns how many notes had to stay off it.
// A backward pass finds how late each note may start, then a forward pass places it after the
// previous one. With a step of 0.5, a first note from 0.4 to 0.8, followed by an unselected one of
// its pitch at 0.85, cannot go to 0.5 because it would end at 0.9, so it goes to 0.0.
std::expected<std::uint64_t, EditOutcome> ScoreSession::quantize_notes(const NoteSelection& sel,
                                                                       double grid_beats) {
  if (!(std::isfinite(grid_beats) && grid_beats > 0.0))
    return std::unexpected(EditOutcome::InvalidTiming);
  if (sel.empty()) return 0;
  const double step = grid_beats * quantize_beat_seconds(score_);
  const std::vector<MidiNote>& notes = score_.notes;
  const auto on_grid = [&](double start) {
    return std::fabs(std::round(start / step) * step - start) <= kSameTime;
  };

  std::array<double, 128> upper;
  upper.fill(score_extent(score_));
  std::vector<double> upper_start(notes.size());
  std::size_t met = 0;
  for (std::size_t k = notes.size(); k-- > 0;) {
    const MidiNote& n = notes[k];
    if (n.midiPitch >= 128) return std::unexpected(EditOutcome::PitchOutOfRange);
    double c = n.startS;
    if (sel.contains(n.id)) {
      ++met;
      if (!on_grid(n.startS)) {
        const double up = std::ceil(n.startS / step) * step;
        // Moving up is allowed if the shifted end fits before the latest start of the next note of
        // this pitch, which may itself move up. Otherwise the limit stays at the present start, so
        // the note before cannot run into this one.
        if (upper[n.midiPitch] >= up - n.startS + n.endS) c = up;
      }
    }
    upper[n.midiPitch] = c;
    upper_start[k] = c;
  }
  if (met != sel.size()) return std::unexpected(EditOutcome::NotFound);

  struct Change {
    std::size_t index;
    double start;
    double end;
  };
  std::vector<Change> changes;
  std::array<double, 128> lower;
  lower.fill(0.0);
  std::uint64_t skipped = 0;
  for (std::size_t k = 0; k < notes.size(); ++k) {
    const MidiNote& n = notes[k];
    double start = n.startS;
    if (sel.contains(n.id) && !on_grid(n.startS)) {
      const double q = n.startS / step;
      const double nearest = std::round(q) * step;
      // The grid line on the other side of the start. With a step of 0.125 and a start of 0.30,
      // nearest is 0.25 and other is 0.375.
      const double other = nearest >= n.startS ? std::floor(q) * step : std::ceil(q) * step;
      bool placed = false;
      for (double c : {nearest, other}) {
        if (c <= upper_start[k] && c >= lower[n.midiPitch]) {
          start = c;
          placed = true;
          break;
        }
      }
      if (!placed) ++skipped;
    }
    const double end = start - n.startS + n.endS;
    // The next note of this pitch is checked against where this one now ends, not where it ended
    // before.
    lower[n.midiPitch] = end;
    if (start != n.startS) changes.push_back({k, start, end});
  }
  if (changes.empty()) return skipped;
  UndoEntry entry = snapshot();
  for (const Change& c : changes) {
    MidiNote& n = score_.notes[c.index];
    shift_note(n, n.midiPitch, c.start, c.end);
  }
  sort_notes();
  const EditOutcome out = commit_validated(std::move(entry));
  if (out != EditOutcome::Done) return std::unexpected(out);
  return skipped;
}

}  // namespace brisquel
