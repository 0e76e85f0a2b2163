// The moment source through the real mixture integration: a sine table read at a steady
// pitch, its failures, the wavetable node's checks around it, and a voice that plays it.
#include "synth/phase_reconstruction/source/moment_integration.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "base/cpu_features.h"
#include "patch_builders.h"
#include "synth/modular_instrument.h"
#include "synth/phase_reconstruction/source/moment_source.h"
#include "synth/phase_source_nodes.h"
#include "synth/prepared_resources.h"
#include "synth/wavetable/mixture.h"
#include "testing/allocation_counter.h"

namespace synth {
namespace {

// Several expected numbers hang on this rate: 128 samples give DFT bins 375 Hz apart, and 32 cells
// a sample give a cell rate of 1536000.
constexpr float kRate = 48000.0f;

// One frame of 256 samples of sin(2 pi j / 256) scaled by `level`.
WavetableBank sine_bank(std::uint32_t id, float level = 1.0f) {
  WavetableBank bank;
  bank.id = id;
  bank.frames.assign(1, std::vector<float>(256));
  for (int j = 0; j < 256; ++j)
    bank.frames[0][j] = level * static_cast<float>(std::sin(2.0 * std::numbers::pi * j / 256.0));
  return bank;
}

// Built on first use and then shared. The last test compares the pointer held by a host plan with
// this one, so each call must return the same object.
std::shared_ptr<const WavetableMixture> sine_mixture() {
  static const std::shared_ptr<const WavetableMixture> m = [] {
    const auto bound = ReconstructionBound::compute(
        PreparedReconstruction::build(*ReconstructionShape::plan(sine_bank(3)), std::nullopt));
    return *WavetableMixture::prepare(*bound);
  }();
  return m;
}

// The sine mixture bound to the cell rate of a 48 kHz source.
MixtureRatePlan bound_sine() {
  const std::uint64_t levels = sine_mixture()->items().levels.size();
  // The mixture is bound at 32 times the sample rate, not at the sample rate itself. The wavetable
  // node refuses a bank whose rate is even 1 away from this.
  return *MixtureRatePlan::bind(sine_mixture(), 32.0 * kRate, levels, levels * 32, std::nullopt);
}
const MixtureRatePlan& cell_plan() {
  // Kept for the life of the program, so references to it stay valid across tests. The first call
  // allocates, which matters to tests that count allocations.
  static const MixtureRatePlan p = bound_sine();
  return p;
}

dsp::SharedBacking<SourcePlan> source_plan() {
  return dsp::SharedBacking<SourcePlan>(std::nullopt, SourcePlan::assemble(base::cpu_features()));
}
dsp::SharedBacking<PrefilterKernel> prefilter() {
  return dsp::SharedBacking<PrefilterKernel>(std::nullopt, PrefilterKernel::build());
}

MomentIntegrationControls controls() {
  MomentIntegrationControls c;
  // The wide kernel is requested just where the processor offers it; the other settings keep their
  // defaults.
  c.wide_kernel = wide_kernel_available() ? 1 : 0;
  return c;
}

// The frequency of the largest bin of a Hann-windowed DFT of `x` at `rate`.
double peak_frequency(const std::vector<double>& x, double rate) {
  const std::size_t n = x.size();
  double best = 0.0;
  std::size_t at = 0;
  // Bin 0 is skipped so that a constant offset cannot win, and the upper half is left out because
  // it mirrors the lower for real input. Silence never beats the starting 0, so the result is then
  // 0 Hz.
  for (std::size_t k = 1; k < n / 2; ++k) {
    std::complex<double> s = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n);
      s += w * x[i] * std::polar(1.0, -2.0 * std::numbers::pi * double(k * i) / n);
    }
    if (std::abs(s) > best) best = std::abs(s), at = k;
  }
  // The answer is a multiple of rate / n, not an interpolated pitch. Bin 8 of 128 at 48 kHz gives
  // exactly 3000.
  return rate * double(at) / double(n);
}

TEST(MomentIntegration, SteadySineRendersInsideItsCertifiedBound) {
  const auto p = source_plan();
  const auto k = prefilter();
  MomentSource source(kRate, 0.0, p, k, true);
  auto scratch = std::make_unique<MomentSourceState>();
  const MomentIntegrationControls c = controls();
  // 3 kHz is bin 8 of 128 samples at 48 kHz; the first 64 fill the return filters. The
  // samples are kept first and looked at afterwards, so that only the renders are counted.
  std::vector<SampleBound> kept(192);
  std::vector<bool> rendered(192, false);
  // Fetched before the counter starts, so building the shared plan is not charged to the renders.
  const MixtureRatePlan& lookup = cell_plan();
  testing_support::AllocationCounter counter;
  for (std::size_t n = 0; n < kept.size(); ++n) {
    const auto r = source.render_sample({0.0, 3000.0f, 1.0f, 0.0f}, c, lookup, *scratch);
    // A failure is just noted here and asserted later, because reporting it inside the loop could
    // allocate and spoil the count.
    if (!r) continue;
    rendered[n] = true;
    kept[n] = *r;
    // A render leaves its new state in the scratch, and commit hands that to the source. Without
    // it the next render would start from the same past again.
    source.commit(*scratch);
  }
  // The tail vector and the assertions below may allocate, so counting ends here.
  counter.pause();
  EXPECT_EQ(counter.allocations(), 0u);
  std::vector<double> tail;
  for (std::size_t n = 0; n < kept.size(); ++n) {
    ASSERT_TRUE(rendered[n]) << n;
    const SampleBound& r = kept[n];
    // The hull must contain the returned value. The enclosure is checked just for being in order,
    // and the error bound for being small.
    EXPECT_LE(r.hull.lower, r.value) << n;
    EXPECT_GE(r.hull.upper, r.value) << n;
    EXPECT_LE(r.enclosure.lower, r.enclosure.upper) << n;
    EXPECT_LT(r.error_bound, 1e-4) << n;
    if (n >= 64) tail.push_back(r.value);
  }
  // Samples 64 to 191 make a window of 128 holding exactly 8 cycles, so the peak falls on a bin
  // and exact equality holds.
  EXPECT_EQ(peak_frequency(tail, kRate), 3000.0);
  const auto [lo, hi] = std::minmax_element(tail.begin(), tail.end());
  // At 3 kHz a cycle has 16 samples. In the worst alignment the nearest sample misses the crest by
  // half a step and reads cos(pi / 16), about 0.981, which is still within 0.02 of 1.
  EXPECT_NEAR(*hi, 1.0, 0.02);
  EXPECT_NEAR(*lo, -1.0, 0.02);
}

TEST(MomentIntegration, AGlideRendersThroughTheGeneralMethodWithTheSourcesSettings) {
  const auto p = source_plan();
  const auto k = prefilter();
  MomentSource source(kRate, 0.0, p, k, true);
  auto scratch = std::make_unique<MomentSourceState>();
  // Every sample a little higher: after the first (whose past is the constant fill) no
  // window is straight, and at 1 kHz two levels fade, so each cell needs more than one
  // component.
  for (int n = 0; n < 3; ++n) {
    const float f = 1000.0f + 20.0f * static_cast<float>(n);
    const auto r = source.render_sample({0.0, f, 1.0f, 0.0f}, controls(), cell_plan(), *scratch);
    ASSERT_TRUE(r.has_value()) << n;
    EXPECT_LT(r->error_bound, 1e-4) << n;
    source.commit(*scratch);
    if (n == 0) continue;
    // There are 32 cells in a sample, so more than 32 panels means that some cell took more than
    // one. The next limit, 64, stands for more than two component evaluations a cell on average.
    EXPECT_GT(r->work.candidate_panels, 32u) << n;
    EXPECT_GT(r->work.component_attempts + r->work.reader_hull_calls, 64u) << n;
  }
}

TEST(MomentIntegration, AFailingSampleChangesNothingAndFailsAgain) {
  const auto p = source_plan();
  const auto k = prefilter();
  MomentSource source(kRate, 0.25, p, k, true);
  auto scratch = std::make_unique<MomentSourceState>();
  const MomentIntegrationControls c = controls();
  // Three committed samples give the source a real past, so the comparisons below cover state that
  // has moved on from its starting values.
  for (int n = 0; n < 3; ++n) {
    ASSERT_TRUE(source.render_sample({0.0, 500.0f, 1.0f, 0.0f}, c, cell_plan(), *scratch));
    source.commit(*scratch);
  }
  // A jump in pitch bends the window, so the general method runs, and one panel of work
  // is not enough for it.
  MomentIntegrationControls starved = c;
  starved.candidate_panel_budget = 1;
  // These are copies taken before the failures. The source is later compared with them byte by
  // byte, which also notices a changed zero sign or NaN payload.
  const ControlHistory history = source.runtime().history();
  const BoundsTarget bounds = source.bounds();
  const PrefilterHistory prefiltered = source.prefilter_history();
  const auto first =
      source.render_sample({0.0, 2500.0f, 1.0f, 0.0f}, starved, cell_plan(), *scratch);
  // The same call again, with no commit between and the same scratch. An equal error shows that
  // the first failure left nothing behind that alters the second.
  const auto second =
      source.render_sample({0.0, 2500.0f, 1.0f, 0.0f}, starved, cell_plan(), *scratch);
  ASSERT_FALSE(first.has_value());
  ASSERT_FALSE(second.has_value());
  // The error is a variant, and std::get throws if it holds another alternative, so the kind of
  // error is tested as well.
  const auto& e = std::get<PhaseMixtureIntegrationError>(first.error());
  EXPECT_EQ(e.failure, PhaseMixtureFailure::WorkBudgetExceeded);
  EXPECT_EQ(e, std::get<PhaseMixtureIntegrationError>(second.error()));
  EXPECT_EQ(std::memcmp(&history, &source.runtime().history(), sizeof history), 0);
  EXPECT_EQ(std::memcmp(&bounds, &source.bounds(), sizeof bounds), 0);
  EXPECT_EQ(std::memcmp(&prefiltered, &source.prefilter_history(), sizeof prefiltered), 0);
  // With its own settings the same sample goes through.
  EXPECT_TRUE(source.render_sample({0.0, 2500.0f, 1.0f, 0.0f}, c, cell_plan(), *scratch));
}

TEST(MomentIntegration, WindowsThatCannotStartAreInvalidTrajectories) {
  // A steady window at 1 kHz.
  ControlHistory history;
  const TrajectoryWindow steady =
      TrajectoryWindow::build(history, kRate, {0.0, 1000.0f, 1.0f, 0.0f});
  struct Case {
    const char* name;
    // The lambdas capture nothing, so they convert to plain function pointers and the table needs
    // no std::function.
    void (*change)(TrajectoryWindow&, MomentIntegrationControls&);
  } cases[] = {
      {"a NaN node", [](TrajectoryWindow& w,
                        MomentIntegrationControls&) { w.nodes[4].control_b = std::nan(""); }},
      {"a step that is not finite",
       [](TrajectoryWindow& w, MomentIntegrationControls&) { w.step = HUGE_VAL; }},
      {"a search deeper than the panel stack",
       [](TrajectoryWindow&, MomentIntegrationControls& c) { c.maximum_depth = 53; }},
  };
  for (const Case& c : cases) {
    // Each case changes its own copy of the steady window and fresh settings, so one defect cannot
    // carry over into the next case.
    TrajectoryWindow w = steady;
    MomentIntegrationControls settings = controls();
    c.change(w, settings);
    PhaseMixtureWork work;
    // A leftover count of 9 is planted so that the zero expected below proves the integrator
    // clears the work record even when it rejects the window.
    work.candidate_panels = 9;
    const auto r = integrate_phase_mixture(w, cell_plan(), settings, work);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error(), (PhaseMixtureIntegrationError{
                             PhaseMixtureFailure::InvalidTrajectory, 0, 0.0, 1.0, {}}))
        << c.name;
    EXPECT_EQ(work.candidate_panels, 0u) << c.name;
  }
  PhaseMixtureWork work;
  // The unchanged window with ordinary settings integrates, so the failures above come from the
  // changes alone.
  EXPECT_TRUE(integrate_phase_mixture(steady, cell_plan(), controls(), work));
}

// The wavetable node over a compiled bank that holds the bound sine mixture.
MomentBankLookup bank_at(double rate, bool with_mixture) {
  // The rate given here labels the bank, while the mixture inside stays bound at 32 * kRate. A
  // mismatch case therefore differs in the label and nothing else.
  CompiledMomentBank bank{rate, {}, {}};
  if (with_mixture) bank.mixture = bound_sine();
  return dsp::SharedBacking<CompiledMomentBank>(std::nullopt, std::move(bank));
}

std::vector<float> wavetable_parameters() {
  // ratio, transpose, fine, level, frame position, start phase, restart, PM index
  return {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f};
}

// A wrong bank rate and a processor in flush-to-zero mode are both refused with a fault before any
// panel is integrated. The error index tells which check fired: 1 for the rate, 0 for the
// floating-point mode.
TEST(MomentIntegration, TheWavetableNodeChecksBeforeItIntegrates) {
  const auto p = source_plan();
  const auto k = prefilter();
  const std::vector<float> params = wavetable_parameters();
  const float in[5] = {3000.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  struct Case {
    const char* name;
    double bank_rate;
    bool flush_to_zero;
    std::size_t error;  // the MomentSourceError alternative; 99: a sample
  } cases[] = {
      {"matching rate", 32.0 * kRate, false, 99},
      {"rate of another source", 32.0 * kRate - 1.0, false, 1},
      {"flush to zero", 32.0 * kRate, true, 0},
  };
  for (const Case& c : cases) {
    const MomentBankLookup lookup = bank_at(c.bank_rate, true);
    WavetablePhaseSource w(nullptr, 0.0f, PhaseSourceLaw::Moment20, kRate, &p, &k, &lookup);
    dsp::PhaseMixtureWorkTotals tally;
    const unsigned saved = _mm_getcsr();
    // Bit 15 of the SSE control register turns on flush to zero, where tiny results become 0. It
    // belongs to the thread, so the saved word is put back right after the call, before an
    // assertion can leave the function.
    if (c.flush_to_zero) _mm_setcsr(saved | 0x8000u);
    const auto r = w.render_checked_frame(in, params, kRate, tally);
    _mm_setcsr(saved);
    // Counter 0 goes up for refused frames too, so it counts attempts and not successes. Counter 1
    // stays at 0 unless integration starts.
    EXPECT_EQ(tally.counters[0], 1u) << c.name;
    if (c.error == 99) {
      ASSERT_TRUE(r.has_value()) << c.name;
      EXPECT_TRUE(std::isfinite(*r)) << c.name;
      EXPECT_GT(tally.counters[1], 0u) << c.name;  // the integration's candidate panels
      continue;
    }
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(std::get<RenderFaultPhase>(r.error()).error.index(), c.error) << c.name;
    EXPECT_EQ(tally.counters[1], 0u) << c.name;
  }
  const MomentBankLookup bare = bank_at(32.0 * kRate, false);
  WavetablePhaseSource w(nullptr, 0.0f, PhaseSourceLaw::Moment20, kRate, &p, &k, &bare);
  dsp::PhaseMixtureWorkTotals tally;
  // A bank with the right rate but no mixture is treated as a broken program and aborts, unlike
  // the two conditions above, which return a fault.
  EXPECT_DEATH(w.render_checked_frame(in, params, kRate, tally),
               "compiled moment bank without its bound mixture");
}

TEST(MomentIntegration, AMomentVoicePlaysItsPitch) {
  ModularPatch patch;
  patch.nodes = {testing_patch::node_of(2, NodeKindCode::Output),
                 testing_patch::node_of(7, NodeKindCode::Wavetable)};
  // The asset number must equal the id of the bank added below, since that is how the node finds
  // its table.
  patch.nodes[1].kind.asset = 9;
  patch.nodes[1].phase_source_law = PhaseSourceLaw::Moment20;
  patch.schema_version = 44;
  patch.wavetable_banks = {sine_bank(9, 0.5f)};
  patch.output_node = NodeId{2};
  patch.cables = {Cable{{NodeId{7}, 0}, {NodeId{2}, 0}, MappingValue{1.0f}, MappingValue{0.0f}}};
  auto program = compile_patch(patch);
  ASSERT_TRUE(program) << program.error().message();
  // Within a pool the host's plan pays for the moment bank's bands exactly (the build
  // aborts on any difference).
  const dsp::ResourcePool pool(dsp::ResourceLimits{1u << 30, 1u << 20});
  auto built = ModularInstrument::build_within(std::move(*program), kRate, 1, pool, false);
  ASSERT_TRUE(built);
  auto& host = *built;
  // Note 90 is 1479.98 Hz, bin 3.95 of 128 samples at 48 kHz.
  host->note_on(90, 0.0f, 1.0f);
  // The buffers exist before counting starts, so the count covers rendering alone.
  std::vector<float> left(192, 0.0f), right(192, 0.0f);
  testing_support::AllocationCounter counter;
  host->render(left, right);
  counter.pause();
  EXPECT_EQ(counter.allocations(), 0u);
  std::vector<double> tail(left.begin() + 64, left.end());
  for (float v : left) ASSERT_TRUE(std::isfinite(v));
  // Guards against silence in the part that is measured; the first 64 samples are left out as the
  // filters fill.
  EXPECT_GT(*std::max_element(tail.begin(), tail.end()), 0.01);
  // The note lies between bins, and 3.95 is nearest to bin 4, so the expected answer is 4 * 375 =
  // 1500 and not the pitch of the note.
  EXPECT_EQ(peak_frequency(tail, kRate), 1500.0);
}

}  // namespace
}  // namespace synth

namespace synth {
namespace {

// A program of one moment-law wavetable node over a three-level bank, with or without the
// bank's prepared moment source.
Program moment_program(bool with_source) {
  Program program;
  ExecutableNode node;
  node.kind.code = NodeKindCode::Wavetable;
  node.phase_source_law = PhaseSourceLaw::Moment20;
  std::vector<float> defaults;
  // The node gets one value per parameter specification, in the same order, so its value list has
  // the length its kind requires.
  for (const ParameterSpec& spec : node.kind.parameter_specs())
    defaults.push_back(spec.default_value);
  node.parameters.values = defaults;
  program.layout.nodes = {node};
  auto bank = std::make_shared<PreparedWavetableBank>();
  bank->levels.resize(3);
  bank->levels[0].cutoff = 127;
  bank->levels[1].cutoff = 63;
  bank->levels[2].cutoff = 31;
  program.wavetables = {bank};
  // Runs parallel to the wavetables: entry 0 belongs to bank 0, and null means that the bank has
  // no moment source.
  program.moment_sources = {nullptr};
  if (with_source)
    program.moment_sources[0] =
        std::make_shared<const PreparedMomentSource>(PreparedMomentSource{9, sine_mixture()});
  return program;
}

TEST(MomentIntegration, TheHostBindsAMomentBanksMixtureWithinItsPlan) {
  const std::uint64_t levels = sine_mixture()->items().levels.size();
  // The bands of a bound mixture are expected to take a single allocation, sized by the number of
  // levels.
  const dsp::StorageSize bands{levels * sizeof(MixtureBand), 1};
  Program without = moment_program(false);
  Program program = moment_program(true);
  // Both programs are alike but for the moment source, so the difference between their totals is
  // the cost of the bands: their bytes and one allocation more.
  auto bare = plan_host(without, kRate, {});
  auto plan = plan_host(program, kRate, {});
  ASSERT_TRUE(bare && plan);
  const auto& entry = std::get<MixturePlanData>(plan->resources.mixtures[0]);
  EXPECT_EQ(entry.mixture, sine_mixture());
  EXPECT_EQ(entry.bands, bands);
  EXPECT_EQ(plan->resources.total.bytes, bare->resources.total.bytes + bands.bytes);
  EXPECT_EQ(plan->resources.total.allocations, bare->resources.total.allocations + 1);

  dsp::ResourcePool pool(dsp::ResourceLimits{1 << 26, 4096});
  const dsp::StorageSize total = plan->resources.total;
  {
    // Exactly the planned total is reserved. A plan that counted too much or too little would show
    // up as an abort in the build.
    auto reservation = pool.reserve(total.bytes, total.allocations);
    ASSERT_TRUE(reservation);
    // The build consumes the credit exactly or aborts.
    const PreparedResources resources = PreparedResources::build(
        plan->resources, {1, 1, 1}, dsp::ResourceCredit(std::move(*reservation)));
    const auto& bank = std::get<2>(resources.mixtures[0]);
    ASSERT_TRUE(bank->mixture.has_value());
    // The mixture must carry the cell rate, 1536000, and agree with the rate stored on the bank,
    // which is what the node checks before it integrates.
    EXPECT_EQ(bank->mixture->sample_rate(), 32.0 * kRate);
    EXPECT_EQ(bank->mixture->sample_rate(), bank->sample_rate);
    EXPECT_EQ(bank->mixture->level_count(), levels);
    ASSERT_TRUE(bank->mixture->lease().has_value());
    // The bound mixture holds its own share of the credit, equal to the bands, and the pool still
    // shows the whole total as taken while the resources live.
    EXPECT_EQ(bank->mixture->lease()->size(), bands);
    EXPECT_EQ(pool.reserved(), total);
  }
  // Leaving the block destroyed the resources, and with them the leases, so the pool must be back
  // at zero.
  EXPECT_EQ(pool.reserved(), (dsp::StorageSize{}));
}

}  // namespace
}  // namespace synth
