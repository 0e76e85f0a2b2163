#include "views/workspace/frame.h"

#include "ostrel/theme/theme.h"
#include "ui/containers.h"
#include "ui/context.h"
#include "ui/ui.h"
#include "views/workspace/centre.h"
#include "views/workspace/dialogs.h"
#include "views/workspace/status_line.h"
#include "views/workspace/title_bar.h"

namespace dovrel {

ActionList draw_workspace(ui::Ui& ui, const WorkspaceFrameInput& frame, EditorState& state) {
  ui::Context& ctx = ui.ctx();
  ActionList actions;
  // The error banner's request lasts the frame it was made in.
  state.error_details_open = false;
  show_title_bar(ui, frame, state, actions);
  status_line(ui, frame, state);
  ui::Frame page;
  page.fill = ostrel::Theme::for_ctx(ctx).background;
  page.inner_margin = kPageMargin;
  ui::central_panel(
      ctx, [&](ui::Ui& area) { show_workspace_centre(area, frame, state, actions); }, page);
  show_about_and_shortcuts(ctx, state);
  return actions;
}

}  // namespace dovrel
