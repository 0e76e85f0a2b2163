/*
 * Turns transcribed notes into editor notes with a string and fret, times in whole milliseconds
 * and an id. Notes are placed in input order, since each choice of fingering depends on the ones
 * before it.
 */
#include "grumbolt/service/transcribe/postprocess/editor_notes.h"

#include <algorithm>

#include "base/saturate.h"
#include "grumbolt/domain/note/note_edits.h"
#include "grumbolt/domain/note/note_time.h"
#include "grumbolt/domain/tuning/fingering.h"

namespace grumbolt {

std::vector<EditorNote> build_editor_notes(std::span<const TranscribedNote> notes, Tuning tuning) {
  FingeringContext context;
  std::uint64_t counter = 1;
  std::vector<EditorNote> out;
  out.reserve(notes.size());
  for (const TranscribedNote& n : notes) {
    const FretPosition at = choose_fingering(n.start, n.duration, n.pitch, tuning, context);
    const std::uint64_t start = seconds_to_ms(n.start);
    std::uint64_t length = seconds_to_ms(n.duration);
    if (length < kMinEditedNoteMs + 1) length = kMinEditedNoteMs;
    const std::uint64_t end = base::saturating_add(start, length);
    // Records the lengthened note, not the raw duration, so later choices see the span the editor
    // will show.
    context.busy.push_back({at.string, start, end});
    context.previous = FingeringContext::Placement{at.string, at.fret, end};

    EditorNote note;
    note.id = format_next_counter(counter);
    note.sourceStem = "bass";
    note.startMs = start;
    note.endMs = end;
    note.string = at.string;
    note.fret = at.fret;
    // Taken from the chosen position, so pitch always agrees with string and fret.
    note.pitch = tuning.fret_pitch(at.string, at.fret);
    note.confidence = 0.9f;
    note.technique = NoteTechnique::Normal;
    // A velocity of 0 becomes 1.
    note.velocity = std::clamp<std::uint8_t>(n.velocity, 1, 127);
    out.push_back(std::move(note));
  }
  // Ids were handed out before this sort, in input order.
  sort_notes(out);
  return out;
}

}  // namespace grumbolt
