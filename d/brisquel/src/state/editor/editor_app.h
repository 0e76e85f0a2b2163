#pragma once
// EditorApp: how an editor host (a window of the plug-in's own, or the editor thread
// drawing into a host program's frame surface) drives the melody editor. Every call
// comes from the one thread that owns the editor's toolkit context.

namespace ui {
class Context;
class Ui;
}  // namespace ui

namespace brisquel::editor {

class EditorApp {
 public:
  virtual ~EditorApp() = default;
  // Fonts on the first call, then the language; before every frame.
  virtual void prepare(ui::Context& ctx) = 0;
  // One frame: snapshot, draw, apply what the views asked for.
  virtual void update(ui::Ui& ui) = 0;
  // The editor goes away: the preview stops.
  virtual void on_close() = 0;
  // Whether a frame must run although no input arrived.
  virtual bool wants_repaint() = 0;
};

}  // namespace brisquel::editor
