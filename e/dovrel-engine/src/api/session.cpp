/*
 * Edits a project without ever altering the one in use: Session::apply changes a copy, normalises
 * and validates it, and installs it as a new shared snapshot with a freshly built score. A refused
 * edit or one that changes nothing leaves the session as it was. The replaced snapshot goes to the
 * history, where undo and redo hold whole projects under one common limit of entries and bytes.
 * Undoing moves the current snapshot onto the opposite queue and installs the popped one, so both
 * directions share a single routine.
 */
#include "dovrel/api/session.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/invariant.h"
#include "base/overloaded.h"
#include "dovrel/domain/harmony.h"
#include "harmony/chord_symbol.h"
#include "score/grand_staff.h"
#include "score/timeline.h"

namespace dovrel {
namespace {

using base::Overloaded;

// MIDI notes A0 to C8, the ends of an 88-key piano. Moves, steps and the split are held inside
// them.
constexpr int kLowest = 21;
constexpr int kHighest = 108;
constexpr std::uint8_t kAddedVelocity = 84;

// A linear search made for each note, so a selection edit costs notes times selected ids.
bool selected(const std::vector<std::uint64_t>& ids, std::uint64_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The result is a view into `text` and must not outlive it. Text of nothing but white space gives
// an empty view, which set_chord_at takes as a request to remove the chord.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

// Time deltas are in seconds while notes are stored in ticks, so a shift goes tick to seconds,
// adds the delta and goes back through the clock. This keeps the shift equal in time even where
// the tempo differs between notes.
void edit_selection(Project& p, const edit::EditSelection& e) {
  const Clock& clock = p.clock;
  const auto tick = [&](double s) { return clock.tick_at_seconds(std::max(0.0, s)); };
  const auto sec = [&](std::uint64_t t) { return clock.seconds_at_tick(t); };
  switch (e.op) {
    case SelectionOp::Delete:
      std::erase_if(p.notes, [&](const Note& n) { return selected(e.ids, n.id); });
      return;
    case SelectionOp::Move: {
      // The four bounds are the room the whole selection shares, so one clamped delta fits all of
      // it and its intervals and spacing survive. Pitches 60 and 100 moved by +12 give low = -39
      // and high = 8, so both rise by 8, to 68 and 108.
      std::int64_t low = std::numeric_limits<std::int64_t>::min();
      std::int64_t high = std::numeric_limits<std::int64_t>::max();
      double earliest = -std::numeric_limits<double>::infinity();
      double latest = std::numeric_limits<double>::infinity();
      bool any = false;
      for (const Note& n : p.notes) {
        if (!selected(e.ids, n.id)) continue;
        any = true;
        low = std::max<std::int64_t>(low, kLowest - n.pitch);
        high = std::min<std::int64_t>(high, kHighest - n.pitch);
        earliest = std::max(earliest, -sec(n.start));
        latest = std::min(latest, sec(p.end_tick) - sec(n.end));
      }
      if (!any) return;
      const std::int64_t pitch_delta = std::clamp<std::int64_t>(e.pitch_delta, low, high);
      double delta = std::isfinite(e.time_delta) ? e.time_delta : 0.0;
      // A selection that already overhangs the end has no room either way.
      delta = earliest <= latest ? std::clamp(delta, earliest, latest) : 0.0;
      // The last tick a note may start on, which leaves one tick for its length before the
      // project's end.
      const std::uint64_t last = p.end_tick > 0 ? p.end_tick - 1 : 0;
      for (Note& n : p.notes) {
        if (!selected(e.ids, n.id)) continue;
        const Note before = n;
        n.pitch = static_cast<std::uint8_t>(n.pitch + pitch_delta);
        // A move in pitch alone skips the trip through seconds, whose rounding could shift ticks
        // and so cost the note its confidence.
        if (delta == 0.0) {
          n.start = std::min(n.start, last);
          n.end = std::max(n.end, n.start + 1);
        } else {
          n.start = std::min(last, tick(sec(before.start) + delta));
          n.end = std::max(n.start + 1, tick(sec(before.end) + delta));
        }
        // The confidence belongs to the timing as transcribed; a note whose ticks come out
        // unchanged keeps it, even after a change of pitch.
        if (n.start != before.start || n.end != before.end) n.confidence.reset();
      }
      return;
    }
    case SelectionOp::ResizeStart:
    case SelectionOp::ResizeEnd: {
      // A delta of zero, NaN or infinity moves nothing, though the end is still capped below.
      const bool moves = e.time_delta != 0.0 && std::isfinite(e.time_delta);
      for (Note& n : p.notes) {
        if (!selected(e.ids, n.id)) continue;
        const Note before = n;
        if (e.op == SelectionOp::ResizeStart) {
          // The start stops one tick before the end, so the note cannot become empty or turn
          // round.
          if (moves) n.start = std::min(tick(sec(n.start) + e.time_delta), n.end - 1);
        } else {
          std::uint64_t end = n.end;
          if (moves) end = std::max(tick(sec(n.end) + e.time_delta), n.start + 1);
          // The cap applies without a move too: an end past the project's end is trimmed and the
          // confidence then dropped.
          n.end = std::min(end, p.end_tick);
        }
        if (n.start != before.start || n.end != before.end) n.confidence.reset();
      }
      return;
    }
    case SelectionOp::Velocity:
      for (Note& n : p.notes) {
        if (!selected(e.ids, n.id)) continue;
        const int sum = std::min(n.velocity + static_cast<int>(e.velocity_delta), 32767);
        // The floor is 1 because a MIDI note-on of velocity 0 means note-off. Velocity 100 with
        // +40 ends at 127, and 10 with -30 at 1.
        n.velocity = static_cast<std::uint8_t>(std::clamp(sum, 1, 127));
      }
      return;
  }
  base::fail_invariant("an unknown note operation");
}

// Moves a note by staff positions, not semitones: it is spelled in the key, its letter shifted,
// and the key's own accidental applied to the new letter. In G major, E4 (64) one step up becomes
// F sharp (66). An accidental of the old spelling is not carried over. Returns whether the id was
// found, so true also when the pitch stays because the target is off the keyboard.
bool step_note(Project& p, const edit::StepNote& e) {
  Note* note = nullptr;
  for (Note& n : p.notes) {
    if (n.id == e.id) {
      note = &n;
      break;
    }
  }
  if (note == nullptr) return false;
  // The spelling comes packed: step in the lowest byte, alteration in the next, octave in the
  // third. The casts to int8_t restore the sign of the last two.
  const std::uint32_t packed = spell_pitch(note->pitch, p.key);
  const score::SpelledPitch spelled{static_cast<score::Step>(packed & 0xFF),
                                    static_cast<std::int8_t>((packed >> 8) & 0xFF),
                                    static_cast<std::int8_t>((packed >> 16) & 0xFF)};
  const int index = score::diatonic_index(spelled) + e.steps;
  // Division rounding down, since C++ rounds towards zero: index -1 must give octave -1 and letter
  // 6 (B), not octave 0 and letter -1.
  const int octave = index >= 0 ? index / 7 : -((-index + 6) / 7);
  const int letter = index - 7 * octave;  // C = 0 … B = 6
  constexpr char kLetters[] = "CDEFGAB";
  const int alter = p.key ? score::key_alteration(p.key->fifths, kLetters[letter]) : 0;
  const score::SpelledPitch target{score::step_from_letter(kLetters[letter]),
                                   static_cast<std::int8_t>(alter),
                                   static_cast<std::int8_t>(octave)};
  const int pitch = target.midi();
  if (pitch >= kLowest && pitch <= kHighest) note->pitch = static_cast<std::uint8_t>(pitch);
  return true;
}

void quantize(Project& p) {
  const std::uint64_t ppq = p.clock.ppq();
  std::uint64_t d = 4;
  switch (p.grid) {
    case Grid::Eighth:
      d = 2;
      break;
    case Grid::Sixteenth:
      d = 4;
      break;
    case Grid::ThirtySecond:
      d = 8;
      break;
    case Grid::Triplet:
      d = 6;
      break;
  }
  // The grid step in ticks, rounded to the nearest: 480 ticks per quarter on the triplet grid give
  // (480 + 3) / 6 = 80. The floor of 1 keeps the step from being zero on a very coarse clock.
  const std::uint64_t w = std::max<std::uint64_t>(1, (ppq + d / 2) / d);
  const std::vector<MeasureSpan> bars = p.measures();
  for (Note& n : p.notes) {
    n.start = snap_tick(bars, n.start, w);
    // A note shorter than the grid would have both ends snap to one tick, so it is given a full
    // step.
    n.end = std::max(snap_tick(bars, n.end, w), n.start + w);
  }
}

// Keeps the sounding time and changes the ticks: at 480 ticks per quarter, tick 960 at 120 bpm is
// 1 s and becomes tick 480 at 60 bpm.
void set_tempo_meter(Project& p, const edit::SetTempoMeter& e) {
  const Clock fresh = Clock::with_tempo(e.bpm, e.beats, e.unit);
  const auto carry = [&](std::uint64_t t) {
    return fresh.tick_at_seconds(p.clock.seconds_at_tick(t));
  };
  for (Note& n : p.notes) {
    n.start = carry(n.start);
    n.end = std::max(carry(n.end), n.start + 1);
  }
  for (Chord& c : p.chords) {
    c.start = carry(c.start);
    c.end = carry(c.end);
  }
  // Chords that rounding has collapsed are dropped, whereas notes above are stretched to one tick.
  std::erase_if(p.chords, [](const Chord& c) { return c.start >= c.end; });
  p.score_origin = carry(p.score_origin);
  p.end_tick = std::max<std::uint64_t>(carry(p.end_tick), 1);
  // Has to come last, as `carry` reads the old clock through `p`.
  p.clock = fresh;
}

// Renames or removes the chord sounding at the tick, or adds one where there is none. The label is
// parsed before anything changes, so an unreadable one leaves the project alone.
std::expected<void, std::string> set_chord_at(Project& p, const edit::SetChordAt& e) {
  const std::string_view label = trimmed(e.label);
  if (!label.empty()) {
    if (auto parsed = harmony::parse_chord_symbol(label); !parsed) {
      return std::unexpected(harmony::error_text(parsed.error()));
    }
  }
  auto holding = std::find_if(p.chords.begin(), p.chords.end(),
                              [&](const Chord& c) { return c.start <= e.tick && e.tick < c.end; });
  if (holding != p.chords.end()) {
    if (label.empty()) {
      p.chords.erase(holding);
    } else {
      holding->label = std::string(label);
      holding->confidence = 1.0f;
    }
    return {};
  }
  if (label.empty() || e.tick >= p.end_tick) return {};
  auto next = std::find_if(p.chords.begin(), p.chords.end(),
                           [&](const Chord& c) { return c.start > e.tick; });
  // The new chord runs to the next chord or the end of its bar, whichever comes first. With bars
  // of 1920 ticks, one set at 2400 ends at 3360 if a chord starts there, else at 3840.
  std::uint64_t end = next != p.chords.end() ? next->start : p.end_tick;
  for (const MeasureSpan& bar : p.measures()) {
    if (bar.end > e.tick) {
      end = std::min(end, bar.end);
      break;
    }
  }
  // Inserting before the next later chord keeps the list in order of start, which the search for
  // `next` relies on.
  p.chords.insert(next, Chord{e.tick, end, std::string(label), 1.0f});
  return {};
}

}  // namespace

// An estimate from fixed sizes per item, not measured memory. The history stores it with the
// entry, so the same amount is taken off again later.
std::uint64_t snapshot_cost(const Project& project) noexcept {
  std::uint64_t cost = 160 + project.title.size() + 40 * project.notes.size();
  for (const Chord& c : project.chords) cost += 48 + c.label.size();
  return cost;
}

void EditHistory::clear() {
  undo_.clear();
  redo_.clear();
  used_bytes_ = 0;
}

void EditHistory::push(std::deque<Entry>& queue, ProjectSnapshot snapshot, std::uint64_t cost) {
  // Tests for overflow before adding; if the sum would wrap, both queues are emptied and the count
  // restarts from this entry.
  if (used_bytes_ > std::numeric_limits<std::uint64_t>::max() - cost) {
    clear();
  }
  used_bytes_ += cost;
  queue.push_back({std::move(snapshot), cost});
}

std::optional<EditHistory::Entry> EditHistory::pop_newest(std::deque<Entry>& queue) {
  if (queue.empty()) return std::nullopt;
  Entry e = std::move(queue.back());
  queue.pop_back();
  used_bytes_ -= std::min(used_bytes_, e.cost);
  return e;
}

// The queue must not be empty, since its front is read unchecked.
void EditHistory::drop_oldest(std::deque<Entry>& queue) {
  used_bytes_ -= std::min(used_bytes_, queue.front().cost);
  queue.pop_front();
}

void EditHistory::record(ProjectSnapshot snapshot, std::uint64_t cost) {
  // A snapshot that cannot be kept empties the history, because undoing to an older entry would
  // silently skip this state.
  if (!usable(cost)) {
    clear();
    return;
  }
  while (!redo_.empty()) drop_oldest(redo_);
  push(undo_, std::move(snapshot), cost);
  trim();
}

void EditHistory::trim() {
  while ((!undo_.empty() || !redo_.empty()) &&
         (undo_.size() + redo_.size() > max_entries_ || used_bytes_ > byte_budget_)) {
    // Undo entries go first, oldest first; redo entries are touched once no undo is left.
    drop_oldest(undo_.empty() ? redo_ : undo_);
  }
}

// Edits `p` in place and leaves normalising and validating to the caller. For edits of one note,
// the outcome's flag says whether that note exists afterwards, hence false for a deletion.
std::expected<EditOutcome, std::string> apply_edit(Project& p, const SessionEdit& edit) {
  return std::visit(
      Overloaded{
          [&](const edit::AddNote& e) -> std::expected<EditOutcome, std::string> {
            Note n;
            n.start = std::min(e.start, p.end_tick);
            n.end = std::max(e.end, n.start + 1);
            n.pitch = e.pitch;
            n.velocity = kAddedVelocity;
            n.hand = e.pitch < p.split ? Hand::Left : Hand::Right;
            return EditOutcome{true, p.push_note(n)};
          },
          [&](const edit::ReplaceNote& e) -> std::expected<EditOutcome, std::string> {
            for (Note& n : p.notes) {
              if (n.id != e.note.id) continue;
              // Compared before the assignment overwrites the old times; a retimed note loses even
              // the confidence that came with the replacement.
              const bool timed = n.start != e.note.start || n.end != e.note.end;
              n = e.note;
              if (timed) n.confidence.reset();
              return EditOutcome{true, e.note.id};
            }
            return EditOutcome{false, e.note.id};
          },
          [&](const edit::DeleteNote& e) -> std::expected<EditOutcome, std::string> {
            std::erase_if(p.notes, [&](const Note& n) { return n.id == e.id; });
            return EditOutcome{false, e.id};
          },
          [&](const edit::EditSelection& e) -> std::expected<EditOutcome, std::string> {
            edit_selection(p, e);
            return EditOutcome{};
          },
          [&](const edit::StepNote& e) -> std::expected<EditOutcome, std::string> {
            return EditOutcome{step_note(p, e), e.id};
          },
          [&](const edit::Quantize&) -> std::expected<EditOutcome, std::string> {
            quantize(p);
            return EditOutcome{};
          },
          [&](const edit::SetGrid& e) -> std::expected<EditOutcome, std::string> {
            p.grid = e.grid;
            return EditOutcome{};
          },
          [&](const edit::SetSplit& e) -> std::expected<EditOutcome, std::string> {
            p.split = std::clamp<std::uint8_t>(e.split, kLowest, kHighest);
            // Reassigns all notes, including ones whose hand was set separately. With a split of
            // 60, pitch 59 goes left and 60 right.
            for (Note& n : p.notes) n.hand = n.pitch < p.split ? Hand::Left : Hand::Right;
            return EditOutcome{};
          },
          [&](const edit::SetTempoMeter& e) -> std::expected<EditOutcome, std::string> {
            set_tempo_meter(p, e);
            return EditOutcome{};
          },
          [&](const edit::DetectHarmony&) -> std::expected<EditOutcome, std::string> {
            estimate_harmony(p);
            return EditOutcome{};
          },
          [&](const edit::SetChordAt& e) -> std::expected<EditOutcome, std::string> {
            if (auto done = set_chord_at(p, e); !done) return std::unexpected(done.error());
            return EditOutcome{};
          },
      },
      edit);
}

// Members initialise in declaration order, so `score_` must stay declared before `project_`, or
// the score would be built from a moved-from project.
Session::Session(Project project, Tracks tracks)
    : score_(build_score(project)),
      project_(std::make_shared<const Project>(std::move(project))),
      tracks_(std::move(tracks)) {}

std::expected<EditOutcome, std::string> Session::apply(const SessionEdit& edit) {
  Project copy = *project_;
  auto outcome = apply_edit(copy, edit);
  if (!outcome) return outcome;
  copy.normalize();
  if (auto valid = copy.validate(); !valid) {
    return std::unexpected(std::string(error_text(valid.error())));
  }
  // Field by field; an absent confidence equals only an absent one.
  if (copy == *project_) return outcome;
  // Recorded before install replaces `project_`. The history shares the snapshot instead of
  // copying it.
  history_.record(project_, snapshot_cost(*project_));
  install(std::make_shared<const Project>(std::move(copy)));
  return outcome;
}

bool Session::swap_from(std::deque<EditHistory::Entry>& from, std::deque<EditHistory::Entry>& to) {
  const std::uint64_t cost = snapshot_cost(*project_);
  if (!history_.usable(cost)) {
    history_.clear();
    return false;
  }
  // Popped before the current project is pushed and trimmed, so trimming cannot discard the
  // snapshot about to be installed.
  auto entry = history_.pop_newest(from);
  if (!entry) return false;
  history_.push(to, project_, cost);
  history_.trim();
  install(std::move(entry->snapshot));
  return true;
}

bool Session::undo() {
  return swap_from(history_.undo(), history_.redo());
}
bool Session::redo() {
  return swap_from(history_.redo(), history_.undo());
}

// The score is built while `snapshot` is still held, before the move empties it. The revision also
// rises on undo and redo, so returning to an earlier project still counts as a change.
void Session::install(ProjectSnapshot snapshot) {
  score_ = build_score(*snapshot);
  project_ = std::move(snapshot);
  ++revision_;
}

// Null for a slot out of range or without a track. The pointer refers into `tracks_` and is valid
// while that element stays in place.
const Track* Session::track(std::size_t slot) const noexcept {
  if (slot >= tracks_.size() || !tracks_[slot]) return nullptr;
  return &*tracks_[slot];
}

const Track* Session::first_track() const noexcept {
  if (const Track* t = track(0)) return t;
  return track(1);
}

}  // namespace dovrel
