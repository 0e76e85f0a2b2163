#pragma once
// The process-wide editor constructor: a set-once cell that the module fills when a
// host first asks for the factory, and never clears. A view cannot start an editor
// while it is empty.

#include <memory>

#include "state/editor/editor_app.h"

namespace brisquel::plugin {

class EditorBridge;

using EditorConstructor =
    std::unique_ptr<editor::EditorApp> (*)(std::shared_ptr<EditorBridge> bridge);

// Fills the cell with `make` unless it is filled already (the first constructor
// stays); concurrent first callers wait until it is done. [any thread]
void install_editor_constructor(EditorConstructor make) noexcept;
// The stored constructor, or null while the cell is empty. [any thread]
EditorConstructor editor_constructor() noexcept;

}  // namespace brisquel::plugin
