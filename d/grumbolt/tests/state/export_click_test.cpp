// After an export the deck's Export icon opens the dialog again on the first click: the
// dialog, shown before, opens in the frame of that click and must not take it as a
// click on its scrim.

#include <gtest/gtest.h>

#include <memory>
#include <variant>

#include "ostrel/hosting/editor_plumbing.h"
#include "state/app_rig.h"
#include "state/editor/editor_app.h"
#include "state/note_fixture.h"
#include "state/recording_bridge.h"
#include "ui/accessibility.h"
#include "ui/harness.h"

namespace grumbolt {
namespace {

using testing::note_at;
using testing::RecordingBridge;

struct Rig : testing::AppRig {
  Rig() {
    bridge->engine.notes = {note_at("a", 500, 1500, 3, 0)};
    bridge->engine.note_count = 1;
  }
  std::optional<ui::Rect> lowest(std::string_view label, bool top) const {
    std::optional<ui::Rect> found;
    for (const ui::AccessNode& n : out.accessibility->nodes)
      if (n.label && *n.label == label &&
          (!found || (top ? n.bounds.min.y < found->min.y : n.bounds.min.y > found->min.y)))
        found = n.bounds;
    return found;
  }
};

TEST(ExportIcon, TheFirstClickAfterAnExportOpensTheDialog) {
  Rig rig;
  rig.frames(3);
  const auto icon = rig.lowest("Export", true);
  ASSERT_TRUE(icon);
  rig.h.click_at(icon->center());
  rig.frames(10);
  ASSERT_TRUE(rig.app.session().export_open);
  const auto row = rig.lowest("Export", false);
  ASSERT_TRUE(row);
  ASSERT_GT(row->min.y, icon->max.y);
  rig.h.click_at(row->center());
  rig.frames(10);
  ASSERT_FALSE(rig.app.session().export_open);
  rig.h.move_to(icon->center());
  rig.frames(2);
  rig.h.click_at(icon->center());
  rig.frames(10);
  EXPECT_TRUE(rig.app.session().export_open) << "the first click opens it again";
}

}  // namespace
}  // namespace grumbolt
