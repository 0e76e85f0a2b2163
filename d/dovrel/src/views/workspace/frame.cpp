#include "views/workspace/frame.h"

#include "ostrel/theme/theme.h"
#include "ui/containers.h"
#include "ui/context.h"
#include "ui/ui.h"
#include "views/workspace/centre.h"
#include "views/workspace/dialog_host.h"
#include "views/workspace/dialogs.h"
#include "views/workspace/status_line.h"
#include "views/workspace/title_bar.h"
#include "views/workspace/toolbar.h"

namespace dovrel {

ActionList draw_workspace(ui::Ui& ui, const WorkspaceFrameInput& frame, EditorState& state) {
  ui::Context& ctx = ui.ctx();
  ActionList actions;
  show_title_bar(ui, frame, state, actions);
  status_line(ui, frame, state);
  ui::Frame page;
  page.fill = ostrel::Theme::for_ctx(ctx).background;
  page.inner_margin = kPageMargin;
  ui::central_panel(
      ctx,
      [&](ui::Ui& area) { show_workspace_centre(area, frame, state, actions, show_transport_bar); },
      page);
  // After the page body, so that a field or button the body focused this frame keeps
  // its keys, and before the dialogs, whose keys a shortcut must not take.
  if (frame.editing_page()) run_workspace_shortcuts(ctx, frame, state, actions);
  show_workspace_dialogs(ctx, frame, state, actions);
  return actions;
}

}  // namespace dovrel
