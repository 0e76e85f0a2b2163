#pragma once
// Note editing on a clip: the operations on the clip's own note list (add,
// remove, split, merge, resize) that carry the clip's per-note data along (note
// edits, formant entries, the reference's manual matches), note-edit upserts,
// curve clipping, and retiming a note through the clip's time map. The member
// functions of `Clip` declared in project.h live in this module. All frame
// values are unsigned 64-bit source frames unless named render. [any thread; a
// clip being edited belongs to one thread]

#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "ludmark/domain/project_error.h"
#include "pitch/correction/correction_edits.h"
#include "pitch/notes/sequence/note_sequence.h"

namespace ludmark {

// One change of a clip's note list, in source frames.
struct NoteOperation {
  struct AddNote {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::optional<float> center;  // Hz, a manually chosen centre pitch
  };
  struct RemoveNote {
    pitch::NoteId note;
  };
  struct SplitNote {
    std::uint64_t position = 0;  // first frame of the new second note
    pitch::NoteId note;
  };
  struct MergeNotes {
    pitch::NoteId first;   // absorbs the second and keeps its id
    pitch::NoteId second;  // must directly follow the first
  };
  struct ResizeNote {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    pitch::NoteId note;
  };

  using Kind = std::variant<AddNote, RemoveNote, SplitNote, MergeNotes, ResizeNote>;
  // Initialised explicitly: the cases are not yet complete types where the
  // variant's own default constructor would be checked.
  Kind kind = AddNote{};
};

// The (start, end) of the note `id`, first match in list order; Missing
// "note NoteId(…)" when no note has it.
std::expected<std::pair<std::uint64_t, std::uint64_t>, ProjectError> note_range(
    const pitch::NoteSequence& notes, pitch::NoteId id);

// The edit's curve restricted to [start, end): the points inside, framed by a
// point exactly at `start` and one exactly at `end - 1` whose values are read
// from the unclipped curve (`pitch::drawn_offset_at`, narrowed to float). An
// empty curve or an empty range gives an empty curve.
std::vector<pitch::DrawnPoint> clip_curve(const pitch::NoteEdit& edit, std::uint64_t start,
                                          std::uint64_t end);

}  // namespace ludmark
