// The command row: the label-fitting rule over width tables, and the toolbar and
// transport row drawn with the kit's real fonts at a wide and a narrow width, read
// back through their accessible nodes and as rasterized pixels.

#include "views/commands/command_row.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/frame_pixels.h"
#include "support/rendered_frames.h"
#include "ui/accessibility.h"
#include "ui/ui.h"
#include "views/commands/listen_controls.h"

namespace nattle::views {
namespace {

using W = CollapsibleWidths;

TEST(NattleCommandRow, FullFormsGoToAPrefixThatFits) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* name;
    float available;
    std::vector<W> items;
    std::vector<bool> want;
  } cases[] = {
      {"all fit", 300, {{28, 100}, {28, 80}, {0, 68}}, {true, true, true}},
      {"exact fit", 248, {{28, 100}, {28, 80}, {0, 68}}, {true, true, true}},
      {"last misses", 247, {{28, 100}, {28, 80}, {0, 68}}, {true, true, false}},
      // A small later item never gets its full form after a larger one missed.
      {"prefix only", 200, {{28, 100}, {28, 120}, {28, 30}}, {true, false, false}},
      {"nothing fits", 10, {{28, 100}, {28, 80}}, {false, false}},
      {"negative compact", 900, {{28, 100}, {-1, 80}}, {false, false}},
      {"compact above full", 900, {{28, 100}, {90, 80}}, {false, false}},
      {"compact not finite", 900, {{nan, 100}, {28, 80}}, {false, false}},
      {"absent item", 100, {{28, 60}, {0, 0}, {0, 10}}, {true, true, true}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fit_collapsible_labels(c.available, c.items), c.want) << c.name;
  }
}

// The row drawn in a `width` x 44 region; the bounds of each labelled control.
struct DrawnRow {
  ostrel::testing::RenderedFrames frames;
  ActionList actions;
  UiFlags flags;
  float width;

  explicit DrawnRow(float w) : frames({w, kTransportPanelHeight}, 1.0f), width(w) {
    frames.h().ctx().enable_accessibility(true);
  }

  const ui::FrameOutput& draw(const CommandFrame& frame, bool toolbar) {
    const auto build = [&](ui::Ui& ui) {
      ui::Ui row = ui.child(ui::Rect::from_min_size({0, 8}, {width, 28}),
                            ui::Layout::left_to_right(ui::Align::center));
      if (toolbar) {
        draw_toolbar(row, frame, flags, actions);
      } else {
        draw_transport_bar(row, frame, flags, actions);
      }
    };
    frames.step(build);
    return frames.step(build);
  }
  float width_of(std::string_view label) {
    const ui::AccessNode* node = frames.h().access_node_by_label(label);
    return node ? node->bounds.width() : -1.0f;
  }
};

CommandFrame host_frame() {
  CommandFrame f;
  f.host_input = true;
  f.reference_loaded = true;
  return f;
}

TEST(NattleCommandRow, NarrowToolbarShowsIconsWideShowsLabels) {
  for (float width : {1080.0f, 600.0f, 300.0f}) {
    DrawnRow row(width);
    row.draw(host_frame(), true);
    for (const char* label : {"Match level", "Bypass", "Stereo", "Reference", "Match tone"}) {
      const float w = row.width_of(label);
      if (width == 1080.0f) {
        EXPECT_GT(w, kCompactButtonWidth) << width << " " << label;
      } else if (width == 300.0f) {
        EXPECT_EQ(w, kCompactButtonWidth) << width << " " << label;
      }
    }
  }
}

TEST(NattleCommandRow, MatchToneLabelOnlyAfterTheFourBeforeIt) {
  // Each width from cramped to roomy: Match tone's label never shows while one of the
  // four earlier labels is an icon.
  for (float width = 400.0f; width <= 1000.0f; width += 20.0f) {
    DrawnRow row(width);
    row.draw(host_frame(), true);
    const bool tone_full = row.width_of("Match tone") > kCompactButtonWidth;
    bool earlier_full = true;
    for (const char* label : {"Match level", "Bypass", "Stereo", "Reference"}) {
      earlier_full = earlier_full && row.width_of(label) > kCompactButtonWidth;
    }
    if (tone_full) {
      EXPECT_TRUE(earlier_full) << width;
    }
  }
}

TEST(NattleCommandRow, LibraryAndJobChangeTheToolbar) {
  DrawnRow row(1080.0f);
  CommandFrame f = host_frame();
  row.flags.library_hidden = false;
  row.draw(f, true);
  EXPECT_LT(row.width_of("Save preset"), 0.0f);
  row.flags.library_hidden = true;
  row.draw(f, true);
  EXPECT_GT(row.width_of("Save preset"), 0.0f);
  f.busy = 1;
  row.draw(f, true);
  const ui::AccessNode* reference = row.frames.h().access_node_by_label("Reference");
  ASSERT_NE(reference, nullptr);
  EXPECT_FALSE(reference->enabled);
}

TEST(NattleCommandRow, NarrowTransportKeepsTheStripAndAddsCancelWhileBusy) {
  CommandFrame f;
  f.duration = 60.0f;
  DrawnRow narrow(300.0f);
  narrow.draw(f, false);
  for (const char* label : {"Match level", "Bypass", "Stereo"}) {
    EXPECT_EQ(narrow.width_of(label), kCompactButtonWidth) << label;
  }
  EXPECT_LT(narrow.width_of("Cancel"), 0.0f);
  f.busy = 1;
  narrow.draw(f, false);
  EXPECT_EQ(narrow.width_of("Cancel"), kCompactButtonWidth);
  // The strip keeps 88 points: the listen bar starts after play, stop, loop and it.
  const ui::AccessNode* cancel = narrow.frames.h().access_node_by_label("Cancel");
  ASSERT_NE(cancel, nullptr);
  EXPECT_GE(cancel->bounds.min.x, 42.0f + 31.0f + 34.0f + 2 * 2.0f + kPositionStripLeast);
}

TEST(NattleCommandRow, PanelHoldsTheTransportOrTheLiveToolbar) {
  CommandFrame file;
  file.duration = 10.0f;
  CommandFrame live = file;
  live.live_input = true;
  for (const CommandFrame& f : {file, live}) {
    DrawnRow row(900.0f);
    const auto build = [&](ui::Ui& ui) { transport_panel(ui, f, row.flags, row.actions); };
    row.frames.step(build);
    const ui::FrameOutput& out = row.frames.step(build);
    const auto pixels =
        row.frames.render(out, {900.0f, kTransportPanelHeight}, ui::Color32::black());
    // The dark panel fill at its left margin.
    const auto fill = pixels.at(4, 20);
    EXPECT_EQ((std::array<int, 3>{fill[0], fill[1], fill[2]}), (std::array<int, 3>{18, 21, 32}));
    const auto& h = row.frames.h();
    EXPECT_EQ(h.access_node_by_label("Play") != nullptr, !f.live_input);
    EXPECT_EQ(h.access_node_by_label("Presets") != nullptr, f.live_input);
    EXPECT_NE(h.access_node_by_label("Stop"), nullptr);
  }
}

// Lit pixels (brighter than the background) inside a rectangle of the frame.
int lit_pixels(const ostrel::testing::FramePixels& pixels, ui::Rect rect) {
  int lit = 0;
  for (auto y = static_cast<std::uint32_t>(std::max(0.0f, rect.min.y));
       y < std::min<float>(pixels.height, rect.max.y); ++y) {
    for (auto x = static_cast<std::uint32_t>(std::max(0.0f, rect.min.x));
         x < std::min<float>(pixels.width, rect.max.x); ++x) {
      const auto p = pixels.at(x, y);
      if (p[0] + p[1] + p[2] > 3 * 110) ++lit;
    }
  }
  return lit;
}

TEST(NattleCommandRow, RasterizedToolbarShowsLabelsOrIcons) {
  for (float width : {1080.0f, 600.0f}) {
    DrawnRow row(width);
    const ui::FrameOutput& out = row.draw(host_frame(), true);
    const auto pixels =
        row.frames.render(out, {width, kTransportPanelHeight}, ui::Color32::from_rgb(18, 21, 32));
    ostrel::testing::write_frame_png(
        pixels, "nattle_toolbar_" + std::to_string(static_cast<int>(width)) + ".png");
    for (const char* label : {"Match level", "Bypass", "Stereo", "Reference", "Presets"}) {
      const ui::AccessNode* node = row.frames.h().access_node_by_label(label);
      ASSERT_NE(node, nullptr) << label;
      // Label text or the icon: something is drawn in the control.
      EXPECT_GT(lit_pixels(pixels, node->bounds), 10) << width << " " << label;
    }
  }
}

}  // namespace
}  // namespace nattle::views
