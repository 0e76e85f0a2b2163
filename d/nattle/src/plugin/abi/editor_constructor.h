#pragma once
// The process-wide editor constructor: a set-once cell that the module fills when a
// host first asks for the factory, and never clears. A view cannot start an editor
// while it is empty.

#include <memory>

namespace ostrel {
class FrameSurfaceApp;
}

namespace nattle::plugin {

class EditorBridge;

using EditorConstructor =
    std::unique_ptr<ostrel::FrameSurfaceApp> (*)(std::shared_ptr<EditorBridge> bridge);

// Fills the cell with `make` unless it is filled already (the first constructor
// stays). [any thread]
void install_editor_constructor(EditorConstructor make) noexcept;
// The stored constructor, or null while the cell is empty. [any thread]
EditorConstructor editor_constructor() noexcept;

// The plug-in's editor over `bridge`; null for a null bridge. [ui thread]
std::unique_ptr<ostrel::FrameSurfaceApp> make_editor(std::shared_ptr<EditorBridge> bridge);

}  // namespace nattle::plugin
