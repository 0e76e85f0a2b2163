// The whole editor at 980 x 640 with a separated song, chords and a loop, drawn with
// the kit's real fonts and written as "tamblin-workspace-{light,dark}.png" (plug-in),
// "tamblin-workspace-dark-standalone.png" (companion and bus slots, one companion
// loaded, one bypassed) and "tamblin-workspace-dark-drop.png" (files hovering) to look
// at; each picture must hold more than the window background in the title row, the
// timeline pane and the console.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>

#include "editor_fakes.h"
#include "ostrel/theme/theme.h"
#include "state/editor/painter.h"
#include "support/frame_pixels.h"
#include "support/rendered_frames.h"
#include "ui/context.h"

namespace tamblin::editor {
namespace {

constexpr ui::Vec2 kScreen{980.0f, 640.0f};

PracticeSession gallery_session() {
  PracticeSession s;
  s.currentAudioPath = "/home/ana/Music/Night Drive.flac";
  s.audioMetadata = AudioMetadata{};
  s.audioMetadata->path = *s.currentAudioPath;
  s.audioMetadata->durationMs = 213400;
  for (const StemKind kind : kAllStemKinds) s.stemPaths.set(kind, "/stems/x.wav");
  s.stem_state_mut(StemKind::Drums).soloed = true;
  s.stem_state_mut(StemKind::Bass).volume = 1.45f;
  s.stem_state_mut(StemKind::Other).muted = true;
  s.masterVolume = 0.8f;
  s.bpm = 96.0f;
  s.keySignature = KeySignature{"A", "minor", 0.8f};
  s.loopRegion = LoopRegion{42000, 58500, true};
  s.playerState = {true, 61234};
  auto chords = std::make_shared<std::vector<ChordTimelineEvent>>();
  const char* names[] = {"Am", "F", "C", "G"};
  for (int i = 0; i < 40; ++i) {
    ChordTimelineEvent e;
    e.timestamp = 2.0f * static_cast<float>(i);
    e.endTimestamp = e.timestamp + 2.0f;
    e.chordName = names[i % 4];
    chords->push_back(e);
  }
  s.chordTimeline = chords;
  return s;
}

// Whether more than a row's worth of the band's pixels stand out from the background.
bool band_has_content(const ostrel::testing::FramePixels& p, float top, float bottom,
                      ui::Color32 background) {
  std::size_t differing = 0;
  const auto y0 = static_cast<std::uint32_t>(top), y1 = static_cast<std::uint32_t>(bottom);
  for (std::uint32_t y = y0; y < y1 && y < p.height; ++y)
    for (std::uint32_t x = 0; x < p.width; ++x) {
      const std::array<std::uint8_t, 4> px = p.at(x, y);
      const int d = std::abs(px[0] - background.r) + std::abs(px[1] - background.g) +
                    std::abs(px[2] - background.b);
      if (d > 24) ++differing;
    }
  return differing > p.width;  // more than one row's worth
}

void render(bool dark, bool standalone, bool hovering, const std::string& file) {
  testing::ConfigHome config;
  auto host = std::make_shared<testing::FakeHost>();
  host->next.session = gallery_session();
  host->next.meters = {0.5f, 0.8f, 0.6f, 0.4f, 0.3f, 0.2f, 0.7f, 0.75f, 0.0f, 0.0f};
  EditorState editor(host, [&](ui::Ui& ui, const WorkspaceModel& model, EditorState& state) {
    WorkspaceModel shown = model;
    if (standalone) {
      shown.hosted = false;
      shown.companions = true;
      shown.insert_slots[1].loaded = true;
      shown.insert_slots[3].loaded = true;
      shown.insert_slots[3].status = 1;
    }
    return show_workspace(ui, shown, state);
  });

  ostrel::testing::RenderedFrames frames(kScreen, 1.0f);
  ui::Harness& h = frames.h();
  ostrel::ThemeSettings settings;
  settings.mode = dark ? ostrel::ThemeMode::Dark : ostrel::ThemeMode::Light;
  settings.reduced_motion = true;
  const ostrel::Theme theme = ostrel::Theme::from_settings(h.ctx(), settings);
  const auto build = [&](ui::Ui& ui) {
    theme.install(ui.ctx(), false);
    editor.update(ui);
  };
  if (hovering) h.set_hovered_files({"/music/next.wav"});
  for (int i = 0; i < 3; ++i) frames.step(build);
  const ostrel::testing::FramePixels pixels =
      frames.render(frames.step(build), kScreen, theme.background);
  ASSERT_TRUE(ostrel::testing::write_frame_png(pixels, file));
  EXPECT_TRUE(band_has_content(pixels, 0.0f, 44.0f, theme.background)) << "title row";
  EXPECT_TRUE(band_has_content(pixels, 120.0f, 300.0f, theme.background)) << "timeline";
  EXPECT_TRUE(band_has_content(pixels, 420.0f, 600.0f, theme.background)) << "console";
}

TEST(TamblinWorkspaceGallery, LightAndDark) {
  render(false, false, false, "tamblin-workspace-light.png");
  render(true, false, false, "tamblin-workspace-dark.png");
  render(true, true, false, "tamblin-workspace-dark-standalone.png");
  render(true, false, true, "tamblin-workspace-dark-drop.png");
}

}  // namespace
}  // namespace tamblin::editor
