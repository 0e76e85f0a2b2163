#pragma once
// The dynamics display of the Dynamics and Limit sections: the last three or six
// seconds of level before and after the chain with the compressor's or limiter's gain
// reduction, the threshold fader with its transfer curve (Dynamics) or the draggable
// ceiling line (Limit). Edits leave as actions.
//
// [ui thread]

#include <cstddef>
#include <string>
#include <vector>

#include "fx/mixbus/mix_chain.h"
#include "fx/mixbus/patch.h"
#include "nattle/service/scope/scope_service.h"
#include "ostrel/i18n/catalog.h"
#include "ui/geometry.h"
#include "views/editor_records.h"

namespace ui {
class Ui;
}  // namespace ui

namespace nattle::views {

enum class DynamicsMode { Compressor, Limiter };

// What the display reads of the editor's frame.
struct DynamicsViewModel {
  const fx::mixbus::Patch& patch;
  ostrel::Language language = ostrel::Language::English;
  const LevelQueue* history = nullptr;  // oldest first; none reads as empty
  fx::mixbus::MeterReading meters{};    // the live reductions and detector level
  DynamicsMode mode = DynamicsMode::Compressor;
};

// History columns across a plot `width` points wide: 300 under 380 points, else 600
// (100 columns are one second).
std::size_t dynamics_columns(float width) noexcept;
// The header's value: "0.0" under 0.05 dB of reduction, else U+2212 and the amount.
std::string gain_reduction_text(ostrel::Language language, float reduction_db);

// The level and reduction axes of a history plot.
struct DynamicsAxes {
  ui::Rect plot;
  // -48 dB at the bottom, 0 dB at 76 % of the height; non-finite reads -48 dB.
  float level_y(float level_db) const noexcept;
  // 0 dB at the top, 12 dB and more at 52 % of the height hanging from it.
  float reduction_y(float reduction_db) const noexcept;
};

void dynamics_view(ui::Ui& ui, ui::Rect area, const DynamicsViewModel& model,
                   std::vector<EditorAction>& actions);

}  // namespace nattle::views
