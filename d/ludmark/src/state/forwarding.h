#pragma once
// The parts of command forwarding that decide values without the engine: the undo tag
// of a gesture, the export requests with their suggested file names, the copied note
// settings with their clipboard text, and the re-segment request.
//
// [ui thread] Pure functions, except that a new undo group draws a random identity.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ludmark/domain/project.h"
#include "state/editor_snapshot.h"
#include "state/view_state.h"

namespace ludmark::editor {

// The undo tag of an edit with the given gesture flag: a gesture opens a group (a
// fresh identity) or continues the open one; a plain edit is tagged with the group as
// it stands and closes it. Every frame of a drag is thereby one undo step.
UndoGroup begin_or_continue_group(UndoGroup& group, bool gesture);

// The snapshot's title with spaces and path separators replaced by hyphens, ".", and
// `extension` ("Lead take 3" -> "Lead-take-3.wav").
std::string suggested_export_name(std::string_view title, std::string_view extension);
// `path` with `extension` added when it has none.
std::string with_extension(std::string path, std::string_view extension);
// "wav" for the three WAV encodings, else "flac".
std::string_view audio_export_extension(ExportEncoding encoding);

EditorRequest export_audio_request(std::string path, const WorkspaceViewState& view);
EditorRequest export_midi_request(std::string path);

// The selected notes' settings in note order; nothing when no note is selected.
std::optional<std::vector<CopiedNoteSettings>> copy_note_settings(
    const Clip& clip, std::span<const NoteDisplay> notes, std::span<const NoteId> selection);
// What goes on the system clipboard: "ludmark:notes:" and the count.
std::string note_settings_clipboard_text(std::size_t count);

// Re-segmenting the listed notes' source range (request 20), or re-detecting the whole
// take with the current detector (request 19) when none of them is analysed.
EditorRequest resegment_request(std::span<const NoteDisplay> notes, std::span<const NoteId> ids,
                                std::uint8_t detector);

}  // namespace ludmark::editor
