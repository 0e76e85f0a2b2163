#pragma once
// The stem player's editor in the standalone program's frame surface: the kit's
// frame-surface loop on a thread of its own ("tamblin-editor-{n}"), its host the kit's
// descriptor host (surface_descriptor.h) and its app this file's adapter over the
// EditorApp (links opened outside the editor, the open gesture ended when the loop ends).

#include <cstdint>
#include <expected>
#include <memory>

#include "ostrel/hosting/frame_surface.h"
#include "ostrel/hosting/surface_descriptor.h"
#include "state/editor/editor_app.h"
#include "vst3/abi/frame_surface.h"

namespace tamblin::editor {

using ostrel::kSurfaceEventBatch;
using ostrel::make_surface_host;
using ostrel::surface_cursor_code;
using ostrel::surface_key;
using ostrel::translate_surface_events;

// The kit loop's app, over the editor. [ui thread]
std::unique_ptr<ostrel::FrameSurfaceApp> make_surface_app(std::unique_ptr<EditorApp> app);

// Starts the editor thread "tamblin-editor-{generation}" and returns once it is set up.
// [ui thread]
std::expected<ostrel::FrameSurfaceRunner, ostrel::EditorStartError> start_surface_runner(
    const vst3::abi::FrameSurfaceDescriptor& descriptor, std::unique_ptr<EditorApp> app,
    std::uint64_t generation, std::uint32_t width, std::uint32_t height, float scale);

}  // namespace tamblin::editor
