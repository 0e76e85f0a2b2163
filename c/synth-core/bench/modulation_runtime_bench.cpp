// The per-block modulation runtime: apply + restore of 64 dense targets with each dense
// kernel (shared expressions, so the cached kernels run), and of the native binary64 law.

#include <benchmark/benchmark.h>

#include <vector>

#include "synth/modulation_overlay.h"

namespace {

// Builds eight one-term expressions, each reading its own source slot, and one dense run of 64
// targets that share them. The signal vectors below need eight entries because the slots run from
// 0 to 7.
synth::PlannedModulation dense_binding(bool native) {
  synth::PlannedModulation b;
  for (std::uint64_t k = 0; k < 8; ++k) {
    synth::ModulationTerm t;
    // The type of the scale follows the law: a double for native mappings, a float otherwise.
    // Native scales also differ by expression, from 0.01 to 0.08, while the float ones are all
    // 0.01.
    t.scale = native ? synth::MappingValue{0.01 * double(k + 1)} : synth::MappingValue{0.01f};
    t.source_slot = k;
    b.expressions.push_back({{t}});
  }
  b.is_dense = true;
  b.binary64_mappings = native;
  synth::DenseRun run;
  // Target i takes expression i % 8, so expression 3 serves targets 3, 11, 19 and so on up to 59,
  // and each expression is used eight times.
  for (std::uint64_t i = 0; i < 64; ++i) run.expressions.push_back(i % 8);
  b.dense = {run};
  return b;
}

// The 64 targets go wholly to one width, with the other count left at zero. The 64 has to agree
// with the run length in dense_binding and with the value vectors of the callers.
synth::OverlayStoragePlan plan(const synth::PlannedModulation& b, bool wide, bool native) {
  synth::OverlayStoragePlan p;
  p.domain = wide ? synth::ModulationDomain::Binary64 : synth::ModulationDomain::Binary32;
  p.law = native ? synth::OffsetLaw::Native : synth::OffsetLaw::Legacy;
  // The cache length is computed from the binding, so pass the same binding here and to
  // ModulationOverlay::create.
  p.cache_length = synth::modulation_cache_length(b);
  p.binary32_count = wide ? 0 : 64;
  p.binary64_count = wide ? 64 : 0;
  p.bound_count = 64;
  return p;
}

void BM_ApplyRestoreDense64(benchmark::State& state) {
  const std::uint32_t word = static_cast<std::uint32_t>(state.range(0));
  // Every requested bit must be present, so a processor with AVX2 but no AVX-512F skips the third
  // case. A word of 0 asks for nothing and passes on any processor.
  if ((base::cpu_features() & word) != word) {
    state.SkipWithError("the processor lacks this kernel's features");
    return;
  }
  const auto b = dense_binding(false);
  std::vector<synth::ParameterSpec> catalog(64);
  for (auto& r : catalog) r.minimum = -1.0f, r.maximum = 1.0f;
  auto o = synth::ModulationOverlay::create(b, catalog, 48000.0f, plan(b, false, false), word);
  std::vector<float> values(64, 0.25f);
  const std::vector<float> signals = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
  for (auto _ : state) {
    // The apply and restore calls form one timed unit on the same values and binding. Restoring
    // before the next apply keeps offsets from piling up on the 0.25 base from one iteration to
    // the next.
    o->apply(values, b, signals);
    benchmark::DoNotOptimize(values.data());
    o->restore(values, b);
  }
  state.SetItemsProcessed(state.iterations() * 64);
}
// The arguments are feature masks and not levels: no features, AVX2 alone, then AVX2 with
// AVX-512F.
BENCHMARK(BM_ApplyRestoreDense64)
    ->Arg(0)
    ->Arg(base::kCpuAvx2)
    ->Arg(base::kCpuAvx2 | base::kCpuAvx512f);

// Here the values, signals and mappings are all binary64, and no feature word is passed to create,
// so there is nothing to skip on. As above, an item is one target.
void BM_ApplyRestoreNative64(benchmark::State& state) {
  const auto b = dense_binding(true);
  std::vector<synth::ParameterSpec> catalog(64);
  for (auto& r : catalog) r.minimum = -1.0f, r.maximum = 1.0f;
  auto o = synth::ModulationOverlay::create(b, catalog, 48000.0f, plan(b, true, true));
  std::vector<double> values(64, 0.25);
  const std::vector<double> signals = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8};
  for (auto _ : state) {
    o->apply_binary64(values, b, signals);
    benchmark::DoNotOptimize(values.data());
    o->restore_binary64(values, b);
  }
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_ApplyRestoreNative64);

}  // namespace

#include "synth/compensated_phase.h"
#include "synth/pitch_delivery.h"

namespace {

// A glide in progress: every frame takes the slew step and the exponential.
void BM_PitchDeliveryAdvanceGliding(benchmark::State& state) {
  synth::GlideSettings s;
  s.glide_law = synth::GlideLaw::Linear;
  s.rise = s.fall = 1e-3f;  // slow enough never to arrive
  s.glide_application = 0;
  synth::PitchDelivery p(48000.0f, s);
  // The order matters: the first call sets the starting pitch with its last argument false, and
  // the second, with true, starts the glide from there to a target one octave up, 220 to 440.
  p.retarget(57, 220.0, 0.0, false);
  p.retarget(69, 440.0, 0.0, true);
  double a = 0.0;
  for (auto _ : state) {
    // A tiny drift gives each call a new argument while hardly moving the pitch input: a million
    // frames add only 0.001.
    a += 1e-9;
    benchmark::DoNotOptimize(p.advance(a, 0.0));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PitchDeliveryAdvanceGliding);

// One phase object lives through the whole run, so the loop times successive advances at a fixed
// frequency and leaves the setup out.
void BM_CompensatedPhaseAdvance(benchmark::State& state) {
  synth::CompensatedPhase phase = synth::CompensatedPhase::at_sample_rate(48000.0);
  for (auto _ : state) benchmark::DoNotOptimize(phase.advance(440.123, 1.0));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CompensatedPhaseAdvance);

}  // namespace

#include <cmath>

#include "synth/phase_reconstruction/decimator/plain.h"
#include "synth/phase_reconstruction/oscillator_kernels.h"

namespace {

// The oscillator kernels for one output sample (32 sub-samples): level 0 portable,
// 1 four-lane, 2 eight-lane.
bool level_runs(int level) {
  // Level 2 needs both AVX-512F and AVX2, level 1 needs AVX, and level 0 runs anywhere. An unknown
  // level returns false, so the callers skip it instead of executing instructions the processor
  // may not have.
  const std::uint32_t f = base::cpu_features();
  return level == 0 || (level == 1 && (f & base::kCpuAvx)) ||
         (level == 2 && (f & base::kCpuAvx512f) && (f & base::kCpuAvx2));
}

void BM_InterpolateChannel(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  // The check comes before any kernel call, since an unsupported instruction would end the
  // process. SkipWithError returns void, which is why it can stand in the return statement.
  if (!level_runs(level)) return state.SkipWithError("the processor lacks this kernel's features");
  const auto basis = synth::LagrangeSubstepKernel::build_for(0);
  synth::SubstepFrames frames{};
  for (std::size_t k = 0; k < 20; ++k) frames[k] = {0.01 * double(k), 0.5, 1.0 / double(k + 1)};
  std::array<double, 32> out{};
  for (auto _ : state) {
    if (level == 2)
      synth::interpolate_avx512(basis, frames, 2, out);
    else if (level == 1)
      synth::interpolate_avx(basis, frames, 2, out);
    else
      synth::interpolate_portable(basis, frames, 2, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InterpolateChannel)->DenseRange(0, 2);

void BM_SineLookup(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  if (!level_runs(level)) return state.SkipWithError("the processor lacks this kernel's features");
  const auto table = synth::SineTable::build_for(0);
  std::array<double, 32> phases{}, out{};
  // The phases climb from 0.2 in steps of 0.031 and pass 1.0 at j = 26 (1.006), ending at 1.161,
  // so the inputs are not confined to the range below 1.
  for (std::size_t j = 0; j < 32; ++j) phases[j] = 0.031 * double(j) + 0.2;
  for (auto _ : state) {
    // The level is fixed for the run, so this branch goes the same way each time and adds little
    // to the measured lookup.
    if (level == 2)
      synth::sine_lookup_avx512(phases, table, out);
    else if (level == 1)
      synth::sine_lookup_avx(phases, table, out);
    else
      synth::sine_lookup_packed(phases, table, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SineLookup)->DenseRange(0, 2);

// Each iteration reduces the same 129 inputs to one double, and that single result is the item
// counted.
void BM_FinalLowpass(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  if (!level_runs(level)) return state.SkipWithError("the processor lacks this kernel's features");
  const auto kernel = synth::DecimatorKernel::design_for(0);
  std::array<double, 129> x{};
  for (std::size_t i = 0; i < 129; ++i) x[i] = std::sin(0.1 * double(i));
  for (auto _ : state) {
    double y = level == 2   ? synth::final_fir_avx512(kernel, x)
               : level == 1 ? synth::final_fir_avx(kernel, x)
                            : synth::PlainDecimator::final_stage(0, kernel, x);
    benchmark::DoNotOptimize(y);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FinalLowpass)->DenseRange(0, 2);

// The 32 -> 16 halfband stage's arithmetic: 0 portable, 1 four-lane, 2 eight-lane.
void BM_Halfband32(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  if (!level_runs(level)) return state.SkipWithError("the processor lacks this kernel's features");
  const auto kernel = synth::DecimatorKernel::design_for(0);
  // The 47 window samples are the 16 outputs plus 31, the same N + 31 sizing as in the
  // HalfbandKernel benchmark. The centre samples are supplied separately, one per output.
  std::array<double, 47> window{};
  std::array<double, 16> centre{}, out{};
  for (std::size_t i = 0; i < 47; ++i) window[i] = std::sin(0.3 * double(i));
  for (std::size_t i = 0; i < 16; ++i) centre[i] = std::cos(0.2 * double(i));
  for (auto _ : state) {
    if (level == 2)
      synth::halfband32_avx512(kernel.halfband, window, centre, out);
    else if (level == 1)
      synth::halfband32_avx(kernel.halfband, window, centre, out);
    else
      synth::halfband_output(kernel.halfband, window, centre, out);
    benchmark::DoNotOptimize(out.data());
  }
  // An item here is a whole stage of 16 outputs, whereas BM_HalfbandOutput counts single outputs.
  // Multiply this rate by 16 before comparing the two.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Halfband32)->DenseRange(0, 2);

}  // namespace

#include "synth/noise.h"

namespace {

// Retuning 32 sections (the design scratch prepared once): 0 portable, 1 four-lane,
// 2 eight-lane.
void BM_RetuneNoise32(benchmark::State& state) {
  // The argument is cast straight to the enum, so the registered range 0 to 2 has to follow the
  // order of its enumerators.
  const auto form = static_cast<synth::NoiseRetunerForm>(state.range(0));
  const std::uint32_t f = base::cpu_features();
  if ((form == synth::NoiseRetunerForm::Avx && !(f & base::kCpuAvx)) ||
      (form == synth::NoiseRetunerForm::Avx512 && !(f & base::kCpuAvx512f)))
    return state.SkipWithError("the processor lacks this kernel's features");
  std::array<double, 32> freqs{};
  // Each frequency is 1.25 times the last, from 30 up to about 30290. The last two, at i = 30 and
  // 31, lie above 24000, half the sample rate, so the set covers that case too.
  for (std::size_t i = 0; i < 32; ++i) freqs[i] = 30.0 * std::pow(1.25, double(i));
  std::array<synth::NoiseRetunerCache, 32> cache{};
  std::array<synth::NoiseCoefficients, 32> k{};
  // This untimed call, with the last field true, fills the cache that the loop relies on when it
  // passes false. It must use the same form and frequencies as the loop.
  synth::retune_noise_sections(form, {freqs, 48000.0, 1.0, 0.3, 32, true}, cache, k);
  double ratio = 1.0;
  for (auto _ : state) {
    // The ratio changes on each pass, starting at 1.000001, so no timed call repeats the ratio of
    // the one before.
    ratio += 1e-6;
    synth::retune_noise_sections(form, {freqs, 48000.0, ratio, 0.3, 32, false}, cache, k);
    benchmark::DoNotOptimize(k.data());
  }
  state.SetItemsProcessed(state.iterations() * 32);
}
BENCHMARK(BM_RetuneNoise32)->DenseRange(0, 2);

}  // namespace
