// The bass editor's commands.

#include "state/editor/edits.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "base/overloaded.h"
#include "grumbolt/domain/note/note_edits.h"
#include "grumbolt/domain/tuning/fingering.h"

namespace grumbolt {
namespace {

// A new note is stored and sounded at this velocity; it already lies in 1..127, so
// playable_velocity passes it unchanged.
constexpr std::uint8_t kAddedVelocity = 104;

// Compares a with max - b, because a + b could already have wrapped by the time it was tested.
// With a = max - 10 and b = 50, a is above max - 50 and the result is max rather than 39.
std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) noexcept {
  return a > std::numeric_limits<std::uint64_t>::max() - b
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

// 0 becomes 1 (a note-on of velocity 0 is a note-off), above 127 becomes 127.
std::uint8_t playable_velocity(std::uint8_t v) noexcept {
  return std::clamp<std::uint8_t>(v, 1, 127);
}

// What one command works with: the frame's snapshot and where its effects go, and
// the steps the commands share.
struct ApplyContext {
  // All four are references, so each command struct built from this context works on the same
  // session, state and bridge. The snapshot is const: an edit copies its notes and never writes
  // them back here.
  const EditorSnapshot& snap;
  EditSession& session;
  EditorState& state;
  EditorBridge& bridge;

  // Never below kMinContentMs, so that moves and pastes on an empty or very short track still have
  // a timeline to land in.
  std::uint64_t content_end() const { return std::max(snap.content_end_ms, kMinContentMs); }
  std::size_t last_string() const { return snap.tuning.last_string(); }

  // Sounds a note without touching the list or the history. The pitch is clamped before it is
  // narrowed to eight bits, as 300 would otherwise wrap to 44 instead of becoming 127.
  void audition(std::int32_t pitch, std::uint8_t velocity) {
    bridge.post(command::AuditionNote{static_cast<std::uint8_t>(std::clamp(pitch, 0, 127)),
                                      playable_velocity(velocity)});
  }
  // Records the snapshot's state under `label` and hands the engine `notes`.
  void commit(std::string_view label, std::vector<EditorNote> notes,
              const EditorSelection& before) {
    // The callers pass session.selection itself as `before`, so they must change the selection
    // only after commit returns; otherwise undo would bring back the new selection instead of the
    // old one.
    session.history.push(label, snap.notes, before, snap.tuning);
    // The first notes are written in the host's tempo, which the editor showed.
    if (snap.tempo_from_host && !notes.empty()) bridge.post(command::SetTempo{snap.tempo});
    // Posted after any SetTempo, so the engine is given the tempo ahead of the notes that were
    // laid out in it.
    bridge.post(command::ReplaceNotes{std::move(notes)});
  }
  // A fresh "note-N" that no note of the snapshot (nor of `taken`) holds.
  std::string next_id(const std::vector<EditorNote>& taken) {
    // The loop relies on format_next_counter giving another id on each call. Loaded notes may
    // already use ids of this form, hence the search. Callers that create several notes pass those
    // made so far in `taken`, since the snapshot does not hold them yet.
    for (;;) {
      std::string id = format_next_counter(session.next_note_number);
      const auto holds = [&](const EditorNote& n) { return n.id == id; };
      if (std::none_of(snap.notes.begin(), snap.notes.end(), holds) &&
          std::none_of(taken.begin(), taken.end(), holds))
        return id;
    }
  }

  // Replaces each selected note by edit(note); the list is sorted, recorded and sent.
  template <class Edit>
  void edit_selected(std::string_view label, bool audition_first, Edit edit) {
    // Without a selection there is no edit and no undo step.
    if (session.selection.empty()) return;
    std::vector<EditorNote> notes = snap.notes;
    // Sorted before the edit so that `first` is the earliest selected note in note order; that is
    // the one note sounded for the whole selection.
    sort_notes(notes);
    const EditorNote* first = nullptr;
    for (EditorNote& note : notes) {
      if (!session.selection.contains(note.id)) continue;
      // Edited in place: the vector does not grow inside this loop, so the pointer kept in `first`
      // stays valid until the sort below.
      note = edit(note);
      if (first == nullptr) first = &note;
    }
    // The selection may hold only ids that the snapshot lacks. Nothing has been recorded by then,
    // so the command leaves no trace.
    if (first == nullptr) return;
    // Copied out now, because sorting moves other notes into the place `first` points at and
    // commit then takes the vector away.
    const std::int32_t pitch = first->pitch;
    const std::uint8_t velocity = first->velocity;
    // The edit may have changed start times or strings, so the order from the first sort can no
    // longer be relied on.
    sort_notes(notes);
    commit(label, std::move(notes), session.selection);
    if (audition_first) audition(pitch, velocity);
  }

  // Changes the first note with `id`; the list keeps its order and nothing sounds.
  template <class Edit>
  void edit_one(const std::string& id, std::string_view label, Edit edit) {
    // Works by id alone: the note need not be selected, and the selection is only recorded for
    // undo. An unknown id returns before anything is recorded.
    std::vector<EditorNote> notes = snap.notes;
    const auto it =
        std::find_if(notes.begin(), notes.end(), [&](const EditorNote& n) { return n.id == id; });
    if (it == notes.end()) return;
    *it = edit(*it);
    commit(label, std::move(notes), session.selection);
  }

  void add_note(std::uint8_t fret, std::uint64_t string, std::uint64_t start,
                std::uint64_t duration) {
    EditorNote note;
    // Compared as 64-bit values before the cast, so a huge string number ends on the last string
    // instead of being cut to some other one.
    note.string = static_cast<std::size_t>(std::min<std::uint64_t>(string, last_string()));
    note.fret = std::min(fret, kMaxFret);
    // Derived from the string and fret after both were limited, so the three fields always
    // describe the same position.
    note.pitch = snap.tuning.fret_pitch(note.string, note.fret);
    note.id = next_id({});
    note.sourceStem = "bass";
    note.startMs = start;
    // A duration of 0 still gives a note of kMinEditedNoteMs, and a start near the 64-bit limit
    // gives an end at the limit, not one that wraps to before the start.
    note.endMs = add_saturating(start, std::max(duration, kMinEditedNoteMs));
    note.velocity = kAddedVelocity;
    note.confidence = 1.0f;
    std::vector<EditorNote> notes = snap.notes;
    notes.push_back(note);
    sort_notes(notes);
    commit("Add note", std::move(notes), session.selection);
    // Set after commit, so that undo returns to the selection from before the note was added.
    // `note` is still whole here because push_back took a copy.
    session.selection = {note.id};
    audition(note.pitch, kAddedVelocity);
  }

  // Hands the history the present state and receives the one to go back or forward to; with no
  // such step nothing changes. It posts the result directly, since commit would record the undo
  // itself as a new edit.
  void step_history(bool undo) {
    auto entry = undo ? session.history.undo(snap.notes, session.selection, snap.tuning)
                      : session.history.redo(snap.notes, session.selection, snap.tuning);
    if (!entry) return;
    session.selection = entry->selection;
    // The tuning goes out before the notes, because the entry's strings and frets belong to that
    // tuning.
    bridge.post(command::SetTuning{entry->tuning.byte()});
    bridge.post(command::ReplaceNotes{std::move(entry->notes)});
  }

  // One complete host gesture. A VST3 host expects each performed value between a begin and an
  // end, so the three calls stay together and in this order.
  void capture_gesture(float value) {
    bridge.begin_edit(kCaptureParameter);
    bridge.perform_edit(kCaptureParameter, value);
    bridge.end_edit(kCaptureParameter);
  }
};

// Playback, capture and the engine's jobs and errors.
struct TransportCommands : ApplyContext {
  void operator()(const edit::TogglePlay&) {
    // The host's transport drives playback while it plays.
    if (!snap.host_playing) bridge.post(command::TogglePreview{});
  }
  void operator()(const edit::Stop&) {
    // Stop also rewinds: the preview is halted first and then put back to 0.
    bridge.post(command::StopPreview{});
    bridge.post(command::SeekPreview{0});
  }
  void operator()(const edit::Seek& c) { bridge.post(command::SeekPreview{c.ms}); }
  void operator()(const edit::CancelJob&) { bridge.post(command::CancelJob{}); }
  void operator()(const edit::AuditionPitch& c) { audition(c.pitch, c.velocity); }
  void operator()(const edit::StartCapture&) {
    // The host records the capture switch as a parameter change before the engine arms.
    capture_gesture(1.0f);
    bridge.post(command::ArmCapture{});
  }
  void operator()(const edit::StopCapture&) {
    // The same order as in StartCapture: the host sees the switch go to 0 before the engine is
    // told to stop.
    capture_gesture(0.0f);
    bridge.post(command::StopCapture{});
  }
  void operator()(const edit::RetranscribeTrack&) {
    if (snap.has_linked_file) bridge.post(command::RetryLastInput{});
  }
  void operator()(const edit::DismissError&) {
    // A failed export is the editor's own error: dismissing it leaves the engine alone.
    if (session.export_error) {
      // Only the export error goes. If the engine has an error as well, a second dismissal reaches
      // it.
      session.export_error.reset();
      return;
    }
    bridge.post(command::DismissError{});
  }
};

// Edits of the whole note list: tuning, quantize, fingering, selection, adding,
// deleting and duplicating notes, and the undo history.
struct NoteListCommands : ApplyContext {
  void operator()(const edit::SetTuning& c) {
    const auto tuning = Tuning::from_byte(c.tuning);
    // A byte that names no tuning and the tuning already in use both end here, without an undo
    // step.
    if (!tuning || *tuning == snap.tuning) return;
    // Pushed directly instead of through commit, as the tuning has to be posted between the record
    // and the notes and no host tempo is sent.
    session.history.push("Change tuning", snap.notes, session.selection, snap.tuning);
    std::vector<EditorNote> notes = snap.notes;
    for (EditorNote& note : notes) {
      const FretPosition at = tuning->position_for_pitch(note.pitch, true, note.string);
      note.string = at.string;
      note.fret = at.fret;
      // The pitch is read back from the chosen position, so string, fret and pitch agree even
      // where the new tuning cannot reach the old pitch.
      note.pitch = tuning->fret_pitch(at.string, at.fret);
    }
    bridge.post(command::SetTuning{tuning->byte()});
    bridge.post(command::ReplaceNotes{std::move(notes)});
  }
  void operator()(const edit::Quantize&) {
    if (snap.notes.empty()) return;
    // Recorded even when nothing moves: one press, one undo step.
    commit(
        "Quantize",
        quantize_notes(snap.notes, snap.grid, true, snap.tempo, session.selection, content_end()),
        session.selection);
  }
  void operator()(const edit::OptimizeFingering&) {
    commit("Optimize fingering", refinger_notes(snap.notes, snap.tuning), session.selection);
  }
  // The ids are not checked against the snapshot. The note commands look for snapshot notes whose
  // id is selected, so an unknown id simply matches nothing.
  void operator()(const edit::SetSelection& c) { session.selection = c.ids; }
  void operator()(const edit::ClearSelection&) { session.selection.clear(); }
  void operator()(const edit::SelectAll&) {
    session.selection.clear();
    for (const EditorNote& n : snap.notes) session.selection.insert(n.id);
  }
  void operator()(const edit::AddNote& c) { add_note(c.fret, c.string, c.start_ms, c.duration_ms); }
  void operator()(const edit::AddNoteAtPitch& c) {
    const auto [low, high] = snap.tuning.pitch_range();
    // The pitch is first brought into the tuning's range, so a click above or below it adds the
    // nearest playable pitch. add_note then works out the pitch again from the position.
    const FretPosition at =
        snap.tuning.position_for_pitch(std::clamp(c.pitch, low, high), false, 0);
    add_note(at.fret, at.string, c.start_ms, c.duration_ms);
  }
  void operator()(const edit::DeleteNotes&) {
    std::vector<EditorNote> notes;
    for (const EditorNote& n : snap.notes)
      if (!session.selection.contains(n.id)) notes.push_back(n);
    // Equal sizes mean no selected id was found, so no empty undo step is recorded and the
    // selection stays.
    if (notes.size() == snap.notes.size()) return;
    commit("Delete notes", std::move(notes), session.selection);
    session.selection.clear();
  }
  void operator()(const edit::DuplicateNotes&) {
    if (session.selection.empty()) return;
    // One beat later; a tempo that is not a finite number counts as the slowest.
    const float tempo = std::isfinite(snap.tempo) ? std::max(snap.tempo, 40.0f) : 40.0f;
    // At 120 BPM the offset is 500 ms and at 130 BPM it is 462 (461.5 rounded). The lower limit of
    // 40 BPM keeps it at 1500 ms or less and rules out a division by zero.
    const auto offset = static_cast<std::uint64_t>(std::llround(60000.0 / tempo));
    std::vector<EditorNote> selected;
    for (const EditorNote& n : snap.notes)
      if (session.selection.contains(n.id)) selected.push_back(n);
    // Sorted so that the new ids are handed out in note order.
    std::sort(selected.begin(), selected.end(), note_order);
    std::vector<EditorNote> copies;
    EditorSelection ids;
    for (EditorNote copy : selected) {
      copy.id = next_id(copies);
      copy.startMs = add_saturating(copy.startMs, offset);
      copy.endMs = add_saturating(copy.endMs, offset);
      // Must come before the push_back, which moves the id out of `copy`.
      ids.insert(copy.id);
      copies.push_back(std::move(copy));
    }
    if (copies.empty()) return;
    std::vector<EditorNote> notes = snap.notes;
    notes.insert(notes.end(), copies.begin(), copies.end());
    sort_notes(notes);
    commit("Duplicate notes", std::move(notes), session.selection);
    // The copies become the selection, so duplicating again carries on from them: at 120 BPM a
    // note at 1000 gives one at 1500, then one at 2000.
    session.selection = std::move(ids);
  }
  void operator()(const edit::Undo&) { step_history(true); }
  void operator()(const edit::Redo&) { step_history(false); }
  void operator()(const edit::CopyNotes&) { copy_selected(); }
  void operator()(const edit::CutNotes&) {
    // The clipboard is filled before anything is removed, and an empty match ends the command with
    // both the notes and the clipboard as they were.
    if (!copy_selected()) return;
    std::vector<EditorNote> notes;
    for (const EditorNote& n : snap.notes)
      if (!session.selection.contains(n.id)) notes.push_back(n);
    commit("Cut notes", std::move(notes), session.selection);
    session.selection.clear();
  }
  void operator()(const edit::PasteNotes&) {
    // Only read here, so the same clipboard can be pasted again and again, with fresh ids each
    // time.
    const std::vector<EditorNote>& kept = session.clipboard;
    if (kept.empty()) return;
    std::uint64_t first = kept.front().startMs;
    std::uint64_t last = 0;
    for (const EditorNote& n : kept) {
      first = std::min(first, n.startMs);
      last = std::max(last, n.endMs);
    }
    // The block keeps its own timing and starts at the playhead, moved back so that it
    // ends by the timeline's end, but never before 0.
    const std::uint64_t span = last - first;
    const std::uint64_t end = content_end();
    const std::uint64_t at = std::min(snap.playhead_ms, end > span ? end - span : 0);
    std::vector<EditorNote> copies;
    EditorSelection ids;
    for (EditorNote copy : kept) {
      copy.id = next_id(copies);
      copy.startMs = at + (copy.startMs - first);
      copy.endMs = at + (copy.endMs - first);
      fit_to_tuning(copy);
      ids.insert(copy.id);
      copies.push_back(std::move(copy));
    }
    std::vector<EditorNote> notes = snap.notes;
    notes.insert(notes.end(), copies.begin(), copies.end());
    sort_notes(notes);
    commit("Paste notes", std::move(notes), session.selection);
    session.selection = std::move(ids);
  }

 private:
  // Keeps the selected notes of the snapshot; false (the clipboard unchanged) when none.
  bool copy_selected() {
    std::vector<EditorNote> selected;
    for (const EditorNote& n : snap.notes)
      if (session.selection.contains(n.id)) selected.push_back(n);
    if (selected.empty()) return false;
    std::sort(selected.begin(), selected.end(), note_order);
    session.clipboard = std::move(selected);
    return true;
  }
  // A note copied under another tuning stays on its string and fret where they still
  // sound its pitch; otherwise it is fingered anew as a note added at that pitch is.
  void fit_to_tuning(EditorNote& note) const {
    // The range checks come first, so fret_pitch is asked only about positions this tuning has;
    // the note may come from a tuning with more strings.
    if (note.string <= last_string() && note.fret <= kMaxFret &&
        snap.tuning.fret_pitch(note.string, note.fret) == note.pitch)
      return;
    const auto [low, high] = snap.tuning.pitch_range();
    const FretPosition at =
        snap.tuning.position_for_pitch(std::clamp(note.pitch, low, high), false, 0);
    note.string = at.string;
    note.fret = at.fret;
    note.pitch = snap.tuning.fret_pitch(at.string, at.fret);
  }
};

// Edits of the selected notes (or of one note by id).
struct SelectedNoteCommands : ApplyContext {
  void operator()(const edit::MoveNotesByPitch& c) {
    const std::uint64_t end = content_end();
    // Each note is moved in time and then transposed, and both changes make a single undo step.
    // The end is taken once, so all notes share the same limit.
    edit_selected("Move notes", true, [&](const EditorNote& n) {
      return transpose_note(move_note_in_time(n, c.delta_ms, end), c.semitones, snap.tuning);
    });
  }
  void operator()(const edit::MoveNotesByString& c) {
    const std::uint64_t end = content_end();
    edit_selected("Move notes", true, [&](const EditorNote& n) {
      // A zero in either direction skips that step, so a purely sideways drag never goes through
      // the string change.
      EditorNote moved = c.delta_ms != 0 ? move_note_in_time(n, c.delta_ms, end) : n;
      return c.strings != 0 ? shift_note_string(moved, c.strings, snap.tuning) : moved;
    });
  }
  void operator()(const edit::ResizeNote& c) {
    edit_one(c.id, "Resize note", [&](EditorNote n) {
      // The start stays fixed. Dragging the end of a note that starts at 1000 back to 900 leaves
      // it kMinEditedNoteMs long.
      n.endMs = std::max(c.end_ms, add_saturating(n.startMs, kMinEditedNoteMs));
      return n;
    });
  }
  void operator()(const edit::SetFret& c) {
    edit_selected("Set fret", true,
                  [&](const EditorNote& n) { return set_note_fret(n, c.fret, snap.tuning); });
  }
  void operator()(const edit::SetString& c) {
    edit_selected("Set string", true, [&](EditorNote n) {
      n.string = static_cast<std::size_t>(std::min<std::uint64_t>(c.string, last_string()));
      // The fret is kept and the pitch follows the new string, so this command changes what the
      // note sounds like.
      n.pitch = snap.tuning.fret_pitch(n.string, n.fret);
      return n;
    });
  }
  void operator()(const edit::SetNoteVelocity& c) {
    edit_one(c.id, "Set velocity", [&](EditorNote n) {
      n.velocity = playable_velocity(c.velocity);
      return n;
    });
  }
  void operator()(const edit::SwitchString& c) {
    edit_selected("Switch string", true, [&](const EditorNote& n) {
      return cycle_note_position(n, c.direction, snap.tuning);
    });
  }
  void operator()(const edit::Transpose& c) {
    edit_selected("Transpose", true,
                  [&](const EditorNote& n) { return transpose_note(n, c.semitones, snap.tuning); });
  }
  void operator()(const edit::SetVelocity& c) {
    edit_selected("Set velocity", false, [&](EditorNote n) {
      n.velocity = playable_velocity(c.velocity);
      return n;
    });
  }
  void operator()(const edit::SetDuration& c) {
    edit_selected("Set duration", false, [&](EditorNote n) {
      // Measured from each note's own start, so the selected notes get equal lengths and not a
      // common end.
      n.endMs = add_saturating(n.startMs, std::max(c.duration_ms, kMinEditedNoteMs));
      return n;
    });
  }
  void operator()(const edit::SetTechnique& c) {
    // The raw byte is checked before it becomes an enum. Slap is the highest value let through, so
    // a technique numbered after it needs this limit raised; the grid and export kind checks below
    // work the same way.
    if (c.technique > static_cast<std::uint8_t>(NoteTechnique::Slap)) return;
    edit_selected("Set technique", false, [&](EditorNote n) {
      n.technique = static_cast<NoteTechnique>(c.technique);
      return n;
    });
  }
};

// The view, the editor's switches and dialogs, and exports.
struct ViewCommands : ApplyContext {
  void operator()(const edit::SetGrid& c) {
    if (c.grid <= static_cast<std::uint8_t>(BassGrid::ThirtySecond))
      bridge.post(command::SetQuantizeGrid{c.grid});
  }
  void operator()(const edit::ToggleSnap&) { session.snap = !session.snap; }
  void operator()(const edit::SetZoom& c) { state.set_zoom(c.zoom); }
  void operator()(const edit::SetScroll& c) {
    // Scrolling by hand during playback stops following the playhead.
    const bool playing = snap.host_playing || snap.preview_playing;
    // A scroll to the position already shown does not count as scrolling by hand, so following
    // goes on.
    if (playing && state.follow_playhead() && c.ms != state.scroll_ms())
      state.set_follow_playhead(false);
    state.set_scroll_ms(c.ms);
  }
  void operator()(const edit::FitTimeline&) {
    state.set_zoom(1.0f);
    state.set_scroll_ms(0);
  }
  void operator()(const edit::ShowFirstView& c) { state.show_first_view(c.zoom, c.scroll_ms); }
  void operator()(const edit::ToggleFollow&) {
    state.set_follow_playhead(!state.follow_playhead());
  }
  void operator()(const edit::SetLanguage& c) { state.set_language(c.language); }
  void operator()(const edit::SetChordDisplay& c) {
    if (c.display == ChordDisplay::Absolute || c.display == ChordDisplay::Degree)
      session.chord_display = c.display;
  }
  void operator()(const edit::SetThemePrefs& c) { state.set_theme_prefs(c.prefs); }
  void operator()(const edit::ShowAbout& c) { session.about_open = c.open; }
  void operator()(const edit::ShowExport& c) { session.export_open = c.open; }
  void operator()(const edit::ShowShortcuts& c) { session.shortcuts_open = c.open; }
  void operator()(const edit::TogglePianoRoll&) {
    session.show_piano_roll = !session.show_piano_roll;
  }
  void operator()(const edit::Export& c) {
    // An unknown kind or a session without exports is ignored. The result of start is dropped as
    // well: it is false when there are no notes or an export is already open, and the editor then
    // stays as it is.
    if (c.kind > static_cast<std::uint8_t>(ExportKind::TextReview) || session.exports == nullptr)
      return;
    (void)session.exports->start(snap, static_cast<ExportKind>(c.kind));
  }
};

}  // namespace

void apply_command(const EditorCommand& command, const EditorSnapshot& snapshot,
                   EditSession& session, EditorState& state, EditorBridge& bridge) {
  const ApplyContext c{snapshot, session, state, bridge};
  // The four structs together form one overload set, and each gets its own copy of the context's
  // references. std::visit needs a handler for every alternative, so a command added to
  // EditorCommand does not compile until one of the structs takes it.
  std::visit(
      base::Overloaded<TransportCommands, NoteListCommands, SelectedNoteCommands, ViewCommands>{
          {c}, {c}, {c}, {c}},
      command);
}

}  // namespace grumbolt
