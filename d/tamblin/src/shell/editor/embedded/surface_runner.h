#pragma once
// The editor of a view attached to the standalone program's frame surface: it runs on a
// thread of its own ("tamblin-editor-{n}") inside the kit's frame-surface loop, which
// reaches the host only through the descriptor's four callbacks and the editor only
// through the EditorApp. This file holds the two adapters between them: the host side
// (input events read and translated, pixels presented as RGBA, the cursor code sent on
// change, waits in whole milliseconds) and the app side (links opened outside the
// editor, the open gesture ended when the loop ends).

#include <cstdint>
#include <expected>
#include <memory>
#include <span>

#include "ostrel/hosting/frame_surface.h"
#include "ostrel/state/host_bridge.h"
#include "state/editor/editor_app.h"
#include "ui/input.h"
#include "ui/platform_output.h"
#include "vst3/abi/frame_surface.h"

namespace tamblin::editor {

// Input events read per pass of the loop.
inline constexpr std::uint32_t kSurfaceEventBatch = 64;

// The toolkit key of a surface key code; none for codes outside 1..35.
ui::Key surface_key(std::int32_t code) noexcept;
// The cursor code the host is sent for a toolkit cursor (0 for every shape not listed).
std::uint32_t surface_cursor_code(ui::CursorIcon icon) noexcept;

// Appends the toolkit events of `events`, in order, to `raw`; host appearance and
// language events go into `host_state` instead. Positions arrive in editor pixels and
// become points at `scale`. Unknown kinds, buttons and key codes, surrogates and values
// above U+10FFFF produce nothing.
void translate_surface_events(std::span<const vst3::abi::EditorInputEvent> events,
                              ui::RawInput& raw, ostrel::HostBridgeBatch& host_state,
                              float scale = 1.0f);

// The kit loop's host, over a copy of the descriptor. [editor thread]
std::unique_ptr<ostrel::FrameSurfaceHost> make_surface_host(
    const vst3::abi::FrameSurfaceDescriptor& descriptor);
// The kit loop's app, over the editor. [editor thread]
std::unique_ptr<ostrel::FrameSurfaceApp> make_surface_app(std::unique_ptr<EditorApp> app);

// Starts the editor thread "tamblin-editor-{generation}" and returns once it is set up.
// [host ui thread]
std::expected<ostrel::FrameSurfaceRunner, ostrel::EditorStartError> start_surface_runner(
    const vst3::abi::FrameSurfaceDescriptor& descriptor, std::unique_ptr<EditorApp> app,
    std::uint64_t generation, std::uint32_t width, std::uint32_t height, float scale);

}  // namespace tamblin::editor
