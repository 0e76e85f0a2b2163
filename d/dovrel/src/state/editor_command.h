#pragma once
// What the workspace's views ask the editor to do: one record per request, pushed in
// order during a frame and applied by the editor after it. Tag numbers are fixed (a
// recorded list of commands keeps its meaning); numbers not listed are free.
//
// [any thread] Plain data.

#include <cstdint>
#include <optional>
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

struct EditorCommand {
  enum class Tag : std::uint8_t {
    AddNote = 0,
    UpdateNote = 1,
    DeleteNote = 2,
    EditSelection = 3,
    ShiftNoteSteps = 4,
    DetectChords = 9,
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
    TranscribeFullTrack = 48,
    DismissJobError = 51,
  };

  Tag tag = Tag::Play;
  Note note;                        // AddNote (id 0), UpdateNote (the stored note, edited)
  std::optional<std::uint64_t> id;  // SelectNote (none: clear), ToggleNoteSelection, DeleteNote
  std::vector<std::uint64_t> ids;   // SetSelection, EditSelection
  bool additive = false;            // SetSelection
  SelectionEdit edit;               // EditSelection
  double seconds = 0;               // Seek
  std::uint8_t pitch = 0;           // AuditionNote
  std::uint8_t velocity = 0;        // AuditionNote

  bool operator==(const EditorCommand&) const = default;
};

using CommandList = std::vector<EditorCommand>;

}  // namespace dovrel
