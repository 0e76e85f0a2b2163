// The startup and unsaved-changes sheets rendered through the software rasterizer with
// the kit's real fonts, written in the picture folder to look at: "startup-dialog-light.png"
// / "-dark.png" (mark, version tag, hint, three actions with the pointer on the first,
// recent files with a home folder, a Windows folder and a long one, the launch box) and
// "unsaved-dialog-light.png" / "-dark.png" (a document card with a path; the dark one
// while saving, with its spinner and the footer disabled).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel/dialogs/startup.h"
#include "ostrel/dialogs/unsaved_changes.h"
#include "ostrel/theme/theme.h"
#include "support/frame_pixels.h"
#include "support/rendered_frames.h"

namespace ostrel {
namespace {

constexpr ui::Vec2 kScreen{640.0f, 560.0f};

testing::FramePixels render(bool dark, ui::Vec2 pointer,
                            const std::function<void(ui::Ui&)>& build) {
  testing::RenderedFrames frames(kScreen, 2.0f);
  ThemeSettings settings;
  settings.mode = dark ? ThemeMode::Dark : ThemeMode::Light;
  settings.reduced_motion = true;
  ui::FrameOutput out;
  for (int i = 0; i < 4; ++i) {
    if (i == 2) frames.h().move_to(pointer);
    Theme::from_settings(frames.h().ctx(), settings).install(frames.h().ctx(), false);
    out = frames.step(build);
  }
  return frames.render(out, kScreen, Theme::from_settings(frames.h().ctx(), settings).background);
}

bool has_ink(const testing::FramePixels& p) {
  for (const auto& px : p.pixels)
    if (px != p.pixels.front()) return true;
  return false;
}

TEST(StartupGallery, StartupAndUnsavedSheetsRenderInBothThemes) {
  const std::vector<StartupAction> actions = {
      {std::nullopt, "audio", "Open audio", Icon::FileAudio, true},
      {std::string_view("A saved mix session"), "project", "Open project", Icon::FolderOpen, false},
      {std::nullopt, "record", "Record a new take", Icon::Mic, false}};
  const std::vector<std::string> recent = {"/home/anna/music/take.flac",
                                           "C:\\Music\\Mixes\\song.wav",
                                           "/srv/archive/sessions/2026/autumn/live-at-the-hall/"
                                           "night-two/stage-left/desk-recordings/master.wav",
                                           "/home/anna/scores/etude.musicxml"};
  for (const bool dark : {false, true}) {
    bool launch = true;
    StartupDialog d;
    d.id = ui::Id::from("nattle-startup");
    d.product = "Nattle";
    d.prompt = "Start a mix";
    d.actions = actions;
    d.recent = recent;
    d.version = "0.1.2";
    d.mark = Icon::Waveform;
    d.secondary_label = "";
    d.recent_clearable = true;
    d.with_hint("Drop a stereo mix here");
    const testing::FramePixels startup = render(
        dark, {200.0f, 150.0f}, [&](ui::Ui& ui) { d.show_with_launch_toggle(ui.ctx(), &launch); });
    EXPECT_TRUE(has_ink(startup));
    EXPECT_TRUE(testing::write_frame_png(
        startup, dark ? "startup-dialog-dark.png" : "startup-dialog-light.png"));

    UnsavedChangesDialog u;
    u.kind = UnsavedClosing{"Nattle"};
    u.id = ui::Id::from("nattle-unsaved");
    u.document = "Autumn session, final master with the long name.ndoc";
    u.path = "/home/anna/mixes/autumn";
    u.can_save = true;
    u.saving = dark;
    const testing::FramePixels unsaved =
        render(dark, {0.0f, 0.0f}, [&](ui::Ui& ui) { u.show(ui.ctx()); });
    EXPECT_TRUE(has_ink(unsaved));
    EXPECT_TRUE(testing::write_frame_png(
        unsaved, dark ? "unsaved-dialog-dark.png" : "unsaved-dialog-light.png"));
  }
}

}  // namespace
}  // namespace ostrel
