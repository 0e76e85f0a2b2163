#pragma once
// The Colour section's display: a test tone through the saturation stage (one trace
// per recent stage level) on the left and its first twelve harmonics on the right.
// Dragging the left panel changes Drive, the right one Saturation mix.
//
// [ui thread]

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "fx/mixbus/patch.h"
#include "nattle/service/scope/saturation_curves.h"
#include "ostrel/i18n/catalog.h"
#include "ui/geometry.h"
#include "ui/response.h"
#include "views/editor_records.h"

namespace ui {
class Ui;
}  // namespace ui

namespace nattle::views {

using SaturationTraces = std::shared_ptr<const std::vector<SaturationCurve>>;
// The engine's saturation analysis of a patch at a sample rate. [ui thread]
using SaturationAnalysis =
    std::function<std::vector<SaturationCurve>(const fx::mixbus::Patch&, std::uint32_t rate)>;

// The engine's analysis over the recent stage levels of `levels` (borrowed: it must
// outlive the frame that uses it).
SaturationAnalysis engine_saturation_analysis(const LevelQueue& levels);

// What the display reads of the editor's frame.
struct ColourViewModel {
  const fx::mixbus::Patch& patch;
  ostrel::Language language = ostrel::Language::English;
  std::uint32_t sample_rate = 48000;
  std::uint64_t level_counter = 0;  // changes whenever the level history takes records
  SaturationAnalysis analyse;       // called only when the cached traces are stale
};

// The traces computed for one patch, rate and level-history counter.
struct TraceCacheEntry {
  fx::mixbus::Patch patch;
  std::uint32_t sample_rate = 0;
  std::uint64_t level_counter = 0;
  SaturationTraces traces;
};

// The cached traces under the parent's id and "colour.trace", analysed anew (and
// stored) when the patch, rate or counter differs from the entry's. Never null.
SaturationTraces colour_traces(ui::Ui& ui, const ColourViewModel& model);

// The harmonic 0..11 under x across a panel; none outside it.
std::optional<std::size_t> hovered_harmonic(ui::Rect panel, ui::Vec2 point) noexcept;

// A drag area of parameter `index` over `rect` (20 Drive, 22 Saturation mix): vertical
// drags move it by its range times 0.005 per point (0.0005 with Shift), unclamped; a
// double click sets its default.
ui::Response colour_drag_zone(ui::Ui& ui, const ColourViewModel& model, ui::Rect rect,
                              unsigned index, std::vector<EditorAction>& actions);

void colour_view(ui::Ui& ui, const ColourViewModel& model, ui::Rect rect,
                 std::vector<EditorAction>& actions);

}  // namespace nattle::views
