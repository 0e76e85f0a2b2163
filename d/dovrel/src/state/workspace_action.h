#pragma once
// What the workspace's views ask the editor to do: one record per request, pushed in
// order during a frame and carried out by the editor after it. Tag numbers are fixed (a
// recorded list of actions keeps its meaning): 0..10 are the session's score edits in
// the order of its edit variants, every other tag is 11 + the action's own number, and
// 22 does not occur. The plug-in editor drops the open, new, save, loop, mixer and
// error-closing requests; they keep tags of their own so that a standalone editor
// drawing the same views can act on them.
//
// [any thread] Plain data.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dovrel/domain/project.h"

namespace dovrel {

// An operation on every selected note.
struct SelectionEdit {
  enum class Kind : std::uint8_t {
    Move = 0,
    MoveStarts = 1,
    MoveEnds = 2,
    Velocity = 3,
    Delete = 4
  };
  Kind kind = Kind::Move;
  std::int32_t semitones = 0;  // Move
  double seconds = 0;          // Move, MoveStarts, MoveEnds
  std::int16_t velocity_delta = 0;
  bool operator==(const SelectionEdit&) const = default;
};

// What a file dialog opens.
enum class OpenKind : std::uint8_t {
  SongAudio = 1,
  KeyboardRecording = 2,
  KeyboardMidi = 3,
  Project = 4
};

// The document an open request names.
struct DocumentSource {
  enum class Kind : std::uint8_t { NewScore = 0, Demo = 1, File = 2, TitleBar = 4 };
  Kind kind = Kind::NewScore;
  std::string path;  // File
  OpenKind open_kind = OpenKind::SongAudio;
  std::uint8_t flags = 0;
  bool operator==(const DocumentSource&) const = default;
};

struct WorkspaceAction {
  enum class Tag : std::uint8_t {
    // Score edits.
    AddNote = 0,
    UpdateNote = 1,
    DeleteNote = 2,
    EditSelection = 3,
    ShiftNoteSteps = 4,
    Quantize = 5,
    SetGrid = 6,
    SetSplit = 7,
    SetTempoMeter = 8,
    DetectChords = 9,
    SetChord = 10,
    // Files (dropped by the plug-in editor).
    OpenFileDialog = 11,
    OpenDocument = 12,
    SaveProject = 13,
    // Jobs, selection, history and transport.
    Export = 17,
    CancelJob = 18,
    SelectNote = 19,
    ToggleNoteSelection = 20,
    SetSelection = 21,
    Undo = 23,
    Redo = 24,
    Play = 25,
    Seek = 26,
    AuditionNote = 27,
    Pause = 28,
    Stop = 29,
    JumpTo = 30,
    // Loop and monitor mix (dropped by the plug-in editor).
    ToggleLoop = 31,
    SetLoopStart = 32,
    SetLoopEnd = 33,
    SetLoop = 34,
    ClearLoop = 35,
    ToggleMetronome = 36,
    ApplyListenPreset = 37,
    SetPreviewPatch = 38,
    SetChannelGain = 39,
    SetMasterGain = 40,
    ToggleMute = 41,
    ToggleSolo = 42,
    CloseError = 43,
    // Capture and the imported stem.
    StartCapture = 45,
    StopCapture = 46,
    TranscribeFullTrack = 48,
    TogglePianoRoll = 50,
    DismissJobError = 51,
  };

  Tag tag = Tag::Play;
  Note note;  // AddNote (pitch, start, end), UpdateNote (the stored note, edited)
  // SelectNote (none: clear), ToggleNoteSelection, DeleteNote, ShiftNoteSteps
  std::optional<std::uint64_t> id;
  std::vector<std::uint64_t> ids;  // SetSelection, EditSelection
  bool additive = false;           // SetSelection
  SelectionEdit edit;              // EditSelection
  std::int8_t steps = 0;           // ShiftNoteSteps: diatonic steps, up positive
  // Seek, JumpTo, SetLoopStart, SetLoopEnd; SetLoop's start
  double seconds = 0;
  double end_seconds = 0;     // SetLoop
  std::uint8_t pitch = 0;     // AuditionNote, SetSplit
  std::uint8_t velocity = 0;  // AuditionNote
  // Export (0 MIDI, 1 MusicXML, 2 PDF), SaveProject (0 save, 1 save as), SetGrid (the
  // grid), ApplyListenPreset, SetPreviewPatch, and the channel of SetChannelGain,
  // ToggleMute and ToggleSolo
  std::uint8_t kind = 0;
  float gain = 1.0f;                         // SetChannelGain, SetMasterGain
  std::uint64_t tick = 0;                    // SetChord
  std::string text;                          // SetChord: the chord symbol, empty to remove
  OpenKind open_kind = OpenKind::SongAudio;  // OpenFileDialog
  DocumentSource source;                     // OpenDocument
  // SetTempoMeter
  float bpm = 120.0f;
  std::uint8_t beats = 4, unit = 4;

  bool operator==(const WorkspaceAction&) const = default;
};

using ActionList = std::vector<WorkspaceAction>;

}  // namespace dovrel
