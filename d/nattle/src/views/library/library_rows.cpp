// The row kinds of the library list, the options menu of a user preset and the
// section header.

#include <algorithm>
#include <array>

#include "base/u128.h"
#include "fx/mixbus/patch.h"
#include "nattle/components/copy.h"
#include "nattle/views/memory_keys.h"
#include "nattle/views/palette.h"
#include "ostrel/components/menu_item.h"
#include "ostrel/primitives/text.h"
#include "ostrel/state/kit_memory.h"
#include "ostrel/studio/analysis/library_row.h"
#include "ostrel/studio/analysis/panel.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/menu.h"
#include "ui/ui.h"
#include "views/library/library_parts.h"

namespace nattle::views::library {
namespace {

// The factory recipe's genre column.
unsigned genre_of(std::uint8_t index) {
  // The index goes into the recipe table unchecked, so it must be a valid recipe position. The
  // profile read here is the number genre_colours switches on.
  return fx::mixbus::factory_recipes()[index].profile;
}

// The two graph colours of a row; factory_row_spec hands them on as graph_a and graph_b.
struct ColourPair {
  ui::Color32 first, second;
};

// Numbers outside the listed cases, such as 2, 3 and 9, take the blue and violet pair, so an
// unlisted genre still gets colours.
ColourPair genre_colours(const LibraryPalette& p, unsigned genre) {
  switch (genre) {
    case 0:  // Pop
    case 4:  // Soul
    case 6:  // Score
      return {p.violet, p.ember};
    case 1:   // Rock
    case 7:   // Heavy
    case 10:  // Drums
      return {p.ember, p.amber};
    case 5:   // Acoustic
    case 8:   // Jazz
    case 11:  // Repair
      return {p.teal, p.blue};
    default:  // Club, Beats, Electronic
      return {p.blue, p.violet};
  }
}

std::string catalog_text(const LibraryView& view, std::string_view key) {
  return std::string(components::nattle_catalog(view.language).text(key));
}

// Every entry equal to `value` removed when present, else `value` appended.
template <class T>
void toggle_favourite(std::vector<T>& list, const T& value) {
  // Duplicates go together, so one click clears a star fully: toggling 3 in {3, 7, 3} leaves {7},
  // and toggling it again gives {7, 3}. New stars go last, which keeps the list in the order of
  // starring.
  if (std::ranges::find(list, value) != list.end())
    std::erase(list, value);
  else
    list.push_back(value);
}

}  // namespace

LibraryPalette library_palette(bool dark) {
  const StagePalette p = stage_palette(dark);
  // The values are matched to the struct's members by position, so the order here must stay ember,
  // teal, blue, violet, amber.
  return {p[StagePalette::kRedOrange], p[StagePalette::kTeal], p[StagePalette::kBlue],
          p[StagePalette::kViolet], p[StagePalette::kAmber]};
}

// Each list is replaced only when its own read yields a value; otherwise the state keeps what it
// held. The factory and user lists are read independently of each other.
void load_favourites(ui::Context& ctx, LibraryState& state) {
  if (auto stars = starred_factory_sounds_in_order(ctx)) state.favorite_factory = std::move(*stars);
  if (auto stars =
          ostrel::state::read<std::vector<std::string>>(ctx, ui::Id::from(keys::kVoiceStars)))
    state.favorite_user = std::move(*stars);
}

std::string user_preset_key(const base::Uuid& id) {
  // The cast must come before the shift, because shifting a 64-bit value by 64 is undefined. With
  // high 1 and low 5 the key is 18446744073709551621.
  const unsigned __int128 key = (static_cast<unsigned __int128>(id.high) << 64) | id.low;
  return base::u128_to_string(key);
}

std::array<float, kResponsePoints> preset_response_thumbnail(ui::Ui& ui, std::uint32_t sample_rate,
                                                             ui::Id base_id,
                                                             const fx::mixbus::Patch& patch) {
  return response_curve_cached(ui.ctx(), base_id, sample_rate, patch);
}

ostrel::studio::LibraryRowSpec factory_row_spec(const LibraryView& view, const LibraryState& state,
                                                const LibraryPalette& palette, std::uint8_t index,
                                                RowStyle style) {
  const bool current = view.factory_origin == index;
  const ColourPair pair = style == RowStyle::Suggested ? ColourPair{palette.blue, palette.teal}
                                                       : genre_colours(palette, genre_of(index));
  ostrel::studio::LibraryRowSpec spec;
  // The sound the program came from is violet in both styles; other rows are ember in the list and
  // teal among the suggestions.
  spec.colour = current ? palette.violet : style == RowStyle::List ? palette.ember : palette.teal;
  spec.action_icon = ostrel::Icon::Star;
  spec.action_hover_text = catalog_text(view, text::kFavorites);
  spec.action_state =
      std::ranges::find(state.favorite_factory, index) != state.favorite_factory.end()
          ? ostrel::studio::kRowActionOn
          : ostrel::studio::kRowActionOff;
  // The style is part of the seed so that one sound drawn in both styles gets two ids: index 5
  // adds 5 then 0 in the list, and 5 then 1 as a suggestion.
  spec.id_seed =
      ui::Id::from("row").with_index(index).with_index(static_cast<std::uint64_t>(style)).value();
  spec.label = std::string(fx::mixbus::factory_recipes()[index].name);
  spec.graph_mode = 1;
  spec.graph_a = pair.first;
  spec.graph_b = pair.second;
  // A marked sound is highlighted as well but keeps the colour of its style, since only the origin
  // turns a row violet.
  spec.selected = current || view.marked_factory == index;
  spec.swatch = 1;
  return spec;
}

void factory_preset_row(ui::Ui& ui, const RowContext& rc, std::uint8_t index, RowStyle style) {
  // The id leaves out the style, so a list row and a suggested row of the same sound ask for the
  // same cached curve.
  const auto curve =
      preset_response_thumbnail(ui, rc.view.sample_rate, ui::Id::from("preset").with_index(index),
                                fx::mixbus::factory_patches()[index]);
  ostrel::studio::LibraryRowSpec spec =
      factory_row_spec(rc.view, rc.state, rc.palette, index, style);
  spec.points = curve;
  const ostrel::studio::LibraryRowResponse row = ostrel::studio::library_row(spec, ui);
  // A click on the row only queues the load as an action, while the star below changes the state
  // at once.
  if (row.row.clicked())
    rc.actions.push_back(EditorAction::edit_program(ProgramCommand::load_factory_sound(index)));
  if (row.action && row.action->clicked()) {
    toggle_favourite(rc.state.favorite_factory, index);
    // Written straight after the toggle; otherwise load_favourites could bring back the list from
    // before the click.
    store_starred_factory_sounds(ui.ctx(), rc.state.favorite_factory);
  }
}

void preset_options_menu(ui::Ui& ui, const RowContext& rc, const LibraryEntry& preset) {
  // The star is keyed by the id alone, so it stays with a preset whose revision changes. The
  // dialogs below are given preset.key() instead.
  const std::string key = user_preset_key(preset.id);
  ostrel::MenuItem star = ostrel::menu_item_label(catalog_text(rc.view, text::kFavorites));
  star.icon = ostrel::Icon::Star;
  star.checked = std::ranges::find(rc.state.favorite_user, key) != rc.state.favorite_user.end();
  if (star.show(ui).clicked()) {
    toggle_favourite(rc.state.favorite_user, key);
    ostrel::state::write(ui.ctx(), ui::Id::from(keys::kVoiceStars), rc.state.favorite_user);
    ui.ctx().close_popup();
  }
  struct Command {
    std::string_view label;
    ostrel::Icon icon;
    PresetDialogKind dialog;
    bool destructive;
  };
  constexpr Command kCommands[] = {
      {text::kRename, ostrel::Icon::Pencil, PresetDialogKind::Rename, false},
      {text::kOverwrite, ostrel::Icon::Save, PresetDialogKind::Replace, false},
      {text::kDelete, ostrel::Icon::Trash, PresetDialogKind::Remove, true},
  };
  for (const Command& command : kCommands) {
    ostrel::MenuItem item = ostrel::menu_item_label(catalog_text(rc.view, command.label));
    item.icon = command.icon;
    item.destructive = command.destructive;
    // The lock disables these three entries but not the star above. A click counts only on an
    // enabled item, and it queues a dialog rather than changing the preset here.
    item.enabled = !rc.view.preset_lock;
    if (item.show(ui).clicked() && item.enabled) {
      rc.actions.push_back(EditorAction::open_preset_dialog({command.dialog, preset.key()}));
      ui.ctx().close_popup();
    }
  }
}

void user_preset_row(ui::Ui& ui, const RowContext& rc, const LibraryEntry& preset) {
  // The revision is part of the identity, so a preset with new content under a new revision asks
  // for a curve under a new id instead of the earlier one. The same identity seeds the row's own
  // id.
  const ui::Id identity = ui::Id::from("custom")
                              .with_index(preset.id.high)
                              .with_index(preset.id.low)
                              .with_index(preset.revision.high)
                              .with_index(preset.revision.low);
  const auto curve = preset_response_thumbnail(ui, rc.view.sample_rate, identity, preset.patch);
  ostrel::studio::LibraryRowSpec spec;
  spec.colour = rc.palette.violet;
  spec.action_icon = ostrel::Icon::MoreHorizontal;
  spec.action_hover_text = catalog_text(rc.view, text::kPresetOptions);
  spec.action_state = ostrel::studio::kRowActionOff;
  spec.id_seed = identity.value();
  spec.label = preset.name;
  spec.points = curve;
  spec.selected = rc.view.current_user == preset.id;
  spec.swatch = 1;
  const ostrel::studio::LibraryRowResponse row = ostrel::studio::library_row(spec, ui);
  if (row.row.clicked()) rc.actions.push_back(EditorAction::apply_preset(preset.key()));
  // Captures by reference, so it must not be kept beyond this call. The button's popup and the
  // row's context menu share it and offer the same entries.
  const auto menu = [&](ui::Ui& content) { preset_options_menu(content, rc, preset); };
  if (row.action) {
    if (row.action->clicked()) ui.ctx().toggle_popup(row.action->id.with("popup"));
    ui::menu_popup(ui, *row.action, menu);
  }
  ui::context_menu(row.row, menu);
}

std::uint32_t section_tone(const ostrel::Catalog& catalog, std::string_view title) {
  constexpr std::uint32_t kMyPresetsTone = 4;
  // Titles are compared as localized text, so the title must come from a catalog of the same
  // language; one that matches nothing falls through to 4. Genre 3 also gives 4 and so looks like
  // "My presets".
  if (title == catalog.text(text::kSuggested)) return 0;
  for (unsigned g = 0; g < kGenreCount; ++g)
    if (title == components::localized_genre_name(catalog, g)) return g + 1;
  return kMyPresetsTone;
}

void library_section_header(ui::Ui& ui, const LibraryView& view, std::string_view title,
                            std::uint32_t count) {
  const ostrel::Catalog catalog = components::nattle_catalog(view.language);
  // The count is shown without decimals; as a float it is exact up to 16,777,216.
  paint_section_header(
      ui, title, components::format_number_localized(view.language, static_cast<float>(count), 0),
      section_tone(catalog, title));
}

}  // namespace nattle::views::library
