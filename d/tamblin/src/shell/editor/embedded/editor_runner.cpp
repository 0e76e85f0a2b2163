/*
 * Draws one editor frame through the kit, opens the links it asked for and returns the remaining
 * output.
 */
#include "shell/editor/embedded/editor_runner.h"

#include "ostrel/hosting/external_link.h"

namespace tamblin::editor {

FrameResult render_frame(EditorApp& app, ui::Context& ctx, ostrel::EditorCanvas& canvas,
                         std::uint32_t width, std::uint32_t height, float scale, ui::RawInput raw) {
  // The app's update runs inside this call, so the links are complete before the loop reads them.
  ostrel::EditorFrameResult out = ostrel::draw_editor_frame(
      ctx, canvas, width, height, scale, std::move(raw), [&](ui::Ui& ui) { app.update(ui); });
  // A refused or unstartable link changes nothing in the editor.
  for (const std::string& link : out.links) (void)ostrel::open_external_link(link);
  // Cursor, deadline and copied text are only reported here; applying them is left to the caller.
  return FrameResult{out.cursor, out.repaint_deadline, std::move(out.copied_text)};
}

}  // namespace tamblin::editor
