#pragma once
// EditorApp: how a hosting window drives an editor, once per frame on the thread
// that owns the editor's toolkit context (the host's ui thread in a window of its
// own, the editor thread when the editor draws into a host program's frame surface).

namespace ui {
class Context;
class Ui;
}  // namespace ui

namespace tamblin::editor {

class EditorApp {
 public:
  virtual ~EditorApp() = default;
  // Brings the context in line with the preferences and the host's appearance and
  // language before a frame.
  virtual void sync_context(ui::Context& ctx) = 0;
  // Draws one pass of the frame and carries out its commands.
  virtual void update(ui::Ui& ui) = 0;
  // Ends a host parameter gesture still open (the editor is closing).
  virtual void end_open_gesture() = 0;
  // Whether a frame must be drawn although no input arrived.
  virtual bool needs_repaint() = 0;
};

}  // namespace tamblin::editor
