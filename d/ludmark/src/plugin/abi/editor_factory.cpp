#include "plugin/abi/editor_factory.h"

#include <atomic>
#include <mutex>

namespace ludmark::plugin {

namespace {

std::once_flag g_installed;
std::atomic<EditorConstructor> g_constructor{nullptr};

}  // namespace

void install_editor_app_factory(EditorConstructor make) noexcept {
  if (make == nullptr) return;
  // call_once only fails when the callable throws; storing a pointer cannot.
  std::call_once(g_installed, [make] { g_constructor.store(make); });
}

EditorConstructor editor_app_factory() noexcept {
  return g_constructor.load();
}

}  // namespace ludmark::plugin
