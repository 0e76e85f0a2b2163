#pragma once
// A session, the frame input drawn from it and an editor state, as the editor hands
// them to the views each frame.

#include <utility>

#include "dovrel/api/session.h"
#include "state/editor_state.h"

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

}  // namespace dovrel::testing
