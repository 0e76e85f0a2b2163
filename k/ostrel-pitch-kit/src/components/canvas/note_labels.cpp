/*
 * Paints a pitch chip above each note and, where there is room, chips for gain and formant beside
 * it. Notes are visited with the selected ones first, and every painted chip is recorded in one
 * shared list that later chips are tested against. Values come from the drag preview where there
 * is one, so labels follow a drag.
 */
#include "ostrel/pitch/canvas/note_labels.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "ostrel/pitch/canvas/note_blobs.h"
#include "ostrel/pitch/canvas/numeric.h"
#include "ui/context.h"
#include "ui/fonts.h"
#include "ui/text.h"

namespace ostrel::pitch {
namespace {

using ui::Color32;

// Each placed chip is grown by 2 points sideways and 1 point up and down, so chips that pass keep
// a small gap.
bool overlaps(const ui::Rect& chip, const std::vector<ui::Rect>& placed) {
  for (const ui::Rect& p : placed) {
    const ui::Rect grown{{p.min.x - 2.0f, p.min.y - 1.0f}, {p.max.x + 2.0f, p.max.y + 1.0f}};
    if (chip.intersects(grown)) return true;
  }
  return false;
}

}  // namespace

void paint_note_labels(const ui::Painter& painter, const CanvasLayout& l, const Theme& theme,
                       std::span<const CanvasNote> notes, const NoteSelection& selection,
                       const std::optional<DragPreview>& preview, const ScaleMask& scale) {
  const DragEntries drag(preview);  // every note is looked up in it
  const bool dark = theme.dark;
  const Color32 background = dark ? Color32::from_rgba_unmultiplied(15, 17, 23, 214)
                                  : Color32::from_rgba_unmultiplied(255, 255, 255, 232);
  const Color32 pitch_text = dark ? rgb(241, 245, 249) : rgb(15, 23, 42);
  const Color32 gain_text = dark ? rgb(251, 191, 36) : rgb(180, 83, 9);
  const Color32 formant_text = dark ? rgb(196, 181, 253) : rgb(109, 40, 217);
  const ui::FontId pitch_font{9.5f, std::string(ui::kProportionalFamily)};
  const ui::FontId value_font{8.5f, std::string(ui::kMonospaceFamily)};
  ui::Context& ctx = painter.ctx();
  const float unbounded = std::numeric_limits<float>::infinity();
  const ui::Rect clip = painter.clip_rect();

  std::vector<std::size_t> order(notes.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Selected notes claim their space first, and the stable sort keeps list order within both
  // groups.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return selection.contains(notes[a].id) && !selection.contains(notes[b].id);
  });

  std::vector<ui::Rect> placed;
  for (std::size_t i : order) {
    const CanvasNote& note = notes[i];
    const BlobRect br = note_blob_rect(note, l, drag, scale);
    const ui::Rect r = br.rect;
    if (r.max.x < l.notes.min.x || r.min.x > l.full.max.x) continue;
    if (!r.expand(18.0f).intersects(clip)) continue;
    const bool selected = selection.contains(note.id);
    const float w = r.width();
    // Unselected notes narrower than 26 points get no chips at all.
    if (!selected && w < 26.0f) continue;

    const PitchLabel label = format_pitch_label(br.pitch);
    const int cents = std::abs(label.cents);
    // Small deviations show only where there is room: at 50 points wide, 7 cents are shown but 4
    // are not, unless the note is selected.
    const bool show_cents =
        (selected && cents >= 2) || (w >= 42.0f && cents >= 6) || (w >= 76.0f && cents >= 3);
    const std::string text =
        show_cents ? fmt::format("{} {:+d}\u00A2", label.name, label.cents) : label.name;
    const ui::GalleyPtr galley = ctx.layout_text(text, pitch_font, pitch_text, unbounded);
    const float tw = galley ? galley->size.x : 0.0f;
    const float th = galley ? galley->size.y : 0.0f;
    // The furthest left edge that keeps the chip 4 points inside the right border. With the border
    // at 800 and text 33 wide this is 756. In a very narrow view the left limit wins.
    const float hi = std::fmax(l.full.max.x - (tw + 7.0f) - 4.0f, l.notes.min.x + 2.0f);
    const float left = std::fmin(hi, std::fmax(l.notes.min.x + 2.0f, r.min.x));
    // Sits 1.5 points above the blob, but is held below the top of the note area, where it may
    // cover the blob.
    const float top = std::fmax(r.min.y - (th + 2.0f) - 1.5f, l.notes.min.y + 2.0f);
    const ui::Rect chip{{left, top}, {left + tw + 7.0f, top + th + 2.0f}};
    // A selected note's pitch chip is painted even over others, yet it is still recorded so that
    // later chips avoid it.
    if (!selected && overlaps(chip, placed)) continue;
    placed.push_back(chip);
    painter.rect_filled(chip, ui::CornerRadius::same(3.0f), background);
    painter.rect_stroke(chip, ui::CornerRadius::same(3.0f),
                        {0.8f, selected ? theme.accent : at_percent(theme.border, 70.0f)},
                        ui::StrokeKind::inside);
    if (galley && !galley->text.empty())
      painter.galley({left + 3.5f, (chip.min.y + chip.max.y) / 2.0f - th / 2.0f}, galley);
    // The step of 3 points must exceed the 2-point margin in overlaps, or a value chip would
    // collide with the chip just before it.
    float x = chip.max.x + 3.0f;

    auto value_chip = [&](PropertyKind kind, float stored, float least, float width,
                          const char* unit, Color32 colour) {
      const float v = property_preview(note, drag, kind).value_or(stored);
      // The negated comparison also drops values that are not a number. Selection lifts the width
      // limit but not the least value.
      if (!(std::fabs(v) >= least) || !(selected || w >= width)) return;
      const ui::GalleyPtr g =
          ctx.layout_text(fmt::format("{:+.1f}{}", v, unit), value_font, colour, unbounded);
      const float vw = g ? g->size.x : 0.0f;
      const float vh = g ? g->size.y : 0.0f;
      const ui::Rect c{{x, chip.min.y}, {x + vw + 5.0f, chip.max.y}};
      // Applies to selected notes too. x is not advanced, so the next value chip is tried at the
      // same place.
      if (overlaps(c, placed)) return;
      placed.push_back(c);
      painter.rect_filled(c, ui::CornerRadius::same(3.0f), background);
      if (g) painter.galley({x + 2.5f, (c.min.y + c.max.y) / 2.0f - vh / 2.0f}, g);
      x = c.max.x + 3.0f;
    };
    value_chip(PropertyKind::Gain, note.gain, 0.25f, 68.0f, "dB", gain_text);
    value_chip(PropertyKind::Formant, note.formant, 0.15f, 90.0f, "st", formant_text);
  }
}

}  // namespace ostrel::pitch
