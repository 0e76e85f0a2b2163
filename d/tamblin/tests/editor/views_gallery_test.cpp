// The stem player's title row with an open menu and submenu, the toolbar row with its
// practice group, the display strip, the shortcuts sheet and the status bar, drawn with the
// kit's real fonts under both themes and written as
// "tamblin-views-{light,dark}-{rest,menu,popover}.png" to look at; in the dark theme also the
// About dialog over an error toast and the export dialog ("tamblin-views-dark-{about,export}.png");
// the settings dialog under both themes ("tamblin-settings-{light,dark}.png").

#include <gtest/gtest.h>

#include "ostrel/theme/theme.h"
#include "state/editor/preferences.h"
#include "state/editor/shortcuts/shortcuts.h"
#include "support/frame_pixels.h"
#include "support/rendered_frames.h"
#include "ui/containers.h"
#include "views/dialogs.h"
#include "views/display.h"
#include "views/menus.h"
#include "views/practice_controls.h"
#include "views/shell/settings.h"
#include "views/title_row.h"
#include "views/toolbar.h"

namespace tamblin::views {
namespace {

constexpr ui::Vec2 kScreen{760.0f, 520.0f};

// The values are chosen to fill the row and the strip: a long title, all stems present, and a
// position of 61234 ms. That lies after the loop's end at 58500 and just before the first chord
// marker at 62000.
PracticeSession practice_session() {
  PracticeSession s;
  s.currentAudioPath = "/home/ana/Music/A rather long song title for the row.flac";
  s.audioMetadata = AudioMetadata{};
  s.audioMetadata->path = *s.currentAudioPath;
  s.audioMetadata->durationMs = 213400;
  for (const StemKind kind : kAllStemKinds) s.stemPaths.set(kind, "/stems/x.wav");
  s.bpm = 96.0f;
  // The speed chip is later looked up by the label "0.85×", so changing this factor means changing
  // that lookup too.
  s.speedFactor = 0.85;
  s.pitchShift = -2.0f;
  s.keySignature = KeySignature{"A", "minor", 0.8f};
  s.loopRegion = LoopRegion{42000, 58500, true};
  s.playerState = {true, 61234};
  return s;
}

// Writes the window at rest, with the Playback menu and its speed presets open, and
// with the speed chip's popover open.
void render(bool dark, const std::string& name) {
  ostrel::testing::RenderedFrames frames(kScreen, 1.0f);
  ui::Harness& h = frames.h();
  h.ctx().enable_accessibility(true);
  ostrel::ThemeSettings settings;
  settings.mode = dark ? ostrel::ThemeMode::Dark : ostrel::ThemeMode::Light;
  // With motion reduced, the pictures depend less on how many frames were stepped before each was
  // written.
  settings.reduced_motion = true;
  const ostrel::Theme theme = ostrel::Theme::from_settings(h.ctx(), settings);
  theme.install(h.ctx(), false);

  editor::EditorSnapshot snapshot;
  snapshot.session = practice_session();
  editor::WorkspaceModel model;
  // The model keeps a bare pointer, so the snapshot has to stay alive and in place for as long as
  // frames are built from the model.
  model.snapshot = &snapshot;
  model.language = base::Language::English;
  // This text is written by hand and not derived from the session, so a change to the speed above
  // does not reach it.
  model.status_text = "48.0 kHz \u00B7 6 Stems \u00B7 0.85\u00D7";
  editor::WorkspaceState workspace;
  workspace.timeline_zoom = 2.7f;
  const std::vector<ChordMarker> markers{{"Am", "1m", 62000, 0x211, true},
                                         {"F", "6", 64000, 0x221, true}};
  TitleRowView title;
  title.display_name = session_display_name(snapshot.session);
  title.unsaved = true;
  title.language = model.language;
  title.plugin = false;

  // Every frame is built from the same captured state. The command list is local and dropped at
  // the end of the frame, so clicks have no effect through commands; what stays open is held by
  // the kit's context or by `workspace`.
  const auto build = [&](ui::Ui& ui) {
    editor::CommandList commands;
    show_menu_bar(ui, title, model, workspace, commands);
    status_bar_panel(ui, model.status_text);
    ui::central_panel(ui.ctx(), [&](ui::Ui& centre) {
      show_toolbar(centre, model, workspace, commands,
                   [&](ui::Ui& row, const ToolbarLevelFlags& level) {
                     show_practice_group(row, {snapshot.session, model.language, true},
                                         level.compact, level.compact_host, commands);
                   });
      centre.add_space(10.0f);
      DisplayStyle style;
      style.language = model.language;
      style.session = &snapshot.session;
      style.peak_left = 0.7f;
      style.peak_right = 0.9f;
      style.level_left = 0.4f;
      style.level_right = 0.5f;
      style.colours = display_colours(ostrel::Theme::for_ui(centre));
      style.dark = dark;
      const ui::Rect strip = centre.allocate_space({720.0f, 48.0f});
      const ui::Painter painter = centre.painter();
      // The strip is cut into five equal parts with 6 points taken off both sides of each. At 720
      // points wide a part is 144, so section 1 runs from 150 to 282 relative to the strip's left
      // edge.
      const float w = strip.width() / 5.0f;
      const auto section = [&](int i) {
        return ui::Rect{{strip.min.x + w * static_cast<float>(i) + 6.0f, strip.min.y},
                        {strip.min.x + w * static_cast<float>(i + 1) - 6.0f, strip.max.y}};
      };
      painter.rect_filled(strip, ui::CornerRadius::same(6.0f),
                          ostrel::Theme::for_ui(centre).surface);
      paint_chord_section(style, centre, painter, section(0), markers);
      paint_key_section(style, centre, painter, section(1));
      paint_tempo_section(style, centre, painter, section(2));
      paint_position_section(style, centre, painter, section(3));
      paint_output_section(style, centre, section(4));
      editor::show_shortcuts_sheet(centre, model.language, false);
    });
  };
  frames.step(build);
  // The lambda returns void, as ASSERT_TRUE requires, and a failed assertion leaves the lambda
  // alone. A picture that cannot be written therefore fails the test while `render` goes on to the
  // next one.
  const auto write = [&](const ui::FrameOutput& out, const std::string& file) {
    const ostrel::testing::FramePixels pixels = frames.render(out, kScreen, theme.background);
    ASSERT_TRUE(ostrel::testing::write_frame_png(pixels, file));
  };
  write(frames.step(build), name + "-rest.png");
  const ui::AccessNode* playback = h.access_node_by_label("Playback");
  ASSERT_TRUE(playback);
  // The node belongs to the frame just built, so its bounds are read here, before the next step.
  h.click_at(playback->bounds.center());
  frames.step(build);
  frames.step(build);
  const ui::AccessNode* speed = h.access_node_by_label("Speed Presets");
  ASSERT_TRUE(speed);
  // The submenu is opened by resting the pointer on its entry, not by a click. The following
  // frames and the second added to the clock give it time to open and settle before the picture is
  // taken.
  h.move_to(speed->bounds.center());
  for (int i = 0; i < 4; ++i) frames.step(build);
  h.advance(1.0);
  write(frames.step(build), name + "-menu.png");

  // One Escape is sent per frame, so each key press is handled against the layers still open at
  // that point. Both have to be gone before the chip below is clicked.
  for (int i = 0; i < 2; ++i) {  // the submenu, then the menu
    h.key_press(ui::Key::escape);
    frames.step(build);
  }
  const ui::AccessNode* chip = h.access_node_by_label("0.85\u00D7");
  ASSERT_TRUE(chip);
  h.click_at(chip->bounds.center());
  frames.step(build);
  frames.step(build);
  // This check keeps a picture without the popover from passing unnoticed, since the gallery
  // compares no pixels.
  ASSERT_TRUE(h.access_node_by_label("SPEED")) << "the speed popover is open";
  write(frames.step(build), name + "-popover.png");
  // The light theme ends here with three pictures; the dark one goes on to five.
  if (!dark) return;

  h.key_press(ui::Key::escape);  // the popover
  frames.step(build);
  // The workspace is built first and the dialogs after it in the same frame, so they appear over a
  // complete window. The toast is drawn in every one of these frames, so it is in the export
  // picture as well as the About one.
  const auto dialogs = [&](ui::Ui& ui) {
    build(ui);
    editor::CommandList commands;
    show_error_toast(ui, "The stem files could not be read.", model.language, commands);
    show_export_dialog(ui, model, workspace, commands);
    show_about_dialog(ui, model, workspace, commands);
  };
  workspace.about_open = true;
  for (int i = 0; i < 3; ++i) frames.step(dialogs);
  write(frames.step(dialogs), name + "-about.png");
  // About is closed before the export dialog opens, so that the two are not shown together.
  workspace.about_open = false;
  workspace.export_choices.open = true;
  // The mixed flags put both ticked and unticked stems in the picture: positions 0, 2, 3 and 5 are
  // chosen, 1 and 4 are not.
  workspace.export_choices.stems = {true, false, true, true, false, true};
  for (int i = 0; i < 3; ++i) frames.step(dialogs);
  write(frames.step(dialogs), name + "-export.png");
}

// The settings dialog alone on a screen tall enough for all of it, written as
// "tamblin-settings-{light,dark}.png".
void render_settings(bool dark, const std::string& name) {
  constexpr ui::Vec2 kTall{760.0f, 820.0f};
  ostrel::testing::RenderedFrames frames(kTall, 1.0f);
  ui::Harness& h = frames.h();
  const std::uint32_t word = dark ? 0x01020001 : 0x01010001;  // teal, Dark or Light
  // The appearance is applied before the theme is fetched from the context, so `theme.background`
  // below matches what the dialog is drawn with.
  editor::apply_appearance(h.ctx(), word);
  const ostrel::Theme theme = ostrel::Theme::for_ctx(h.ctx());
  editor::EditorSnapshot snapshot;
  editor::WorkspaceModel model;
  model.snapshot = &snapshot;
  model.language = base::Language::English;
  // The dialog gets the same word the context was given, so the choices it shows agree with the
  // theme around it.
  model.appearance = word;
  model.sample_rate = 48000;
  model.chord_display = ChordDisplay::Degree;
  model.host_label = "VST3";
  editor::WorkspaceState workspace;
  workspace.settings_open = true;
  const auto build = [&](ui::Ui& ui) {
    ui::central_panel(ui.ctx(), [](ui::Ui&) {});
    editor::CommandList commands;
    show_settings_dialog(ui, model, workspace, commands);
  };
  for (int i = 0; i < 3; ++i) frames.step(build);
  h.advance(1.0);  // past the entrance motion
  const ui::FrameOutput& out = frames.step(build);
  // The dialog takes `workspace` by reference and could have cleared the flag during a frame.
  // Without this check a picture of the bare panel would still be written and pass.
  ASSERT_TRUE(workspace.settings_open);
  const ostrel::testing::FramePixels pixels = frames.render(out, kTall, theme.background);
  ASSERT_TRUE(ostrel::testing::write_frame_png(pixels, name + ".png"));
}

TEST(TamblinViewsGallery, SettingsLightAndDark) {
  render_settings(false, "tamblin-settings-light");
  render_settings(true, "tamblin-settings-dark");
}

TEST(TamblinViewsGallery, LightAndDark) {
  render(false, "tamblin-views-light");
  render(true, "tamblin-views-dark");
}

}  // namespace
}  // namespace tamblin::views
