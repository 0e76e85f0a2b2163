// The voice storage plan: rate and voice normalisation, the shapes it refuses, the voice
// arrangement's factor, and the proof that building a voice's node states allocates
// exactly what the plan counts. Also the gate history's timing inputs, the carrier's
// checkpoint copy and the narrowing of probe readings.

#include "synth/voice_storage_plan.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "node_builders.h"
#include "patch_builders.h"
#include "synth/factory_patches.h"
#include "synth/host_plan.h"
#include "synth/prepared_resources.h"
#include "testing/allocation_counter.h"

namespace synth {
namespace {

using testing_node::node_of;

// The tests below pass the same voice counts with both records: the Polyphonic law multiplies the
// voice part by the count, while the Off law plans a single voice plus one allocation for glide.
constexpr MonoControls kPolyphonic{GlideLaw::Polyphonic, 0.0f, 0.0f, 1, 0, 1, 0};
constexpr MonoControls kMonophonic{GlideLaw::Off, 0.1f, 0.2f, 1, 0, 1, 0};

// Builds the program by hand instead of through compile_patch, so the record's counts must be
// filled in here. The 8 output slots come back as the size of the carrier's outputs in the
// checkpoint test.
Program program_of(std::vector<ExecutableNode> nodes) {
  Program p;
  p.layout.nodes = std::move(nodes);
  p.record.output_slots = 8;
  p.record.largest_input_count = 4;
  return p;
}

TEST(VoiceStoragePlan, RatesAndVoiceCountsAreNormalised) {
  const Program p = program_of({node_of(NodeKind{NodeKindCode::Mixer})});
  struct Case {
    float rate, planned;
  };
  // Finite rates are rounded and then held between 8000 and 384000, while NaN and infinity fall
  // back to 48000. Infinity matters as a case of its own: a plain clamp would turn it into 384000.
  const Case rates[] = {{44100.4f, 44100.0f},
                        {4000.0f, 8000.0f},
                        {500000.0f, 384000.0f},
                        {std::numeric_limits<float>::quiet_NaN(), 48000.0f},
                        {std::numeric_limits<float>::infinity(), 48000.0f}};
  for (const Case& c : rates) {
    auto plan = VoiceStoragePlan::build(p, c.rate, 8, kPolyphonic);
    ASSERT_TRUE(plan);
    // Exact comparison works because every planned rate is a whole number that a float holds
    // without rounding.
    EXPECT_EQ(plan->sample_rate, c.planned) << c.rate;
  }
  // A request for no voices still plans one, and 100 voices are cut to 64, so the voice part is
  // never multiplied by zero.
  EXPECT_EQ(VoiceStoragePlan::build(p, 48000.0f, 0, kPolyphonic)->voices, 1u);
  EXPECT_EQ(VoiceStoragePlan::build(p, 48000.0f, 100, kPolyphonic)->voices, 64u);
}

TEST(VoiceStoragePlan, RefusesShapesItCannotHold) {
  // The same mixer node is accepted on its own in the test above, so it is the count of 129 that
  // is refused here and not the node.
  const Program many =
      program_of(std::vector<ExecutableNode>(129, node_of(NodeKind{NodeKindCode::Mixer})));
  EXPECT_EQ(VoiceStoragePlan::build(many, 48000.0f, 1, kPolyphonic).error(),
            StorageError::InvalidShape);
  // Dropping one value leaves the parameter list shorter than the mixer's kind calls for. std::get
  // needs the node to hold its parameters as binary32, which is what node_of gives without a width
  // argument.
  ExecutableNode short_node = node_of(NodeKind{NodeKindCode::Mixer});
  std::get<std::vector<float>>(short_node.parameters.values).pop_back();
  EXPECT_EQ(VoiceStoragePlan::build(program_of({short_node}), 48000.0f, 1, kPolyphonic).error(),
            StorageError::InvalidShape);
  Program huge = program_of({node_of(NodeKind{NodeKindCode::Mixer})});
  huge.document.binary64_signals = true;
  // A quarter of the 64-bit range is about 2^62 slots. At 4 bytes each the product would still
  // just fit in 64 bits, but at the 8 bytes of a binary64 signal it reaches about 2^65, so the
  // byte count itself overflows and must be reported, not wrapped.
  huge.record.output_slots = std::numeric_limits<std::uint64_t>::max() / 4;
  EXPECT_EQ(VoiceStoragePlan::build(huge, 48000.0f, 1, kPolyphonic).error(),
            StorageError::CapacityOverflow);
}

// Separates what grows with the voice count from what does not, by planning the same three nodes
// for 16 voices under both control records.
TEST(VoiceStoragePlan, PolyphonicVoicesMultiplyTheVoicePart) {
  const Program p = program_of({node_of(NodeKind{NodeKindCode::Oscillator, 1}),
                                node_of(NodeKind{NodeKindCode::Filter}),
                                node_of(NodeKind{NodeKindCode::Output})});
  const auto poly = VoiceStoragePlan::build(p, 48000.0f, 16, kPolyphonic);
  const auto mono = VoiceStoragePlan::build(p, 48000.0f, 16, kMonophonic);
  ASSERT_TRUE(poly && mono);
  // The parameter tables are counted twice and stand outside the voice product. A polyphonic plan
  // is thus 16 voice parts plus two table sets, and not 16 times their sum.
  const dsp::StorageSize tables{2 * poly->parameter_tables.bytes,
                                2 * poly->parameter_tables.allocations};
  EXPECT_EQ(poly->total.bytes, 16 * poly->per_voice.bytes + tables.bytes);
  EXPECT_EQ(poly->total.allocations, 16 * poly->per_voice.allocations + tables.allocations);
  // The monophonic voice adds its glide record, once.
  EXPECT_EQ(mono->per_voice.allocations, poly->per_voice.allocations + 1);
  // Sixteen voices were asked for here too, yet the voice part enters the total once, because the
  // monophonic arrangement has a factor of one.
  EXPECT_EQ(mono->total.bytes, mono->per_voice.bytes + tables.bytes);
  EXPECT_EQ(poly->rows.size(), 3u);
  EXPECT_FALSE(poly->staged);
}

TEST(VoiceStoragePlan, StagingAndTheGateHistoryAreCounted) {
  // This node never passes through the compiler, so the asset binding and the phase law that a
  // compiled wavetable would carry are set directly. The moment law is what makes the plan staged
  // and gives it a reconstructed return.
  ExecutableNode moment = node_of(NodeKind{NodeKindCode::Wavetable});
  moment.asset_bound = true;
  moment.phase_source_law = PhaseSourceLaw::Moment20;
  const auto plain = VoiceStoragePlan::build(program_of({node_of(NodeKind{NodeKindCode::Mixer})}),
                                             48000.0f, 1, kPolyphonic);
  const auto staged = VoiceStoragePlan::build(program_of({moment}), 48000.0f, 1, kPolyphonic);
  ASSERT_TRUE(plain && staged);
  EXPECT_FALSE(plain->staged);
  EXPECT_TRUE(staged->staged);
  EXPECT_TRUE(staged->reconstructed_return);
  // One complete set is the voice part plus both table sets. A staged plan holds two such sets and
  // one further allocation that adds no bytes: if a set took 12 allocations, the total would be 2
  // x 12 + 1 = 25.
  const dsp::StorageSize once{
      staged->per_voice.bytes + 2 * staged->parameter_tables.bytes,
      staged->per_voice.allocations + 2 * staged->parameter_tables.allocations};
  EXPECT_EQ(staged->total, (dsp::StorageSize{2 * once.bytes, 2 * once.allocations + 1}));

  // The same mixer program as the plain plan, now with timing, so any difference between the two
  // voice parts comes from the history ring alone.
  Program timed = program_of({node_of(NodeKind{NodeKindCode::Mixer})});
  TimingPlan timing;
  timing.required = true;
  timing.ring_size = 16;
  timing.ring_storage = 32;
  // A single late note gate is enough to add the gate's own block of ring_size entries behind the
  // ring_storage history lanes. Clearing this list further down takes those 16 entries away again.
  timing.note_gate_delays = {NoteGateDelay{0, 3}};
  timed.layout.timing = timing;
  const auto narrow = VoiceStoragePlan::build(timed, 48000.0f, 1, kPolyphonic);
  ASSERT_TRUE(narrow && narrow->gate_history);
  EXPECT_EQ(narrow->gate_history->capacity, 16u);
  // The binary32 ring holds the 32 history lanes and the gate's 16 entries, 4 bytes each.
  EXPECT_EQ(narrow->gate_history->entries, 48u);
  // The ring is one block: 48 entries of 4 bytes make 192 bytes more than the plain voice, in
  // exactly one more allocation.
  EXPECT_EQ(narrow->per_voice.bytes, plain->per_voice.bytes + (32 + 16) * 4);
  EXPECT_EQ(narrow->per_voice.allocations, plain->per_voice.allocations + 1);
  // The gate's block starts right behind the 32 history lanes, so its base equals ring_storage.
  EXPECT_EQ(narrow_gate_base(timing), 32u);

  // Only the signal width changes. The history then moves from the binary32 ring into the carrier,
  // so a plan has one or the other and the delay storage is not counted twice.
  timed.document.binary64_signals = true;
  const auto wide = VoiceStoragePlan::build(timed, 48000.0f, 1, kPolyphonic);
  ASSERT_TRUE(wide && wide->carrier);
  EXPECT_FALSE(wide->gate_history);
  EXPECT_TRUE(wide->carrier->wide_timing);
  EXPECT_EQ(wide->carrier->wide_history, 32u);

  // Delayed cables without a late gate still plan the binary32 ring, without a gate block.
  timed.document.binary64_signals = false;
  // With no late gate the ring keeps its 32 lanes, and the gate base has to be empty, not zero,
  // since zero would be a valid position inside the history lanes.
  timed.layout.timing->note_gate_delays.clear();
  const auto cables = VoiceStoragePlan::build(timed, 48000.0f, 1, kPolyphonic);
  ASSERT_TRUE(cables && cables->gate_history);
  EXPECT_EQ(cables->gate_history->entries, 32u);
  EXPECT_EQ(narrow_gate_base(*timed.layout.timing), std::nullopt);
}

// The return a voice builds from the plan's layout allocates exactly the plan's share: the
// legacy final filter of each side, or the decimated return's gain delay line (its table
// is a share of the prepared block, taken without allocating).
TEST(VoiceStoragePlan, TheGraphReturnAllocatesExactlyItsShare) {
  ExecutableNode moment = node_of(NodeKind{NodeKindCode::Wavetable});
  moment.asset_bound = true;
  moment.phase_source_law = PhaseSourceLaw::Moment20;
  Program reconstructed = program_of({moment});
  TimingPlan timing;
  timing.required = true;
  timing.output_latency_samples = 57;
  reconstructed.layout.timing = timing;
  const Program legacy = program_of({node_of(NodeKind{NodeKindCode::Mixer})});
  // The table is built before any counter starts, so its own allocations stay out of the voice's
  // share. Each return is handed a clone, which only raises the share count.
  const dsp::SharedBacking<GeneratorReturnPlan> table(std::nullopt, GeneratorReturnPlan::build());
  // Both list elements need the same pointer type for the loop to deduce one. Only legacy is
  // declared const, so the other address is cast to match.
  for (const Program* p : {&legacy, static_cast<const Program*>(&reconstructed)}) {
    const auto plan = VoiceStoragePlan::build(*p, 48000.0f, 1, kPolyphonic);
    ASSERT_TRUE(plan);
    const bool decimated = p == &reconstructed;
    ASSERT_EQ(plan->return_layout.has_delay_line, decimated);
    testing_support::AllocationCounter counter;
    const GraphReturn r(1, decimated ? ReturnCoefficientTable(table.clone()) : nullptr,
                        plan->return_layout);
    // Counting stops before the checks so that nothing the test framework allocates is charged to
    // the return.
    counter.pause();
    EXPECT_EQ(r.decimated() != nullptr, decimated);
    EXPECT_EQ(counter.allocations(), plan->graph_return.allocations) << decimated;
    EXPECT_EQ(counter.requested_bytes(), plan->graph_return.bytes) << decimated;
  }
  // Each return is destroyed at the end of its loop pass and gives its share back, which leaves
  // only the test's own handle.
  EXPECT_EQ(table.strong_count(), 1u);
}

// Refreshing, resetting and evaluating every node of a voice allocates nothing: binary32
// graphs in both evaluations (the binary64 one as a fallback), binary64 graphs in theirs.
void expect_frames_allocate_nothing(const Program& program, std::vector<NodeState>& voice) {
  // The signal width decides which overload of refresh_controls runs, and whether the binary32
  // evaluation runs at all.
  const bool wide_graph = program.document.binary64_signals;
  std::vector<float> signals(program.record.output_slots, 0.5f);
  // All buffers are made before the counter starts. The 128 lanes are an upper bound that the
  // helper relies on: first(ins) and first(outs) need each node's lane counts to stay within it.
  std::vector<float> in(128, 0.25f), out(128), in_scratch(128), out_scratch(128);
  std::vector<double> wide_signals(signals.size(), 0.5), wide_in(128, 0.25), wide_out(128);
  dsp::PhaseMixtureWorkTotals tally{};
  testing_support::AllocationCounter frames;
  // Four frames cover the first refresh, a repeated one, one straight after a reset at frame 2,
  // and one that follows it. A buffer allocated lazily at any of these points would be counted.
  for (int frame = 0; frame < 4; ++frame) {
    for (std::size_t i = 0; i < voice.size(); ++i) {
      const ExecutableNode& node = program.layout.nodes[i];
      const std::size_t ins = node.inputs.size(), outs = node.output_count;
      if (frame == 2) voice[i].reset_controls();
      const bool changed =
          wide_graph
              ? voice[i].refresh_controls(node.modulation, std::span<const double>(wide_signals))
              : voice[i].refresh_controls(node.modulation, std::span<const float>(signals));
      // In a binary32 graph the same node state goes through both evaluations within a frame, the
      // binary32 one first, so neither may leave work that makes the other allocate.
      if (!wide_graph)
        voice[i].process_frame(std::span(in).first(ins), changed, {}, false, 48000.0f,
                               std::span(out).first(outs));
      // The returned fault is not looked at, because this helper checks allocation only. The two
      // scratch spans lend the call binary32 lanes, so it has no need to allocate its own.
      voice[i].process_wide_frame(std::span(wide_in).first(ins), changed, {}, false, 48000.0f,
                                  std::span(wide_out).first(outs), in_scratch, out_scratch, true,
                                  tally);
    }
  }
  frames.pause();
  EXPECT_EQ(frames.allocations(), 0u);
}

TEST(VoiceStoragePlan, BuildingAVoicesNodesAllocatesExactlyThePlan) {
  using testing_patch::node_of;
  ModularPatch patch;
  // Ids count from 1 but the checks below index the compiled nodes from 0, in patch order: the
  // filter is node 1 and the LFO is node 2. The LFO has no cable and reaches the filter only
  // through the modulation route.
  patch.nodes = {node_of(1, NodeKindCode::Oscillator, 1), node_of(2, NodeKindCode::Filter),
                 node_of(3, NodeKindCode::Lfo),           node_of(4, NodeKindCode::Mixer),
                 node_of(5, NodeKindCode::Output),        node_of(6, NodeKindCode::SampleHold)};
  patch.output_node = NodeId{5};
  patch.cables = {Cable{{NodeId{1}, 0}, {NodeId{2}, 0}}, Cable{{NodeId{2}, 0}, {NodeId{4}, 0}},
                  Cable{{NodeId{4}, 0}, {NodeId{5}, 0}}};
  ModulationRoute route;
  route.source = Endpoint{NodeId{3}, 0};
  route.target = ParameterAddress{NodeId{2}, ParameterKey{ParameterKeyCode::Cutoff}};
  route.scale = MappingValue{100.0f};
  patch.modulation_routes = {route};
  auto program = compile_patch(patch);
  ASSERT_TRUE(program) << program.error().message();
  const auto plan = VoiceStoragePlan::build(**program, 48000.0f, 4, kPolyphonic);
  ASSERT_TRUE(plan);
  testing_support::AllocationCounter counter;
  // The plan was made for four voices, but node_storage is the share of one voice, so a single
  // voice is built and compared. No prepared resources are passed, as none of these six kinds
  // needs any.
  std::vector<NodeState> voice = init_voice_nodes(**program, nullptr, *plan, 0);
  counter.pause();
  EXPECT_EQ(counter.allocations(), plan->node_storage.allocations);
  EXPECT_EQ(counter.requested_bytes(), plan->node_storage.bytes);
  ASSERT_EQ(voice.size(), 6u);
  // The filter is the route's target, so its state must carry an overlay for the modulated
  // controls.
  ASSERT_TRUE(voice[1].overlay);

  // The route adds 100 x the LFO's output to the cutoff while it is applied.
  const ExecutableNode& filter = (**program).layout.nodes[1];
  const ExecutableNode& lfo = (**program).layout.nodes[2];
  std::vector<float> signals((**program).record.output_slots, 0.0f);
  // Writing the LFO's output slot directly stands in for running the LFO, so the expected sum is
  // exact: 0.5 x 100 = 50 above the base cutoff.
  signals[lfo.first_output] = 0.5f;
  const float base = voice[1].controls[0];
  EXPECT_TRUE(voice[1].refresh_controls(filter.modulation, std::span<const float>(signals)));
  EXPECT_EQ(voice[1].controls[0], base + 50.0f);
  signals[lfo.first_output] = 0.0f;
  // Back at zero the cutoff must return to its base value exactly. This holds only if each refresh
  // starts from the unmodulated value and does not add to the previous result.
  EXPECT_TRUE(voice[1].refresh_controls(filter.modulation, std::span<const float>(signals)));
  EXPECT_EQ(voice[1].controls[0], base);

  expect_frames_allocate_nothing(**program, voice);
}

// Every kind that needs no prepared asset, in each width its storage row knows: the node
// state allocates exactly the row's bytes and blocks.
TEST(VoiceStoragePlan, EveryNodeStateAllocatesExactlyItsRow) {
  // Walking the codes by cast relies on the kinds being numbered without gaps from zero, and makes
  // a newly added kind part of this test by itself.
  for (std::size_t c = 0; c < kNodeKindCount; ++c) {
    const NodeKindCode code = static_cast<NodeKindCode>(c);
    // The five kinds skipped here read prepared assets or layouts. The next test builds the first
    // four from their banks, and the host selection test builds the comb.
    if (code == NodeKindCode::Wavetable || code == NodeKindCode::SpectralMorph ||
        code == NodeKindCode::SamplePlayer || code == NodeKindCode::Granular ||
        code == NodeKindCode::CombResonator)
      continue;
    for (std::uint8_t size : {1, 4}) {
      for (int width = 0; width < 4; ++width) {
        // Width bit 0: binary64 signals; bit 1: binary64 parameters (and the kinds' own
        // binary64 flags, with binary64 tuning for oscillators).
        ExecutableNode n = node_of(NodeKind{code, size}, width >= 2);
        n.binary64_signals = (width & 1) != 0;
        // The kind flags need both bits: width 1 has binary64 signals over binary32 parameters,
        // width 2 the reverse, and only width 3 turns these flags on as well.
        n.binary64_filter = n.binary64_function = n.binary64_fm = width == 3;
        // Here the width doubles as the clock law's number, so the four passes also take an
        // oscillator through four clock laws.
        if (code == NodeKindCode::Oscillator) n.clock_law = static_cast<ClockLaw>(width);
        const auto row = plan_node_storage(n, 48000.0f, width >= 2);
        ASSERT_TRUE(row) << name_of(code);
        testing_support::AllocationCounter counter;
        // The row planned just above is handed to the build, and the counter spans nothing else,
        // so a mismatch points at this one kind, size and width.
        const NodeState state = NodeState::build(n, 48000.0f, 1u, n.parameters, {}, *row);
        counter.pause();
        EXPECT_EQ(counter.requested_bytes(), row->total.bytes)
            << name_of(code) << " " << int{size} << " " << width;
        EXPECT_EQ(counter.allocations(), row->total.allocations)
            << name_of(code) << " " << int{size} << " " << width;
      }
    }
  }
}

TEST(VoiceStoragePlan, NodesOnPreparedAssetsAllocateExactlyThePlan) {
  using testing_patch::node_of;
  ModularPatch patch;
  // Two granular nodes of different sizes and the sample player all read sample 9, which checks
  // that the plan counts each node's own state correctly when an asset is used more than once.
  patch.nodes = {node_of(1, NodeKindCode::Wavetable),   node_of(2, NodeKindCode::SamplePlayer),
                 node_of(3, NodeKindCode::Granular, 4), node_of(4, NodeKindCode::Granular, 2),
                 node_of(5, NodeKindCode::Output),      node_of(6, NodeKindCode::SpectralMorph, 2)};
  // Each node's asset number must match the id of a bank in the patch: 1 for the wavetable, 3 for
  // the spectrum and 9 for the sample.
  patch.nodes[0].kind.asset = 1;
  patch.nodes[5].kind.asset = 3;
  patch.spectral_banks = {testing_patch::spectrum(3, 2, 2)};
  patch.nodes[1].kind.asset = 9;
  patch.nodes[2].kind.asset = 9;
  patch.nodes[3].kind.asset = 9;
  patch.output_node = NodeId{5};
  patch.wavetable_banks = {testing_patch::wavetable(1)};
  SampleAsset sample;
  sample.id = 9;
  sample.points.assign(64, 0.25f);
  patch.sample_banks = {sample};
  auto program = compile_patch(patch);
  ASSERT_TRUE(program) << program.error().message();
  const auto plan = VoiceStoragePlan::build(**program, 48000.0f, 1, kPolyphonic);
  ASSERT_TRUE(plan);
  testing_support::AllocationCounter counter;
  const std::vector<NodeState> voice = init_voice_nodes(**program, nullptr, *plan, 0);
  counter.pause();
  EXPECT_EQ(counter.allocations(), plan->node_storage.allocations);
  EXPECT_EQ(counter.requested_bytes(), plan->node_storage.bytes);
  // These numbers are positions among the runtime forms a node state can hold, so inserting a form
  // ahead of them shifts them. The wavetable's 8 is also the position opened by std::get<8> in the
  // shared tables test.
  EXPECT_EQ(voice[0].index(), 8u);
  EXPECT_EQ(voice[2].index(), 35u);
  EXPECT_EQ(voice[5].index(), 33u);
  // Playing changes the node states and the first voice is const, so a fresh one is built for the
  // frames.
  std::vector<NodeState> playing = init_voice_nodes(**program, nullptr, *plan, 0);
  expect_frames_allocate_nothing(**program, playing);
}

TEST(HostSelection, ChoosesTheVoiceModeAndBuildsVoicesOnPreparedResources) {
  using testing_patch::node_of;
  ModularPatch patch;
  patch.nodes = {node_of(1, NodeKindCode::Noise), node_of(2, NodeKindCode::CombResonator),
                 node_of(3, NodeKindCode::Output)};
  patch.nodes[1].kind.extra = 40;  // the comb's lowest frequency
  patch.output_node = NodeId{3};
  patch.cables = {Cable{{NodeId{1}, 0}, {NodeId{2}, 0}}, Cable{{NodeId{2}, 0}, {NodeId{3}, 0}}};
  auto program = compile_patch(patch);
  ASSERT_TRUE(program) << program.error().message();

  const auto selection = select_host(**program, 48000.0f, 8);
  ASSERT_TRUE(selection);
  EXPECT_FALSE(selection->monophonic);
  EXPECT_EQ(selection->plan.voice_factor, 8u);
  // The same nodes with a non-polyphonic glide law select the monophonic host, which plans one
  // voice although eight are requested.
  patch.mono = MonoControls{GlideLaw::Off, 0.05f, 0.05f, 1, 0, 1, 0};
  auto mono_program = compile_patch(patch);
  ASSERT_TRUE(mono_program);
  const auto mono = select_host(**mono_program, 48000.0f, 8);
  ASSERT_TRUE(mono);
  EXPECT_TRUE(mono->monophonic);
  EXPECT_EQ(mono->plan.voices, 1u);

  auto host = plan_host(**program, 48000.0f, selection->plan.total);
  ASSERT_TRUE(host);
  const std::uint64_t n = (*program)->layout.nodes.size();
  // The resources are built before counting starts, so the comb's prepared layout is charged to
  // the host plan and not to the voice.
  const PreparedResources resources =
      PreparedResources::build(host->resources, ConsumedLayout{n, n, (*program)->wavetables.size()},
                               dsp::ResourceCredit::unlimited());
  testing_support::AllocationCounter counter;
  std::vector<NodeState> first = init_voice_nodes(**program, &resources, selection->plan, 0);
  counter.pause();
  EXPECT_EQ(counter.allocations(), selection->plan.node_storage.allocations);
  EXPECT_EQ(counter.requested_bytes(), selection->plan.node_storage.bytes);
  // Only the last argument, the voice number, differs from the first build, so it alone accounts
  // for the different noise seeds.
  std::vector<NodeState> second = init_voice_nodes(**program, &resources, selection->plan, 1);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[1].index(), 4u);  // the comb on its prepared layout
  // Each voice's noise runs from its own odd seed.
  const std::uint32_t a = std::get<WhiteNoiseAdapter>(first[0].runtime).state;
  const std::uint32_t b = std::get<WhiteNoiseAdapter>(second[0].runtime).state;
  EXPECT_NE(a, b);
  EXPECT_EQ(a & 1u, 1u);
}

// Every factory patch on the host's road: selection, prepared resources, each voice's node
// states exactly as planned, and frames that allocate nothing.
// A factory patch raised to binary64 signals, parameters, targets and mappings, with the
// binary64 forms of its filters, FM operators, function generators and oscillator tuning.
ModularPatch raised(ModularPatch patch) {
  // The schema version is lifted to at least 46 and never lowered. The patch is taken by value, so
  // the caller's own copy stays as authored.
  patch.schema_version = std::max<std::uint32_t>(patch.schema_version, 46);
  patch.precise_controls = true;
  patch.binary64_signals = patch.binary64_parameters = patch.binary64_targets = true;
  set_mapping_precision(patch, true);
  for (ModularPatchNode& node : patch.nodes) {
    node.parameters.set_domain(ParameterDomain::Binary64);
    const NodeKindCode code = node.kind.code;
    // These flags are assigned for every node, not just switched on, so a kind that lacks the
    // matching form ends up with the flag cleared.
    node.binary64_filter =
        code == NodeKindCode::StateVariableFilter || code == NodeKindCode::LadderFilter;
    node.binary64_fm = code == NodeKindCode::FmOperator;
    node.binary64_function = code == NodeKindCode::FunctionGenerator;
    if (code == NodeKindCode::Oscillator) node.accurate_phase = node.binary64_tuning = true;
  }
  return patch;
}

TEST(HostSelection, EveryFactoryPatchBuildsItsVoicesExactlyAsPlanned) {
  // The first half of the range runs each patch as authored and the second half runs the same
  // patches raised, so a traced k at or above kFactoryPatchCount means the binary64 form failed.
  for (std::size_t k = 0; k < 2 * kFactoryPatchCount; ++k) {
    SCOPED_TRACE(k);
    const ModularPatch authored =
        build_factory_patch(static_cast<FactoryPatch>(k % kFactoryPatchCount));
    const ModularPatch patch = k < kFactoryPatchCount ? authored : raised(authored);
    auto program = compile_patch(patch);
    ASSERT_TRUE(program) << program.error().message();
    const auto& nodes = (**program).layout.nodes;
    const auto selection = select_host(**program, 48000.0f, 4);
    ASSERT_TRUE(selection);
    auto host = plan_host(**program, 48000.0f, selection->plan.total);
    ASSERT_TRUE(host);
    const PreparedResources resources = PreparedResources::build(
        host->resources, ConsumedLayout{nodes.size(), nodes.size(), (**program).wavetables.size()},
        dsp::ResourceCredit::unlimited());
    testing_support::AllocationCounter counter;
    std::vector<NodeState> voice = init_voice_nodes(**program, &resources, selection->plan, 0);
    counter.pause();
    EXPECT_EQ(counter.allocations(), selection->plan.node_storage.allocations);
    EXPECT_EQ(counter.requested_bytes(), selection->plan.node_storage.bytes);
    expect_frames_allocate_nothing(**program, voice);
  }
}

// The reconstructed sources of every voice read the instrument's one set of shared tables:
// a binary32 FM operator on the reconstructed law, the binary64 FM operator on its native
// law and a wavetable on the moment law, in a binary64 graph.
TEST(HostSelection, ReconstructedSourcesBuildEachVoiceOnTheSharedTables) {
  using testing_patch::node_of;
  ModularPatch authored;
  authored.nodes = {node_of(1, NodeKindCode::FmOperator), node_of(2, NodeKindCode::FmOperator),
                    node_of(3, NodeKindCode::Wavetable), node_of(4, NodeKindCode::Output)};
  authored.nodes[2].kind.asset = 1;
  authored.wavetable_banks = {testing_patch::wavetable(1)};
  authored.output_node = NodeId{4};
  authored.cables = {Cable{{NodeId{1}, 0}, {NodeId{4}, 0}}, Cable{{NodeId{2}, 0}, {NodeId{4}, 1}}};
  ModularPatch patch = raised(authored);
  // Raising the patch switched both FM operators to binary64. Turning the first back leaves one of
  // each width, both on the reconstructed law and inside the same binary64 graph.
  patch.nodes[0].binary64_fm = false;
  patch.nodes[0].phase_source_law = patch.nodes[1].phase_source_law =
      PhaseSourceLaw::Reconstructed20;
  patch.nodes[2].phase_source_law = PhaseSourceLaw::Moment20;
  auto program = compile_patch(patch);
  ASSERT_TRUE(program) << program.error().message();
  const std::uint64_t n = (**program).layout.nodes.size();
  const auto selection = select_host(**program, 48000.0f, 2);
  ASSERT_TRUE(selection);
  auto host = plan_host(**program, 48000.0f, selection->plan.total);
  ASSERT_TRUE(host);
  dsp::ResourcePool pool(dsp::ResourceLimits{1 << 26, 4096});
  // The reservation is for exactly the host plan's totals, so the resources are built on credit
  // that matches the plan, unlike the unlimited credit used elsewhere.
  auto reservation = pool.reserve(host->resources.total.bytes, host->resources.total.allocations);
  ASSERT_TRUE(reservation);
  const PreparedResources resources = PreparedResources::build(
      host->resources, ConsumedLayout{n, n, 1}, dsp::ResourceCredit(std::move(*reservation)));
  ASSERT_TRUE(resources.reconstruction_tables && resources.prefilter_kernels);

  std::vector<std::vector<NodeState>> voices;
  // Room for both voices is made up front. Otherwise push_back would grow the outer vector while
  // the counter runs and add allocations that are not in the plan.
  voices.reserve(2);
  for (std::uint32_t v = 0; v < 2; ++v) {
    testing_support::AllocationCounter counter;
    voices.push_back(init_voice_nodes(**program, &resources, selection->plan, v));
    counter.pause();
    EXPECT_EQ(counter.allocations(), selection->plan.node_storage.allocations);
    EXPECT_EQ(counter.requested_bytes(), selection->plan.node_storage.bytes);
  }
  // Three sources in each of two voices hold the tables; the moment source, the kernels.
  EXPECT_EQ(resources.reconstruction_tables->strong_count(), 7u);
  // The resources' own handle counts as one share: 1 + 2 x 3 = 7 for the tables and 1 + 2 x 1 = 3
  // for the kernels.
  EXPECT_EQ(resources.prefilter_kernels->strong_count(), 3u);

  for (std::vector<NodeState>& voice : voices) {
    ASSERT_EQ(voice.size(), 4u);
    const auto& fm = std::get<5>(voice[0].runtime);
    ASSERT_EQ(fm.law(), PhaseSourceLaw::Reconstructed20);
    // Comparing addresses, not contents, shows that the voice reads the shared tables themselves
    // and not an equal copy.
    EXPECT_EQ(&fm.runtime()->plan(), &**resources.reconstruction_tables);
    const auto& native = std::get<6>(voice[1].runtime);
    ASSERT_EQ(native.law(), Fm64Law::NativeFm);
    EXPECT_EQ(&native.runtime()->plan(), &**resources.reconstruction_tables);
    const auto& table = std::get<8>(voice[2].runtime);
    ASSERT_EQ(table.law(), PhaseSourceLaw::Moment20);
    const auto& bank = std::get<0>(table.moment()->lookup);
    EXPECT_EQ(bank->sample_rate, 32.0 * 48000.0);

    // 440 Hz at level 1: both FM operators ring up to a full sine, finite on every frame,
    // allocating nothing.
    const std::vector<double> in = {440.0, 0.0, 0.0, 0.0, 0.0};
    std::vector<double> out(4);
    std::vector<float> in_scratch(8), out_scratch(8);
    dsp::PhaseMixtureWorkTotals tally{};
    testing_support::AllocationCounter frames;
    for (std::size_t i = 0; i < 2; ++i) {
      double peak = 0.0;
      // At 440 Hz and 48000 frames a second one cycle takes about 109 frames, so 512 frames span
      // more than four cycles, enough to build up and pass the sine's peak.
      for (int frame = 0; frame < 512; ++frame) {
        const auto fault = voice[i].process_wide_frame(
            std::span<const double>(in).first(4), false, {}, false, 48000.0f,
            std::span<double>(out).first(1), in_scratch, out_scratch, false, tally);
        EXPECT_FALSE(fault);
        ASSERT_TRUE(std::isfinite(out[0])) << i << " " << frame;
        peak = std::max(peak, std::fabs(out[0]));
      }
      EXPECT_GT(peak, 0.9) << i;
      EXPECT_LT(peak, 1.01) << i;
    }
    // The moment source reaches its compiled bank at 32 x its rate: under flush-to-zero
    // the arithmetic check is the one that refuses the frame.
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(saved | 0x8000);
    const auto fault =
        voice[2].process_wide_frame(in, false, {}, false, 48000.0f, std::span<double>(out).first(1),
                                    in_scratch, out_scratch, true, tally);
    // The control register belongs to the thread, so it is restored straight after the call. An
    // ASSERT leaves the test at once, and later tests would otherwise run with flush-to-zero still
    // on.
    _mm_setcsr(saved);
    frames.pause();
    EXPECT_EQ(frames.allocations(), 0u);
    ASSERT_TRUE(fault);
    const auto& phase = std::get<RenderFaultPhase>(*fault);
    EXPECT_TRUE(std::holds_alternative<MomentSourceUnsupportedArithmetic>(phase.error));
  }
  // Destroying the voices must return all six shares, which leaves the resources as the tables'
  // only holder.
  voices.clear();
  EXPECT_EQ(resources.reconstruction_tables->strong_count(), 1u);

  // A bank left without reconstruction (no usable rate at planning) still builds the
  // voice; its frames report the bank's code.
  auto unusable = plan_host(**program, 0.0f, selection->plan.total);
  ASSERT_TRUE(unusable);
  const PreparedResources without = PreparedResources::build(
      unusable->resources, ConsumedLayout{n, n, 1}, dsp::ResourceCredit::unlimited());
  // The voice plan still comes from the selection made at 48000 Hz. Only the resources were
  // planned without a usable rate, so building succeeds and the trouble shows up in the frame's
  // fault.
  std::vector<NodeState> voice = init_voice_nodes(**program, &without, selection->plan, 0);
  std::vector<double> out(1);
  std::vector<float> in_scratch(8), out_scratch(8);
  dsp::PhaseMixtureWorkTotals tally{};
  const std::vector<double> in = {440.0, 0.0, 0.0, 0.0, 0.0};
  const auto fault = voice[2].process_wide_frame(in, false, {}, false, 48000.0f, out, in_scratch,
                                                 out_scratch, true, tally);
  ASSERT_TRUE(fault);
  EXPECT_EQ(std::get<RenderFaultWavetablePreparation>(*fault).code, 0);
}

TEST(HostSelectionDeathTest, ACombWithoutItsPreparedLayoutStops) {
  using testing_patch::node_of;
  ModularPatch patch;
  patch.nodes = {node_of(1, NodeKindCode::Output), node_of(2, NodeKindCode::CombResonator)};
  patch.nodes[1].kind.extra = 40;
  patch.output_node = NodeId{1};
  auto program = compile_patch(patch);
  ASSERT_TRUE(program);
  const auto selection = select_host(**program, 48000.0f, 1);
  ASSERT_TRUE(selection);
  // Without prepared resources the comb has no layout to build on. The program must stop with this
  // message, since the caller gets no error value to check.
  EXPECT_DEATH(init_voice_nodes(**program, nullptr, selection->plan, 0), "prepared comb layout");
  // The comb is the last node, so dropping the last row takes its storage row away. The null
  // resources would stop it too, so the different message shows that the row is checked first.
  VoiceStoragePlan short_plan = selection->plan;
  short_plan.rows.pop_back();
  EXPECT_DEATH(init_voice_nodes(**program, nullptr, short_plan, 0), "compiled node storage row");
}

TEST(GateHistory, TimingInputsClampTheirSumsAndReadTheDelayedGate) {
  GateHistoryLayout layout{8, 8, std::vector<float>(8, 0.0f)};
  GateHistory h = GateHistory::create(layout, 4);  // the gate's block: entries 4..7
  // Gates written at cursors 1..6: 1, 1, 0, 0, 0, 1 -> entries 4 + (c & 3).
  h.values = {0, 0, 0, 0, /*gate*/ 0.0f, 1.0f, 0.0f, 1.0f};
  h.mask = 3;
  // With mask 3 the last four gates stay readable: cursors 3, 4, 5 and 6 map to entries 7, 4, 5
  // and 6, which hold 1, 0, 1 and 0.
  h.cursor = 6;
  // The first input sums to 1500000 + 500000 = 2000000 and is held at 1000000. The second has a
  // NaN among its numbers and yields 0. The last three have no terms and are chosen by their code:
  // code 2 reads the gate 3 frames back, and code 1 returns the 220 passed in.
  const std::vector<TimingInput> inputs = {
      TimingInput{{TimingTerm{0, 0, 0, {1.0f}, {0.0f}}, TimingTerm{1, 0, 0, {1.0}, {0.0f}}}},
      TimingInput{{TimingTerm{0, 0, 0, {1.0f}, {std::numeric_limits<float>::quiet_NaN()}}}},
      TimingInput{{}, 2, 3, 0},
      TimingInput{{}, 4, 0, 0},
      TimingInput{{}, 1, 0, 0},
  };
  const std::vector<float> lanes = {1500000.0f, 500000.0f};
  // Starting from -1, a value that no input yields, exposes any output left unwritten.
  std::vector<float> out(5, -1.0f);
  h.evaluate_inputs(inputs, lanes, 220.0f, 1.0f, out);
  // Gate three frames back: cursor 3 -> entry 4 + (3 & 3) = 7.
  EXPECT_EQ(out, (std::vector<float>{1000000.0f, 0.0f, 1.0f, 1000000.0f, 220.0f}));
}

TEST(WideCarrier, CheckpointCopyTakesEveryValue) {
  Program p = program_of({node_of(NodeKind{NodeKindCode::Mixer})});
  p.document.binary64_signals = true;
  const auto plan = VoiceStoragePlan::build(p, 48000.0f, 1, kPolyphonic);
  ASSERT_TRUE(plan && plan->carrier);
  // Both carriers come from the same plan and start out equal, so only the copy can explain their
  // agreement once a has been changed.
  WideCarrier a = WideCarrier::create(*plan->carrier, p, plan->render_rate);
  WideCarrier b = WideCarrier::create(*plan->carrier, p, plan->render_rate);
  ASSERT_EQ(a.outputs.size(), 8u);
  EXPECT_EQ(a.pitch.pitch(), 69.0);
  a.outputs[3] = 0.125;
  // The new pitch moves a away from the starting pitch of 69, so equal frequencies at the end
  // cannot come from shared defaults.
  a.pitch.retarget(60, 261.6255653005986, 0.0, false);
  a.pending = 2;
  b.copy_from(a);
  EXPECT_EQ(b.outputs, a.outputs);
  EXPECT_EQ(b.pitch.frequency(), a.pitch.frequency());
  EXPECT_EQ(b.pending, 2u);
}

TEST(ProbeReadings, NarrowEachSlot) {
  // Slot 0 has only the first value, slot 2 only the second, and the rest are empty, so each
  // absent value must turn into a cleared flag with a zero beside it.
  std::array<std::optional<ProbeReading>, 8> wide{};
  wide[0] = ProbeReading{ParameterValue{0.1}, std::nullopt, 1e-50};
  wide[2] = ProbeReading{std::nullopt, ParameterValue{2.5f}, 3.0};
  const auto narrow = ProbeReadings::narrow(wide);
  // The value 0.1 is rounded to the nearest float, while 1e-50 lies below the smallest float above
  // zero, about 1.4e-45, and so becomes 0.
  EXPECT_EQ(narrow[0], (NarrowProbeReading{1, 0.1f, false, 0.0f, 0.0f}));
  EXPECT_EQ(narrow[1], NarrowProbeReading{});
  EXPECT_EQ(narrow[2], (NarrowProbeReading{0, 0.0f, true, 2.5f, 3.0f}));
}

}  // namespace
}  // namespace synth
