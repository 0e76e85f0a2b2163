// The stand-in editor root.

#include "state/editor/stub_root.h"

#include "ui/widgets.h"

namespace grumbolt {

// The error row comes last and only when an error is set, so the four rows above it keep their
// places.
void show_stub_root(ui::Ui& ui, const EditorState::Frame& frame) {
  ui::label(ui, frame.snapshot.host_status);
  ui::label(ui, frame.status.status_line);
  ui::label(ui, frame.status.tempo_line);
  ui::label(ui, frame.snapshot.title);
  if (frame.status.error) ui::label(ui, *frame.status.error);
}

}  // namespace grumbolt
