#pragma once
// The stem player's application menus (File, Playback, Stems, View, Help), the
// toolbar groups that issue the same commands, the stem colours and the toolbar's
// divider. Menus and groups hold no state: each pass they are rebuilt from the
// workspace model and append the user's command to the frame's list; only the few
// "direct" entries (zoom, layout, the dialog flags) change the workspace state at once.
//
// Each menu is described first as a list of entries (text, shortcut hint, enabled and
// checked rules, icon, what activating it does) and then drawn through the kit's menu
// rows, so the rules can be read without drawing.
//
// [ui thread] The pure functions (entries, stem_color, zoom steps) run anywhere.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/language.h"
#include "ostrel/components/button.h"
#include "ostrel/components/list_rows.h"
#include "ostrel/components/menu_item.h"
#include "ostrel/menu/behavior_state.h"
#include "ostrel/primitives/icon.h"
#include "state/editor/app_command.h"
#include "state/editor/painter.h"
#include "tamblin/chord_display.h"
#include "tamblin/loop_region.h"
#include "ui/geometry.h"
#include "ui/shortcut.h"

namespace ui {
class Ui;
}
namespace ostrel {
struct Theme;
}

namespace tamblin::views {

using editor::AppCommand;
using editor::CommandList;
using editor::WorkspaceModel;
using editor::WorkspaceState;

// What the menus and toolbar groups read each pass.
struct MenuFacts {
  bool song_loaded = false;      // a current audio path or audio metadata
  bool stems_available = false;  // not fallen back to the full mix, and a stem file set
  bool job_idle = true;
  bool playing = false;
  std::optional<LoopRegion> loop;
  double speed = 1.0;
  float pitch = 0.0f;
  bool chords_present = false;
  bool stem_waveforms_present = false;
  std::uint32_t appearance = 0;  // the packed appearance word
  ChordDisplay chord_display = ChordDisplay::Absolute;
  bool follow_playhead = true;
  base::Language language;
  std::span<const std::string> recent_files;
  bool hosted = true;
  bool companions = false;
  std::array<bool, 6> companion_loaded{};  // a stem's insert slot holds its companion
  bool host_language_locked = false;
  bool key_present = false;  // a detected key (the analysis' "Reanalyze" tip)
  bool separation_model_missing = false;
};

MenuFacts menu_facts(const WorkspaceModel& model);

// What activating an entry does besides (or instead of) appending its command.
enum class DirectAction : std::uint8_t {
  None,
  ResetZoom,     // timeline zoom 1.0, scroll 0
  ResetLayout,   // the default workspace layout
  OpenSettings,  // settings_open at once
  OpenAbout,     // about_open at once
};

struct MenuEntry {
  enum class Kind : std::uint8_t { Item, Separator, Submenu };
  Kind kind = Kind::Item;
  std::string label;
  std::optional<ui::KeyboardShortcut> shortcut;
  bool enabled = true;
  bool checked = false;
  ostrel::Icon icon = ostrel::Icon::None;
  std::optional<AppCommand> command;
  DirectAction direct = DirectAction::None;
  std::vector<MenuEntry> submenu;  // Kind::Submenu
};

std::vector<MenuEntry> file_menu_entries(const MenuFacts& facts);
std::vector<MenuEntry> recent_files_entries(const MenuFacts& facts);
std::vector<MenuEntry> playback_menu_entries(const MenuFacts& facts);
std::vector<MenuEntry> loop_menu_entries(const MenuFacts& facts);
std::vector<MenuEntry> speed_menu_entries(const MenuFacts& facts);
std::vector<MenuEntry> pitch_menu_entries(const MenuFacts& facts);
std::vector<MenuEntry> stems_menu_entries(const MenuFacts& facts);
std::vector<MenuEntry> view_menu_entries(const MenuFacts& facts);
std::vector<MenuEntry> help_menu_entries(const MenuFacts& facts);

// The popup menus of a plug-in insert, drawn with show_menu_entries. The master bus's:
// bypass (enabled while an insert is loaded, checked while bypassed) and unload. A
// stem's companion: re-sync, bypass (checked while bypassed), a separator, unload.
std::vector<MenuEntry> master_insert_menu_entries(base::Language language, bool loaded,
                                                  bool bypassed);
std::vector<MenuEntry> companion_insert_menu_entries(base::Language language, std::uint8_t stem,
                                                     bool bypassed);
// An insert's entries as kit menu rows inside a context menu; an activated row appends
// its command and closes the menu.
void show_insert_menu(ui::Ui& menu, std::span<const MenuEntry> entries, CommandList& commands);

// The five menus in the bar drawn in `ui` (the kit's menu bar and its keyboard
// navigation), each entry appending its command when activated in this pass.
void show_menus(ui::Ui& ui, const WorkspaceModel& model, CommandList& commands,
                WorkspaceState& workspace);

// One menu's body inside its popup (the Theme and menu context the kit's menu button
// hands over): the kit's menu style and aligned width, then the entries top to bottom,
// submenus through the kit's submenu rows.
struct MenuPopup {
  const ostrel::Theme& theme;
  const ostrel::MenuContext& context;
};
// `after` draws further rows of the program's own below the entries (the updater's).
void show_menu_entries(ui::Ui& ui, const MenuPopup& popup, std::span<const MenuEntry> entries,
                       CommandList& commands, WorkspaceState& workspace,
                       const std::function<void(ui::Ui&)>& after = {});
void file_menu(ui::Ui& ui, const MenuPopup& popup, const WorkspaceModel& model,
               CommandList& commands, WorkspaceState& workspace);
void playback_menu(ui::Ui& ui, const MenuPopup& popup, const WorkspaceModel& model,
                   CommandList& commands, WorkspaceState& workspace);
void stems_menu(ui::Ui& ui, const MenuPopup& popup, const WorkspaceModel& model,
                CommandList& commands, WorkspaceState& workspace);
void view_menu(ui::Ui& ui, const MenuPopup& popup, const WorkspaceModel& model,
               CommandList& commands, WorkspaceState& workspace);
// The Help menu's entries, then the model's "Software Update" row when it has one.
void help_menu(ui::Ui& ui, const MenuPopup& popup, const WorkspaceModel& model,
               CommandList& commands, WorkspaceState& workspace);

// A menu row; true when it was activated in this pass (a click, or a keyboard
// activation while the focus is shown). Activating any row closes the open menu.
bool add_item(ui::Ui& ui, const ostrel::MenuItem& item);
// A menu row that appends `command` when activated; otherwise the command is dropped.
void add_command_item(ui::Ui& ui, const ostrel::MenuItem& item, AppCommand command,
                      CommandList& commands);

// Carries out an entry's direct action on the workspace state.
void apply_direct_action(DirectAction action, WorkspaceState& workspace);

// ---- values the menus and groups share ----

// The stem's colour (kind 0..5) for a dark or light theme; kinds above 5 read as "other".
ui::Color32 stem_color(std::uint8_t stem, bool dark) noexcept;

// The zoom after one step in (x 1.4) or out (/ 1.4), within 1..24, and the scroll
// fraction then limited to 0..max(0, 1 - 1/zoom).
struct TimelineView {
  float zoom = 1.0f;
  float scroll = 0.0f;
};
TimelineView zoom_step(TimelineView view, bool zoom_in) noexcept;

// Where "Jump to Start / Loop A" goes: the loop start of an enabled loop, else 0.
std::uint64_t jump_target_ms(const std::optional<LoopRegion>& loop) noexcept;

// The appearance word with one byte replaced: byte 2 the appearance, byte 3 the accent.
std::uint32_t with_appearance_byte(std::uint32_t word, std::uint8_t appearance) noexcept;
std::uint32_t with_accent_byte(std::uint32_t word, std::uint8_t accent) noexcept;

// The Recent Files label of a path: the text after its last '/' or '\'.
std::string recent_file_label(std::string_view path);
// "+2 st", "-4 st", "0 st (Original)".
std::string pitch_preset_label(base::Language language, int semitones);

// ---- toolbar groups ----

// Facts the toolbar row decides for the groups it places.
struct ToolbarGroupFlags {
  bool compact = false;
  bool enabled = true;           // the transport and loop groups
  bool emphasise_play = false;   // the play button takes the primary style
  std::uint8_t width_class = 0;  // 0..6, larger when the row is narrower
};

void transport_group(ui::Ui& ui, const MenuFacts& facts, const ToolbarGroupFlags& flags,
                     CommandList& commands);
void loop_group(ui::Ui& ui, const MenuFacts& facts, const ToolbarGroupFlags& flags,
                CommandList& commands);
// Whether the stems and harmony buttons act: a song is loaded and no job runs.
bool stem_actions_enabled(const MenuFacts& facts) noexcept;
// The separate button's primary look: the group can act, nothing is separated yet and
// the model is there to separate with.
bool separation_emphasised(const MenuFacts& facts) noexcept;
// The stems and harmony buttons ("tmb-tb-analysis"), dimmed and inert unless
// stem_actions_enabled. The first separates ("6 Stems", the primary look while enabled)
// or separates again ("Re-separate", never emphasised); at width class 6 it is an icon
// button labelled with its hover text. The harmony hover text starts "Reanalyze · "
// once the song has chords or a key. `compact` picks the short labels; width classes
// up to 3 show icons.
void analysis_group(ui::Ui& ui, const MenuFacts& facts, const ToolbarGroupFlags& flags,
                    CommandList& commands);
// The follow, stacked, chord-notation and zoom controls over the timeline.
void timeline_view_group(ui::Ui& ui, const MenuFacts& facts, bool compact, std::uint8_t width_class,
                         CommandList& commands, WorkspaceState& workspace);

// A toolbar text button: Ghost at the Medium size (size class 2) with 12-point labels.
// The toolbar's level is measured with these, as they are drawn.
ostrel::Button toolbar_button(std::string label);

// The kit's toolbar divider.
using ostrel::toolbar_divider;

// ---- export dialog controls ----

using editor::ExportChoices;

// The stem's check box, labelled in the colour the dialog gives it; disabled when the
// stem has no file.
void export_stem_choice(ui::Ui& ui, base::Language language, ExportChoices& choices,
                        std::uint8_t stem, ui::Color32 label_colour, bool available);
// "Match Mixer" (the stems the mixer lets through now) and "All".
void export_stem_presets(ui::Ui& ui, base::Language language, ExportChoices& choices,
                         const std::array<bool, 6>& audible_stems);
// The trim check box; disabled without a loop region.
void export_trim_loop_row(ui::Ui& ui, base::Language language, ExportChoices& choices,
                          bool loop_exists);
// "Export…": sets the confirm flag; disabled unless exporting is allowed.
void export_footer(ui::Ui& ui, base::Language language, ExportChoices& choices, bool can_export);

// The zoom with one decimal in the language's number style and "×": "2.7×", "2,7×".
std::string zoom_value_text(base::Language language, float zoom);

}  // namespace tamblin::views
