#pragma once
// The sheet of a running job: a header with a turning icon tile, the title and the
// percentage, a status line, a bar (a smoothed fill with a shimmer, or a sweep while
// the amount is unknown), the elapsed time, an optional list of steps and, when the
// job can be cancelled, a Cancel button that becomes "Cancelling…" with a spinner once
// asked. The product draws it every frame while the job runs.
//
// [ui thread]

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "ostrel/primitives/icon.h"
#include "ui/id.h"

namespace ui {
class Context;
}

namespace ostrel {

enum class StepState : std::uint8_t { Pending = 0, Active = 1, Done = 2, Failed = 3 };

struct ProgressStep {
  std::string_view title;
  StepState state = StepState::Pending;  // any byte above Failed reads as Pending
};

struct ProgressDialog {
  std::optional<float> progress;  // none: unknown; not finite counts as 0; clamped to 0..1
  ui::Id id;
  std::string_view title;
  std::optional<std::string_view> status;  // none or blank: "Working…"
  std::vector<ProgressStep> steps;
  std::optional<std::string_view> detail;        // a second header line when not blank
  std::optional<std::string_view> cancel_label;  // none: "Cancel"
  float elapsed_seconds = 0.0f;
  float width = std::numeric_limits<float>::quiet_NaN();  // finite: at least 240; else 520
  bool cancellable = false;
  bool cancelling = false;  // asked already: the job is winding down
  Icon icon = Icon::Refresh;

  // True in the frame the user asked to cancel (Cancel, Escape or a click outside),
  // only while cancellable and not yet cancelling; the caller then sets `cancelling`.
  bool show(ui::Context& ctx) const;
};

// The fill of a determinate bar `bar_width` points wide at the shown fraction: none
// (0) up to 0.001, else clamp(fraction x width, 8, width).
float progress_fill_width(float fraction, float bar_width);

}  // namespace ostrel
