#pragma once
// One frame of the stem player's editor, as the kit's runners draw it (the runners
// themselves are the kit's: ostrel/hosting/editor_runners.h).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "ostrel/hosting/editor_canvas.h"
#include "ostrel/hosting/editor_runners.h"
#include "state/editor/editor_app.h"
#include "ui/context.h"
#include "ui/input.h"
#include "ui/platform_output.h"

namespace tamblin::editor {

using ostrel::clamp_content_scale;

struct FrameResult {
  ui::CursorIcon cursor = ui::CursorIcon::default_;
  std::optional<std::chrono::steady_clock::time_point> repaint_deadline;
  // Text the frame copied, for the window's clipboard.
  std::optional<std::string> copied_text;
};

// One frame of the editor at width x height pixels and `scale`: the toolkit runs with
// `raw` and the app's update, every link the frame asked for is handed to the link
// opener, and the frame is painted into `canvas`. [ui thread]
FrameResult render_frame(EditorApp& app, ui::Context& ctx, ostrel::EditorCanvas& canvas,
                         std::uint32_t width, std::uint32_t height, float scale, ui::RawInput raw);

}  // namespace tamblin::editor
