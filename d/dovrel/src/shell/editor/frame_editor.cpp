/*
 * Names editor threads and wraps editor states for the kit's runner.
 */
#include "shell/editor/frame_editor.h"

#include <atomic>

#include "ostrel/hosting/editor_plumbing.h"

namespace dovrel::editor {
namespace {

std::atomic<std::uint64_t> g_editors{0};

}  // namespace

// The argument is ignored: the atomic counter numbers threads from 1, distinct even for
// simultaneous calls.
std::string editor_thread_name(std::uint64_t) {
  return "dovrel-editor-" + std::to_string(g_editors.fetch_add(1) + 1);
}

std::unique_ptr<ostrel::FrameSurfaceApp> make_runner_app(std::unique_ptr<EditorState> state) {
  return ostrel::make_kit_runner_app(std::move(state));
}

}  // namespace dovrel::editor
