// The lead window key of a clip whose time map has 10,000 warp markers: the
// whole request streamed as JSON into SHA-256.

#include <benchmark/benchmark.h>

#include <vector>

#include "ludmark/domain/project/digests.h"

namespace {

// Times the key computation alone: the map and the settings are built once, and the request is
// reused unchanged in each iteration. It takes them by address, so these locals must outlive the
// loop.
void BM_LeadKeyTenThousandPointMap(benchmark::State& state) {
  std::vector<resample::WarpMarker> markers;
  // The offset cycles from 0 to 60 frames, so the map is no straight line yet still rises: marker
  // 6 renders at 28,860 and marker 7 at 33,600.
  for (std::uint64_t i = 0; i < 10'000; ++i) markers.push_back({i * 4800, i * 4800 + (i % 7) * 10});
  auto map = resample::TimeMap::from_points(markers);
  if (!map) return state.SkipWithError("time map refused");
  const ludmark::AssetFingerprint fp{123456, std::string(64, 'c')};
  const pitch::CorrectionEdits correction;
  const fx::FormantSettings formant;
  const ludmark::RenderSettings render;
  const ludmark::TuningSettings tuning;
  ludmark::LeadRenderKey request;
  request.asset = &fp;
  request.time_map = &*map;
  request.correction = &correction;
  request.analysis = ludmark::AnalysisIdentity{};
  request.formant = &formant;
  request.render = &render;
  request.tuning = &tuning;
  request.window = {0, 48000};
  for (auto _ : state) {
    auto key = ludmark::lead_render_key(request);
    benchmark::DoNotOptimize(key);
  }
}
BENCHMARK(BM_LeadKeyTenThousandPointMap)->Unit(benchmark::kMicrosecond);

}  // namespace
