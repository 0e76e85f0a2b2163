#pragma once
// EditorAction: what a view asks the editor to do, collected during a frame and
// applied after it in order. The code is the action's identity; the payload fields
// each code uses are named beside it, the rest stay at their defaults.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace brisquel::editor {

enum class ActionCode : std::uint8_t {
  CancelJob = 5,
  TogglePlayback = 6,
  Stop = 7,
  Seek = 8,                      // seconds
  SetGridTempo = 12,             // value: BPM
  SelectPreviewInstrument = 15,  // text: preset id
  ExportMidi = 19,
  Undo = 21,
  Redo = 22,
  DeleteNote = 23,  // note_id
  DeleteSelection = 24,
  SelectAll = 25,
  CopySelection = 26,
  CutSelection = 27,
  PasteClipboard = 28,
  DuplicateSelection = 30,
  QuantizeStarts = 31,
  Quantize = 32,
  TransposeNotes = 33,      // semitones
  TransposeListed = 34,     // semitones, ids
  OffsetVelocity = 35,      // velocity_offset, ids
  TransposeSelection = 36,  // semitones, seconds
  ResizeNotes = 37,         // at_end, seconds (delta)
  MoveNote = 38,            // pitch, note_id, seconds (new start)
  AddNote = 39,             // pitch, seconds (start), end
  AuditionPitch = 40,       // pitch, velocity
  ClearSelection = 41,
  SetNoteStart = 46,   // note_id, seconds
  SetNoteEnd = 47,     // note_id, seconds
  SplitNote = 48,      // note_id, seconds
  MergeWithNext = 49,  // note_id
  MergeSelection = 50,
  StartCapture = 52,
  StopCapture = 53,
  TranscribeHostTrack = 55,
  DismissJobError = 56,
};

struct EditorAction {
  ActionCode code = ActionCode::ClearSelection;
  double seconds = 0.0;
  double end = 0.0;
  double value = 0.0;
  std::uint64_t note_id = 0;
  std::int32_t semitones = 0;
  std::int16_t velocity_offset = 0;
  std::uint8_t pitch = 0;
  std::uint8_t velocity = 0;
  bool at_end = false;
  std::string text;
  std::vector<std::uint64_t> ids;

  static EditorAction of(ActionCode code) {
    EditorAction a;
    a.code = code;
    return a;
  }
  static EditorAction seek(double seconds) {
    EditorAction a;
    a.code = ActionCode::Seek;
    a.seconds = seconds;
    return a;
  }
  static EditorAction grid_tempo(double bpm) {
    EditorAction a;
    a.code = ActionCode::SetGridTempo;
    a.value = bpm;
    return a;
  }
  static EditorAction select_preset(std::string id) {
    EditorAction a;
    a.code = ActionCode::SelectPreviewInstrument;
    a.text = std::move(id);
    return a;
  }
  static EditorAction transpose(std::int32_t semitones) {
    EditorAction a;
    a.code = ActionCode::TransposeNotes;
    a.semitones = semitones;
    return a;
  }
  static EditorAction transpose_listed(std::int32_t semitones, std::vector<std::uint64_t> ids) {
    EditorAction a;
    a.code = ActionCode::TransposeListed;
    a.semitones = semitones;
    a.ids = std::move(ids);
    return a;
  }
  static EditorAction offset_velocity(std::int16_t offset, std::vector<std::uint64_t> ids) {
    EditorAction a;
    a.code = ActionCode::OffsetVelocity;
    a.velocity_offset = offset;
    a.ids = std::move(ids);
    return a;
  }
  static EditorAction move_selection(std::int32_t semitones, double seconds) {
    EditorAction a;
    a.code = ActionCode::TransposeSelection;
    a.seconds = seconds;
    a.semitones = semitones;
    return a;
  }
  static EditorAction resize(bool at_end, double seconds) {
    EditorAction a;
    a.code = ActionCode::ResizeNotes;
    a.seconds = seconds;
    a.at_end = at_end;
    return a;
  }
  static EditorAction move_note(std::uint8_t pitch, std::uint64_t id, double start) {
    EditorAction a;
    a.code = ActionCode::MoveNote;
    a.seconds = start;
    a.note_id = id;
    a.pitch = pitch;
    return a;
  }
  static EditorAction add_note(std::uint8_t pitch, double start, double end) {
    EditorAction a;
    a.code = ActionCode::AddNote;
    a.seconds = start;
    a.end = end;
    a.pitch = pitch;
    return a;
  }
  static EditorAction audition(std::uint8_t pitch, std::uint8_t velocity) {
    EditorAction a;
    a.code = ActionCode::AuditionPitch;
    a.pitch = pitch;
    a.velocity = velocity;
    return a;
  }
  // DeleteNote, MergeWithNext.
  static EditorAction on_note(ActionCode code, std::uint64_t id) {
    EditorAction a;
    a.code = code;
    a.note_id = id;
    return a;
  }
  // SetNoteStart, SetNoteEnd, SplitNote.
  static EditorAction on_note_at(ActionCode code, std::uint64_t id, double seconds) {
    EditorAction a;
    a.code = code;
    a.seconds = seconds;
    a.note_id = id;
    return a;
  }
};

}  // namespace brisquel::editor
