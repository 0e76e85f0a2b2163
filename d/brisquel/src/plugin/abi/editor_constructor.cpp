/*
 * Keeps the process-wide constructor in one file-local cell, which create_plugin_factory fills and
 * create_plugin_view reads before it builds a bridge.
 */
#include "plugin/abi/editor_constructor.h"

#include "ostrel/hosting/editor_plumbing.h"

namespace brisquel::plugin {

namespace {

ostrel::EditorConstructorCell<EditorConstructor> g_cell;

}  // namespace

void install_editor_constructor(EditorConstructor make) noexcept {
  g_cell.install(make);
}

EditorConstructor editor_constructor() noexcept {
  return g_cell.get();
}

}  // namespace brisquel::plugin
