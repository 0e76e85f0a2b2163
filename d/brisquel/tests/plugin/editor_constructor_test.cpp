// The process-wide editor constructor cell: filled once, never replaced.

#include "plugin/abi/editor_constructor.h"

#include <gtest/gtest.h>

namespace brisquel::plugin {
namespace {

std::unique_ptr<editor::EditorApp> no_editor(std::shared_ptr<EditorBridge>) {
  return nullptr;
}
std::unique_ptr<editor::EditorApp> other_editor(std::shared_ptr<EditorBridge>) {
  return nullptr;
}

TEST(EditorConstructorCell, TheFirstConstructorStays) {
  install_editor_constructor(nullptr);  // never fills the cell
  install_editor_constructor(&no_editor);
  const EditorConstructor first = editor_constructor();
  ASSERT_NE(first, nullptr);
  install_editor_constructor(&other_editor);
  EXPECT_EQ(editor_constructor(), first);
}

}  // namespace
}  // namespace brisquel::plugin
