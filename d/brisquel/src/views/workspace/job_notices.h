#pragma once
// The top of the workspace while a job runs or after one failed: the kit's progress
// strip with a cancel button, then the error card with a dismiss button, each only
// when its text exists. Clicks append CancelJob or DismissJobError.
//
// [ui thread]

#include <optional>
#include <vector>

#include "state/editor/editor_action.h"
#include "state/editor/editor_state.h"

namespace ui {
class Ui;
}

namespace brisquel::views {

// What the strip is told: a fraction (none: indeterminate) and the elapsed seconds
// (none: not shown).
struct StripProgress {
  std::optional<float> fraction;
  std::optional<float> elapsed_s;
};
StripProgress strip_progress(const editor::ProgressRecord& progress);

struct JobNotices {
  static void show(ui::Ui& ui, const editor::WorkspaceView& view,
                   std::vector<editor::EditorAction>& actions);
};

}  // namespace brisquel::views
