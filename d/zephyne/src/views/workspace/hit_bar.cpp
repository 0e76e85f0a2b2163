/*
 * Draws the controls that edit the selected hits and turns their use into editor commands. Each
 * frame the selected ids are matched against the score's events; the first match supplies the
 * values shown, and an edit goes to the ids of all matches. Edits in the bar also write the new
 * value into the shared pen, while the two menu lists send the selection as it stands and leave
 * the pen alone. The pointers in the input are dereferenced without a check, so the caller has to
 * set them.
 */
#include "views/workspace/hit_bar.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "ostrel/components/icon_button.h"
#include "ostrel/components/select.h"
#include "ui/drag_value.h"
#include "ui/widgets.h"
#include "views/shell/catalog.h"

namespace zephyne::workspace {
namespace {

using onset::Articulation;
using onset::DrumPiece;
namespace cmd = editor::cmd;

constexpr float kItemSpacing = 6.0f;
constexpr float kActionSpacing = 4.0f;
constexpr float kPieceListWidth = 114.0f;
constexpr float kArticulationListWidth = 96.0f;
constexpr double kMinVelocity = 1.0, kMaxVelocity = 127.0;

// Indexed by the numeric value of Articulation, so the order must match the enumerators. The list
// and the menu also cast a position in this array back to the enum.
constexpr std::array<std::string_view, onset::kArticulationCount> kArticulationKeys{
    "art.normal",    "art.ghost", "art.accent", "art.rimshot",
    "art.sidestick", "art.bell",  "art.choke"};

std::string_view text(const HitBarInput& in, std::string_view key) {
  return zephyne_text(in.language, key);
}

// Copies the ids in the order of the hits, so the result no longer depends on the events behind
// the pointers.
std::vector<std::string> ids_of(std::span<const onset::DrumScoreEvent* const> hits) {
  std::vector<std::string> ids;
  for (const onset::DrumScoreEvent* e : hits) ids.push_back(e->id);
  return ids;
}

// The pen changes at once, the hits when the pushed command is carried out.
void set_piece(const HitBarInput& in, const std::vector<std::string>& ids, DrumPiece piece) {
  in.pen->piece = piece;
  in.commands->push_back(cmd::SetHitsPiece{ids, piece});
}

void set_articulation(const HitBarInput& in, const std::vector<std::string>& ids,
                      Articulation articulation) {
  in.pen->articulation = articulation;
  in.commands->push_back(cmd::SetHitsArticulation{ids, articulation});
}

void piece_list(ui::Ui& ui, const HitBarInput& in, const onset::DrumScoreEvent& ref,
                const std::vector<std::string>& ids) {
  std::vector<ostrel::SelectOption> options;
  for (DrumPiece p : kHitBarPieces)
    options.push_back({.label = std::string(text(in, onset::piece_info(p).label_key))});
  // A piece that is not in the list falls back to index 0, the kick; a snare gives index 1.
  const auto found = std::ranges::find(kHitBarPieces, ref.piece);
  std::size_t index =
      found == kHitBarPieces.end() ? 0 : static_cast<std::size_t>(found - kHitBarPieces.begin());
  // The command goes out only on a reported change, so the fallback index by itself edits nothing.
  if (ostrel::Select("zephyne-hit-piece")
          .min_width(kPieceListWidth)
          .show_index(ui, index, options)
          .changed)
    set_piece(in, ids, kHitBarPieces[index]);
}

void articulation_list(ui::Ui& ui, const HitBarInput& in, const onset::DrumScoreEvent& ref,
                       const std::vector<std::string>& ids) {
  std::vector<ostrel::SelectOption> options;
  for (std::string_view key : kArticulationKeys)
    options.push_back({.label = std::string(text(in, key))});
  // The enum value is the list index here; no search is needed, unlike for pieces.
  std::size_t index = static_cast<std::size_t>(ref.articulation);
  if (ostrel::Select("zephyne-hit-articulation")
          .min_width(kArticulationListWidth)
          .show_index(ui, index, options)
          .changed)
    set_articulation(in, ids, static_cast<Articulation>(index));
}

void velocity_control(ui::Ui& ui, const HitBarInput& in, const onset::DrumScoreEvent& ref,
                      const std::vector<std::string>& ids) {
  ui::label(ui, fmt::format("{} {}", text(in, "insp.velocity"), dynamic_mark(ref.velocity)));
  double velocity = ref.velocity;
  const ui::Response r = ui::DragValue(ui.make_id("zephyne-hit-velocity"), velocity)
                             .range(kMinVelocity, kMaxVelocity)
                             .max_decimals(0)
                             .show(ui);
  if (!r.changed) return;
  // Clamping comes before the cast because a double outside 0 to 255 has no defined conversion to
  // uint8_t. The cast drops a fraction: 99.6 would become 99.
  const auto v = static_cast<std::uint8_t>(std::clamp(velocity, kMinVelocity, kMaxVelocity));
  in.pen->velocity = v;
  in.commands->push_back(cmd::SetHitsVelocity{ids, v});
}

}  // namespace

// The value is not range-checked, so it must be one of the enumerators.
std::string_view articulation_key(Articulation articulation) noexcept {
  return kArticulationKeys[static_cast<std::size_t>(articulation)];
}

// The bounds are inclusive and tested in ascending order: 76 is "mp", 77 is "mf", and 0 also gives
// "pp".
std::string_view dynamic_mark(std::uint8_t v) noexcept {
  if (v <= 32) return "pp";
  if (v <= 54) return "p";
  if (v <= 76) return "mp";
  if (v <= 96) return "mf";
  if (v <= 114) return "f";
  return "ff";
}

// The pointers refer into the session's score, so they hold only as long as its event list is left
// unchanged. Looping over the events rather than the ids gives score order, lists a hit once even
// if its id is selected twice, and drops ids the score no longer has.
std::vector<const onset::DrumScoreEvent*> selected_hits(const DrumSession& session,
                                                        std::span<const std::string> selection) {
  std::vector<const onset::DrumScoreEvent*> out;
  if (!session.score) return out;
  for (const onset::DrumScoreEvent& e : session.score->events)
    if (std::ranges::find(selection, e.id) != selection.end()) out.push_back(&e);
  return out;
}

std::string selection_text(const DrumSession& session,
                           std::span<const onset::DrumScoreEvent* const> hits) {
  // Zero hits also take this path and read "0×"; past it, front() is valid.
  if (hits.size() != 1) return fmt::format("{}×", hits.size());
  const BarBeat at = session.bar_beat_at(hits.front()->timestampMs);
  return fmt::format("B{}·{:.1f}", at.bar, at.beat);
}

void hit_bar(ui::Ui& ui, const HitBarInput& in) {
  const auto hits = selected_hits(*in.session, *in.selection);
  if (hits.empty()) return;
  // The first hit in score order stands for the whole selection, even when the others have
  // different values.
  const onset::DrumScoreEvent& ref = *hits.front();
  const std::vector<std::string> ids = ids_of(hits);
  // Measured before the row is opened, so it is the width of the whole bar; exactly 260 points
  // hides the buttons.
  const bool nudges = ui.available_size().x > kNudgeMinWidth;
  ui.horizontal([&](ui::Ui& row) {
    row.style_mut().spacing.item_spacing.x = kItemSpacing;
    ui::label(row, selection_text(*in.session, hits));
    piece_list(row, in, ref, ids);
    articulation_list(row, in, ref, ids);
    velocity_control(row, in, ref, ids);
    if (!nudges) return;
    if (ui::button(row, "◀").clicked()) in.commands->push_back(cmd::NudgeHits{ids, -in.nudge_ms});
    if (ui::button(row, "▶").clicked()) in.commands->push_back(cmd::NudgeHits{ids, in.nudge_ms});
  });
}

// Unlike the bar, this row is drawn even when no selected hit is in the score.
void hit_actions_row(ui::Ui& ui, const HitBarInput& in) {
  const auto hits = selected_hits(*in.session, *in.selection);
  const std::vector<std::string> ids = ids_of(hits);
  ui.horizontal([&](ui::Ui& row) {
    row.style_mut().spacing.item_spacing.x = kActionSpacing;
    using ostrel::Icon;
    // Closing empties the caller's selection directly, with no command.
    if (ostrel::IconButton(Icon::Close, std::string(text(in, "common.close"))).show(row).clicked())
      in.selection->clear();
    if (ostrel::IconButton(Icon::Trash, std::string(text(in, "insp.delete"))).show(row).clicked())
      in.commands->push_back(cmd::DeleteHits{ids});
    if (ostrel::IconButton(Icon::Copy, std::string(text(in, "insp.duplicate"))).show(row).clicked())
      in.commands->push_back(cmd::DuplicateHits{ids});
    // Sends the first hit's piece, articulation and velocity as a SetPen command. The empty test
    // comes after the click test, so the button is drawn in either case and front() is never read
    // on an empty list.
    if (ostrel::IconButton(Icon::Headphones, std::string(text(in, "insp.audition")))
            .show(row)
            .clicked() &&
        !hits.empty())
      in.commands->push_back(
          cmd::SetPen{hits.front()->piece, hits.front()->articulation, hits.front()->velocity});
  });
}

// Returns at the first clicked button, so the buttons after it are not drawn in that frame.
bool piece_menu_items(ui::Ui& ui, const HitBarInput& in) {
  for (DrumPiece p : kHitBarPieces)
    if (ui::button(ui, text(in, onset::piece_info(p).label_key)).clicked()) {
      in.commands->push_back(cmd::SetHitsPiece{*in.selection, p});
      return true;
    }
  return false;
}

bool articulation_menu_items(ui::Ui& ui, const HitBarInput& in) {
  for (std::size_t i = 0; i < kArticulationKeys.size(); ++i)
    if (ui::button(ui, text(in, kArticulationKeys[i])).clicked()) {
      in.commands->push_back(cmd::SetHitsArticulation{*in.selection, static_cast<Articulation>(i)});
      return true;
    }
  return false;
}

}  // namespace zephyne::workspace
