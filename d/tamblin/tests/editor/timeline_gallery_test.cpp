// The timeline drawn with the kit's real fonts under both themes and written to look at:
// "tamblin-timeline-{light,dark}-stems.png" (zoomed in: ruler, chord lane with the current
// and a hovered chord,
// six stem lanes with the drums soloed, an enabled loop, the playhead),
// "tamblin-timeline-{light,dark}-mix.png" (the whole song on the mix lane, a disabled loop)
// and "tamblin-timeline-{light,dark}-empty.png" (the tape deck with a file dragged over).

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ostrel/theme/theme.h"
#include "support/frame_pixels.h"
#include "support/rendered_frames.h"
#include "tamblin/waveform_overview.h"
#include "views/timeline/timeline.h"

namespace tamblin::views {
namespace {

// Draws a synthetic song's timeline to image files for a person to look at; the assertions cover
// whether the files are written, not how they look. gallery_song and gallery_chords build data of
// the same length and agree on a playhead at 61234 ms. render keeps one harness, session and view
// for a theme and changes them between its three writes, so their order matters: a later picture
// starts from what the earlier one left.
constexpr ui::Vec2 kScreen{980.0f, 420.0f};
constexpr std::uint64_t kSongMs = 213400;

// Levels that breathe: a slow phrase envelope over a faster beat, per stem.
float level(std::size_t stem, double t) {
  // The phrase swings between 0.20 and 0.90 over about 70 seconds, shifted by one radian per stem.
  // Stem 1 gets a sharp pulse about twice a second, as the sixth power leaves little but the peaks
  // of the cosine.
  const double phrase = 0.55 + 0.35 * std::sin(t * 0.09 + static_cast<double>(stem));
  const double beat = stem == 1 ? std::pow(0.5 + 0.5 * std::cos(t * 12.6), 6.0)
                                : 0.7 + 0.3 * std::sin(t * (1.3 + 0.4 * static_cast<double>(stem)));
  // The fade-in lasts 6 seconds for stem 0 and 4 more for each stem after it, so stem 5 reaches
  // its full level after 26.
  const double intro = std::min(1.0, t / (6.0 + 4.0 * static_cast<double>(stem)));
  return static_cast<float>(std::clamp(phrase * beat * intro, 0.0, 1.0));
}

PracticeSession gallery_song() {
  PracticeSession s;
  s.currentAudioPath = "/music/Night Ferry.flac";
  s.audioMetadata = AudioMetadata{};
  s.audioMetadata->path = *s.currentAudioPath;
  s.audioMetadata->durationMs = kSongMs;
  for (const StemKind kind : kAllStemKinds) s.stemPaths.set(kind, "/stems/x.wav");
  auto overviews = std::make_shared<std::array<StemOverview, 6>>();
  constexpr std::size_t kBuckets = 4000;
  for (std::size_t k = 0; k < 6; ++k) {
    StemOverview& o = (*overviews)[k];
    for (std::size_t i = 0; i < kBuckets; ++i) {
      // A bucket covers 53.35 ms, so bucket 2812 is the first one past 150 seconds, where stem 4
      // falls silent.
      const double t = static_cast<double>(i) * kSongMs / 1000.0 / kBuckets;
      const float v = k == 4 && t > 150.0 ? 0.0f : level(k, t);  // the keys stop early
      o.peaks.push_back(v);
      o.rms.push_back(v * 0.45f);
    }
    o.durationMs = kSongMs;
  }
  s.stemOverviews = overviews;
  std::vector<WaveformPoint> points(16384);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double t = static_cast<double>(i) * kSongMs / 1000.0 / points.size();
    float sum = 0.0f;
    for (std::size_t k = 0; k < 6; ++k) sum += level(k, t) / 3.0f;
    sum = std::min(sum, 1.0f);
    // Multiplying before dividing keeps the times from drifting: point 1000 lands at 13024 ms, not
    // at 1000 x 13.
    points[i] = {i * kSongMs / points.size(), -0.9f * sum, sum, 0.4f * sum};
  }
  s.waveform = std::make_shared<const std::vector<WaveformPoint>>(std::move(points));
  s.overviewLevels = build_overview_levels(s.waveform);
  s.playerState = {true, 61234};
  return s;
}

std::vector<GuideItem> gallery_chords() {
  static const char* const names[] = {"Am", "F", "C", "G", "Am", "F", "C", "E7"};
  std::vector<GuideItem> out;
  for (std::uint64_t i = 0; i * 2500 < kSongMs; ++i) {
    GuideItem g;
    g.label = names[i % 8];
    g.startMs = i * 2500;
    // The last of the 86 chords starts at 212500 and is cut at the song's end, 213400, instead of
    // running to 215000.
    g.endMs = std::min(kSongMs, (i + 1) * 2500);
    // The range is half open, so neighbours cannot both be current: 61234 falls in chord 24, from
    // 60000 to 62500.
    g.current = g.startMs <= 61234 && 61234 < g.endMs;
    out.push_back(std::move(g));
  }
  return out;
}

void render(bool dark, const std::string& name) {
  ostrel::testing::RenderedFrames frames(kScreen, 1.0f);
  ui::Harness& h = frames.h();
  ostrel::ThemeSettings settings;
  settings.mode = dark ? ostrel::ThemeMode::Dark : ostrel::ThemeMode::Light;
  settings.reduced_motion = true;
  const ostrel::Theme theme = ostrel::Theme::from_settings(h.ctx(), settings);
  theme.install(h.ctx(), false);

  PracticeSession session = gallery_song();
  session.stem_state_mut(StemKind::Drums).soloed = true;
  session.stem_state_mut(StemKind::Guitar).muted = true;
  session.loopRegion = LoopRegion{42000, 58500, true};
  const std::vector<GuideItem> chords = gallery_chords();
  TimelineFacts facts;
  facts.session = &session;
  facts.follow_playhead = false;
  TimelineViewState view;
  const auto build = [&](ui::Ui& ui) {
    editor::CommandList commands;
    show_timeline_canvas(ui, facts, chords, view, commands);
  };
  // A picture takes two frames: the first takes in the changed state and pointer, and the second
  // is the one rendered. A failed ASSERT leaves this lambda, not render, so the later pictures are
  // still tried.
  const auto write = [&](const std::string& file) {
    frames.step(build);
    const ostrel::testing::FramePixels pixels =
        frames.render(frames.step(build), kScreen, theme.background);
    ASSERT_TRUE(ostrel::testing::write_frame_png(pixels, file));
  };
  // The window shows about 71 seconds from 32010 ms on, which holds both the loop and the
  // playhead.
  view.zoom = 3.0f;
  view.scroll = 0.15f;
  h.move_to({300.0f, 37.0f});  // over a chord: hovered fill
  write(name + "-stems.png");

  view.show_stem_lanes = false;
  view.zoom = 1.0f;
  view.scroll = 0.0f;
  session.loopRegion->enabled = false;
  h.move_to({600.0f, 300.0f});
  write(name + "-mix.png");

  facts.session = nullptr;
  h.set_hovered_files({"/music/next.mp3"});
  h.move_to({490.0f, 210.0f});
  write(name + "-empty.png");
}

TEST(TimelineGallery, LightAndDark) {
  render(false, "tamblin-timeline-light");
  render(true, "tamblin-timeline-dark");
}

}  // namespace
}  // namespace tamblin::views
