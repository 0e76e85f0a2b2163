// Staged block rendering and mapping installation as the instrument's owner uses them.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "patch_builders.h"
#include "synth/modular_instrument.h"
#include "synth/staged_block.h"
#include "testing/allocation_counter.h"

namespace synth {
namespace {

using testing_patch::node_of;

// Put in place of a mono record in the refusal test, where the mapping must then be rejected.
constexpr MonoControls kPolyphonic{GlideLaw::Polyphonic, 0.0f, 0.0f, 1, 0, 1, 0};
// Node 2 is the oscillator in saw_patch. In moment_patch the same id is the output, so this
// address suits only the saw programs.
const ParameterAddress kOscLevel{NodeId{2}, ParameterKey{ParameterKeyCode::Level, 0}};

// Arguments run source node, source port, target node, target port. Both mapping values are the
// same for all test cables.
Cable cable(std::uint32_t from, std::uint32_t out, std::uint32_t to, std::uint32_t in) {
  return Cable{{NodeId{from}, out}, {NodeId{to}, in}, MappingValue{1.0f}, MappingValue{0.0f}};
}

// A moment-law wavetable source (node 7) into the output, with a musical clock.
ModularPatch moment_patch() {
  ModularPatch patch;
  patch.nodes = {node_of(2, NodeKindCode::Output), node_of(7, NodeKindCode::Wavetable),
                 node_of(8, NodeKindCode::MusicalClock)};
  // Must equal the id given to the wavetable bank below, or the node would refer to an asset the
  // patch does not hold. Index 1 relies on the node order above.
  patch.nodes[1].kind.asset = 9;
  // Programs with this law get staged storage as soon as they are built, unlike the saw patch.
  patch.nodes[1].phase_source_law = PhaseSourceLaw::Moment20;
  patch.schema_version = 44;
  patch.wavetable_banks = {testing_patch::wavetable(9)};
  patch.output_node = NodeId{2};
  patch.cables = {cable(7, 0, 2, 0)};
  return patch;
}

// Oscillator -> Vca <- Envelope, Vca -> Output.
ModularPatch saw_patch(bool mono) {
  ModularPatch patch;
  patch.nodes = {node_of(2, NodeKindCode::Oscillator, 1), node_of(3, NodeKindCode::Vca),
                 node_of(4, NodeKindCode::Envelope), node_of(5, NodeKindCode::Output)};
  patch.output_node = NodeId{5};
  patch.cables = {cable(2, 0, 3, 0), cable(4, 0, 3, 1), cable(3, 0, 5, 0)};
  // 1 ms is 48 samples at 48000 Hz, short enough for the note to rise within the brief renders
  // below.
  patch.voice.attack_ms = 1.0f;
  // Only the mono record differs between the two variants; nodes and cables are identical.
  if (mono) patch.mono = MonoControls{GlideLaw::Linear, 24.0f, 36.0f, 1, 0, 1, 0};
  return patch;
}

// Aborts after reporting, because gtest's fatal assertions cannot be used in a function that
// returns a value and there is no program to hand back.
SharedProgram compiled(const ModularPatch& patch) {
  auto program = compile_patch(patch);
  if (!program) {
    ADD_FAILURE() << program.error().message();
    std::abort();
  }
  return *program;
}

struct Output {
  std::vector<float> left, right;
};
// Allocates its buffers on each call, so the tests that count allocations prepare buffers
// beforehand and call host.render themselves.
Output render(Instrument& host, std::size_t frames) {
  Output o{std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
  host.render(o.left, o.right);
  return o;
}

TEST(ModularInstrumentStaged, AProgramThatCanFailMidFrameGetsStagedStorageWhenBuilt) {
  const SharedProgram moment = compiled(moment_patch());
  auto host = ModularInstrument::build(moment.clone(), 48000.0f, 2);
  ASSERT_NE(host->staged_state(), nullptr);
  const dsp::ResourcePool pool(dsp::ResourceLimits{1u << 30, 1u << 20});
  EXPECT_EQ(host->try_enable_staged_rendering(pool), true);  // present: nothing else
  // The storage already exists, so the request succeeds without drawing on the pool.
  EXPECT_EQ(pool.reserved(), (dsp::StorageSize{}));
  EXPECT_EQ(ModularInstrument::build(compiled(saw_patch(false)), 48000.0f, 2)->staged_state(),
            nullptr);
  // Asked for at build, an ordinary program gets it too.
  auto asked = ModularInstrument::build_within(compiled(saw_patch(false)), 48000.0f, 2, pool, true);
  ASSERT_TRUE(asked);
  EXPECT_NE((*asked)->staged_state(), nullptr);
}

TEST(ModularInstrumentStaged, StagedRenderSoundsAsThePlainOneWithoutAllocating) {
  const dsp::ResourcePool pool(dsp::ResourceLimits{1u << 30, 1u << 20});
  auto plain = ModularInstrument::build(compiled(saw_patch(false)), 48000.0f, 2);
  auto staged = ModularInstrument::build(compiled(saw_patch(false)), 48000.0f, 2);
  ASSERT_TRUE(staged->enable_staged_rendering(pool));  // built without a pool: no reservation
  EXPECT_EQ(pool.reserved(), (dsp::StorageSize{}));
  for (ModularInstrument* host : {plain.get(), staged.get()}) host->note_on(69, 0.0f, 1.0f);
  // Longer than one staged block, so the loop runs two.
  const Output a = render(*plain, 300);
  // Allocated before the counter starts, so only the render call is measured. The counter is
  // paused before the assertions for the same reason.
  Output b{std::vector<float>(300, 0.0f), std::vector<float>(300, 0.0f)};
  testing_support::AllocationCounter counter;
  staged->render(b.left, b.right);
  counter.pause();
  EXPECT_EQ(counter.allocations(), 0u);
  const StagedOutcome& good = staged->staged_state()->last_outcome;
  ASSERT_TRUE(good.ok());
  // The outcome covers the whole call of 300 frames, not just the last staged block.
  EXPECT_EQ(good.frames, 300u);
  // Guards the comparison: two silent outputs would also match bit for bit.
  bool heard = false;
  for (std::size_t i = 0; i < 300; ++i) {
    // Compares bit patterns, since float equality would accept 0.0 against -0.0 and reject
    // identical NaNs.
    ASSERT_EQ(std::bit_cast<std::uint32_t>(a.left[i]), std::bit_cast<std::uint32_t>(b.left[i]))
        << i;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(a.right[i]), std::bit_cast<std::uint32_t>(b.right[i]))
        << i;
    heard = heard || a.left[i] != 0.0f;
  }
  EXPECT_TRUE(heard);
  EXPECT_EQ(staged->clock(), plain->clock());
  // Released and rendered out, both fall idle on the same frame.
  for (ModularInstrument* host : {plain.get(), staged.get()}) host->note_off(69);
  // The limit is 200 * 64 = 12800 frames, about 267 ms, so a voice that never ends fails the idle
  // check below instead of looping forever. Both hosts render the same frames before being
  // compared.
  for (int block = 0; block < 200 && !plain->is_idle(); ++block) {
    render(*plain, 64);
    render(*staged, 64);
    ASSERT_EQ(plain->is_idle(), staged->is_idle()) << block;
  }
  EXPECT_TRUE(staged->is_idle());
  EXPECT_EQ(staged->clock(), plain->clock());
}

TEST(ModularInstrumentStaged, AdmissionWithinThePoolReservesOrRefusesWithNothingKept) {
  const SharedProgram program = compiled(saw_patch(false));
  // How much the instrument itself takes.
  dsp::StorageSize own;
  {
    // Measures the instrument's own cost in a throwaway pool. The pool is declared before the host
    // and so is destroyed after it.
    const dsp::ResourcePool probe(dsp::ResourceLimits{1u << 30, 1u << 20});
    auto host = ModularInstrument::build_within(program.clone(), 48000.0f, 2, probe, false);
    ASSERT_TRUE(host);
    own = probe.reserved();
  }
  // Sized to exactly what the instrument takes, leaving no bytes or allocations for staged
  // storage.
  const dsp::ResourcePool tight(dsp::ResourceLimits{own.bytes, own.allocations});
  auto host = ModularInstrument::build_within(program.clone(), 48000.0f, 2, tight, false);
  ASSERT_TRUE(host);
  EXPECT_FALSE((*host)->enable_staged_rendering(tight));
  const auto refused = (*host)->try_enable_staged_rendering(tight);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ((*host)->staged_state(), nullptr);
  EXPECT_FALSE((*host)->staged_credit().has_value());
  // The refused request must leave the reservation as it was, with no partial credit held.
  EXPECT_EQ(tight.reserved(), own);
  (*host)->note_on(69, 0.0f, 1.0f);
  render(**host, 16);  // the plain path still plays
  EXPECT_EQ((*host)->active_voice_count(), 1u);

  const dsp::ResourcePool roomy(dsp::ResourceLimits{1u << 30, 1u << 20});
  auto wide = ModularInstrument::build_within(program.clone(), 48000.0f, 2, roomy, false);
  ASSERT_TRUE(wide);
  EXPECT_EQ((*wide)->try_enable_staged_rendering(roomy), true);
  ASSERT_TRUE((*wide)->staged_credit().has_value());
  EXPECT_GT(roomy.reserved().bytes, own.bytes);
  EXPECT_NE((*wide)->staged_state(), nullptr);
  // Resets the owning pointer inside the result, which destroys the instrument while the pool is
  // still alive to take back its reservations.
  wide->reset();
  EXPECT_EQ(roomy.reserved(), (dsp::StorageSize{}));  // the staged credit went back too
}

// A mapping onto `next` for every voice of `host` (and of its twin when it has one).
InstrumentMapping mapping_for(const ModularInstrument& host, const SharedProgram& next) {
  // The program pointers are borrowed, so the caller keeps `next` alive as long as the mapping is
  // used. The clones in the entries are handles of their own to the same program.
  InstrumentMapping m;
  m.expected_program = &host.program();
  m.new_program = &*next;
  m.voices_per_instrument = host.bank().voice_count();
  m.twin_count = host.staged_state() != nullptr ? 1 : 0;
  m.overlay_nodes = {0};
  // One entry per voice, repeated for the twin. A bank of 4 voices needs 4 entries without a twin
  // and 4 * 2 = 8 with one.
  for (std::size_t i = 0; i < m.voices_per_instrument * (m.twin_count + 1u); ++i) {
    MappingVoiceEntry e;
    e.program = next.clone();
    // One overlay slot for the single node listed in overlay_nodes; the two sizes go together.
    e.overlays.resize(1);
    m.voice_entries.push_back(std::move(e));
  }
  m.program_for_instrument = next.clone();
  if (m.twin_count == 1) m.program_for_twin = next.clone();
  return m;
}

TEST(ModularInstrumentStaged, MappingInstallsOnAPlayingInstrumentWithoutAllocating) {
  for (const bool with_twin : {false, true}) {
    auto host = ModularInstrument::build(compiled(saw_patch(false)), 48000.0f, 4);
    const dsp::ResourcePool pool(dsp::ResourceLimits{1u << 30, 1u << 20});
    if (with_twin) {
      ASSERT_TRUE(host->enable_staged_rendering(pool));
    }
    host->note_on(69, 0.0f, 1.0f);
    render(*host, 64);
    // Compiled from an equal patch but a separate object, so comparing addresses tells whether the
    // switch happened.
    const SharedProgram next = compiled(saw_patch(false));
    InstrumentMapping m = mapping_for(*host, next);
    // Travels with the mapping: the new level must be readable right after the install, without a
    // separate parameter write.
    m.controls.push_back(HostControl{HostControl::Parameter32{0.5f, kOscLevel}});
    m.settings_delta =
        PerformanceChange{PerformanceChange::Envelope{2.0f, 100.0f, 0.5f, 40.0f, 1.0f, 0.25f}};
    EXPECT_EQ(host->preflight(m), kMappingReady) << with_twin;
    // A preflight only answers; the host must still run the old program afterwards.
    EXPECT_EQ(&host->program(), m.expected_program) << with_twin;

    testing_support::AllocationCounter counter;
    const std::uint32_t installed = host->install(m);
    counter.pause();
    EXPECT_EQ(installed, kMappingReady) << with_twin;
    EXPECT_EQ(counter.allocations(), 0u) << with_twin;
    // Releasing counts as well as allocating: the replaced program may not be freed inside the
    // install call, where the instrument is already playing.
    EXPECT_EQ(counter.frees(), 0u) << with_twin;
    EXPECT_EQ(&host->program(), &*next);
    for (std::size_t i = 0; i < host->bank().voice_count(); ++i)
      EXPECT_EQ(&host->bank().voice(i).program(), &*next) << i;
    // Gives a pair: the index of the node's value list, then the position inside that list. It has
    // to be checked before it is dereferenced below.
    const auto level = host->program().find_parameter(kOscLevel);
    ASSERT_TRUE(level);
    EXPECT_EQ(std::get<std::vector<float>>(host->parameter_values()[level->first])[level->second],
              0.5f);
    EXPECT_EQ(host->envelope_settings().release_ms, 40.0f);
    EXPECT_EQ(host->active_voice_count(), 1u);  // the note plays on
    render(*host, 64);
    if (with_twin) {
      // With a twin, rendering after the change runs through the staged path, so this shows the
      // twin still works with the new program.
      EXPECT_TRUE(host->staged_state()->last_outcome.ok());
    }
    // A mapping is installed once.
    EXPECT_EQ(host->install(m), kMappingNotApplicable) << with_twin;
    // The refused second install must not undo the first one.
    EXPECT_EQ(&host->program(), &*next);
  }
}

TEST(ModularInstrumentStaged, MappingRefusalsLeaveTheInstrumentAsItWas) {
  const SharedProgram next = compiled(saw_patch(true));
  // Starts from the host's current settings and swaps only the mono record, so that record is the
  // sole reason for the refusal.
  auto polyphonic_record = [](const ModularInstrument& host) {
    PerformanceControls c = host.settings_snapshot();
    c.active_mono = kPolyphonic;
    return PerformanceChange{PerformanceChange::Replace{c}};
  };
  struct Case {
    const char* what;
    bool staged;
    bool covers_twin;
    int change;  // 0 none, 1 the record made polyphonic, 2 an envelope control, 3 level 4.5
    std::uint32_t outcome;
  } cases[] = {
      {"ready", false, false, 0, kMappingReady},
      {"a Mono record made polyphonic", false, false, 1, kMappingInvalid},
      {"an envelope control", false, false, 2, kMappingInvalid},
      {"a level above its range", false, false, 3, kMappingInvalid},
      {"staged without twin coverage", true, false, 0, kMappingNotApplicable},
      {"staged and covered", true, true, 0, kMappingReady},
  };
  for (const Case& c : cases) {
    auto host = ModularInstrument::build(compiled(saw_patch(true)), 48000.0f, 4);
    const dsp::ResourcePool pool(dsp::ResourceLimits{1u << 30, 1u << 20});
    if (c.staged) {
      ASSERT_TRUE(host->enable_staged_rendering(pool));
    }
    host->note_on(69, 0.0f, 1.0f);
    render(*host, 32);
    const Program* before = &host->program();
    InstrumentMapping m = mapping_for(*host, next);
    // Removes the twin's count, program and voice entries together, so the mapping stays
    // consistent for a plain instrument and is refused only because the host is staged. On an
    // unstaged host mapping_for has already left them out, and this changes nothing.
    if (!c.covers_twin) {
      m.twin_count = 0;
      m.program_for_twin.reset();
      m.voice_entries.resize(m.voices_per_instrument);
    }
    if (c.change == 1) m.settings_delta = polyphonic_record(*host);
    if (c.change == 2)
      m.controls.push_back(HostControl{HostControl::Envelope{host->envelope_settings()}});
    if (c.change == 3) m.controls.push_back(HostControl{HostControl::Parameter32{4.5f, kOscLevel}});
    EXPECT_EQ(host->install(m), c.outcome) << c.what;
    if (c.outcome != kMappingReady) {
      // A refusal is all or nothing: same program object, mapping still marked as not installed,
      // and the instrument still monophonic even when the change asked otherwise.
      EXPECT_EQ(&host->program(), before) << c.what;
      EXPECT_FALSE(m.installed) << c.what;
      EXPECT_TRUE(host->settings_snapshot().monophonic()) << c.what;
    }
  }
}

// The modular kind as the factory hands it out: the sustain layer around the host, which
// the owner drives through the contract alone.
struct Product {
  // Owns the whole stack. The host pointer below only looks into it and is valid while this lives;
  // moving the unique_ptr does not move the instrument.
  std::unique_ptr<Instrument> instrument;
  ModularInstrument* host = nullptr;
};
Product product_of(const ModularPatch& patch, std::uint64_t voices) {
  InstrumentSpec spec;
  spec.kind = InstrumentKind::Modular;
  spec.polyphony = voices;
  spec.program = std::make_shared<const SharedProgram>(compiled(patch));
  auto built = Instrument::build(48000.0f, spec, nullptr, false);
  if (!built) {
    ADD_FAILURE() << debug_text(built.error());
    std::abort();
  }
  // Reference casts throw if the factory ever returns other layers, so a change in the wrapping
  // stops the test here rather than giving a null host.
  auto& host = dynamic_cast<ModularInstrument&>(dynamic_cast<SustainHold&>(**built).model());
  return {std::move(*built), &host};
}

TransportRecord record_of(const TransportClock& c) {
  // The record stores the running state as a number, so the flag becomes 1 or 0.
  return TransportRecord{c.frames, c.beats, c.tempo_bpm, c.sample_rate, c.running ? 1u : 0u};
}

// A fatal assertion here leaves only this helper; the calling test carries on after it.
void expect_same_bits(const Output& a, const Output& b) {
  ASSERT_EQ(a.left.size(), b.left.size());
  for (std::size_t i = 0; i < a.left.size(); ++i) {
    ASSERT_EQ(std::bit_cast<std::uint32_t>(a.left[i]), std::bit_cast<std::uint32_t>(b.left[i]))
        << i;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(a.right[i]), std::bit_cast<std::uint32_t>(b.right[i]))
        << i;
  }
}

TEST(ModularInstrumentContract, ProbesReadLiveValues) {
  Product p = product_of(saw_patch(false), 2);
  Instrument& c = *p.instrument;
  // Written before a note starts, so the later reading shows that a new voice picks up the changed
  // level.
  ASSERT_TRUE(p.host->write_parameter(kOscLevel, ParameterValue{0.25f}));
  const ProbeEntry entries[] = {ProbeNodeOutput{NodeId{2}, 0}, kOscLevel};
  // Both entries resolve, which leaves the missing voice as the only reason to fail.
  EXPECT_EQ(c.probe({}, entries, 0.0).error(),
            (ProbeError{.code = HostProbeFailure::NoVoice}));  // nothing sounds yet
  c.note_on(69, 0.0f, 1.0f);
  render(c, 64);
  const auto full = c.probe({}, entries, 0.0);
  const auto narrow = c.observe({}, entries, 0.0);
  ASSERT_TRUE(full.has_value() && narrow.has_value());
  const HostProbeReading& osc = full->readings[0];
  EXPECT_TRUE(osc.present && !osc.parameter);
  EXPECT_NE(osc.value, 0.0);  // the oscillator runs
  // observe reports the same value at float precision: the double from probe, rounded to float,
  // must match it exactly.
  EXPECT_EQ(narrow->readings[0].value, static_cast<double>(static_cast<float>(osc.value)));
  EXPECT_TRUE(full->readings[1].parameter);
  EXPECT_EQ(std::get<float>(full->readings[1].base.value), 0.25f);
  // Two entries fill the first two reading slots; the next slot exists but is marked as absent.
  EXPECT_FALSE(full->readings[2].present);

  // Eight entries are the limit. Positions count from 0, so the ninth is reported at 8, and the
  // missing node in third place at 2.
  const ProbeEntry nine[9] = {};
  const ProbeEntry missing_third[] = {{}, {}, ProbeNodeOutput{NodeId{99}, 0}};
  const struct {
    const char* what;
    ProbeSelectors entries;
    ProbeError error;
  } refusals[] = {
      {"no entries", {}, {.code = HostProbeFailure::EmptyRequest}},
      {"a ninth entry", nine, {.code = HostProbeFailure::UnresolvedEntry, .position = 8}},
      {"a missing node", missing_third, {.code = HostProbeFailure::UnresolvedEntry, .position = 2}},
  };
  for (const auto& r : refusals) {
    EXPECT_EQ(c.probe({}, r.entries, 0.0).error(), r.error) << r.what;
    EXPECT_EQ(c.observe({}, r.entries, 0.0).error(), r.error) << r.what;
  }
}

TEST(ModularInstrumentContract, MappingsArePreflightedAndInstalled) {
  for (const bool staged : {false, true}) {
    Product p = product_of(saw_patch(false), 2);
    Instrument& c = *p.instrument;
    const dsp::ResourcePool pool(dsp::ResourceLimits{1u << 30, 1u << 20});
    if (staged) {
      ASSERT_TRUE(c.enable_staged_rendering(pool));
    }
    c.note_on(69, 0.0f, 1.0f);
    render(c, 64);
    const SharedProgram next = compiled(saw_patch(false));
    // Built from the inner host, because the mapping needs its program and voice count, but
    // checked and applied through the outer contract. When staged it includes the twin.
    InstrumentMapping m = mapping_for(*p.host, next);
    m.controls.push_back(HostControl{HostControl::Parameter32{0.5f, kOscLevel}});
    EXPECT_EQ(c.check_mapping(m, {}).code, kMappingReady) << staged;
    // The check alone must leave the old program running; the switch comes with apply_mapping
    // below.
    EXPECT_EQ(&p.host->program(), m.expected_program) << staged;
    EXPECT_EQ(c.apply_mapping(m, {}).code, kMappingReady) << staged;
    EXPECT_EQ(&p.host->program(), &*next) << staged;
    render(c, 16);  // a probe reads voices that rendered since the change
    const ProbeEntry level[] = {kOscLevel};
    const auto read = c.probe({}, level, 0.0);
    ASSERT_TRUE(read.has_value()) << staged;
    EXPECT_EQ(std::get<float>(read->readings[0].base.value), 0.5f) << staged;
    EXPECT_EQ(c.check_mapping(m, {}).code, kMappingNotApplicable) << staged;  // installed once
    EXPECT_EQ(c.apply_mapping(m, {}).code, kMappingNotApplicable) << staged;
  }
}

TEST(ModularInstrumentContract, TheStagedRendererIsTheHostOnceStagedStorageExists) {
  Product staged = product_of(saw_patch(false), 2);
  Product plain = product_of(saw_patch(false), 2);
  // Before staged storage exists the contract offers no staged renderer, so callers have to test
  // for null.
  EXPECT_EQ(staged.instrument->staged_renderer(), nullptr);
  const dsp::ResourcePool pool(dsp::ResourceLimits{1u << 30, 1u << 20});
  ASSERT_TRUE(staged.instrument->enable_staged_rendering(pool));
  StagedRenderer* face = staged.instrument->staged_renderer();
  // The interface leads straight to the inner host, past the sustain layer.
  ASSERT_EQ(face, static_cast<StagedRenderer*>(staged.host));
  for (const Product* p : {&staged, &plain}) p->instrument->note_on(69, 0.0f, 1.0f);

  // A block of eight committed frames sounds as eight plainly rendered ones.
  const Output expected = render(*plain.instrument, 8);
  EXPECT_FALSE(face->begin_block(record_of(staged.host->clock()), 8));  // a voice sounds
  for (int f = 0; f < 8; ++f) {
    // Every frame is attempted first and then committed. The count returned by the commit grows
    // from 1 to 8, which shows that one frame was added each time.
    ASSERT_TRUE(face->attempt_frame().ok()) << f;
    EXPECT_EQ(face->commit_frame().count, static_cast<std::size_t>(f + 1));
  }
  const FinishedBlock block = face->finish_block();
  ASSERT_EQ(block.count, 8u);
  expect_same_bits(expected, Output{{block.left.begin(), block.left.end()},
                                    {block.right.begin(), block.right.end()}});
  // Eight committed frames must move the transport as far as one plain render of eight.
  EXPECT_EQ(staged.host->clock(), plain.host->clock());

  // A discarded frame leaves voices and clock as they were.
  face->begin_block(record_of(staged.host->clock()), 1);
  ASSERT_TRUE(face->attempt_frame().ok());
  // Dropping the attempt must also undo its effect on the voices. The 32 frames rendered next
  // match the plain host only if the staged one resumes at its ninth frame rather than its tenth.
  face->discard_frame();
  EXPECT_EQ(staged.host->clock(), plain.host->clock());
  expect_same_bits(render(*plain.instrument, 32), render(*staged.instrument, 32));
}

}  // namespace
}  // namespace synth
