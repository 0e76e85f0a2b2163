// The tab of a dense bass line reads: a new session's first view is zoomed so that no
// fret box on a string row runs into the next note, and where the user zooms out past
// that, the boxes narrow to their numbers instead of piling up. Read from the painted
// shapes of the canvas at the width it gets in the default editor.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "views/paint_context.h"
#include "views/timeline/canvas_rig.h"
#include "views/timeline/paint.h"

namespace grumbolt {
namespace {

using testing::CanvasRig;
using testing::input_with;
using testing::note_at;

// The timeline's rectangle in the 860-point editor: its width less the side margins.
constexpr ui::Rect kEditorCanvas{{8.0f, 0.0f}, {852.0f, 300.0f}};
constexpr ui::Color32 kFretBoxFill = ui::Color32::from_rgb(0x0E, 0x12, 0x1A);

// A line of `count` notes `step_ms` apart on two strings, cycling through `frets`.
std::vector<EditorNote> line(double step_ms, std::size_t count,
                             const std::vector<std::uint8_t>& frets, bool one_string = false) {
  std::vector<EditorNote> notes;
  for (std::size_t i = 0; i < count; ++i) {
    const auto start = static_cast<std::uint64_t>(500.0 + step_ms * static_cast<double>(i));
    const auto end = static_cast<std::uint64_t>(500.0 + step_ms * static_cast<double>(i + 1));
    notes.push_back(note_at("n" + std::to_string(i), start, end, one_string ? 2 : 2 + i % 4 / 2,
                            frets[i % frets.size()]));
  }
  return notes;
}

struct PaintedBox {
  ui::Rect rect;
  std::size_t order;  // place in the painting order
};
struct Painted {
  std::vector<PaintedBox> boxes;
  std::vector<PaintedBox> blocks;  // the note blocks: filled and outlined
  std::vector<std::pair<std::string, ui::Rect>> frets;
};

Painted painted(const std::vector<ui::ClippedShape>& shapes) {
  Painted p;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const ui::ClippedShape& s = shapes[i];
    if (const auto* r = std::get_if<ui::RectShape>(&s.shape)) {
      if (r->fill == kFretBoxFill) p.boxes.push_back({r->rect, i});
      if (r->stroke.width > 0.0f && r->rect.intersects(s.clip_rect))
        p.blocks.push_back({r->rect, i});
    }
    // Fret numbers are the white texts (bar numbers and note names are other colours).
    if (const auto* t = std::get_if<ui::TextShape>(&s.shape);
        t && t->galley && !t->galley->glyphs.empty() &&
        t->galley->glyphs.front().color == ui::Color32::white())
      p.frets.push_back({t->galley->text, ui::Rect::from_min_size(t->pos, t->galley->size)});
  }
  return p;
}

// Every fret box is whole: no later box or block painted over it, its number inside it.
void expect_readable(const Painted& p, const std::string& what) {
  for (const PaintedBox& box : p.boxes) {
    for (const PaintedBox& other : p.boxes)
      if (other.order > box.order) {
        const ui::Rect both = box.rect.intersect(other.rect);
        EXPECT_FALSE(both.width() > 0.01f && both.height() > 0.01f)
            << what << ": box at " << box.rect.min.x << " under the box at " << other.rect.min.x;
      }
    for (const PaintedBox& block : p.blocks)
      if (block.order > box.order) {
        const ui::Rect both = box.rect.intersect(block.rect);
        EXPECT_FALSE(both.width() > 0.01f && both.height() > 0.01f)
            << what << ": box at " << box.rect.min.x << " under the block at " << block.rect.min.x;
      }
  }
  ASSERT_EQ(p.frets.size(), p.boxes.size()) << what;
  for (std::size_t i = 0; i < p.frets.size(); ++i) {
    const ui::Rect text = p.frets[i].second;
    const ui::Rect box = p.boxes[i].rect;
    EXPECT_TRUE(text.min.x >= box.min.x - 0.01f && text.max.x <= box.max.x + 0.01f)
        << what << ": \"" << p.frets[i].first << "\" at " << text.min.x << " outgrows its box at "
        << box.min.x;
  }
}

// The box widths of the notes in view, in list order, are those of their blocks less
// the insets, at most the fret's box.
void expect_part_widths(const Painted& p, const TimelineLayout& l,
                        const std::vector<EditorNote>& notes, const std::string& what,
                        std::size_t from = 0) {
  std::vector<float> widths;
  for (const EditorNote& n : notes)
    if (l.overlaps_view(n))
      widths.push_back(std::min(l.note_rect(n).width() - 4.0f, fret_box_width(n)));
  ASSERT_EQ(widths.size(), p.boxes.size()) << what;
  for (std::size_t i = from; i < widths.size(); ++i)
    EXPECT_NEAR(p.boxes[i].rect.width(), widths[i], 0.01f) << what << ": box " << i;
}

struct PaintRig : CanvasRig {
  PaintRig() : CanvasRig(kEditorCanvas, testing::keeping_shapes()) {
    testing::install_dark_kit(harness.ctx());
  }
  std::vector<EditorCommand> commands;
  Painted paint() {
    commands = frame();
    return painted(harness.ctx().last_shapes());
  }
};

TEST(ReadableTab, ANewSessionOpensAtTheZoomWhereNoFretBoxesCollide) {
  const struct Case {
    const char* what;
    float tempo;
    double step_ms;
    std::size_t count;
    std::vector<std::uint8_t> frets;
    float least_zoom, most_zoom;
  } cases[] = {
      // A 16 s axis over 790 points: a sixteenth at 120 BPM is 6.2 points at zoom 1.
      {"sixteenths at 120 BPM", 120.0f, 125.0, 48, {2, 5, 7, 5}, 3.0f, 4.0f},
      {"sixteenths at 120 BPM, two-digit frets", 120.0f, 125.0, 48, {12, 14, 10, 12}, 4.0f, 4.5f},
      {"sixteenths at 180 BPM", 180.0f, 1000.0 / 12.0, 48, {4, 7, 12, 9}, 6.0f, 6.5f},
      {"eighths at 120 BPM", 120.0f, 250.0, 48, {4, 7, 12, 9}, 2.0f, 2.5f},
      // Whole notes stand 2 s apart: the whole axis stays in view.
      {"whole notes at 120 BPM", 120.0f, 2000.0, 8, {3, 5, 12, 10}, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    PaintRig rig;
    rig.input = input_with(line(c.step_ms, c.count, c.frets));
    rig.input.tempo = c.tempo;
    rig.input.first_view = true;
    const Painted p = rig.paint();
    ASSERT_EQ(rig.commands.size(), 1u) << c.what;
    const auto* view = std::get_if<edit::ShowFirstView>(&rig.commands[0]);
    ASSERT_TRUE(view) << c.what;
    EXPECT_GE(view->zoom, c.least_zoom) << c.what;
    EXPECT_LE(view->zoom, c.most_zoom) << c.what;
    // The view starts at the first note's bar, and shows it.
    EXPECT_EQ(view->scroll_ms, 0u) << c.what;
    ASSERT_FALSE(p.boxes.empty()) << c.what;
    expect_readable(p, c.what);
    // Where nothing collides the boxes keep their widths.
    rig.input.zoom = view->zoom;
    rig.input.scroll_ms = view->scroll_ms;
    expect_part_widths(p, rig.layout(), rig.input.notes, c.what);
  }
}

TEST(ReadableTab, TheFirstViewStartsAtTheBarOfTheFirstNote) {
  const struct {
    float tempo;
    std::uint64_t first_ms, start_ms;
  } cases[] = {{120.0f, 4100, 4000}, {120.0f, 4000, 4000}, {90.0f, 6000, 5333}, {120.0f, 300, 0}};
  for (const auto& c : cases) {
    TimelineInput in = input_with({note_at("a", c.first_ms, c.first_ms + 100, 0)});
    in.tempo = c.tempo;
    EXPECT_EQ(first_view_start(in), c.start_ms) << c.first_ms;
  }
}

TEST(ReadableTab, TheFirstZoomStopsWhereASixteenthAt200BpmFits) {
  // Two notes 10 ms apart ask for more than any bass line: the zoom stops at the one
  // that spreads 75 ms over a two-digit box and its insets.
  TimelineInput in = input_with({note_at("a", 1000, 1010, 0, 12), note_at("b", 1010, 1100, 0)});
  const float zoom = readable_zoom(in, 790.0f);
  EXPECT_NEAR(zoom, 26.0 / 75.0 * 16000.0 / 790.0, 0.1);
  // Notes on different strings, or on one onset, ask for nothing.
  in = input_with({note_at("a", 1000, 1100, 0, 12), note_at("b", 1010, 1100, 1),
                   note_at("c", 1000, 1100, 0, 12)});
  EXPECT_EQ(readable_zoom(in, 790.0f), 1.0f);
}

TEST(ReadableTab, ZoomedOutBoxesNarrowToTheirNumbers) {
  // At zoom 1 eighths at 120 BPM are 12.3 points apart: one-digit frets still read, each
  // box narrowed to its number; the blocks stop at the next onset.
  PaintRig rig;
  rig.input = input_with(line(250.0, 48, {2, 5, 7, 5, 3, 0}, true));
  const Painted p = rig.paint();
  ASSERT_EQ(p.boxes.size(), 48u);
  expect_readable(p, "eighths at 120 BPM, zoom 1");
  for (std::size_t i = 0; i + 1 < p.boxes.size(); ++i) EXPECT_LT(p.boxes[i].rect.width(), 12.0f);
  // A note with room keeps the Part's box even next to a crowded one.
  rig.input = input_with({note_at("a", 1000, 1020, 0, 3), note_at("b", 1250, 1400, 0, 12),
                          note_at("c", 4000, 4500, 0, 12)});
  const Painted q = rig.paint();
  ASSERT_EQ(q.boxes.size(), 3u);
  EXPECT_LT(q.boxes[0].rect.width(), 12.0f);
  expect_part_widths(q, rig.layout(), rig.input.notes, "three notes", 1);
  expect_readable(q, "three notes");
}

}  // namespace
}  // namespace grumbolt
