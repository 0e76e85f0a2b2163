#pragma once
// A session, the frame input drawn from it and an editor state, as the editor hands
// them to the views each frame; and a headless harness with the kit's fonts and the
// accessibility tree, in which the views' controls are found by their names.

#include <gtest/gtest.h>

#include <memory>
#include <string_view>
#include <utility>

#include "dovrel/api/session.h"
#include "ostrel/fonts/fonts.h"
#include "state/editor_state.h"
#include "ui/harness.h"
#include "ui/text_engine.h"

namespace dovrel::testing {

struct Workspace {
  explicit Workspace(Project project, Session::Tracks tracks = {})
      : session(std::move(project), std::move(tracks)) {
    frame.session = &session;
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  Session session;
  WorkspaceFrameInput frame;
  EditorState state;
};

struct ViewHarness {
  explicit ViewHarness(ui::Vec2 size) : h(size) {
    h.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
    ostrel::register_fonts(h.ctx());
    h.ctx().enable_accessibility(true);
  }
  const ui::AccessNode* node(std::string_view label) const { return h.access_node_by_label(label); }
  // Moves the pointer onto the named control and clicks; the next frame sees it.
  void press(std::string_view label) {
    const ui::AccessNode* n = node(label);
    ASSERT_NE(n, nullptr) << label;
    h.click_at(n->bounds.center());
  }
  ui::Harness h;
};

}  // namespace dovrel::testing
