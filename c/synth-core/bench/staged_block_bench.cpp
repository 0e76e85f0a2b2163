/*
 * Times a small modular voice patch in three settings: rendering 16 voices through the staged loop
 * or directly, copying one voice's state, and installing a new mapping over a running bank. All of
 * them build their voices from one compiled program and a storage plan derived from it. The
 * mapping benchmark switches between two separately compiled programs, so that each successful
 * install has a different one to go to.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "synth/mapping_install.h"
#include "synth/modular_voice.h"
#include "synth/staged_block.h"

namespace {

using namespace synth;

// The cable leaves from output 0 of its source; only the input on the destination can be chosen.
Cable cable(std::uint32_t from, std::uint32_t to, std::uint32_t in) {
  return Cable{{NodeId{from}, 0}, {NodeId{to}, in}, MappingValue{1.0f}, MappingValue{0.0f}};
}

ModularPatchNode node(std::uint32_t id, NodeKindCode code, std::uint8_t size = 0) {
  ModularPatchNode n;
  n.id = NodeId{id};
  n.kind.code = code;
  n.kind.size = size;
  return n;
}

// Performance -> saw Oscillator -> Vca <- Envelope, Vca -> Output.
SharedProgram saw_program() {
  ModularPatch patch;
  patch.nodes = {node(1, NodeKindCode::Performance), node(2, NodeKindCode::Oscillator, 1),
                 node(3, NodeKindCode::Vca), node(4, NodeKindCode::Envelope),
                 node(5, NodeKindCode::Output)};
  patch.output_node = NodeId{5};
  patch.cables = {cable(1, 2, 0), cable(2, 3, 0), cable(4, 3, 1), cable(3, 5, 0)};
  auto program = compile_patch(patch);
  // Nothing here can run without a program, so a patch that fails to compile ends the process
  // before the result is dereferenced.
  if (!program) std::abort();
  return *program;
}

// Member order matters: plan is built from *program, and members are initialised in the order they
// are declared, so program has to come first. Banks made from one Voices object share both.
struct Voices {
  SharedProgram program = saw_program();
  VoiceStoragePlan plan = *VoiceStoragePlan::build(*program, 48000.0f, 1, kPolyphonicControls);

  VoiceBank<ModularVoice> bank(std::size_t n) {
    return VoiceBank<ModularVoice>::create(BankSpec::poly(n), [&](std::size_t i) {
      return ModularVoice(program, 48000.0f, i, nullptr, plan);
    });
  }
};

// Gives each voice its own note, 40 to 55 for a bank of 16. The patch's Vca is driven by an
// envelope, so the voices need a started note before a render benchmark measures sounding ones.
void sound_all(VoiceBank<ModularVoice>& bank) {
  for (std::size_t i = 0; i < bank.voice_count(); ++i) {
    bank.voice(i).start_note(static_cast<std::uint8_t>(40 + i), 0.0f, 0.8f, std::nullopt);
  }
}

// 16 sounding voices, 256 output frames: the staged loop (checkpoint, checked frame and
// commit per frame) against the voices' plain block loop.
void BM_StagedRender16Voices(benchmark::State& state) {
  Voices v;
  VoiceBank<ModularVoice> bank = v.bank(16);
  sound_all(bank);
  TransportRecord clock{0, 0.0, 120.0, 48000.0, 1};
  // The staged state takes a second bank of the same size, program and plan, in which no note has
  // been started; the sounding bank stays with the host. Creating it here keeps its allocation out
  // of the timing.
  auto staged = StagedBlockState<ModularVoice>::create(v.bank(16), clock);
  std::vector<float> l(256), r(256);
  for (auto _ : state) {
    const StagedOutcome out =
        render_staged(StagedHost<ModularVoice>{&bank, &clock, false, 48000.0f}, staged.get(),
                      std::span<float>(l), std::span<float>(r), [](std::size_t) {});
    benchmark::DoNotOptimize(out.frames);
    benchmark::DoNotOptimize(l.data());
  }
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_StagedRender16Voices);

void BM_PlainRender16Voices(benchmark::State& state) {
  Voices v;
  VoiceBank<ModularVoice> bank = v.bank(16);
  sound_all(bank);
  std::vector<float> l(256), r(256);
  for (auto _ : state) {
    // All voices render into the same two buffers, a whole block per voice. An item is one output
    // frame of the full bank, as in the staged benchmark, so the two rates compare directly.
    for (std::size_t i = 0; i < bank.voice_count(); ++i) bank.voice(i).render(l, r);
    benchmark::DoNotOptimize(l.data());
  }
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_PlainRender16Voices);

// One sounding voice's whole state into its twin.
void BM_VoiceCheckpointCopy(benchmark::State& state) {
  Voices v;
  ModularVoice live(v.program, 48000.0f, 0, nullptr, v.plan);
  ModularVoice twin(v.program, 48000.0f, 1, nullptr, v.plan);
  live.start_note(60, 0.0f, 1.0f, std::nullopt);
  std::vector<float> l(64), r(64);
  // Renders 64 frames first, so the state being copied is that of a voice already in motion and
  // not a fresh one.
  live.render(l, r);
  for (auto _ : state) {
    benchmark::DoNotOptimize(twin.copy_from_checkpoint(live));
  }
}
BENCHMARK(BM_VoiceCheckpointCopy);

struct NoControl {};
struct NoSettings {};

// The smallest host that install_mapping accepts: one bank, no twin, no claims, and control and
// settings hooks that accept everything and do nothing. The measured time is therefore that of the
// install and not of host work.
struct BenchHost {
  SharedProgram program;
  VoiceBank<ModularVoice>* bank;
  ParameterMatrix rows;
  MappingSide mapping_side() const {
    // The side needs a mutable program pointer while this method is const. Writing through the
    // cast is defined only because the host object itself is not const; a const BenchHost would
    // make it undefined behaviour.
    return {const_cast<SharedProgram*>(&program), nullptr, 48000.0f, bank, &rows, &rows, false};
  }
  std::optional<MappingSide> mapping_twin() const { return std::nullopt; }
  MappingClaims mapping_claims() const { return {}; }
  bool check_mapping_control(const NoControl&, const Program&) const { return true; }
  bool check_mapping_settings(const NoSettings&) const { return true; }
  bool apply_mapping_control(const NoControl&) { return true; }
  bool apply_mapping_settings(const NoSettings&) { return true; }
  void refresh_mapped_values() {}
};

// A 16-voice mapping install (its preflight included); the mapping is rebuilt outside the
// timing each round.
void BM_MappingInstall16Voices(benchmark::State& state) {
  Voices v;
  VoiceBank<ModularVoice> bank = v.bank(16);
  // Compiled from the same patch but a separate object, so its address differs from that of
  // v.program; the loop tells the two apart by address.
  const SharedProgram next = saw_program();
  ParameterMatrix rows;
  for (const ExecutableNode& n : v.program->layout.nodes)
    rows.emplace_back(std::vector<float>(n.kind.parameter_specs().size(), 0.0f));
  BenchHost host{v.program, &bank, rows};
  for (auto _ : state) {
    state.PauseTiming();
    ModularMapping<NoControl, NoSettings> m;
    m.expected_program = &*host.program;
    // Aims at whichever program the host does not hold. Round one goes from v.program to next,
    // round two back again; if an install leaves the host's program as it was, the next round
    // tries the same target. The reference below must pick the same program as this pointer.
    m.new_program = &*host.program == &*next ? &*v.program : &*next;
    const SharedProgram& incoming = &*host.program == &*next ? v.program : next;
    m.voices_per_instrument = 16;
    m.overlay_nodes = {1};
    for (std::size_t i = 0; i < 16; ++i) {
      MappingVoiceEntry e;
      e.program = incoming.clone();
      e.overlays.resize(1);
      m.voice_entries.push_back(std::move(e));
    }
    m.program_for_instrument = incoming.clone();
    state.ResumeTiming();
    benchmark::DoNotOptimize(install_mapping(host, m));
    state.PauseTiming();
    // Cleared while the clock is stopped, so releasing what the install left in the mapping is not
    // counted.
    m = {};
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MappingInstall16Voices);

}  // namespace
