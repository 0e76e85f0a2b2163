/*
 * Keeps one editor constructor for the whole module in a shared cell, written by install and read
 * by get, and builds the frame-surface editor around a bridge.
 */
#include "plugin/abi/editor_constructor.h"

#include "ostrel/hosting/editor_plumbing.h"
#include "plugin/abi/editor_bridge.h"
#include "shell/editor/frame_editor.h"

namespace nattle::plugin {
namespace {

ostrel::EditorConstructorCell<EditorConstructor> g_cell;

}  // namespace

void install_editor_constructor(EditorConstructor make) noexcept {
  g_cell.install(make);
}

EditorConstructor editor_constructor() noexcept {
  return g_cell.get();
}

// The bridge reference is moved into the new app, and the caller owns the app.
std::unique_ptr<ostrel::FrameSurfaceApp> make_editor(std::shared_ptr<EditorBridge> bridge) {
  return editor::make_runner_app(std::move(bridge));
}

}  // namespace nattle::plugin
