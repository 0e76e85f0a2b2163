#pragma once
// The process-wide editor constructor: a set-once cell that the module fills when a
// host first asks for the factory, and never clears. A view whose cell is still empty
// refuses to open an editor (its attach fails).

#include <memory>

#include "state/editor_app.h"

namespace ludmark::plugin {

using EditorConstructor =
    std::unique_ptr<editor::EditorApp> (*)(std::shared_ptr<editor::EditorBridge> bridge);

// Fills the cell with `make` unless it is filled already (the first constructor stays);
// concurrent first callers wait until it is done. [any thread]
void install_editor_app_factory(EditorConstructor make) noexcept;
// The stored constructor, or null while the cell is empty. [any thread]
EditorConstructor editor_app_factory() noexcept;

}  // namespace ludmark::plugin
