// One timeline frame as a wide editor draws it: six stem lanes (8,192 buckets each) at
// 3,840 points with the name column, the chord lane over 2,000 chord cells, an enabled
// loop and the playhead, real fonts; and the same frame on the mix lane (16,384 points).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ostrel/fonts/fonts.h"
#include "ostrel/theme/theme.h"
#include "tamblin/waveform_overview.h"
#include "ui/context.h"
#include "ui/text_engine.h"
#include "ui/ui.h"
#include "views/timeline/timeline.h"

namespace {

using namespace tamblin;

// Ten minutes in milliseconds. The 64-bit type carries into the products below: 16383 * 600000 is
// about 9.8 billion, more than 32 bits hold.
constexpr std::uint64_t kSongMs = 600000;
constexpr float kWidth = 3840.0f + 100.0f;

// Synthesises a session without decoding audio: stem k runs its sine k + 1 times as fast, so the
// six lanes differ, and the peaks stay between 0.1 and 0.9.
PracticeSession wide_song() {
  PracticeSession s;
  s.currentAudioPath = "/music/long.flac";
  s.audioMetadata = AudioMetadata{};
  s.audioMetadata->durationMs = kSongMs;
  for (const StemKind kind : kAllStemKinds) s.stemPaths.set(kind, "/stems/x.wav");
  auto overviews = std::make_shared<std::array<StemOverview, 6>>();
  for (std::size_t k = 0; k < 6; ++k) {
    StemOverview& o = (*overviews)[k];
    for (std::size_t i = 0; i < 8192; ++i) {
      const float v =
          static_cast<float>(0.5 + 0.4 * std::sin(0.013 * static_cast<double>(i * (k + 1))));
      o.peaks.push_back(v);
      o.rms.push_back(0.4f * v);
    }
    o.durationMs = kSongMs;
  }
  s.stemOverviews = overviews;
  std::vector<WaveformPoint> points(16384);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const float v = static_cast<float>(0.5 + 0.4 * std::sin(0.007 * static_cast<double>(i)));
    // Multiplying before dividing spreads the points over the whole song: point 1 starts at 600000
    // / 16384 = 36 ms, the last at 599963 ms.
    points[i] = {i * kSongMs / points.size(), -v, v, 0.4f * v};
  }
  s.waveform = std::make_shared<const std::vector<WaveformPoint>>(std::move(points));
  s.overviewLevels = build_overview_levels(s.waveform);
  // Position 250000 lies inside the loop region below and is the one many_chords marks as current.
  s.playerState = {true, 250000};
  s.loopRegion = LoopRegion{200000, 260000, true};
  return s;
}

std::vector<GuideItem> many_chords() {
  static const char* const names[] = {"Am", "F", "C", "G", "Dm7", "E7", "Cmaj7", "G/B"};
  std::vector<GuideItem> out(2000);
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i].label = names[i % 8];
    // Each cell is 600000 / 2000 = 300 ms long and ends where the next begins.
    out[i].startMs = i * kSongMs / out.size();
    out[i].endMs = (i + 1) * kSongMs / out.size();
    // The half-open test marks a single cell: number 833, from 249900 to 250200.
    out[i].current = out[i].startMs <= 250000 && 250000 < out[i].endMs;
  }
  return out;
}

void BM_TimelineFrame(benchmark::State& state) {
  const bool stems = state.range(0) != 0;
  // Fonts, theme, session and chords are set up outside the loop, so their cost is not timed.
  ui::Context ctx;
  ctx.set_text_layouter(std::make_shared<ui::TextEngine>());
  ostrel::register_fonts(ctx);
  ostrel::Theme::from_settings(ctx, {}).install(ctx, false);
  const PracticeSession session = wide_song();
  const std::vector<GuideItem> chords = many_chords();
  views::TimelineFacts facts;
  facts.session = &session;
  facts.follow_playhead = false;
  views::TimelineViewState view;
  view.show_stem_lanes = stems;
  editor::CommandList commands;
  double time = 0.0;
  for (auto _ : state) {
    ui::RawInput in;
    in.time = time += 1.0 / 60.0;
    in.screen_rect = ui::Rect{{0.0f, 0.0f}, {kWidth, 420.0f}};
    const ui::FrameOutput out = ctx.run(std::move(in), [&](ui::Ui& ui) {
      // The context may run this callback again for the same frame, so the commands of an earlier
      // pass are dropped first.
      commands.clear();
      views::show_timeline_canvas(ui, facts, chords, view, commands);
    });
    benchmark::DoNotOptimize(out.primitives.size());
  }
}
// Argument 1 draws the stem lanes, 0 the mix lane.
BENCHMARK(BM_TimelineFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
