// The whole editor frame as a host runs it, with the kit's real fonts: what the root
// draws (title, deck, timeline and piano roll), read back as pixels, and a click on the
// deck's play button reaching the engine.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <variant>

#include "ostrel/hosting/editor_plumbing.h"
#include "state/editor/editor_app.h"
#include "state/note_fixture.h"
#include "state/recording_bridge.h"
#include "support/frame_pixels.h"
#include "ui/accessibility.h"
#include "ui/harness.h"
#include "views/deck/bar.h"
#include "views/shell/catalog.h"

namespace grumbolt {
namespace {

using testing::note_at;
using testing::RecordingBridge;

constexpr ui::Vec2 kWindow{1100.0f, 700.0f};

struct RootRig {
  std::shared_ptr<RecordingBridge> bridge = std::make_shared<RecordingBridge>();
  EditorApp app{bridge, editor_preferences(std::nullopt)};
  ui::Vec2 window;
  ui::Harness h{window};
  // Textures (the font atlas) arrive with the frame that first needs them: keep them all.
  std::vector<std::pair<ui::TextureId, ui::ImageDelta>> textures;
  ui::FrameOutput out;

  explicit RootRig(ui::Vec2 size = kWindow) : window(size) {
    ostrel::prepare_kit_context(h.ctx());
    h.ctx().enable_accessibility(true);
    bridge->engine.notes = {note_at("a", 500, 1500, 3, 0), note_at("b", 2000, 2600, 2, 5),
                            note_at("c", 3000, 3400, 1, 7)};
    bridge->engine.note_count = bridge->engine.notes.size();
  }
  void frame() {
    app.begin_frame(h.ctx());
    out = h.step([&](ui::Ui& ui) { app.update(ui); });
    textures.insert(textures.end(), out.textures.set.begin(), out.textures.set.end());
  }
  const ui::AccessNode* node(std::string_view label) const {
    for (const ui::AccessNode& n : out.accessibility->nodes)
      if (n.label && *n.label == label) return &n;
    return nullptr;
  }
  // The lowest node labelled `label`.
  const ui::AccessNode* lowest(std::string_view label) const {
    const ui::AccessNode* found = nullptr;
    for (const ui::AccessNode& n : out.accessibility->nodes)
      if (n.label && *n.label == label && (!found || n.bounds.min.y > found->bounds.min.y))
        found = &n;
    return found;
  }
  ostrel::testing::FramePixels pixels() {
    ui::FrameOutput shown = out;
    shown.textures.set = textures;
    return ostrel::testing::render_frame_pixels(shown, static_cast<std::uint32_t>(window.x),
                                                static_cast<std::uint32_t>(window.y), std::nullopt);
  }
};

// Pixels in the rectangle brighter than anything the dark panels there are filled with.
std::size_t bright(const ostrel::testing::FramePixels& f, ui::Rect r) {
  std::size_t n = 0;
  for (auto y = static_cast<std::uint32_t>(r.min.y); y < static_cast<std::uint32_t>(r.max.y); ++y)
    for (auto x = static_cast<std::uint32_t>(r.min.x); x < static_cast<std::uint32_t>(r.max.x); ++x)
      n += f.at(x, y)[0] > 110 || f.at(x, y)[1] > 110;
  return n;
}

// The most fret boxes one pixel row crosses: runs of the dark theme's box fill at least
// 12 pixels long (a first view's boxes are 18 or more; a number splits a box into
// shorter runs on the rows it crosses).
std::size_t fret_box_runs(const ostrel::testing::FramePixels& f) {
  std::size_t most = 0;
  for (std::uint32_t y = 0; y < f.height; ++y) {
    std::size_t runs = 0, length = 0;
    for (std::uint32_t x = 0; x <= f.width; ++x) {
      const bool fill =
          x < f.width && f.at(x, y)[0] == 0x0E && f.at(x, y)[1] == 0x12 && f.at(x, y)[2] == 0x1A;
      if (fill) {
        ++length;
        continue;
      }
      runs += length >= 12;
      length = 0;
    }
    most = std::max(most, runs);
  }
  return most;
}

TEST(EditorRoot, PlayButtonReachesTheEngine) {
  RootRig rig;
  rig.frame();
  rig.frame();
  const ui::AccessNode* play = rig.node("Play / Pause");
  ASSERT_TRUE(play);
  rig.h.click_at(play->bounds.center());
  rig.frame();
  const std::size_t toggle = EngineCommand(command::TogglePreview{}).index();
  EXPECT_EQ(rig.bridge->log, std::vector<std::string>{"command " + std::to_string(toggle)});
}

TEST(EditorRoot, RasterizedFrameShowsTheBarsTimelineAndPianoRoll) {
  RootRig rig;
  rig.app.apply_command(edit::TogglePianoRoll{});
  for (int i = 0; i < 3; ++i) rig.frame();
  const ostrel::testing::FramePixels px = rig.pixels();
  EXPECT_TRUE(ostrel::testing::write_frame_png(px, "grumbolt-workbench-roll.png"));
  // Each of these is drawn where the accessibility tree or the layout puts it.
  for (const char* label : {"Play / Pause", "Capture", "File", "Help"}) {
    const ui::AccessNode* n = rig.node(label);
    ASSERT_TRUE(n) << label;
  }
  const ui::AccessNode* capture = rig.node("Capture");
  EXPECT_GT(bright(px, capture->bounds), 20u) << "the deck's Capture label";
  // The product name beside the mark, top left.
  EXPECT_GT(bright(px, {{30.0f, 4.0f}, {110.0f, 26.0f}}), 40u) << "Grumbolt";
  // The split handle sits at 56 % of the shared height below the timeline's top.
  const auto handle = rig.h.widget(ui::Id::from("gbt-plug-timeline-roll").with("resize"));
  ASSERT_TRUE(handle);
  const float roll_top = handle->rect.max.y;
  // The piano roll's keys with their labels and its "PITCH" lane label in the keyboard
  // column; the empty grid to their right has no such ink.
  EXPECT_GT(bright(px, {{8.0f, roll_top + 2.0f}, {62.0f, roll_top + 16.0f}}), 10u) << "PITCH";
  EXPECT_GT(bright(px, {{8.0f, roll_top + 20.0f}, {62.0f, kWindow.y - 100.0f}}), 30u) << "keys";
  EXPECT_TRUE(rig.bridge->log.empty());
}

TEST(EditorRoot, DialogsLieOverTheWorkbench) {
  const struct {
    EditorCommand open;
    const char* picture;
    const char* control;  // the dialog's lowest control of that name, inked
  } cases[] = {
      {edit::ShowExport{true}, "grumbolt-workbench-export.png", "Export"},
      {edit::ShowAbout{true}, "grumbolt-workbench-about.png", "Website"},
  };
  for (const auto& c : cases) {
    RootRig rig;
    rig.frame();
    rig.frame();
    const ui::Rect capture = rig.node("Capture")->bounds;
    const std::size_t before = bright(rig.pixels(), capture);
    rig.app.apply_command(c.open);
    for (int i = 0; i < 20; ++i) {
      rig.h.advance(0.05);
      rig.frame();
    }
    const ostrel::testing::FramePixels px = rig.pixels();
    EXPECT_TRUE(ostrel::testing::write_frame_png(px, c.picture));
    const ui::AccessNode* shown = rig.lowest(c.control);
    ASSERT_TRUE(shown) << c.control;
    EXPECT_GT(shown->bounds.min.y, 300.0f) << "in the dialog, below the deck";
    EXPECT_GT(bright(px, shown->bounds), 20u) << c.control;
    EXPECT_LT(bright(px, capture), before) << "the scrim dims the deck";
  }
}

// Four bars of a sixteenth-note line at 120 BPM as a capture hands it over: open
// strings, two-digit frets, runs on one string ("2 5 7", "4 7 12 9").
std::vector<EditorNote> captured_line() {
  const struct {
    int slot;
    std::size_t string;
    std::uint8_t fret;
    int slots;
  } bar[] = {{0, 3, 0, 2},  {2, 2, 2, 1},  {3, 2, 5, 1}, {4, 2, 7, 2},   {6, 3, 0, 1},
             {7, 3, 0, 1},  {8, 1, 4, 1},  {9, 1, 7, 1}, {10, 2, 12, 1}, {11, 2, 9, 1},
             {12, 2, 7, 2}, {14, 2, 5, 1}, {15, 2, 2, 1}};
  std::vector<EditorNote> notes;
  for (int b = 0; b < 4; ++b)
    for (const auto& n : bar) {
      const auto start = static_cast<std::uint64_t>(b * 2000 + n.slot * 125);
      notes.push_back(note_at("c" + std::to_string(notes.size()), start,
                              start + static_cast<std::uint64_t>(n.slots * 125 - 15), n.string,
                              n.fret));
    }
  return notes;
}

TEST(EditorRoot, ACaptureOpensWhereItsTabReads) {
  // The plug-in's default size: the capture's notes arrive in an open editor.
  RootRig rig({860.0f, 480.0f});
  rig.bridge->engine.notes.clear();
  rig.bridge->engine.note_count = 0;
  rig.frame();
  rig.frame();
  EXPECT_TRUE(rig.node("1.0\u00D7"));
  rig.bridge->engine.notes = captured_line();
  rig.bridge->engine.note_count = rig.bridge->engine.notes.size();
  rig.bridge->engine.change_count += 1;
  rig.frame();
  rig.frame();
  const float zoom = rig.app.state().zoom();
  EXPECT_GT(zoom, 3.0f);
  EXPECT_LT(zoom, 6.0f);
  EXPECT_TRUE(rig.node(zoom_readout(zoom))) << "the readout shows " << zoom_readout(zoom);
  EXPECT_EQ(rig.app.state().scroll_ms(), 0u);
  const ostrel::testing::FramePixels px = rig.pixels();
  EXPECT_TRUE(ostrel::testing::write_frame_png(px, "grumbolt-capture-first-view.png"));
  // Read back: on the busiest string row (A) every note in view shows its own fret box,
  // a run of the box's fill that no other box or block breaks into.
  const auto span = static_cast<std::uint64_t>(std::lround(16000.0 / zoom));  // the 16 s axis
  std::size_t whole = 0, started = 0;
  for (const EditorNote& n : rig.bridge->engine.notes)
    if (n.string == 2) {
      whole += n.startMs + 250 < span;
      started += n.startMs < span;
    }
  EXPECT_GE(fret_box_runs(px), whole);
  EXPECT_LE(fret_box_runs(px), started);
  // Editing a note of the same session keeps the view.
  rig.app.state().set_zoom(2.0f);
  rig.bridge->engine.notes[0].fret = 3;
  rig.bridge->engine.change_count += 1;
  rig.frame();
  EXPECT_EQ(rig.app.state().zoom(), 2.0f);
}

// The note inspector's row at a wide size, the editor's default and its smallest, in
// languages of short and of long words: every control of the single-note and the
// multi-selection row lies inside the strip, and the row's last icon is inked as at
// the wide size.
TEST(EditorRoot, TheInspectorRowIsWholeAtEverySize) {
  constexpr float kStripRight = 8.0f + 10.0f;  // the workbench's and the strip's margins
  struct Row {
    const char* label;
    EditorSelection selection;
    std::vector<std::string_view> keys;  // the row's last controls, the last icon last
  };
  const Row rows[] = {
      {"one note",
       {"b"},
       {"common.close", "timeline.ctx_delete", "inspector.audition", "inspector.alt_string"}},
      {"several notes",
       {"a", "b"},
       {"menu.quantize", "menu.optimize_fingering", "common.close", "menu.duplicate"}},
  };
  std::map<std::pair<std::size_t, Locale>, std::size_t> wide_ink;  // the last icon at 1200 px
  for (const ui::Vec2 size :
       {ui::Vec2{1200.0f, 600.0f}, ui::Vec2{860.0f, 480.0f}, ui::Vec2{720.0f, 340.0f}}) {
    for (const Locale language : {Locale::En, Locale::Ru, Locale::De, Locale::Ja}) {
      for (std::size_t r = 0; r < std::size(rows); ++r) {
        const Row& row = rows[r];
        const std::string where = std::string(row.label) + " at " +
                                  std::to_string(static_cast<int>(size.x)) + " px in " +
                                  std::string(catalog_text(language, "common.close"));
        RootRig rig(size);
        rig.frame();
        rig.app.push(edit::SetLanguage{language});
        rig.app.push(edit::SetSelection{row.selection});
        rig.frame();
        rig.frame();
        for (const std::string_view key : row.keys) {
          const ui::AccessNode* n = rig.node(catalog_text(language, key));
          ASSERT_TRUE(n) << key << ", " << where;
          EXPECT_LE(n->bounds.max.x, size.x - kStripRight) << key << ", " << where;
        }
        const ui::AccessNode* last = rig.node(catalog_text(language, row.keys.back()));
        const std::size_t ink = bright(rig.pixels(), last->bounds);
        const std::size_t wide = wide_ink.try_emplace({r, language}, ink).first->second;
        // Placed on other fractions of a pixel, a whole icon inks a few pixels less.
        EXPECT_GE(4 * ink, 3 * wide) << where << ": " << ink << " of " << wide;
      }
    }
  }
  RootRig shown({860.0f, 480.0f});
  shown.frame();
  shown.app.push(edit::SetSelection{{"b"}});
  shown.frame();
  shown.frame();
  EXPECT_TRUE(ostrel::testing::write_frame_png(shown.pixels(), "grumbolt-inspector-860.png"));
}

}  // namespace
}  // namespace grumbolt
