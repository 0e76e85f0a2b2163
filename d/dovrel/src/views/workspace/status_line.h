#pragma once
// The workspace's one-line status bar: on the left what is happening now (a running
// job with its progress, the current error, or the project's key), on the right the
// working settings (quantize grid, playback speed, score zoom). Composed afresh
// every frame; nothing is kept.
//
// [ui thread] status_line, show_status_bar; the composition is pure.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dovrel/domain/project.h"
#include "ostrel/components/select.h"
#include "ostrel/i18n/catalog.h"
#include "state/editor_state.h"

namespace ui {
class Ui;
}

namespace dovrel {

struct StatusTexts {
  std::string left, right;
  bool operator==(const StatusTexts&) const = default;
};

// The grid labels in Grid order.
inline constexpr std::array<std::string_view, 4> kGridLabels = {"1/8", "1/16", "1/32", "1/16T"};

// The toolbar grid selector's items: one per grid, labelled as above, no icon, enabled.
std::vector<ostrel::SelectOption> grid_choice_items(std::span<const Grid> grids);

// A fraction as a whole percentage: rounded, negative or NaN as 0, capped at 2^32 − 1.
std::uint32_t percent_of_fraction(double fraction);
// The tonic's name, a letter and ♯ or ♭ when spelled with one.
std::string tonic_name(const TonalKey& key);

// On the capture page the frame's own two texts; on the workspace page the job, error
// or key on the left, and grid, speed and score zoom on the right.
StatusTexts compose_status(const WorkspaceFrameInput& frame, const EditorState& state);
// The kit's status bar with the id "dvk-status".
void show_status_bar(ui::Ui& ui, std::string left, std::string right);
void status_line(ui::Ui& ui, const WorkspaceFrameInput& frame, const EditorState& state);

}  // namespace dovrel
