// The render pool and clip windows: a 60 s planned stretch at 48 kHz on 1, 2 and
// 6 threads (a window's blocks continue the grains of the blocks before them,
// so chunks gain only where the plan splits at attacks); the round trip of one empty fork-join; a
// cache hit of an asset's attack analysis; a 10 s stereo window stretched 1.3×, serial and chunked;
// a lead window re-planned after a one-note change against profiling a whole three-minute clip;
// and the formant stage of a 20 s corrected lead, serial and chunked.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ludmark/service/render/attacks.h"
#include "ludmark/service/render/lead_stages.h"
#include "ludmark/service/render/profile.h"
#include "ludmark/service/render/window.h"
#include "ludmark/service/render/workers.h"

namespace {

using namespace ludmark;

// Sung notes of 9000 frames, each after a short rest and with a loud onset, so
// the stretch plan splits at the attacks as it does for a real vocal.
pcm::AudioBuffer voice(std::uint64_t frames, std::uint64_t channels, std::uint64_t first = 0) {
  std::vector<float> s(frames * channels);
  for (std::uint64_t i = 0; i < frames; ++i) {
    const std::uint64_t f = first + i;
    const std::uint64_t in_note = f % 9000;
    const double t = static_cast<double>(f);
    double v = 0.0;
    if (in_note >= 1125) v = 0.3 * std::sin(0.031 * t);
    if (in_note >= 1125 && in_note < 1525) v += 0.6 * std::sin(1.3 * t);
    for (std::uint64_t c = 0; c < channels; ++c) s[i * channels + c] = static_cast<float>(v);
  }
  return pcm::AudioBuffer(channels == 1 ? pcm::ChannelLayout::mono() : pcm::ChannelLayout::stereo(),
                          std::move(s), 48000);
}

resample::TimeMap stretch(std::uint64_t frames, double ratio) {
  return *resample::TimeMap::from_points(
      {{0, 0}, {frames, static_cast<std::uint64_t>(static_cast<double>(frames) * ratio)}});
}

void BM_StretchSelection60s(benchmark::State& state) {
  const std::uint64_t frames = 60 * 48000;
  const auto source = voice(frames, 1);
  const auto profile = *resample::WsolaProfile::create(48000);
  const auto attacks = *profile.prepare(source);
  const auto map = stretch(frames, 1.25);
  const auto plan = *resample::plan_wsola_windows(profile, attacks, map, 0, map.render_end());
  RenderWorkers workers(static_cast<std::uint64_t>(state.range(0)), std::uint64_t{1} << 30);
  pcm::CancelToken token;
  for (auto _ : state) {
    auto out = workers.stretch_selection(profile, plan, source, 0, token);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_StretchSelection60s)
    ->Arg(1)
    ->Arg(2)
    ->Arg(6)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ForkJoinRoundTrip(benchmark::State& state) {
  RenderWorkers workers(2, std::uint64_t{1} << 30);
  pcm::CancelToken token;
  auto lead = []() -> std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineError> {
    return std::shared_ptr<const pcm::AudioBuffer>();
  };
  auto harmony = []() -> std::expected<void, EngineError> { return {}; };
  for (auto _ : state)
    benchmark::DoNotOptimize(workers.render_lead_and_harmony(lead, harmony, token));
}
BENCHMARK(BM_ForkJoinRoundTrip)->UseRealTime();

void BM_AttackCacheHit(benchmark::State& state) {
  auto runtime = *RenderRuntime::create(EngineConfig{});
  const auto asset = voice(48000 * 10, 1);
  const AssetFingerprint print{1000, std::string(64, 'a')};
  pcm::CancelToken token;
  (void)cached_voice_attacks(*runtime, print, asset, token);
  for (auto _ : state)
    benchmark::DoNotOptimize(cached_voice_attacks(*runtime, print, asset, token));
}
BENCHMARK(BM_AttackCacheHit);

void BM_StereoWindow10s(benchmark::State& state) {
  const std::uint64_t frames = 10 * 48000;
  auto source = std::make_shared<const pcm::AudioBuffer>(voice(frames, 2));
  const auto map = stretch(frames, 1.3);
  const auto profile = *resample::WsolaProfile::create(48000);
  PreparedSourceProvider provider{
      std::make_shared<const resample::AttackList>(*profile.prepare(*source)), nullptr};
  const auto plan = *plan_clip_window(48000, map, {48000, 0, map.render_end()}, false, provider);
  RenderWorkers workers(static_cast<std::uint64_t>(state.range(0)), std::uint64_t{1} << 30);
  pcm::CancelToken token;
  for (auto _ : state) benchmark::DoNotOptimize(render_clip_window(plan, source, workers, token));
}
BENCHMARK(BM_StereoWindow10s)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

// The formant stage of a corrected lead: 20 s of mono voice shifted up 4 semitones,
// in formant blocks on 1 and 6 threads.
void BM_FormantShiftedLead20s(benchmark::State& state) {
  const std::uint64_t frames = 20 * 48000;
  auto input = std::make_shared<const pcm::AudioBuffer>(voice(frames, 1));
  LeadStages stages;
  stages.formant = std::make_shared<const fx::FormantPlan>(*fx::FormantPlan::create(48000));
  stages.formant_base = fx::FormantSettings{4.0f, 0.0f, 0.0f};
  stages.source_frames = frames;
  stages.rate = 48000;
  RenderWorkers workers(static_cast<std::uint64_t>(state.range(0)), std::uint64_t{1} << 30);
  pcm::CancelToken token;
  for (auto _ : state)
    benchmark::DoNotOptimize(apply_lead_stages(stages, input, 0, 0, frames, workers, token));
}
BENCHMARK(BM_FormantShiftedLead20s)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

// A three-minute corrected lead; arg 0 profiles it whole, arg 1 re-plans after
// one note's correction point moved.
void BM_LeadReplan(benchmark::State& state) {
  const std::uint64_t frames = 180 * 48000;
  EngineConfig config;
  config.cache_budget = std::uint64_t{4} << 30;  // room for the state of a long clip
  auto runtime = *RenderRuntime::create(config);
  pcm::CancelToken token;
  LeadRequest request;
  request.samples = frames;
  request.correction.curve = std::make_shared<const LeadCurve>(LeadCurve{{0, 0.0}, {frames, 5.0}});
  const auto map = stretch(frames, 1.1);
  std::vector<FrameSpan> dirty;
  LeadContext ctx;
  ctx.request = &request;
  ctx.clip = ClipId{base::Uuid{1, 2}};
  ctx.fingerprint = {10, std::string(64, 'c')};
  ctx.runtime = runtime.get();
  ctx.token = &token;
  ctx.read = [](std::uint64_t a, std::uint64_t b) -> std::expected<pcm::AudioBuffer, EngineError> {
    return voice(b - a, 1, a);
  };
  ctx.compare.curve_changes =
      [](const LeadCorrectionInputs&, const LeadCorrectionInputs&,
         const pitch::PreparedSource*) -> std::expected<std::vector<FrameSpan>, EngineError> {
    return std::vector<FrameSpan>{};
  };
  ctx.compare.point_changes = [&](const auto&, const auto&) { return dirty; };
  ctx.compare.edit_changes = [](const auto&, const auto&) { return std::vector<FrameSpan>{}; };
  const WindowRequest window{48000, 0, 48000 * 10};
  const bool replan = state.range(0) == 1;
  if (replan) (void)plan_lead_window(48000, map, window, ctx);
  if (replan) dirty = {{60 * 48000, 60 * 48000 + 24000}};
  for (auto _ : state) {
    if (!replan) {
      state.PauseTiming();
      runtime = *RenderRuntime::create(config);
      ctx.runtime = runtime.get();
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(plan_lead_window(48000, map, window, ctx));
  }
}
BENCHMARK(BM_LeadReplan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
