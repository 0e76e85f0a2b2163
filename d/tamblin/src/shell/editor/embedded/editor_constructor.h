#pragma once
// The process-wide editor constructor: a set-once cell that the module fills on the
// first factory request and never clears. A view cannot start an editor while it is
// empty.

#include <memory>

#include "state/editor/editor_app.h"
#include "state/editor/editor_host.h"

namespace tamblin::editor {

using EditorConstructor = std::unique_ptr<EditorApp> (*)(std::shared_ptr<EditorHost> host);

// Fills the cell with the stem player's editor once; concurrent first callers wait
// until it is done. [any thread]
void install_editor_constructor();
// The stored constructor, or null while the cell is empty. [any thread]
EditorConstructor editor_constructor() noexcept;

}  // namespace tamblin::editor
