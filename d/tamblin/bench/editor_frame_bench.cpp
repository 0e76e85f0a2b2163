// One frame of the idle editor workspace at 980 x 640 points, scale 1 and 2: the
// toolkit frame, rasterizing, and the frame surface's present (RGBA conversion and the
// host's callback, which copies the pixels). The budget is 16 ms per frame. And the
// full editor with a separated song playing (display strip, toolbar, timeline pane,
// console with six stem strips and the master), toolkit frame and rasterizing.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ostrel/hosting/editor_canvas.h"
#include "ostrel/hosting/editor_runners.h"
#include "shell/editor/embedded/editor_host_link.h"
#include "shell/editor/embedded/surface_runner.h"
#include "state/editor/painter.h"
#include "ui/context.h"

namespace {

using namespace tamblin;
using namespace vst3::abi;

// Stands for the host's side of the surface: `present` gets a pointer to it as its context and
// fills it.
struct HostCopy {
  std::vector<std::uint8_t> pixels;
};

void present(void* c, const std::uint8_t* p, std::uint32_t w, std::uint32_t h) {
  // The context must be the HostCopy whose address the descriptor carries, as the cast is
  // unchecked.
  auto& copy = static_cast<HostCopy*>(c)->pixels;
  // Four bytes per pixel, with the width widened first so that the product is not computed in 32
  // bits. A frame at scale 2 takes 1960 * 1280 * 4 = 10035200 bytes. The size stays the same
  // during a run, so only the first call has to allocate.
  copy.resize(std::size_t{w} * h * 4);
  std::memcpy(copy.data(), p, copy.size());
}
// Reports no input events, which keeps the workspace idle.
std::uint32_t poll(void*, EditorInputEvent*, std::uint32_t) {
  return 0;
}
std::uint8_t wait(void*, std::uint32_t) {
  return 0;
}
void cursor(void*, std::uint32_t) {}

void BM_IdleWorkspaceFrame(benchmark::State& state) {
  // The benchmark's argument is the scale. Width and height below are pixels, 1960 x 1280 at scale
  // 2, for the same 980 x 640 points.
  const float scale = static_cast<float>(state.range(0));
  const auto width = static_cast<std::uint32_t>(980 * scale);
  const auto height = static_cast<std::uint32_t>(640 * scale);
  PluginEngineServices services;
  // Has to be set before the services are moved into the engine.
  services.start_worker = false;
  auto link = std::make_shared<editor::EditorHostLink>(
      make_plugin_engine(kPluginStartRate, std::move(services)),
      std::make_shared<plugin::HandlerSlot>());
  editor::EditorState app(link);
  ui::Context ctx;
  ostrel::EditorCanvas canvas;
  HostCopy copy;
  // Carries the address of `copy`, which is declared before the host and so outlives it.
  const FrameSurfaceDescriptor descriptor{
      kFrameSurfaceVersion, sizeof(FrameSurfaceDescriptor), &copy, &present, &poll, &wait, &cursor};
  auto host = editor::make_surface_host(descriptor);
  // Only the loop is timed; engine, editor state and host are built once before it.
  for (auto _ : state) {
    app.sync_context(ctx);
    const auto result = ostrel::draw_editor_frame(ctx, canvas, width, height, scale, {},
                                                  [&](ui::Ui& ui) { app.update(ui); });
    // Takes the canvas just drawn, so it has to follow draw_editor_frame. Its cost is part of the
    // measured frame.
    host->present(canvas.pixels(), width, height);
    benchmark::DoNotOptimize(result.cursor);
    benchmark::DoNotOptimize(copy.pixels.data());
  }
}
BENCHMARK(BM_IdleWorkspaceFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A host whose engine holds one separated song with chords, playing with a loop.
class SongHost final : public editor::EditorHost {
 public:
  SongHost() {
    PracticeSession& s = snapshot_.session;
    s.currentAudioPath = "/music/Night Drive.flac";
    // The metadata has to exist before its fields are written through the arrow below.
    s.audioMetadata = AudioMetadata{};
    s.audioMetadata->path = *s.currentAudioPath;
    s.audioMetadata->durationMs = 240000;
    for (const StemKind kind : kAllStemKinds) s.stemPaths.set(kind, "/stems/x.wav");
    s.bpm = 96.0f;
    s.keySignature = KeySignature{"A", "minor", 0.8f};
    s.loopRegion = LoopRegion{42000, 58500, true};
    s.playerState = {true, 61234};
    auto chords = std::make_shared<std::vector<ChordTimelineEvent>>();
    const char* names[] = {"Am", "F", "C", "G"};
    // 120 chords of 2 seconds follow each other without a gap and end at 240 seconds, the song's
    // length of 240000 ms.
    for (int i = 0; i < 120; ++i) {
      ChordTimelineEvent e;
      e.timestamp = 2.0f * static_cast<float>(i);
      e.endTimestamp = e.timestamp + 2.0f;
      e.chordName = names[i % 4];
      chords->push_back(e);
    }
    // Held by shared pointer, so the snapshots returned by value share one chord list.
    s.chordTimeline = chords;
    snapshot_.meters = {0.5f, 0.8f, 0.6f, 0.4f, 0.3f, 0.2f, 0.7f, 0.75f, 0.0f, 0.0f};
  }
  // Each call moves the playhead by 16 ms, about one frame at 60 per second, and raises the
  // revision, so no two snapshots are alike.
  editor::EditorSnapshot snapshot() override {
    // The playhead moves every frame, as while playing.
    snapshot_.session.playerState.positionMs += 16;
    ++snapshot_.revision;
    return snapshot_;
  }
  std::uint64_t revision() override { return snapshot_.revision; }
  // Edits and requests are dropped, so the editor cannot alter the song and only the playhead and
  // the revision change during a run.
  void begin_edit(std::uint16_t) override {}
  void perform_edit(std::uint16_t, float) override {}
  void end_edit(std::uint16_t) override {}
  void send(editor::EditorRequest) override {}
  std::string_view host_label() override { return "VST3"; }

 private:
  editor::EditorSnapshot snapshot_;
};

// Ends with the rasterized canvas: unlike in BM_IdleWorkspaceFrame there is no surface host, so
// its times hold no conversion or copy for a host.
void BM_FullEditorFrame(benchmark::State& state) {
  const float scale = static_cast<float>(state.range(0));
  const auto width = static_cast<std::uint32_t>(980 * scale);
  const auto height = static_cast<std::uint32_t>(640 * scale);
  editor::EditorState app(std::make_shared<SongHost>());
  ui::Context ctx;
  ostrel::EditorCanvas canvas;
  for (auto _ : state) {
    app.sync_context(ctx);
    const auto result = ostrel::draw_editor_frame(ctx, canvas, width, height, scale, {},
                                                  [&](ui::Ui& ui) { app.update(ui); });
    // Keeps the compiler from dropping work whose result nothing else reads.
    benchmark::DoNotOptimize(result.cursor);
    benchmark::DoNotOptimize(canvas.pixels());
  }
}
BENCHMARK(BM_FullEditorFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
