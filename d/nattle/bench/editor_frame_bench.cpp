// One idle frame of the editor at 1080 x 680 points: the logic and drawing steps of the
// frame app with its stand-in views, then the CPU rasterizer over the frame's output.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "nattle/realtime/shared_mix_state.h"
#include "ostrel/hosting/editor_plumbing.h"
#include "raster/pipeline.h"
#include "ui/harness.h"
#include "views/frame/editor_app.h"

namespace {

class IgnoredEdits final : public nattle::views::HostEditSink {
 public:
  void begin_edit(std::uint32_t) override {}
  void perform_edit(std::uint32_t, float) override {}
  void end_edit(std::uint32_t) override {}
  void restart() override {}
  void program_chosen(std::uint8_t) override {}
};

// `fresh_raster`: every frame composites the whole picture again (no layer cache), the
// cost of the first frame after a resize.
void run_editor_frames(benchmark::State& bench, bool fresh_raster) {
  constexpr float kWidth = 1080.0f, kHeight = 680.0f;
  char folder_template[] = "/tmp/nattle-bench-XXXXXX";
  if (mkdtemp(folder_template) == nullptr) {
    bench.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path folder = folder_template;
  {
    auto shared = std::make_shared<nattle::SharedMixState>();
    nattle::views::EditorHost host{.shared = shared,
                                   .sink = std::make_shared<IgnoredEdits>(),
                                   .views = nattle::views::editor_view_table(),
                                   .start_file_worker = false,
                                   .preset_folder = folder};
    std::unique_ptr<nattle::views::EditorFrameApp> app =
        nattle::views::EditorFrameApp::open(std::move(host));
    ui::Harness harness({kWidth, kHeight});
    ostrel::prepare_kit_context(harness.ctx());
    auto pipeline = std::make_unique<raster::Pipeline>(false);
    const auto frame = [&] {
      if (fresh_raster) pipeline = std::make_unique<raster::Pipeline>(false);
      const ui::FrameOutput& output = harness.step([&](ui::Ui& ui) { app->frame(ui); });
      raster::run_pipeline(*pipeline, static_cast<std::uint64_t>(kWidth),
                           static_cast<std::uint64_t>(kHeight), output.primitives, output.textures,
                           1.0f);
    };
    frame();  // the first frame builds the state and uploads the font atlas
    for (auto _ : bench) {
      frame();
      benchmark::DoNotOptimize(pipeline->image.data());
    }
  }
  std::filesystem::remove_all(folder);
}
void BM_IdleEditorFrame1080x680(benchmark::State& bench) {
  run_editor_frames(bench, false);
}
BENCHMARK(BM_IdleEditorFrame1080x680)->Unit(benchmark::kMillisecond);

void BM_EditorFrameFullRaster1080x680(benchmark::State& bench) {
  run_editor_frames(bench, true);
}
BENCHMARK(BM_EditorFrameFullRaster1080x680)->Unit(benchmark::kMillisecond);

}  // namespace
