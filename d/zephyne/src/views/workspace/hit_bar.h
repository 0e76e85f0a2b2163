#pragma once
// The hit bar: the inspector row over the score that edits the selected hits (piece,
// articulation, velocity, nudge) and its actions (close, delete, duplicate, hear), and
// the piece and articulation lists the canvas's context menu shows. Nothing here
// changes the score: it pushes editor commands. [ui thread]

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/language.h"
#include "onset/drum_score.h"
#include "state/editor/editor_command.h"
#include "ui/ui.h"
#include "views/score/interact/pen.h"
#include "zephyne/domain/session.h"

namespace zephyne::workspace {

// The pieces in list order: hands and cymbals, then the toms from high to low.
inline constexpr std::array<onset::DrumPiece, onset::kDrumPieceCount> kHitBarPieces{
    onset::DrumPiece::kick,     onset::DrumPiece::snare,     onset::DrumPiece::closed_hat,
    onset::DrumPiece::open_hat, onset::DrumPiece::pedal_hat, onset::DrumPiece::ride,
    onset::DrumPiece::crash,    onset::DrumPiece::high_tom,  onset::DrumPiece::mid_tom,
    onset::DrumPiece::low_tom};

// The catalog key of an articulation's name ("art.normal" ...).
std::string_view articulation_key(onset::Articulation articulation) noexcept;
// "pp" up to 32, "p", "mp", "mf", "f", "ff" from 115.
std::string_view dynamic_mark(std::uint8_t velocity) noexcept;

// The score's hits whose ids are selected, in score order.
std::vector<const onset::DrumScoreEvent*> selected_hits(const DrumSession& session,
                                                        std::span<const std::string> selection);
// "B3·2.5" for one hit (bar and beat of its time), "4×" for several.
std::string selection_text(const DrumSession& session,
                           std::span<const onset::DrumScoreEvent* const> hits);
// The nudge buttons need more than this width.
inline constexpr float kNudgeMinWidth = 260.0f;

struct HitBarInput {
  const DrumSession* session = nullptr;
  base::Language language = base::Language::English;
  std::vector<std::string>* selection = nullptr;  // the close button empties it
  score::Pen* pen = nullptr;
  std::int64_t nudge_ms = 10;
  std::vector<editor::EditorCommand>* commands = nullptr;
};

// The inspector row; nothing while no selected hit is in the score.
void hit_bar(ui::Ui& ui, const HitBarInput& in);
// Close, Delete, Duplicate and Hear.
void hit_actions_row(ui::Ui& ui, const HitBarInput& in);
// One button per piece or articulation; true when one was chosen (the menu closes).
bool piece_menu_items(ui::Ui& ui, const HitBarInput& in);
bool articulation_menu_items(ui::Ui& ui, const HitBarInput& in);

}  // namespace zephyne::workspace
