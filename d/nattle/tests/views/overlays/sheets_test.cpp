// The Settings and Export sheets inside the overlay layer: the language select and the
// mix reset, the bit depths and the choice during a preview, their default file names,
// and one frame rasterized to look at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nattle/components/copy.h"
#include "ostrel/i18n/window.h"
#include "ostrel/theme/theme.h"
#include "shell/picker/file_picker.h"
#include "support/frame_pixels.h"
#include "support/rendered_frames.h"
#include "views/overlays/overlay_scene.h"
#include "views/preferences/settings_sheet.h"

namespace nattle::views {
namespace {

using Kind = EditorActionKind;
using ostrel::Language;
using picker::DialogPurpose;
using testing::OverlayScene;

TEST(LanguageSelect, RowsFollowTheLanguageOrderAndUnknownBytesReadEnglish) {
  for (std::size_t row = 0; row < kLanguageOrder.size(); ++row)
    EXPECT_EQ(language_row(kLanguageOrder[row]), row);
  // A fixed number beside the loop: the loop would still pass if the whole table were reordered,
  // while this pins German to the sixth row.
  EXPECT_EQ(language_row(Language::German), 5u);
  // Values cast from raw bytes can fall outside the known languages. Both 10 and 255 must come
  // back as row 0, so the result is still usable as an index.
  EXPECT_EQ(language_row(static_cast<Language::Value>(10)), 0u);
  EXPECT_EQ(language_row(static_cast<Language::Value>(255)), 0u);
}

// Opens the sheet before settling, so each test starts with it at rest. That matters because
// click() aims at the bounds of the last frame, which a sheet still moving would leave behind.
struct SettingsScene : OverlayScene {
  SettingsScene() {
    flags.settings_open = true;
    settle();
  }
  // The frame's own dispatch of SetLanguage, then the frame that follows it.
  void apply_language() {
    // Guards actions[0] below. A failed ASSERT returns from this helper only, and the calling test
    // carries on.
    ASSERT_EQ(actions.size(), 1u);
    // The order matters: the model reads its language back from the context, so the store comes
    // first, and frame() clears the actions, so actions[0] is read before it.
    ostrel::store_language(f.h.ctx(), actions[0].language);
    f.set_language(actions[0].language);
    model.language = ostrel::active_language(f.h.ctx());
    frame();
  }
};

TEST(SettingsSheet, ChoosingDeutschMakesTheNextFrameGerman) {
  SettingsScene s;
  s.click("English");  // the select's trigger
  // click() already ran the frame that sees the click. This further one lets the opened list's
  // rows appear in the accessibility output before they are looked up.
  s.frame();
  for (std::string_view label : kLanguageLabels) EXPECT_NE(s.node(label), nullptr) << label;
  s.click("Deutsch");
  // Checked straight after the click, because the next frame() empties the actions.
  ASSERT_EQ(s.kinds(), std::vector{Kind::SetLanguage});
  EXPECT_EQ(s.actions[0].language, Language::German);
  s.apply_language();
  EXPECT_EQ(ostrel::active_language(s.f.h.ctx()), Language::German);
  EXPECT_EQ(components::format_number_localized(s.model.language, 1.5f, 1), "1,5");
  EXPECT_TRUE(s.painted("Deutsch"));
  EXPECT_TRUE(s.flags.settings_open);
  // In German every label still names its language in itself.
  s.click("Deutsch");
  s.frame();
  for (std::string_view label : kLanguageLabels) EXPECT_NE(s.node(label), nullptr) << label;
}

TEST(SettingsSheet, PickingTheSelectedLanguageAppendsNothing) {
  SettingsScene s;
  s.click("English");
  s.frame();
  const ui::AccessNode* trigger = s.node("English");
  ASSERT_NE(trigger, nullptr);
  // The option row, not the trigger: the last node of that name.
  const ui::AccessNode* option = nullptr;
  for (const ui::AccessNode& n : s.f.h.output().accessibility->nodes)
    if (n.label == "English") option = &n;
  ASSERT_NE(option, nullptr);
  // Both pointers lead into the same frame's nodes, so different addresses mean two separate
  // widgets: the list is open and the option is not the trigger found again.
  ASSERT_NE(option, trigger);
  // Clicked through its node, since click("English") would take the first match, the trigger, and
  // never reach the option.
  s.f.h.click_at(option->bounds.center());
  s.frame();
  EXPECT_TRUE(s.actions.empty());
}

TEST(SettingsSheet, ResetMixAppendsTheResetAndClosesInTheSameFrame) {
  SettingsScene s;
  EXPECT_TRUE(s.painted("Nattle  0.1.2"));
  s.click("Reset mix");
  ASSERT_EQ(s.kinds(), std::vector{Kind::EditProgram});
  EXPECT_EQ(s.actions[0].edit.kind, ProgramCommand::Kind::ResetSound);
  // The scene carries out no actions, so it is the layer itself that cleared this flag, in the
  // same frame that appended the reset.
  EXPECT_FALSE(s.flags.settings_open);
  s.frame();
  EXPECT_EQ(s.shown, OverlaySurface::None);
}

TEST(SettingsSheet, CloseClosesAndReopeningShowsTheChosenLanguage) {
  SettingsScene s;
  s.click("Close");
  EXPECT_FALSE(s.flags.settings_open);
  EXPECT_TRUE(s.actions.empty());
  // Nothing dispatches here, so the test sets the context, the frame and the model by hand; all
  // three must agree before the sheet reopens.
  ostrel::store_language(s.f.h.ctx(), Language::French);
  s.f.set_language(Language::French);
  s.model.language = Language::French;
  s.flags.settings_open = true;
  s.settle();
  EXPECT_TRUE(s.painted("Français"));
  EXPECT_FALSE(s.painted("English"));
}

TEST(ExportSheet, ABitDepthAsksForItsDialogAndClosesTheSheet) {
  struct Case {
    std::string_view button;
    DialogPurpose purpose;
  };
  const Case cases[] = {{"16-bit", DialogPurpose::ExportInt16},
                        {"24-bit", DialogPurpose::ExportInt24},
                        {"32-bit float", DialogPurpose::ExportFloat}};
  for (const Case& c : cases) {
    // A fresh scene for each button, because a choice closes the sheet and its action would
    // otherwise carry into the next case.
    OverlayScene s;
    s.flags.export_open = true;
    s.settle();
    EXPECT_TRUE(s.painted("Monitoring is excluded from the WAV."));
    s.click(c.button);
    ASSERT_EQ(s.kinds(), std::vector{Kind::OpenFileDialog}) << c.button;
    EXPECT_EQ(s.actions[0].purpose, c.purpose);
    EXPECT_FALSE(s.flags.export_open) << c.button;
  }
}

TEST(ExportSheet, DuringAPreviewTheChoiceComesFirst) {
  struct Case {
    std::string_view button;
    std::vector<Kind> kinds;
    bool leads_on;  // the preview ends and the bit depths follow
  };
  const Case cases[] = {{"Keep this sound", {Kind::ApplyEdit}, true},
                        {"Export my version", {Kind::LeaveMixAssist}, true},
                        {"Close", {}, false}};
  for (const Case& c : cases) {
    OverlayScene s;
    s.flags.export_open = true;
    s.model.preview_running = true;
    s.settle();
    EXPECT_TRUE(s.painted("You\u2019re previewing a mix."));
    EXPECT_EQ(s.node("24-bit"), nullptr);
    s.click(c.button);
    // "Close" expects an empty list: it shuts the sheet without deciding about the preview.
    EXPECT_EQ(s.kinds(), c.kinds) << c.button;
    EXPECT_EQ(s.flags.export_open, c.leads_on) << c.button;
    if (!c.leads_on) continue;
    // With the preview over and export_open still set, the same sheet must now offer the bit
    // depths without being opened again.
    s.model.preview_running = false;  // the frame carried the action out
    s.settle();
    EXPECT_NE(s.node("24-bit"), nullptr) << c.button;
  }
}

TEST(ExportSheet, DefaultNameDropsOnlyTheFileNamesExtension) {
  struct Case {
    std::optional<std::filesystem::path> source;
    std::string_view name;
  };
  // In the first case only ".flac" goes and "my.mix" stays whole. In the third the dot belongs to
  // the directory "mix.v2", so nothing is cut from the path.
  const Case cases[] = {
      {"/mixes/my.mix.flac", "/mixes/my.mix - Nattle.wav"},
      {"/mixes/song.wav", "/mixes/song - Nattle.wav"},
      {"/home/u/mix.v2/song", "/home/u/mix.v2/song - Nattle.wav"},
      {"/mixes/song", "Nattle - Nattle.wav"},
      {std::nullopt, "Nattle - Nattle.wav"},
  };
  for (const DialogPurpose purpose :
       {DialogPurpose::ExportInt16, DialogPurpose::ExportInt24, DialogPurpose::ExportFloat}) {
    EXPECT_EQ(picker::purpose_title(purpose), "Export");
    for (const Case& c : cases) {
      const picker::FileDialogRequest request =
          picker::dialog_for_purpose(purpose, "Export", {.source = c.source});
      EXPECT_EQ(request.default_name, std::optional<std::string>(c.name));
      EXPECT_EQ(request.filter.extensions, std::vector<std::string>{"wav"});
    }
  }
}

// The layer drawn with the kit's real fonts and read back as pixels, to look at.
TEST(OverlayFrames, SheetsAndWelcomeRasterized) {
  // Counts as neither light nor dark below: red is 200, not above 200, and not under 80 either.
  // Bare background therefore can't help the light or dark count pass.
  const ui::Color32 kBackground = ui::Color32::from_rgb(200, 40, 160);
  const ui::Vec2 kWindow{1080.0f, 680.0f};
  struct Case {
    std::string_view picture;
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    void (*set)(UiFlags&);
  };
  const Case cases[] = {{"nattle_overlay_settings.png", [](UiFlags& f) { f.settings_open = true; }},
                        {"nattle_overlay_sheets.png",
                         [](UiFlags& f) {
                           f.settings_open = true;
                           f.export_open = true;
                         }},
                        {"nattle_overlay_welcome.png", [](UiFlags& f) { f.welcome_open = true; }}};
  for (const Case& c : cases) {
    ostrel::testing::RenderedFrames r(kWindow, 1.0f);
    ostrel::store_language(r.h().ctx(), Language::German);
    ostrel::ThemeSettings settings;
    settings.reduced_motion = true;
    UiFlags flags;
    c.set(flags);
    const std::vector<std::string> recent{"/home/u/mixes/first.ntlproject"};
    const OverlayModel model{.language = Language::German, .recent_projects = recent};
    std::vector<EditorAction> actions;
    ui::FrameOutput out;
    for (int i = 0; i < testing::kSettleFrames; ++i) {
      ostrel::Theme::from_settings(r.h().ctx(), settings).install(r.h().ctx(), false);
      // Each pass overwrites the output, so only the last, settled frame is rendered.
      out = r.step([&](ui::Ui& ui) { draw_overlay_layer(ui, model, flags, actions); });
    }
    const ostrel::testing::FramePixels px = r.render(out, kWindow, kBackground);
    // 1080 points at scale 1 give 1080 pixels.
    ASSERT_EQ(px.width, 1080u);
    // The dialog covers a good part of the window: a light surface with dark text on it.
    std::size_t covered = 0, light = 0, dark = 0;
    for (const auto& p : px.pixels) {
      // Each comparison adds 0 or 1. A pixel is covered as soon as one channel differs from the
      // background, but light or dark only when all three channels pass.
      covered += p[0] != kBackground.r || p[1] != kBackground.g || p[2] != kBackground.b;
      light += p[0] > 200 && p[1] > 200 && p[2] > 200;
      dark += p[0] < 80 && p[1] < 80 && p[2] < 80;
    }
    // A tenth of 1080 x 680 is 73,440 pixels. Text is thin, so a single dark pixel is enough for
    // the last count.
    EXPECT_GT(covered, px.pixels.size() / 10) << c.picture;
    EXPECT_GT(light, px.pixels.size() / 10) << c.picture;
    EXPECT_GT(dark, 0u) << c.picture;
    // The counts above are EXPECTs, so the picture is still written when one fails and can be
    // looked at.
    EXPECT_TRUE(ostrel::testing::write_frame_png(px, std::string(c.picture)));
  }
}

}  // namespace
}  // namespace nattle::views
