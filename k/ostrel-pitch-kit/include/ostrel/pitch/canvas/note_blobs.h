#pragma once
// Placing and painting the notes: where a note shows while a drag runs, its rectangle
// and colour ramp (shared by every layer and hit test, so that they agree), and the pass
// that draws connectors, deviation marks, blob bodies and time-drag marks.
//
// [ui thread] for the pass; the rest is pure.

#include <optional>
#include <span>
#include <unordered_map>

#include "ostrel/pitch/canvas/canvas_view.h"
#include "ui/painter.h"

namespace ostrel::pitch {

// The entries of a pitch or property drag by note id: what a search of the drag's list
// finds first for the id. Indexed, a lookup takes constant time, so that a pass over every
// note while all of them are dragged stays linear; unindexed, it searches the list (for a
// single note, where building the index would cost more). The drag must outlive it.
// [ui thread]
class DragEntries {
 public:
  explicit DragEntries(const std::optional<DragPreview>& drag, bool indexed = true);

  const std::optional<DragPreview>& drag() const { return *drag_; }
  // The note's entry in a pitch drag; none in any other drag.
  const NotePitch* pitch(NoteId id) const;
  // The note's entry in a property drag; none in any other drag.
  const NoteValue* value(NoteId id) const;

 private:
  const std::optional<DragPreview>* drag_;
  bool indexed_;
  std::unordered_map<NoteId, std::size_t> index_;  // id -> place of its first entry
};

struct EffectiveNote {
  double start = 0.0;
  double end = 0.0;
  float pitch = 60.0f;
};
// The note's times and pitch as the live preview shows them.
EffectiveNote effective_note(const CanvasNote& note, const DragEntries& drag,
                             const ScaleMask& scale);
EffectiveNote effective_note(const CanvasNote& note, const std::optional<DragPreview>& drag,
                             const ScaleMask& scale);
// The previewed value of one property during a property drag of that kind listing the
// note; none otherwise.
std::optional<float> property_preview(const CanvasNote& note, const DragEntries& drag,
                                      PropertyKind kind);
std::optional<float> property_preview(const CanvasNote& note,
                                      const std::optional<DragPreview>& drag, PropertyKind kind);
// The note's loudness scaled by its (previewed) gain, 0.04..1.55.
float level_value(const CanvasNote& note, const DragEntries& drag);
float level_value(const CanvasNote& note, const std::optional<DragPreview>& drag);

struct BlobRect {
  ui::Rect rect;
  float pitch = 60.0f;  // the effective pitch
};
// The screen rectangle of the note's blob: at least 10 points wide, half height
// 7..0.88 rows by loudness and gain.
BlobRect note_blob_rect(const CanvasNote& note, const CanvasLayout& layout,
                        const DragEntries& drag, const ScaleMask& scale);
BlobRect note_blob_rect(const CanvasNote& note, const CanvasLayout& layout,
                        const std::optional<DragPreview>& drag, const ScaleMask& scale);

struct LevelColours {
  ui::Color32 body;
  ui::Color32 texture;
  ui::Color32 outline;
};
// The loudness ramp: three opaque colours for a level value.
LevelColours note_level_colours(float level, bool dark);

struct BlobPassInput {
  std::span<const CanvasNote> notes;  // in start order
  std::span<const PitchFrame> corrected_frames;
  const NoteSelection* selection = nullptr;
  std::optional<NoteId> hovered;
  const std::optional<DragPreview>* drag = nullptr;
  ScaleMask scale = ScaleMask::chromatic();
  double playhead = 0.0;
};
// Connectors between neighbours, then per visible note its deviation mark, body and
// time-drag marks.
void paint_note_blobs(const ui::Painter& painter, const CanvasLayout& layout, bool dark,
                      const BlobPassInput& input);

}  // namespace ostrel::pitch
