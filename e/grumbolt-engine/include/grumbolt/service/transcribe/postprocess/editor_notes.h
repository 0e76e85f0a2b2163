#pragma once
// The last step of every way notes enter the session: a bass line in seconds
// becomes fingered editor notes in note order.

#include <span>
#include <vector>

#include "grumbolt/domain/note/editor_note.h"
#include "grumbolt/domain/tuning/tuning.h"
#include "grumbolt/service/transcribe/postprocess/note_cleanup.h"

namespace grumbolt {

// Fingers the notes in input (time) order on `tuning`, at least 25 ms long, ids
// "note-2", "note-3", ..., source stem "bass", confidence 0.9, velocity within
// 1..127; the pitch is that of the chosen position. Sorted in note_order.
// [worker]
std::vector<EditorNote> build_editor_notes(std::span<const TranscribedNote> notes, Tuning tuning);

}  // namespace grumbolt
