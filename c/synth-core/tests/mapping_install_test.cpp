/*
 * Runs mappings against a small test host: a live side with its own voice bank and, when staged, a
 * twin side beside it. A mapping built for that host holds one clone of the incoming program per
 * voice and one per side. The preflight's outcome is compared row by row, then a full install is
 * checked to exchange those clones for the programs in use. Current and incoming programs come
 * from the same patch, so the checks tell them apart by address. The last test checks the overlay
 * tier choice on plans built by hand.
 */
#include "synth/mapping_install.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <variant>

#include "patch_builders.h"
#include "testing/allocation_counter.h"

namespace synth {
namespace {

using testing_patch::node_of;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A host control as the tests need it: a parameter write, a macro write, or a kind a
// mapping may not carry (an envelope change).
struct TestControl {
  // The order of the alternatives matters: Host::check_mapping_control picks them by index, 0 for
  // a parameter, 1 for a macro. An int lands at index 2 and is refused.
  std::variant<std::pair<ParameterAddress, float>, std::pair<std::uint32_t, float>, int> write;
};
struct TestSettings {
  bool acceptable = true;
};

ModularPatch patch() {
  ModularPatch p;
  p.nodes = {node_of(1, NodeKindCode::Oscillator, 1), node_of(2, NodeKindCode::Output)};
  p.output_node = NodeId{2};
  p.cables = {Cable{{NodeId{1}, 0}, {NodeId{2}, 0}, MappingValue{1.0f}, MappingValue{0.0f}}};
  p.macros = {};
  return p;
}

// Returns a value, so it cannot use ASSERT macros, which need a void function; a failed compile
// aborts the run instead.
SharedProgram compiled() {
  auto p = compile_patch(patch());
  if (!p) std::abort();
  return *p;
}

// One row per node of the layout and one zero per parameter of that node's kind, so the matrix has
// the shape of the program it is made from.
ParameterMatrix rows_of(const Program& p) {
  ParameterMatrix m;
  for (const ExecutableNode& n : p.layout.nodes)
    m.emplace_back(std::vector<float>(n.kind.parameter_specs().size(), 0.0f));
  return m;
}

struct Side {
  // Members are destroyed in reverse order, so the bank's voices go before the plan and the
  // program handle they were built from.
  SharedProgram program;
  VoiceStoragePlan plan;
  std::unique_ptr<VoiceBank<ModularVoice>> bank;
  ParameterMatrix parameters;
  ParameterMatrix effective;

  Side(const SharedProgram& p, std::size_t voices)
      : program(p),
        plan(*VoiceStoragePlan::build(*p, 48000.0f, 1,
                                      MonoControls{GlideLaw::Polyphonic, 0, 0, 1, 0, 1, 0})),
        parameters(rows_of(*p)),
        effective(rows_of(*p)) {
    // Built in the constructor body, when program and plan are ready: every voice of the side
    // takes the same program handle and the same plan.
    bank = std::make_unique<VoiceBank<ModularVoice>>(VoiceBank<ModularVoice>::create(
        BankSpec::poly(voices),
        [&](std::size_t i) { return ModularVoice(program, 48000.0f, i, nullptr, plan); }));
  }
  // The view points into this Side, so it holds only while the Side lives and stays in place. The
  // cast is needed because the method is const while an install swaps the program through the
  // pointer; the Side itself must therefore not be a const object.
  MappingSide view(bool busy = false) const {
    return {const_cast<SharedProgram*>(&program),
            nullptr,
            48000.0f,
            bank.get(),
            &parameters,
            &effective,
            busy};
  }
};

struct Host {
  Side live;
  std::optional<Side> twin;
  // Reaches the preflight through the twin's view only; the live side's view keeps the default
  // false.
  bool twin_busy = false;
  int applied = 0;
  int refreshed = 0;

  Host(const SharedProgram& p, std::size_t voices, bool staged) : live(p, voices) {
    if (staged) twin.emplace(p, voices);
  }
  MappingSide mapping_side() const { return live.view(); }
  std::optional<MappingSide> mapping_twin() const {
    if (!twin) return std::nullopt;
    return twin->view(twin_busy);
  }
  MappingClaims mapping_claims() const { return {}; }
  // Parameter and macro writes go to the library's own range checks against the program passed in;
  // anything else falls through to false, which the preflight reports as kMappingInvalid.
  bool check_mapping_control(const TestControl& c, const Program& p) const {
    if (const auto* w = std::get_if<0>(&c.write))
      return mapping_parameter_acceptable(p, w->first, ParameterValue{w->second});
    if (const auto* m = std::get_if<1>(&c.write))
      return mapping_macro_acceptable(p, m->first, ParameterValue{m->second});
    return false;
  }
  bool check_mapping_settings(const TestSettings& s) const { return s.acceptable; }
  // Counts the call and reports success, since the incremented count is above zero.
  bool apply_mapping_control(const TestControl&) { return ++applied > 0; }
  bool apply_mapping_settings(const TestSettings&) { return true; }
  void refresh_mapped_values() { ++refreshed; }
};
static_assert(MappingHost<Host, TestControl, TestSettings>);

using Mapping = ModularMapping<TestControl, TestSettings>;

// A mapping onto `next` for `voices` voices per side, covering the twin when asked.
Mapping mapping_for(const Host& host, const SharedProgram& next, std::size_t voices, bool twin) {
  // With 16 voices and a twin this makes 32 voice entries plus two side handles, 34 clones of
  // `next` in all. Reference counts must be read after this call to be comparable.
  Mapping m;
  m.expected_program = &*host.live.program;
  m.new_program = &*next;
  m.voices_per_instrument = voices;
  m.twin_count = twin ? 1 : 0;
  m.overlay_nodes = {0};
  for (std::size_t i = 0; i < voices * (twin ? 2 : 1); ++i) {
    MappingVoiceEntry e;
    e.program = next.clone();
    // One overlay slot per entry, matching the single node listed in overlay_nodes.
    e.overlays.resize(1);
    m.voice_entries.push_back(std::move(e));
  }
  m.program_for_instrument = next.clone();
  if (twin) m.program_for_twin = next.clone();
  return m;
}

TEST(MappingInstall, RefusalsComeInTheOrderOfTheChecks) {
  const SharedProgram current = compiled();
  const SharedProgram next = compiled();
  // Node 1 is the oscillator. The unknown parameter row reuses this key on node 9, which the patch
  // does not have.
  const ParameterAddress level{NodeId{1}, ParameterKey{ParameterKeyCode::Level, 0}};
  struct Case {
    const char* what;
    bool staged;
    bool covers_twin;
    std::size_t voices;
    std::optional<TestControl> control;
    bool twin_busy;
    std::uint32_t outcome;
  } cases[] = {
      {"ready", false, false, 16, std::nullopt, false, kMappingReady},
      {"staged and covered", true, true, 16, std::nullopt, false, kMappingReady},
      {"staged without twin coverage", true, false, 16, std::nullopt, false, kMappingNotApplicable},
      {"twin coverage without staging", false, true, 16, std::nullopt, false,
       kMappingNotApplicable},
      {"8 entries for 16 voices", false, false, 8, std::nullopt, false, kMappingNotApplicable},
      {"level within range", false, false, 16, TestControl{std::pair{level, 1.0f}}, false,
       kMappingReady},
      {"level above range", false, false, 16, TestControl{std::pair{level, 4.5f}}, false,
       kMappingInvalid},
      {"unknown parameter", false, false, 16,
       TestControl{std::pair{ParameterAddress{NodeId{9}, level.parameter}, 0.5f}}, false,
       kMappingInvalid},
      {"macro NaN", false, false, 16, TestControl{std::pair{0u, kNaN}}, false, kMappingInvalid},
      {"missing macro", false, false, 16, TestControl{std::pair{5u, 0.5f}}, false, kMappingInvalid},
      {"envelope control", false, false, 16, TestControl{4}, false, kMappingInvalid},
      {"frame attempted", true, true, 16, std::nullopt, true, kMappingStagedMismatch},
  };
  for (const Case& c : cases) {
    Host host(current, 16, c.staged);
    host.twin_busy = c.twin_busy;
    Mapping m = mapping_for(host, next, c.voices, c.covers_twin);
    // For the row with 8 voices, the list is padded with default entries to the host's 16, while
    // voices_per_instrument stays at 8.
    if (c.voices != 16) m.voice_entries.resize(c.covers_twin ? 32 : 16);
    if (c.control) m.controls.push_back(*c.control);
    EXPECT_EQ(preflight_mapping(host, m), c.outcome) << c.what;
    EXPECT_EQ(&*host.live.program, &*current) << c.what;  // the preflight changes nothing
  }
}

TEST(MappingInstall, InstallSwapsProgramsIntoEveryVoiceAndTheOutgoingLeaveInTheMapping) {
  const SharedProgram current = compiled();
  const SharedProgram next = compiled();
  Host host(current, 16, true);
  // Voice 3 sounds a note and renders 16 frames first, so the later rendered_since_note check
  // looks at a voice that had been playing.
  host.live.bank->voice(3).start_note(60, 0.0f, 1.0f, std::nullopt);
  std::vector<float> l(16, 0.0f), r(16, 0.0f);
  host.live.bank->voice(3).render(l, r);
  Mapping m = mapping_for(host, next, 16, true);
  m.controls.push_back(TestControl{
      std::pair{ParameterAddress{NodeId{1}, ParameterKey{ParameterKeyCode::Level, 0}}, 0.5f}});
  const std::uint64_t current_count = current.strong_count();
  const std::uint64_t next_count = next.strong_count();

  testing_support::AllocationCounter counter;
  EXPECT_EQ(install_mapping(host, m), kMappingReady);
  // Paused before the counts are read, so that only the install is measured and not the checks
  // that follow.
  counter.pause();
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_EQ(counter.frees(), 0u);

  EXPECT_TRUE(m.installed);
  EXPECT_EQ(&*host.live.program, &*next);
  EXPECT_EQ(&*host.twin->program, &*next);
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(&host.live.bank->voice(i).program(), &*next) << i;
    EXPECT_EQ(&host.twin->bank->voice(i).program(), &*next) << i;
    // The entry now owns the handle the voice gave up. The old program is thus released with the
    // mapping, outside the install, which is how the install gets by with no frees.
    EXPECT_EQ(&**m.voice_entries[i].program, &*current) << i;
  }
  EXPECT_FALSE(host.live.bank->voice(3).rendered_since_note());
  EXPECT_EQ(&**m.program_for_instrument, &*current);
  EXPECT_EQ(&**m.program_for_twin, &*current);
  // Swaps only: no reference was taken or dropped.
  EXPECT_EQ(current.strong_count(), current_count);
  EXPECT_EQ(next.strong_count(), next_count);
  EXPECT_EQ(host.refreshed, 1);
  // One control gives one apply call, even with a twin staged.
  EXPECT_EQ(host.applied, 1);
  // A second install is refused and changes nothing.
  EXPECT_EQ(install_mapping(host, m), kMappingNotApplicable);
  // Still 1 from the first install, so the refused call never reached the refresh.
  EXPECT_EQ(host.refreshed, 1);
}

TEST(MappingInstall, OverlayTierFollowsTheWidestExpressionAndTheFeatureWord) {
  // The one dense run has `targets` words and names expression 0 alone, so that expression sets
  // the widest width.
  auto plan_with = [](std::size_t targets) {
    PlannedModulation p;
    p.expressions.resize(2);
    p.is_dense = true;
    p.dense = {DenseRun{0, std::vector<std::uint64_t>(targets, 1)}};
    p.dense[0].expressions.push_back(0);
    return p;
  };
  const std::uint32_t avx2 = base::kCpuAvx | base::kCpuAvx2;
  const std::uint32_t avx512 = avx2 | base::kCpuAvx512f;
  // Width and features both limit the tier. Width 3 stays at 0 even with AVX-512, widths 5 and 7
  // reach 1, and width 8 reaches 2 with AVX-512 but 1 with AVX2. A lone AVX or AVX-512F bit gives
  // 0, because the lower feature bits must be set too.
  struct Case {
    std::size_t widest;
    std::uint32_t features;
    std::uint8_t tier;
  } cases[] = {
      {3, avx512, 0}, {5, avx2, 1}, {5, base::kCpuAvx, 0},     {7, avx512, 1}, {8, avx512, 2},
      {8, avx2, 1},   {8, 0, 0},    {12, base::kCpuAvx512f, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(overlay_evaluation_tier(plan_with(c.widest), c.features), c.tier)
        << c.widest << " " << c.features;
  }
  // A plan without expressions has no width, so the features make no difference.
  EXPECT_EQ(overlay_evaluation_tier(PlannedModulation{}, avx512), 0);
}

}  // namespace
}  // namespace synth
