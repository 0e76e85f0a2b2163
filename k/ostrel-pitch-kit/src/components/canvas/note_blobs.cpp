/*
 * Works out how notes look on the pitch canvas while a drag is in progress and paints them as
 * coloured blobs. The stored notes are never changed here: a drag is read through DragEntries, and
 * effective_note, property_preview and level_value turn a stored note plus the drag into what is
 * shown. note_blob_rect builds the rectangle from those values, and paint_note_blobs draws
 * connectors first and blobs over them. The overloads that take an optional drag wrap it in an
 * unindexed DragEntries for a single lookup, while the painting pass builds one indexed
 * DragEntries and shares it between all its notes.
 */
#include "ostrel/pitch/canvas/note_blobs.h"

#include <cmath>

#include "ostrel/pitch/canvas/note_blob.h"
#include "ostrel/pitch/canvas/numeric.h"
#include "ostrel/pitch/canvas/time_drag.h"

namespace ostrel::pitch {
namespace {

// Scans the list and returns a pointer into it, or null if the id is absent. The pointer holds
// only while the list is neither changed nor destroyed.
template <class Entry>
const Entry* find_entry(const std::vector<Entry>& list, NoteId id) {
  for (const Entry& e : list)
    if (e.id == id) return &e;
  return nullptr;
}

float finite_or(float v, float fallback) {
  return std::isfinite(v) ? v : fallback;
}

// The gain a note shows with, dB: the previewed or stored one, -24..12 (not finite: 0).
float shown_gain(const CanvasNote& note, const DragEntries& drag) {
  const float g = property_preview(note, drag, PropertyKind::Gain).value_or(note.gain);
  return clamp_value(finite_or(g, 0.0f), -24.0f, 12.0f);
}

// Maps each id to its position in the list. try_emplace keeps the first position of a repeated id,
// so an indexed lookup gives the same entry as the scan in find_entry.
template <class Entry>
void index_entries(const std::vector<Entry>& list, std::unordered_map<NoteId, std::size_t>& index) {
  index.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) index.try_emplace(list[i].id, i);
}

template <class Entry>
const Entry* indexed_entry(const std::vector<Entry>& list,
                           const std::unordered_map<NoteId, std::size_t>& index, NoteId id) {
  const auto it = index.find(id);
  return it == index.end() ? nullptr : &list[it->second];
}

}  // namespace

// Keeps the address of the caller's optional, not a copy, so that optional must outlive this
// object and its entries must not be reordered after indexing. The index is filled for pitch and
// property drags only; a time drag has no per-note list to look up.
DragEntries::DragEntries(const std::optional<DragPreview>& drag, bool indexed)
    : drag_(&drag), indexed_(indexed) {
  if (!indexed || !drag) return;
  if (const auto* p = drag->get<DragPreview::Pitch>()) index_entries(p->start_pitches, index_);
  if (const auto* p = drag->get<DragPreview::Property>()) index_entries(p->start_values, index_);
}

// Gives the note's pitch at the start of the drag, or null if there is no drag, the drag is of
// another type or the note takes no part in it.
const NotePitch* DragEntries::pitch(NoteId id) const {
  const auto* p = *drag_ ? (*drag_)->get<DragPreview::Pitch>() : nullptr;
  if (!p) return nullptr;
  return indexed_ ? indexed_entry(p->start_pitches, index_, id) : find_entry(p->start_pitches, id);
}

const NoteValue* DragEntries::value(NoteId id) const {
  const auto* p = *drag_ ? (*drag_)->get<DragPreview::Property>() : nullptr;
  if (!p) return nullptr;
  return indexed_ ? indexed_entry(p->start_values, index_, id) : find_entry(p->start_values, id);
}

// Scans instead of indexing, because a map built for one lookup would cost more than the scan it
// saves.
EffectiveNote effective_note(const CanvasNote& note, const std::optional<DragPreview>& drag,
                             const ScaleMask& scale) {
  return effective_note(note, DragEntries(drag, false), scale);
}

std::optional<float> property_preview(const CanvasNote& note,
                                      const std::optional<DragPreview>& drag, PropertyKind kind) {
  return property_preview(note, DragEntries(drag, false), kind);
}

float level_value(const CanvasNote& note, const std::optional<DragPreview>& drag) {
  return level_value(note, DragEntries(drag, false));
}

BlobRect note_blob_rect(const CanvasNote& note, const CanvasLayout& layout,
                        const std::optional<DragPreview>& drag, const ScaleMask& scale) {
  return note_blob_rect(note, layout, DragEntries(drag, false), scale);
}

// Starts from the stored times and displayed pitch and lets the active drag override only what it
// affects. Notes outside the drag come back unchanged, except that a time drag can also move
// neighbours.
EffectiveNote effective_note(const CanvasNote& note, const DragEntries& entries,
                             const ScaleMask& scale) {
  EffectiveNote e{note.start, note.end, display_target(note)};
  const std::optional<DragPreview>& drag = entries.drag();
  if (!drag) return e;
  if (const auto* p = drag->get<DragPreview::Pitch>()) {
    if (const NotePitch* entry = entries.pitch(note.id)) {
      // The delta is added to the pitch recorded at the start of the drag, so repeated frames do
      // not accumulate. A start of 60 with a delta of 1.5 gives 61.5 before snapping. The second
      // clamp keeps the result within 24..96 whatever the snap returns.
      float v = clamp_value(entry->pitch + p->delta, 24.0f, 96.0f);
      if (p->snap) v = snap_to_scale(scale, v);
      e.pitch = clamp_value(v, 24.0f, 96.0f);
    }
  } else if (const auto* p = drag->get<DragPreview::Property>()) {
    if (p->kind == PropertyKind::Fine) {
      if (const NoteValue* entry = entries.value(note.id)) {
        const float c = entry->value + p->delta;
        // Fine values are whole cents within -100..100. With a stored fine of 10, a start value of
        // 10 and a delta of 25, cents is 35 and the pitch rises by (35 - 10) / 100 = 0.25.
        const float cents = std::isfinite(c) ? std::round(clamp_value(c, -100.0f, 100.0f)) : 0.0f;
        // Only the difference from the stored fine value is applied, since adding the full new
        // value would count the stored part again.
        const float old = finite_or(note.fine, 0.0f);
        e.pitch = clamp_value(e.pitch + (cents - old) / 100.0f, 24.0f, 96.0f);
      }
    }
  } else if (const auto* t = drag->get<DragPreview::Time>()) {
    if (note.id == t->note) {
      e.start = t->new_start;
      e.end = t->new_end;
    } else if (t->left && note.id == t->left->id) {
      e.end = t->new_start;
    } else if (t->ripple) {
      // Under ripple, notes starting at or after the old end move as a block, with 0.005 of
      // tolerance for rounding. If the end goes from 2.0 to 2.5, a note at 3.0..3.4 shows at
      // 3.5..3.9. The right neighbour's start is trimmed only without ripple.
      if (note.start >= t->orig_end - 0.005) {
        const double d = t->new_end - t->orig_end;
        e.start = std::fmax(note.start + d, 0.0);
        e.end = std::fmax(note.end + d, 0.0);
      }
    } else if (t->right && note.id == t->right->id) {
      e.start = t->new_end;
    }
  }
  return e;
}

// Empty unless a property drag of this very kind includes the note, so callers fall back on the
// stored value with value_or.
std::optional<float> property_preview(const CanvasNote& note, const DragEntries& entries,
                                      PropertyKind kind) {
  const std::optional<DragPreview>& drag = entries.drag();
  if (!drag) return std::nullopt;
  const auto* p = drag->get<DragPreview::Property>();
  if (!p || p->kind != kind) return std::nullopt;
  const NoteValue* entry = entries.value(note.id);
  if (!entry) return std::nullopt;
  return quantize(kind, entry->value + p->delta);
}

// Scales the note's level by its shown gain as an amplitude ratio: level 0.5 at +6 dB gives about
// 1.0, while level 1 at +12 dB would be 3.98 and is held at 1.55.
float level_value(const CanvasNote& note, const DragEntries& drag) {
  const float g = shown_gain(note, drag);
  const float level = clamp_value(finite_or(note.level, 0.0f), 0.08f, 1.0f);
  return clamp_value(level * std::pow(10.0f, g / 20.0f), 0.04f, 1.55f);
}

// Centres the blob on the previewed pitch. Its height grows with both level and gain, and the
// pitch is returned with the rectangle so callers need not work it out again.
BlobRect note_blob_rect(const CanvasNote& note, const CanvasLayout& layout,
                        const DragEntries& drag, const ScaleMask& scale) {
  const EffectiveNote e = effective_note(note, drag, scale);
  const float yc = layout.y_of(e.pitch);
  const float x0 = layout.x_of(e.start);
  float x1 = layout.x_of(e.end);
  // Gives short notes a width of at least 10 points. The negated test also catches an end that is
  // not a number.
  if (!(x1 >= x0 + 10.0f)) x1 = x0 + 10.0f;
  const float g = shown_gain(note, drag);
  const float lv = level_value(note, drag);
  const float row = layout.row_height;
  // With a row of 24, level 0.5 and no gain, base is 24 * (0.11 + 0.42) = 12.7, which is half the
  // blob's height. Levels above 1.15 add no more height here.
  const float base = row * (std::fmin(lv, 1.15f) * 0.22f + 0.42f);
  const float gain_factor = clamp_value(std::pow(10.0f, g / 28.0f), 0.45f, 1.42f);
  const float half = clamp_value(gain_factor * base, 7.0f, 0.88f * row);
  return {{{x0, yc - half}, {x1, yc + half}}, e.pitch};
}

// Maps levels 0.16..1.04 onto 0..1 and blends between the two nearest of four colour stops. Level
// 0.6 gives t = 0.5, which lies between stops 0.36 and 0.7, so f is about 0.41. Texture and
// outline are derived from the body colour.
LevelColours note_level_colours(float level, bool dark) {
  const float t = clamp_value(finite_or((level - 0.16f) / 0.88f, 0.0f), 0.0f, 1.0f);
  static constexpr float kPositions[4] = {0.0f, 0.36f, 0.7f, 1.0f};
  const ui::Color32 light[4] = {rgb(208, 158, 106), rgb(228, 136, 46), rgb(230, 96, 38),
                                rgb(214, 60, 56)};
  const ui::Color32 darks[4] = {rgb(188, 146, 110), rgb(232, 158, 74), rgb(242, 120, 54),
                                rgb(234, 82, 74)};
  const ui::Color32* stops = dark ? darks : light;
  std::size_t k = 1;
  while (k < 3 && kPositions[k] < t) ++k;
  const float gap = kPositions[k] - kPositions[k - 1];
  const float f = clamp_value((t - kPositions[k - 1]) / std::fmax(gap, 1e-5f), 0.0f, 1.0f);
  LevelColours c;
  c.body = lerp_opaque_colour(stops[k - 1], stops[k], f);
  if (dark) {
    c.texture = lerp_opaque_colour(c.body, rgb(255, 250, 242), 0.62f);
    c.outline = lerp_opaque_colour(c.body, rgb(255, 245, 232), 0.36f);
  } else {
    c.texture = lerp_opaque_colour(c.body, rgb(255, 255, 255), 0.5f);
    c.outline = lerp_opaque_colour(c.body, rgb(24, 24, 30), 0.24f);
  }
  return c;
}

void paint_note_blobs(const ui::Painter& painter, const CanvasLayout& layout, bool dark,
                      const BlobPassInput& in) {
  // Empty defaults that outlive the call, so the references below can bind to them when the input
  // gives no drag or selection.
  static const std::optional<DragPreview> kNoDrag;
  static const NoteSelection kNoSelection;
  const std::optional<DragPreview>& preview = in.drag ? *in.drag : kNoDrag;
  // Every note is looked up in the drag's list, often all of them dragged.
  const DragEntries drag(preview);
  const NoteSelection& selection = in.selection ? *in.selection : kNoSelection;
  const auto& notes = in.notes;

  // Connectors between consecutive notes that touch, nearly touch or barely overlap.
  if (notes.size() >= 2) {
    for (std::size_t i = 0; i + 1 < notes.size(); ++i) {
      const CanvasNote& a = notes[i];
      const CanvasNote& b = notes[i + 1];
      // The gap is measured on previewed times, so connectors appear and vanish as a drag moves
      // notes together or apart.
      const double gap =
          effective_note(b, drag, in.scale).start - effective_note(a, drag, in.scale).end;
      // Written as a negated range so that a gap that is not a number is skipped too.
      if (!(gap >= -0.02 && gap <= 0.35)) continue;
      const ui::Rect ra = note_blob_rect(a, layout, drag, in.scale).rect;
      const ui::Rect rb = note_blob_rect(b, layout, drag, in.scale).rect;
      if (!(rb.min.x >= layout.notes.min.x && ra.max.x <= layout.full.max.x)) continue;
      const ui::Color32 body = note_level_colours(level_value(a, drag), dark).body;
      painter.line_segment({ra.max.x, ra.center().y}, {rb.min.x, rb.center().y},
                           {1.3f, at_percent(body, dark ? 48.0f : 42.0f)});
    }
  }

  const ui::Rect clip = painter.clip_rect();
  const ui::Color32 marker = dark ? ui::Color32::from_rgba_unmultiplied(168, 178, 196, 132)
                                  : ui::Color32::from_rgba_unmultiplied(100, 116, 139, 138);
  const auto* pitch_drag = preview ? preview->get<DragPreview::Pitch>() : nullptr;
  for (const CanvasNote& note : notes) {
    const EffectiveNote e = effective_note(note, drag, in.scale);
    const BlobRect br = note_blob_rect(note, layout, drag, in.scale);
    const ui::Rect r = br.rect;
    if (r.max.x < layout.notes.min.x || r.min.x > layout.full.max.x) continue;
    if (!r.expand(24.0f).intersects(clip)) continue;
    const bool selected = selection.contains(note.id);
    const bool hovered = in.hovered && *in.hovered == note.id;
    // Both ends count, so at a shared border two adjoining notes show as playing.
    const bool playing = e.start <= in.playhead && in.playhead <= e.end;
    const float lv = level_value(note, drag);
    const LevelColours colours = note_level_colours(lv, dark);

    // Where the sung pitch lies when it differs from the note's.
    const float d = finite_or(note.detected_pitch, 60.0f);
    const float yd = layout.y_of(d);
    const float yt = layout.y_of(br.pitch);
    const bool dragged_in_pitch = pitch_drag && drag.pitch(note.id);
    // A difference below 0.35 is normally not marked. While the note is dragged in pitch, more
    // than 2 points on screen is enough: 0.2 off at 24 points per row is 4.8 points and shows the
    // marker.
    if (std::fabs(d - br.pitch) >= 0.35f || (dragged_in_pitch && std::fabs(yd - yt) > 2.0f)) {
      const float hh = clamp_value(0.28f * layout.row_height, 4.0f, 9.0f);
      const float mid = (r.min.x + r.max.x) / 2.0f;
      painter.rect({{r.min.x, yd - hh}, {r.max.x, yd + hh}}, ui::CornerRadius::same(3.0f),
                   at_percent(marker, 14.0f), {0.85f, at_percent(marker, 45.0f)},
                   ui::StrokeKind::inside);
      painter.line_segment({mid, yd}, {mid, yt}, {1.0f, at_percent(marker, 75.0f)});
      painter.circle({mid, yd}, 2.1f, marker, {});
    }

    NoteBlobInput body;
    body.rect = r;
    // The stored times are passed here, while the rectangle already follows the previewed ones.
    body.start = note.start;
    body.end = note.end;
    body.pitch = br.pitch;
    // How far the drag has moved the pitch from its stored display value; zero when no pitch or
    // fine drag affects the note.
    body.shift = br.pitch - display_target(note);
    body.gain = shown_gain(note, drag);
    body.vibrato = property_preview(note, drag, PropertyKind::Vibrato).value_or(note.vibrato);
    body.levels = note.levels;
    body.level = lv;
    body.frames = in.corrected_frames;
    body.body_colour = colours.body;
    body.texture_colour = colours.texture;
    body.outline_colour = colours.outline;
    body.selected = selected;
    body.hovered = hovered;
    body.playing = playing;
    body.dark = dark;
    paint_note_blob(painter, layout, body);
    paint_time_drag_marks(painter, layout, r, note.id, preview, dark);
  }
}

}  // namespace ostrel::pitch
