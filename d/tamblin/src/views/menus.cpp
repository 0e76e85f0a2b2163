/*
 * Describes the editor's menus as lists of entries, draws those lists, and turns clicks into
 * queued commands or immediate workspace changes. Each pass, menu_facts condenses the workspace
 * model into plain values, the builders turn these into rows with enabled and checked flags, and
 * show_menu_entries renders them recursively. The toolbar groups draw their buttons from the same
 * facts and push the same command types, so both surfaces follow shared rules such as the jump
 * target. Commands collect in a list for the caller, while zoom, scroll and dialog flags are
 * written straight to the workspace. The export controls at the end edit the choices of the export
 * dialog in the same immediate style.
 */
#include "views/menus.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "i18n/catalog.h"
#include "ostrel/components/button.h"
#include "ostrel/components/icon_button.h"
#include "ostrel/components/list_rows.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/menu/behavior_bar.h"
#include "ostrel/menu/behavior_keyboard.h"
#include "ostrel/menu/behavior_menu.h"
#include "ostrel/menu/menu_style.h"
#include "ostrel/theme/theme.h"
#include "state/editor/preferences.h"
#include "tamblin/config_files.h"
#include "tamblin/language.h"
#include "ui/area.h"
#include "ui/containers.h"
#include "ui/menu.h"
#include "ui/painter.h"
#include "ui/ui.h"
#include "ui/widgets.h"
#include "views/status_line.h"

namespace tamblin::views {
namespace {

using namespace editor::command;
using Kind = MenuEntry::Kind;

// Zoom moves by a constant ratio, so each step looks equally large. From 1.0, nine steps in reach
// about 20.7 and the tenth is cut off at the maximum of 24.
constexpr float kZoomStep = 1.4f;
constexpr float kMaxZoom = 24.0f;

// Starts from the command modifier alone and then sets shift explicitly, so save and save-as can
// share one key.
constexpr ui::KeyboardShortcut ctrl(ui::Key key, bool shift = false) {
  ui::Modifiers m = ui::Modifiers::command_only();
  m.shift = shift;
  return {m, key};
}
// For single-key shortcuts, which carry no modifier at all.
constexpr ui::KeyboardShortcut plain(ui::Key key) {
  return {ui::Modifiers::none(), key};
}

struct Texts {
  base::Language language;
  std::string operator()(std::string_view key) const {
    return std::string(tamblin_text(language, key));
  }
};

// A row without a command is valid: it is either a disabled notice or a row whose effect is set
// afterwards through its `direct` field.
MenuEntry item(std::string label, ostrel::Icon icon, std::optional<AppCommand> command,
               bool enabled = true) {
  MenuEntry e;
  e.label = std::move(label);
  e.icon = icon;
  e.command = std::move(command);
  e.enabled = enabled;
  return e;
}
MenuEntry separator() {
  MenuEntry e;
  e.kind = Kind::Separator;
  return e;
}
MenuEntry submenu(std::string label, std::vector<MenuEntry> rows) {
  MenuEntry e;
  e.kind = Kind::Submenu;
  e.label = std::move(label);
  e.submenu = std::move(rows);
  return e;
}
// Takes and returns the entry by value so that it can wrap an item() call in place.
MenuEntry with_shortcut(MenuEntry e, ui::KeyboardShortcut shortcut) {
  e.shortcut = shortcut;
  return e;
}

// False both without a region and with one that is switched off. Clearing a loop tests for the
// region itself instead, because a disabled region can still be removed.
bool loop_enabled(const std::optional<LoopRegion>& loop) {
  return loop && loop->enabled;
}

// Each group sits in a kit frame with a 2-point margin on every side.
void group_frame(ui::Ui& ui, std::string_view id, bool enabled,
                 const std::function<void(ui::Ui&)>& add) {
  ui::Frame frame;
  frame.inner_margin = ui::Margin::same(2.0f);
  // The id scope keeps widgets in one toolbar group from sharing ids with those in another. The
  // enabled flag wraps the whole row, so every control that `add` draws is disabled together.
  ui.push_id(id, [&](ui::Ui& scoped) {
    frame.show(scoped, [&](ui::Ui& inner) {
      inner.horizontal([&](ui::Ui& row) { row.add_enabled_ui(enabled, add); });
    });
  });
}

// A text button with a hover text (the button itself has none).
bool text_button(ui::Ui& ui, ostrel::Button button, std::string_view hover) {
  const ui::Response r = button.show(ui);
  if (!hover.empty()) ui::show_tooltip_text(r, hover);
  return r.clicked();
}

// The toolbar's labels: 12 points in the kit's button face.
const ui::FontId kToolbarFont{12.0f, "ostrel-button"};

// The toolbar's emphasised button, at the toolbar buttons' size.
ostrel::Button toolbar_primary(std::string label) {
  // Font and size match toolbar_button, so a button can switch between emphasised and ordinary
  // without changing its type size.
  return ostrel::Button::primary(std::move(label))
      .with_font(kToolbarFont)
      .size(ostrel::ButtonSize::Medium);
}

}  // namespace

ostrel::Button toolbar_button(std::string label) {
  return ostrel::Button::ghost(std::move(label))
      .with_font(kToolbarFont)
      .size(ostrel::ButtonSize::Medium);
}

MenuFacts menu_facts(const WorkspaceModel& model) {
  MenuFacts f;
  // Without a snapshot the song-related facts keep the defaults of MenuFacts, while the model-wide
  // ones further down are still filled in.
  if (model.snapshot) {
    const PracticeSession& s = model.snapshot->session;
    // Either an audio path or metadata counts as a loaded song, the same test the tempo display
    // applies.
    f.song_loaded = s.currentAudioPath.has_value() || s.audioMetadata.has_value();
    // Stale stems count as unavailable even if their files are present, so the menus offer a first
    // separation rather than a repeat.
    f.stems_available = !s.stemsStale && s.stemPaths.any_present();
    f.playing = s.playerState.playing;
    f.loop = s.loopRegion;
    f.speed = s.speedFactor;
    f.pitch = s.pitchShift;
    f.chords_present = s.chordTimeline && !s.chordTimeline->empty();
    f.stem_waveforms_present = static_cast<bool>(s.stemOverviews);
    f.key_present = s.keySignature.has_value();
  }
  // The presence of a job text is what marks a running job; its content is not looked at.
  f.job_idle = !model.job_text.has_value();
  f.appearance = model.appearance;
  f.chord_display = model.chord_display;
  f.follow_playhead = model.follow_playhead;
  f.language = model.language;
  f.recent_files = model.recent_files;
  f.hosted = model.hosted;
  f.separation_model_missing = model.separation_model_missing;
  // Companions are offered outside a host only. Settling this here means the other code can test
  // one flag.
  f.companions = model.companions && !model.hosted;
  // The slots are matched by position, so insert_slots needs at least as many entries as
  // companion_loaded.
  for (std::size_t k = 0; k < f.companion_loaded.size(); ++k)
    f.companion_loaded[k] = model.insert_slots[k].loaded;
  f.host_language_locked = model.host_language_locked;
  return f;
}

std::string recent_file_label(std::string_view path) {
  // Accepts both separators, since a stored path may use either: "C:\Songs\take.wav" and
  // "/songs/take.wav" both give "take.wav". A path with no separator is returned whole, and one
  // that ends in a separator gives an empty label.
  const std::size_t cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string pitch_preset_label(base::Language language, int semitones) {
  const Texts text{language};
  // Zero is handled apart because the signed format would print "+0". Other steps always show
  // their sign, as in "+2" or "-4", followed by the unit.
  if (semitones == 0) return fmt::format("0 {} ({})", text("unit.semitone"), text("oled.original"));
  return fmt::format("{:+d} {}", semitones, text("unit.semitone"));
}

std::vector<MenuEntry> recent_files_entries(const MenuFacts& f) {
  std::vector<MenuEntry> rows;
  for (const std::string& path : f.recent_files) {
    // The path decides which command the row carries, so a project is opened as a project and
    // anything else as audio. Rows keep the order of recent_files and are disabled while a job
    // runs.
    const bool project = is_project_file(std::filesystem::path(path));
    rows.push_back(item(
        recent_file_label(path), project ? ostrel::Icon::FileCode : ostrel::Icon::FileAudio,
        project ? AppCommand(OpenProjectPath{path}) : AppCommand(OpenAudioPath{path}), f.job_idle));
  }
  // An empty list still yields one disabled row, so the submenu opens with an explanation instead
  // of nothing.
  if (rows.empty())
    rows.push_back(
        item(Texts{f.language}("menu.recent_empty"), ostrel::Icon::Clock, std::nullopt, false));
  return rows;
}

std::vector<MenuEntry> file_menu_entries(const MenuFacts& f) {
  const Texts text{f.language};
  // Saving and exporting need a song and no running job. The open rows need just the idle job, as
  // they are how a song gets loaded.
  const bool can_save = f.song_loaded && f.job_idle;
  std::vector<MenuEntry> rows;
  rows.push_back(with_shortcut(
      item(text("menu.open_audio"), ostrel::Icon::FolderOpen, OpenAudio{}, f.job_idle),
      ctrl(ui::Key::o)));
  rows.push_back(item(text("menu.open_project"), ostrel::Icon::Folder, OpenProject{}, f.job_idle));
  rows.push_back(submenu(text("menu.recent"), recent_files_entries(f)));
  rows.push_back(separator());
  rows.push_back(
      with_shortcut(item(text("menu.save_project"), ostrel::Icon::Save, SaveProject{}, can_save),
                    ctrl(ui::Key::s)));
  rows.push_back(with_shortcut(
      item(text("menu.save_project_as"), ostrel::Icon::FilePlus, SaveProjectAs{}, can_save),
      ctrl(ui::Key::s, true)));
  // In a host the menu ends after the save rows; export and quit are left to standalone use.
  if (f.hosted) return rows;
  rows.push_back(separator());
  rows.push_back(
      with_shortcut(item(text("menu.export"), ostrel::Icon::FileExport, OpenExport{}, can_save),
                    ctrl(ui::Key::e)));
  rows.push_back(separator());
  rows.push_back(
      with_shortcut(item(text("menu.quit"), ostrel::Icon::LogOut, Quit{}), ctrl(ui::Key::q)));
  return rows;
}

// An enabled loop makes its start the place to jump back to; otherwise the target is 0. The
// playback menu and the transport button both use this, so they land on the same spot.
std::uint64_t jump_target_ms(const std::optional<LoopRegion>& loop) noexcept {
  return loop_enabled(loop) ? loop->startMs : 0;
}

std::vector<MenuEntry> loop_menu_entries(const MenuFacts& f) {
  const Texts text{f.language};
  std::vector<MenuEntry> rows;
  MenuEntry toggle = with_shortcut(
      item(text("menu.loop_toggle"), ostrel::Icon::Repeat, ToggleLoop{}, f.song_loaded),
      plain(ui::Key::l));
  // The check mark means that the loop is on, not merely that a region is stored.
  toggle.checked = loop_enabled(f.loop);
  rows.push_back(std::move(toggle));
  rows.push_back(with_shortcut(
      item(text("menu.loop_set_a"), ostrel::Icon::SkipBack, SetLoopA{}, f.song_loaded),
      plain(ui::Key::open_bracket)));
  rows.push_back(with_shortcut(
      item(text("menu.loop_set_b"), ostrel::Icon::SkipForward, SetLoopB{}, f.song_loaded),
      plain(ui::Key::close_bracket)));
  rows.push_back(separator());
  // Needs a stored region but not an enabled one, so a loop that is switched off can be cleared
  // too.
  rows.push_back(item(text("menu.loop_clear"), ostrel::Icon::Close, ClearLoop{},
                      f.song_loaded && f.loop.has_value()));
  return rows;
}

std::vector<MenuEntry> speed_menu_entries(const MenuFacts& f) {
  constexpr std::array<double, 8> kFactors{0.5, 0.65, 0.75, 0.85, 1.0, 1.15, 1.25, 1.5};
  std::vector<MenuEntry> rows;
  for (const double factor : kFactors) {
    MenuEntry e =
        item(format_speed_factor(f.language, factor), ostrel::Icon::Gauge, SetSpeed{factor});
    // The closest presets lie 0.10 apart, so a tolerance of 0.015 can match one row at most. A
    // speed of 0.74 checks the 0.75 row, and 0.90 checks none. Keep the tolerance under half the
    // smallest gap when adding presets.
    e.checked = std::abs(f.speed - factor) < 0.015;
    // Just the normal-speed row gets a shortcut. The comparison has a tolerance because the
    // factors are floating point.
    if (std::abs(factor - 1.0) < 0.001) e.shortcut = plain(ui::Key::num0);
    rows.push_back(std::move(e));
  }
  return rows;
}

std::vector<MenuEntry> pitch_menu_entries(const MenuFacts& f) {
  constexpr std::array<int, 9> kSteps{-6, -4, -2, -1, 0, 1, 2, 4, 6};
  std::vector<MenuEntry> rows;
  for (const int step : kSteps) {
    MenuEntry e = item(pitch_preset_label(f.language, step), ostrel::Icon::TuningFork,
                       SetPitch{static_cast<float>(step)});
    // Steps are at least 1 apart, so one row at most is checked. A pitch between presets, such as
    // 3, leaves all rows unchecked.
    e.checked = std::abs(f.pitch - static_cast<float>(step)) < 0.1f;
    rows.push_back(std::move(e));
  }
  return rows;
}

std::vector<MenuEntry> playback_menu_entries(const MenuFacts& f) {
  const Texts text{f.language};
  std::vector<MenuEntry> rows;
  rows.push_back(with_shortcut(
      item(text("menu.play_pause"), f.playing ? ostrel::Icon::Pause : ostrel::Icon::Play,
           TogglePlay{}, f.song_loaded),
      plain(ui::Key::space)));
  rows.push_back(item(text("menu.stop"), ostrel::Icon::Stop, Stop{}, f.song_loaded));
  // The target is computed when the rows are built, so the click carries the loop start as it
  // stands in these facts.
  rows.push_back(with_shortcut(item(text("menu.jump_start"), ostrel::Icon::SkipBack,
                                    JumpTo{jump_target_ms(f.loop)}, f.song_loaded),
                               plain(ui::Key::home)));
  rows.push_back(separator());
  // The loop rows check for a song themselves. The speed and pitch rows have no such condition and
  // stay enabled without one.
  rows.push_back(submenu(text("menu.loop_sub"), loop_menu_entries(f)));
  rows.push_back(submenu(text("menu.speed_sub"), speed_menu_entries(f)));
  rows.push_back(submenu(text("menu.pitch_sub"), pitch_menu_entries(f)));
  return rows;
}

std::vector<MenuEntry> stems_menu_entries(const MenuFacts& f) {
  const Texts text{f.language};
  // Same condition as stem_actions_enabled, which guards the toolbar's versions of these actions.
  const bool can_run = f.song_loaded && f.job_idle;
  std::vector<MenuEntry> rows;
  // One row serves both cases: label and icon change once usable stems exist, while the command
  // stays the same.
  rows.push_back(item(text(f.stems_available ? "menu.reseparate" : "menu.separate"),
                      f.stems_available ? ostrel::Icon::Refresh : ostrel::Icon::Layers, Separate{},
                      can_run));
  if (!f.hosted) {
    rows.push_back(
        item(text("menu.separate_folder"), ostrel::Icon::FolderPlus, SeparateToFolder{}, can_run));
    if (f.companions) {
      // The two tables are parallel and indexed by stem number, in StemKind order. Two stems may
      // share a name or icon, so a row is identified by its stem and not by its text.
      constexpr std::array<std::string_view, 6> kCompanions{"Ludmark",  "Zephyne", "Grumbolt",
                                                            "Brisquel", "Dovrel",  "Brisquel"};
      constexpr std::array<ostrel::Icon, 6> kIcons{ostrel::Icon::Mic,      ostrel::Icon::Activity,
                                                   ostrel::Icon::Waveform, ostrel::Icon::Music,
                                                   ostrel::Icon::Piano,    ostrel::Icon::Music};
      std::vector<MenuEntry> plugins;
      for (std::uint8_t stem = 0; stem < 6; ++stem) {
        // The loop counter serves as StemKind value, table index, command argument and index into
        // companion_loaded, so all of these must keep the same order and length of six.
        const auto kind = static_cast<StemKind>(stem);
        MenuEntry e = item(fmt::format("{} \u2192 {}", stem_kind_localized_label(f.language, kind),
                                       kCompanions[stem]),
                           kIcons[stem], OpenCompanion{stem});
        e.checked = f.companion_loaded[stem];
        plugins.push_back(std::move(e));
      }
      rows.push_back(separator());
      rows.push_back(submenu(text("menu.score_plugins"), std::move(plugins)));
    }
  }
  // Resetting the mixer depends on usable stems alone, so it stays available while a job runs.
  rows.push_back(
      item(text("mixer.reset"), ostrel::Icon::Refresh, ResetMixer{0}, f.stems_available));
  rows.push_back(separator());
  rows.push_back(
      item(text("menu.analyze_harmony"), ostrel::Icon::Music, AnalyzeHarmony{}, can_run));
  return rows;
}

std::vector<MenuEntry> view_menu_entries(const MenuFacts& f) {
  const Texts text{f.language};
  using ostrel::Accent;
  using ostrel::Icon;
  using ostrel::ThemeMode;
  struct ThemeChoice {
    std::string_view key;
    ThemeMode mode;
    Icon icon;
  };
  std::vector<MenuEntry> themes;
  for (const ThemeChoice c :
       {ThemeChoice{.key = "theme.system", .mode = ThemeMode::System, .icon = Icon::Monitor},
        ThemeChoice{.key = "theme.dark", .mode = ThemeMode::Dark, .icon = Icon::Moon},
        ThemeChoice{.key = "theme.light", .mode = ThemeMode::Light, .icon = Icon::Sun}}) {
    // Each row carries a complete appearance word built from the current one, not just the theme.
    // The check mark compares only the theme part, so it does not depend on the accent.
    const auto mode = static_cast<std::uint8_t>(c.mode);
    MenuEntry e =
        item(text(c.key), c.icon, SetAppearance{with_appearance_byte(f.appearance, mode)});
    e.checked = editor::appearance_byte(f.appearance) == mode;
    themes.push_back(std::move(e));
  }
  struct AccentChoice {
    std::string_view key;
    Accent accent;
  };
  std::vector<MenuEntry> accents;
  for (const AccentChoice c :
       {AccentChoice{.key = "accent.teal", .accent = Accent::Teal},
        AccentChoice{.key = "accent.blue", .accent = Accent::Blue},
        AccentChoice{.key = "accent.amber", .accent = Accent::Amber},
        AccentChoice{.key = "accent.graphite", .accent = Accent::Graphite}}) {
    // Mirrors the theme rows with the accent part of the same word. A click sends the word as
    // computed from these facts, so theme and accent travel in one command type.
    const auto accent = static_cast<std::uint8_t>(c.accent);
    MenuEntry e =
        item(text(c.key), Icon::Droplet, SetAppearance{with_accent_byte(f.appearance, accent)});
    e.checked = editor::accent_byte(f.appearance) == accent;
    accents.push_back(std::move(e));
  }
  std::vector<MenuEntry> chords;
  for (const auto& [key, mode, icon] :
       {std::tuple{"chord.symbols", ChordDisplay::Absolute, ostrel::Icon::Music},
        std::tuple{"chord.degrees", ChordDisplay::Degree, ostrel::Icon::Hash}}) {
    MenuEntry e = item(text(key), icon, SetChordDisplay{mode});
    // The rows behave as a radio pair: the check follows the current mode, and a click names its
    // mode outright instead of toggling.
    e.checked = f.chord_display == mode;
    chords.push_back(std::move(e));
  }
  std::vector<MenuEntry> rows;
  rows.push_back(submenu(text("menu.theme_sub"), std::move(themes)));
  rows.push_back(submenu(text("menu.accent_sub"), std::move(accents)));
  rows.push_back(submenu(text("menu.chord_sub"), std::move(chords)));
  // With the language fixed by the host the submenu is left out entirely rather than shown
  // disabled.
  if (!f.host_language_locked) {
    // Each language under its own name, whatever the interface language.
    std::vector<MenuEntry> languages;
    for (std::uint8_t code = 0; code < base::Language::kCount; ++code) {
      // The result is dereferenced unchecked, which relies on each code below kCount being a valid
      // language.
      const base::Language language = *base::Language::from_byte(code);
      MenuEntry e = item(std::string(language.name()), ostrel::Icon::Globe, SetLanguage{language});
      e.checked = f.language == language;
      languages.push_back(std::move(e));
    }
    rows.push_back(submenu(text("menu.language_sub"), std::move(languages)));
  }
  rows.push_back(separator());
  MenuEntry follow = item(text("menu.follow_playhead"), ostrel::Icon::Crosshair, ToggleFollow{});
  follow.checked = f.follow_playhead;
  rows.push_back(std::move(follow));
  // The zoom and layout rows carry no command. Their direct action changes the workspace at the
  // click, without going through the command list.
  MenuEntry zoom = item(text("menu.reset_zoom"), ostrel::Icon::ZoomOut, std::nullopt);
  zoom.direct = DirectAction::ResetZoom;
  rows.push_back(std::move(zoom));
  MenuEntry layout = item(text("menu.reset_layout"), ostrel::Icon::Refresh, std::nullopt);
  layout.direct = DirectAction::ResetLayout;
  rows.push_back(std::move(layout));
  return rows;
}

// The bypass row needs a loaded insert, whereas unload stays enabled even when `loaded` is false.
std::vector<MenuEntry> master_insert_menu_entries(base::Language language, bool loaded,
                                                  bool bypassed) {
  const Texts text{language};
  std::vector<MenuEntry> rows;
  MenuEntry bypass =
      item(text("mixer.score_bypass"), ostrel::Icon::Power, BypassMasterInsert{}, loaded);
  bypass.checked = bypassed;
  rows.push_back(std::move(bypass));
  rows.push_back(item(text("mixer.score_unload"), ostrel::Icon::Close, UnloadMasterInsert{}));
  return rows;
}

// The commands carry the stem number, so one builder serves all the companion slots. Nothing here
// depends on the loaded state, and all rows are enabled.
std::vector<MenuEntry> companion_insert_menu_entries(base::Language language, std::uint8_t stem,
                                                     bool bypassed) {
  const Texts text{language};
  std::vector<MenuEntry> rows;
  rows.push_back(item(text("mixer.score_resync"), ostrel::Icon::Refresh, ResyncCompanion{stem}));
  MenuEntry bypass = item(text("mixer.score_bypass"), ostrel::Icon::Power, BypassCompanion{stem});
  bypass.checked = bypassed;
  rows.push_back(std::move(bypass));
  rows.push_back(separator());
  rows.push_back(item(text("mixer.score_unload"), ostrel::Icon::Close, UnloadCompanion{stem}));
  return rows;
}

// A flat counterpart to show_menu_entries: it draws separators and items and queues their
// commands. It does not open submenus, run direct actions or pass on shortcuts, so entries that
// rely on those belong in show_menu_entries. The two insert builders above use none of them.
void show_insert_menu(ui::Ui& menu, std::span<const MenuEntry> entries, CommandList& commands) {
  for (const MenuEntry& entry : entries) {
    if (entry.kind == Kind::Separator) {
      ostrel::menu_separator(menu);
      continue;
    }
    ostrel::MenuItem row = ostrel::menu_item_label(entry.label);
    row.enabled = entry.enabled;
    row.checked = entry.checked;
    row.icon = entry.icon;
    if (add_item(menu, row) && entry.command) commands.push_back(*entry.command);
  }
}

std::vector<MenuEntry> help_menu_entries(const MenuFacts& f) {
  const Texts text{f.language};
  std::vector<MenuEntry> rows;
  MenuEntry settings =
      with_shortcut(item(text("menu.settings"), ostrel::Icon::Settings, ShowSettings{true}),
                    ctrl(ui::Key::comma));
  // This row has both a direct action and a command, so a click sets the workspace flag and also
  // queues ShowSettings. The about row works the same way.
  settings.direct = DirectAction::OpenSettings;
  rows.push_back(std::move(settings));
  rows.push_back(separator());
  MenuEntry about = item(text("menu.about"), ostrel::Icon::Info, ShowAbout{true});
  about.direct = DirectAction::OpenAbout;
  rows.push_back(std::move(about));
  return rows;
}

void apply_direct_action(DirectAction action, WorkspaceState& workspace) {
  switch (action) {
    case DirectAction::None:
      break;
    case DirectAction::ResetZoom:
      // Scroll is reset along with zoom: at zoom 1 the whole timeline is in view and 0 is the one
      // valid scroll, the same bound zoom_step keeps.
      workspace.timeline_zoom = 1.0f;
      workspace.timeline_scroll = 0.0f;
      break;
    case DirectAction::ResetLayout:
      // Delegates to the editor's reset, so the choice of what belongs to the layout is made there
      // and not in the menu.
      editor::reset_layout(workspace);
      break;
    case DirectAction::OpenSettings:
      workspace.settings_open = true;
      break;
    case DirectAction::OpenAbout:
      workspace.about_open = true;
      break;
  }
}

// Closes the menu on activation and reports the click. Rows drawn through this helper therefore
// share the same closing behaviour, and the caller just decides what the click does.
bool add_item(ui::Ui& ui, const ostrel::MenuItem& item) {
  const bool activated = item.show(ui).clicked();
  if (activated) ui::close_menu(ui.ctx());
  return activated;
}

// Shorthand for a row whose sole effect is a command; the command is moved into the list when the
// row is clicked and discarded otherwise.
void add_command_item(ui::Ui& ui, const ostrel::MenuItem& item, AppCommand command,
                      CommandList& commands) {
  if (add_item(ui, item)) commands.push_back(std::move(command));
}

void show_menu_entries(ui::Ui& ui, const MenuPopup& popup, std::span<const MenuEntry> entries,
                       CommandList& commands, WorkspaceState& workspace,
                       const std::function<void(ui::Ui&)>& after) {
  // The body runs through the entries in order and handles clicks as it draws, so commands join
  // the list in the same pass as the click.
  ostrel::menu_popup_body(ui, popup.theme, popup.context, [&](ui::Ui& rows) {
    for (const MenuEntry& entry : entries) {
      switch (entry.kind) {
        case Kind::Separator:
          ostrel::menu_separator(rows);
          break;
        case Kind::Submenu:
          // The wrapper is what disables a submenu row, since menu_button itself is not given the
          // flag.
          rows.add_enabled_ui(entry.enabled, [&](ui::Ui& enabled) {
            ostrel::menu_button(
                enabled, entry.label,
                [&](ui::Ui& sub, const ostrel::Theme& theme, const ostrel::MenuContext& context) {
                  // Recurses with the theme and context of the newly opened popup, not those of
                  // its parent. `after` is not passed on, so the extra rows appear once, at the
                  // end of the top level.
                  show_menu_entries(sub, MenuPopup{theme, context}, entry.submenu, commands,
                                    workspace);
                });
          });
          break;
        case Kind::Item: {
          ostrel::MenuItem row = ostrel::menu_item_label(entry.label);
          row.shortcut = entry.shortcut;
          row.enabled = entry.enabled;
          row.checked = entry.checked;
          row.icon = entry.icon;
          // This break leaves the switch, not the loop, so drawing goes on with the next entry.
          if (!add_item(rows, row)) break;
          // The workspace change comes first, then the command is queued. An entry may have
          // either, both or neither.
          apply_direct_action(entry.direct, workspace);
          if (entry.command) commands.push_back(*entry.command);
          break;
        }
      }
    }
    // An empty function is the normal case, so it must be tested before the call.
    if (after) after(rows);
  });
}

// The entries are rebuilt from the model on each call, so flags cannot go stale between passes.
// The temporary vector lives until the call returns, which is long enough for the span that views
// it.
void file_menu(ui::Ui& ui, const MenuPopup& popup, const WorkspaceModel& model,
               CommandList& commands, WorkspaceState& workspace) {
  show_menu_entries(ui, popup, file_menu_entries(menu_facts(model)), commands, workspace);
}
void playback_menu(ui::Ui& ui, const MenuPopup& popup, const WorkspaceModel& model,
                   CommandList& commands, WorkspaceState& workspace) {
  show_menu_entries(ui, popup, playback_menu_entries(menu_facts(model)), commands, workspace);
}
void stems_menu(ui::Ui& ui, const MenuPopup& popup, const WorkspaceModel& model,
                CommandList& commands, WorkspaceState& workspace) {
  show_menu_entries(ui, popup, stems_menu_entries(menu_facts(model)), commands, workspace);
}
void view_menu(ui::Ui& ui, const MenuPopup& popup, const WorkspaceModel& model,
               CommandList& commands, WorkspaceState& workspace) {
  show_menu_entries(ui, popup, view_menu_entries(menu_facts(model)), commands, workspace);
}
void help_menu(ui::Ui& ui, const MenuPopup& popup, const WorkspaceModel& model,
               CommandList& commands, WorkspaceState& workspace) {
  // Stays empty when the model has no update row, and show_menu_entries then adds nothing.
  // Otherwise the row follows the help entries behind its own separator.
  std::function<void(ui::Ui&)> update_row;
  if (model.update_row)
    update_row = [&](ui::Ui& rows) {
      ostrel::menu_separator(rows);
      (void)model.update_row(rows);
    };
  show_menu_entries(ui, popup, help_menu_entries(menu_facts(model)), commands, workspace,
                    update_row);
}

void show_menus(ui::Ui& ui, const WorkspaceModel& model, CommandList& commands,
                WorkspaceState& workspace) {
  using Builder =
      void (*)(ui::Ui&, const MenuPopup&, const WorkspaceModel&, CommandList&, WorkspaceState&);
  struct Menu {
    std::string_view key;
    Builder build;
  };
  // The array order is the order on the bar. The builders are stored as plain function pointers,
  // so the five menu functions must keep identical signatures; a new menu needs one function and
  // one line here.
  constexpr std::array<Menu, 5> kMenus{
      Menu{"menu.file", &file_menu}, Menu{"menu.playback", &playback_menu},
      Menu{"menu.stems", &stems_menu}, Menu{"menu.view", &view_menu},
      Menu{"menu.help", &help_menu}};
  ostrel::menu_bar_setup(ui, [&](ui::Ui& bar) {
    for (const Menu& menu : kMenus) {
      ostrel::menu_button(
          bar, tamblin_text(model.language, menu.key),
          [&](ui::Ui& popup_ui, const ostrel::Theme& theme, const ostrel::MenuContext& context) {
            // The popup content is built inside this callback, so the theme and context come from
            // the popup being drawn.
            menu.build(popup_ui, MenuPopup{theme, context}, model, commands, workspace);
          });
    }
  });
}

// ---- shared values ----

ui::Color32 stem_color(std::uint8_t stem, bool dark) noexcept {
  struct Pair {
    ui::Color32 dark, light;
  };
  static constexpr std::array<Pair, 6> kColours{{
      {ui::Color32::from_rgb(0xF4, 0x69, 0x82), ui::Color32::from_rgb(0xB5, 0x3F, 0x4A)},
      {ui::Color32::from_rgb(0xF5, 0xA6, 0x23), ui::Color32::from_rgb(0xB3, 0x5E, 0x0E)},
      {ui::Color32::from_rgb(0x8B, 0x7C, 0xFF), ui::Color32::from_rgb(0x64, 0x4D, 0x9A)},
      {ui::Color32::from_rgb(0x5F, 0xB3, 0xA7), ui::Color32::from_rgb(0x01, 0x77, 0x6C)},
      {ui::Color32::from_rgb(0x38, 0xBD, 0xF8), ui::Color32::from_rgb(0x25, 0x66, 0x99)},
      {ui::Color32::from_rgb(0x4A, 0xDE, 0x80), ui::Color32::from_rgb(0x33, 0x75, 0x48)},
  }};
  // Stem numbers above 5 are held to the last pair instead of reading past the table.
  const Pair& pair = kColours[std::min<std::size_t>(stem, 5)];
  return dark ? pair.dark : pair.light;
}

// Returns the view one step closer or further out, with both values brought into range. At the
// limits a step changes nothing: zooming out at 1.0 stays at 1.0.
TimelineView zoom_step(TimelineView view, bool zoom_in) noexcept {
  // std::clamp would let a NaN through, so a zoom that is not finite restarts from 1.0.
  const float zoom = std::isfinite(view.zoom) ? view.zoom : 1.0f;
  const float next = zoom_in ? zoom * kZoomStep : zoom / kZoomStep;
  view.zoom = std::clamp(next, 1.0f, kMaxZoom);
  // At zoom z the window covers 1/z of the timeline, so its left edge can go no further than 1 -
  // 1/z. Zooming out from 1.96 to 1.4 lowers that limit from about 0.49 to 0.286, so a scroll of
  // 0.4 is pulled back to 0.286.
  const float max_scroll = std::max(0.0f, 1.0f - 1.0f / view.zoom);
  view.scroll = std::isfinite(view.scroll) ? std::clamp(view.scroll, 0.0f, max_scroll) : 0.0f;
  return view;
}

std::uint32_t with_appearance_byte(std::uint32_t word, std::uint8_t appearance) noexcept {
  return editor::with_appearance_byte(word, appearance);
}
std::uint32_t with_accent_byte(std::uint32_t word, std::uint8_t accent) noexcept {
  return editor::with_accent_byte(word, accent);
}

std::string zoom_value_text(base::Language language, float zoom) {
  // One decimal is shown, so a zoom of 1.96 reads "2.0" before the multiplication sign. A value
  // that is not finite reads as 1.0, matching what zoom_step assumes.
  if (!std::isfinite(zoom)) zoom = 1.0f;
  return ostrel::localize_decimal_separator(language, fmt::format("{:.1f}", zoom)) + "\u00D7";
}

// ---- toolbar groups ----

void transport_group(ui::Ui& ui, const MenuFacts& f, const ToolbarGroupFlags& flags,
                     CommandList& commands) {
  const Texts text{f.language};
  group_frame(ui, "tmb-tb-transport", flags.enabled, [&](ui::Ui& row) {
    // Icon and wording show what a click will do, not the current state: while playing, both stand
    // for pause.
    const ostrel::Icon play_icon = f.playing ? ostrel::Icon::Pause : ostrel::Icon::Play;
    const std::string play_text = text(f.playing ? "tb.pause" : "tb.play");
    bool play = false;
    if (flags.compact) {
      // In compact form the wording is handed to the icon button, and emphasis becomes the
      // selected look because there is no primary variant in use here.
      play = ostrel::IconButton(play_icon, play_text)
                 .selected(flags.emphasise_play)
                 .show(row)
                 .clicked();
    } else {
      ostrel::Button button =
          flags.emphasise_play ? toolbar_primary(play_text) : toolbar_button(play_text);
      // As wide as the wider of Play and Pause, so nothing after it moves when it turns.
      const float widest =
          std::max(toolbar_button(text("tb.play")).leading_icon(ostrel::Icon::Play).width(row),
                   toolbar_button(text("tb.pause")).leading_icon(ostrel::Icon::Pause).width(row));
      play = button.leading_icon(play_icon).min_width(widest).show(row).clicked();
    }
    if (play) commands.push_back(TogglePlay{});
    if (ostrel::IconButton(ostrel::Icon::Stop, text("tb.stop")).show(row).clicked())
      commands.push_back(Stop{});
    if (ostrel::IconButton(ostrel::Icon::SkipBack, text("menu.jump_start")).show(row).clicked())
      commands.push_back(JumpTo{jump_target_ms(f.loop)});
  });
}

void loop_group(ui::Ui& ui, const MenuFacts& f, const ToolbarGroupFlags& flags,
                CommandList& commands) {
  const Texts text{f.language};
  const bool enabled_loop = loop_enabled(f.loop);
  group_frame(ui, "tmb-tb-loop", flags.enabled, [&](ui::Ui& row) {
    bool toggle = false;
    if (flags.compact) {
      // Both forms show the loop state as selected and lead to the same command; the width decides
      // between icon and text.
      toggle = ostrel::IconButton(ostrel::Icon::Repeat, text("menu.loop_toggle"))
                   .selected(enabled_loop)
                   .show(row)
                   .clicked();
    } else {
      toggle = text_button(
          row,
          toolbar_button(text("tb.loop")).leading_icon(ostrel::Icon::Repeat).selected(enabled_loop),
          text("menu.loop_toggle"));
    }
    if (toggle) commands.push_back(ToggleLoop{});
    if (text_button(row, toolbar_button(text("loop.a")), text("menu.loop_set_a")))
      commands.push_back(SetLoopA{});
    if (text_button(row, toolbar_button(text("loop.b")), text("menu.loop_set_b")))
      commands.push_back(SetLoopB{});
    // The clear button exists only while there is a region. The short-circuit skips drawing it, so
    // the group is narrower without a loop.
    if (f.loop &&
        ostrel::IconButton(ostrel::Icon::Close, text("menu.loop_clear")).show(row).clicked())
      commands.push_back(ClearLoop{});
  });
}

// Separation and harmony analysis both need a song and no job in progress; the whole analysis
// group is enabled by this.
bool stem_actions_enabled(const MenuFacts& f) noexcept {
  return f.song_loaded && f.job_idle;
}

// Highlights separation when it can be run and has not been done: no usable stems, a song, an idle
// job and a model that is in place. Once stems are available the button returns to the ordinary
// look.
bool separation_emphasised(const MenuFacts& f) noexcept {
  return !f.stems_available && stem_actions_enabled(f) && !f.separation_model_missing;
}

void analysis_group(ui::Ui& ui, const MenuFacts& f, const ToolbarGroupFlags& flags,
                    CommandList& commands) {
  const Texts text{f.language};
  // Width classes rise as room shrinks: up to 3 the buttons have icon and text, 4 and 5 have text
  // alone, and from 6 separation becomes an icon. The compact flag separately picks shorter
  // labels.
  const bool icons = flags.width_class <= 3;
  // This group takes its enabled state from the facts and does not consult flags.enabled.
  const bool enabled = stem_actions_enabled(f);
  group_frame(ui, "tmb-tb-analysis", enabled, [&](ui::Ui& row) {
    const bool re = f.stems_available;
    const std::string hover = text(re ? "menu.reseparate" : "menu.separate");
    const ostrel::Icon split_icon = re ? ostrel::Icon::Refresh : ostrel::Icon::Layers;
    const bool emphasise = separation_emphasised(f);
    bool separate = false;
    if (flags.width_class >= 6) {
      separate = ostrel::IconButton(split_icon, hover)
                     .size(ostrel::IconButtonSize::Medium)
                     .selected(emphasise)
                     .show(row)
                     .clicked();
    } else {
      // The label has four variants, from repeat or first run and short or long wording. The
      // tooltip keeps the full menu wording in each case, so a short label is still explained.
      const std::string label = text(re ? (flags.compact ? "tb.reseparate_short" : "tb.reseparate")
                                        : (flags.compact ? "tb.stems_short" : "tb.stems"));
      ostrel::Button button = emphasise ? toolbar_primary(label) : toolbar_button(label);
      if (icons) button.leading_icon(split_icon);
      separate = text_button(row, std::move(button), hover);
    }
    if (separate) commands.push_back(Separate{});

    std::string tip = text("tb.harmony_tip");
    // An existing chord timeline or key means that a click analyses again, and the tooltip says so
    // ahead of the general explanation.
    if (f.chords_present || f.key_present)
      tip = fmt::format("{} \u00B7 {}", text("tb.reanalyze"), tip);
    ostrel::Button analyze =
        toolbar_button(text(flags.compact ? "tb.harmony_short" : "menu.analyze_harmony"));
    if (icons) analyze.leading_icon(ostrel::Icon::Music);
    if (text_button(row, std::move(analyze), tip)) commands.push_back(AnalyzeHarmony{});
  });
}

void timeline_view_group(ui::Ui& ui, const MenuFacts& f, bool compact, std::uint8_t width_class,
                         CommandList& commands, WorkspaceState& workspace) {
  const Texts text{f.language};
  // Drawn in a plain row without group_frame, so these controls are not disabled as a group; the
  // ones that need data are hidden instead.
  ui.horizontal([&](ui::Ui& row) {
    row.style_mut().spacing.item_spacing.x = compact ? 2.0f : 4.0f;
    if (ostrel::IconButton(ostrel::Icon::Crosshair, text("tb.follow_tip"))
            .selected(f.follow_playhead)
            .show(row)
            .clicked())
      commands.push_back(ToggleFollow{});
    // The button is drawn only when stem waveforms exist, because the first operand stops the
    // evaluation. The flag belongs to the workspace, so it flips at once without a command.
    if (f.stem_waveforms_present && ostrel::IconButton(ostrel::Icon::Layers, text("tb.stacked"))
                                        .selected(workspace.stacked_stems)
                                        .show(row)
                                        .clicked())
      workspace.stacked_stems = !workspace.stacked_stems;
    if (f.chords_present) {
      const bool degrees = f.chord_display == ChordDisplay::Degree;
      bool clicked = false;
      // With room, the button names the current chord mode; otherwise an icon shows degrees as
      // selected. Either way a click requests the opposite mode.
      if (width_class < 3) {
        clicked = text_button(row,
                              toolbar_button(text(degrees ? "tb.degree" : "tb.absolute"))
                                  .leading_icon(ostrel::Icon::Hash),
                              text("tb.chord_tip"));
      } else {
        clicked = ostrel::IconButton(ostrel::Icon::Hash, text("tb.chord_tip"))
                      .selected(degrees)
                      .show(row)
                      .clicked();
      }
      if (clicked)
        commands.push_back(
            SetChordDisplay{degrees ? ChordDisplay::Absolute : ChordDisplay::Degree});
    }
    if (!compact) toolbar_divider(row);
    // A copy taken before the zoom buttons, so a step starts from the view as it was at this point
    // of the pass, and zoom and scroll are then written back together.
    const TimelineView now{workspace.timeline_zoom, workspace.timeline_scroll};
    const auto step = [&](bool zoom_in) {
      const TimelineView next = zoom_step(now, zoom_in);
      workspace.timeline_zoom = next.zoom;
      workspace.timeline_scroll = next.scroll;
    };
    if (ostrel::IconButton(ostrel::Icon::ZoomIn, text("tb.zoom_in")).show(row).clicked())
      step(true);
    // In compact form the reset button appears once there is something to reset; the margin above
    // 1.0 hides it for a zoom that would read about "1.0". It tests the workspace, so it already
    // shows in the pass in which zoom-in was clicked.
    if (!compact || workspace.timeline_zoom > 1.05f) {
      if (text_button(row, toolbar_button(zoom_value_text(f.language, workspace.timeline_zoom)),
                      text("tb.zoom_reset")))
        apply_direct_action(DirectAction::ResetZoom, workspace);
    }
    if (ostrel::IconButton(ostrel::Icon::ZoomOut, text("tb.zoom_out")).show(row).clicked())
      step(false);
  });
}

// ---- export dialog controls ----

void export_stem_choice(ui::Ui& ui, base::Language language, ExportChoices& choices,
                        std::uint8_t stem, ui::Color32 label_colour, bool available) {
  // The stem number goes into the id so that the checkboxes of different stems keep separate ids.
  ui.push_id(fmt::format("export-stem-{}", stem), [&](ui::Ui& cell) {
    cell.add_enabled_ui(available, [&](ui::Ui& row) {
      ui::Widgets& w = row.style_mut().visuals.widgets;
      // The colour is set for the resting, hovered and pressed looks; otherwise the label would
      // lose its stem colour under the pointer. The style change is made on this row's own ui.
      for (ui::WidgetVisuals* v : {&w.inactive, &w.hovered, &w.active})
        v->fg_stroke.color = label_colour;
      bool included = choices.stems[stem];
      ui::checkbox(row, included, stem_kind_localized_label(language, static_cast<StemKind>(stem)));
      // Written back on each pass. An unavailable stem is shown disabled and keeps its stored
      // choice; it is not cleared here.
      choices.stems[stem] = included;
    });
  });
}

void export_stem_presets(ui::Ui& ui, base::Language language, ExportChoices& choices,
                         const std::array<bool, 6>& audible_stems) {
  const Texts text{language};
  ui.horizontal([&](ui::Ui& row) {
    if (ostrel::Button::secondary(text("export.match_mixer")).show(row).clicked())
      choices.stems = audible_stems;
    if (ostrel::Button::secondary(text("export.all")).show(row).clicked()) choices.stems.fill(true);
  });
}

void export_trim_loop_row(ui::Ui& ui, base::Language language, ExportChoices& choices,
                          bool loop_exists) {
  // Without a loop the row is disabled, but trim_to_loop keeps its value, so the tick is still
  // there when a loop exists again.
  ui.add_enabled_ui(loop_exists, [&](ui::Ui& row) {
    ui::checkbox(row, choices.trim_to_loop, tamblin_text(language, "export.trim_loop"));
  });
}

void export_footer(ui::Ui& ui, base::Language language, ExportChoices& choices, bool can_export) {
  ui.add_enabled_ui(can_export, [&](ui::Ui& e) {
    if (ostrel::Button::primary(std::string(tamblin_text(language, "export.action")))
            .leading_icon(ostrel::Icon::FileExport)
            .show(e)
            .clicked())
      choices.confirm = true;
  });
}

}  // namespace tamblin::views
