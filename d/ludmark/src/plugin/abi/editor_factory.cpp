#include "plugin/abi/editor_factory.h"

#include "ostrel/hosting/editor_plumbing.h"

namespace ludmark::plugin {

namespace {

ostrel::EditorConstructorCell<EditorConstructor> g_cell;

}  // namespace

void install_editor_app_factory(EditorConstructor make) noexcept {
  g_cell.install(make);
}

EditorConstructor editor_app_factory() noexcept {
  return g_cell.get();
}

}  // namespace ludmark::plugin
