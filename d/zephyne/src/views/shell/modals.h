#pragma once
// The one dialog the editor state asks for, drawn after the page: the about dialog with
// the notation legend, the keyboard shortcuts, or the tempo and time signature dialog.
// A choice becomes an editor command or a change of the open dialog; nothing here
// touches the score.
//
// [ui thread]

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/language.h"
#include "onset/drum_score.h"
#include "ostrel/dialogs/shortcuts.h"
#include "state/editor/editor_state.h"
#include "ui/ui.h"

namespace zephyne::editor {

inline constexpr float kAboutWidth = 620.0f;
inline constexpr float kShortcutsWidth = 620.0f;
inline constexpr float kTempoDialogWidth = 440.0f;
inline constexpr float kTempoMin = static_cast<float>(onset::kDrumScoreEditTempoRange.lowest);
inline constexpr float kTempoMax = static_cast<float>(onset::kDrumScoreEditTempoRange.highest);

// One cell of the notation legend: the piece's name in the language, its two-letter
// code and where its notehead sits on the staff (both English).
struct LegendCell {
  onset::DrumPiece piece;
  std::string name;
  std::string_view code;
  std::string_view position;
};
using LegendColumns = std::array<std::array<LegendCell, 5>, 2>;
// The two columns, top to bottom: crash to high tom, then mid tom to pedal hi-hat.
LegendColumns notation_legend(base::Language language);

// The two groups of the shortcut table (English only; nothing binds these keys).
std::vector<ostrel::ShortcutCategory> shortcut_table();

// The quick tempo buttons and the meter buttons of the tempo dialog.
inline constexpr std::array<float, 5> kQuickTempos{80.0f, 96.0f, 106.0f, 120.0f, 140.0f};
inline constexpr std::array<onset::TimeSignature, 6> kMeterChoices{
    {{4, 4}, {3, 4}, {6, 8}, {5, 4}, {7, 8}, {12, 8}}};

enum class TempoDialogChoice : std::uint8_t { none, apply, cancel };

// The body: the BPM label and row, the meter label and buttons.
void tempo_dialog_body(ui::Ui& ui, TempoDialogValues& values, base::Language language);
// The number field (40..260, step 1, 120 wide), "BPM" and the quick buttons; true when
// the BPM changed.
bool bpm_field_row(ui::Ui& ui, float& bpm, base::Language language);
// The six meters; true when one was chosen.
bool meter_buttons(ui::Ui& ui, std::uint8_t& numerator, std::uint8_t& denominator);
TempoDialogChoice tempo_dialog_footer(ui::Ui& ui, base::Language language);
// The command Apply sends: the BPM clamped to 40..260 (not finite: 120) and the meter.
cmd::SetTempoMeter tempo_apply_command(const TempoDialogValues& values) noexcept;

// One frame of the open dialog; closing sets the dialog to none, the about dialog's
// shortcuts action replaces it with the shortcuts dialog.
void modal_host(ui::Ui& ui, EditorState& state, std::vector<EditorCommand>& out);

}  // namespace zephyne::editor
