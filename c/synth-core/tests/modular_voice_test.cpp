#include "synth/modular_voice.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string_view>
#include <utility>
#include <vector>

#include "patch_builders.h"
#include "synth/factory_patches.h"
#include "synth/modular_instrument.h"
#include "synth/parameter_value_list.h"
#include "synth/prepared_resources.h"
#include "testing/allocation_counter.h"

namespace synth {
namespace {

using testing_patch::node_of;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr MonoControls kPolyphonic{GlideLaw::Polyphonic, 0.0f, 0.0f, 1, 0, 1, 0};

// The compiled program with the timing these tests choose themselves (the compiler plans
// delays only where a patch needs them); none keeps the compiled timing.
SharedProgram with_timing(const SharedProgram& compiled, std::optional<TimingPlan> timing) {
  Program p;
  p.document = compiled->document;
  p.layout = compiled->layout;
  p.record = compiled->record;
  if (timing) p.layout.timing = std::move(*timing);
  return SharedProgram(std::nullopt, std::move(p));
}

struct Voice {
  SharedProgram program;
  VoiceStoragePlan plan;
  std::unique_ptr<ModularVoice> voice;
};

Voice voice_of(const ModularPatch& patch, float rate = 48000.0f) {
  auto program = compile_patch(patch);
  if (!program) {
    ADD_FAILURE() << program.error().message();
    std::abort();
  }
  auto plan = VoiceStoragePlan::build(**program, rate, 1, patch.mono);
  if (!plan) std::abort();
  Voice v{*program, *plan, nullptr};
  v.voice = std::make_unique<ModularVoice>(v.program, rate, 0, nullptr, v.plan);
  return v;
}

Cable cable(std::uint32_t from, std::uint32_t out, std::uint32_t to, std::uint32_t in,
            float scale = 1.0f) {
  return Cable{{NodeId{from}, out}, {NodeId{to}, in}, MappingValue{scale}, MappingValue{0.0f}};
}

// Performance -> Oscillator (saw) -> Vca <- Envelope, Vca -> Output.
ModularPatch saw_patch(bool binary64) {
  ModularPatch patch;
  patch.nodes = {node_of(1, NodeKindCode::Performance), node_of(2, NodeKindCode::Oscillator, 1),
                 node_of(3, NodeKindCode::Vca), node_of(4, NodeKindCode::Envelope),
                 node_of(5, NodeKindCode::Output)};
  patch.output_node = NodeId{5};
  patch.cables = {cable(1, 0, 2, 0), cable(2, 0, 3, 0), cable(4, 0, 3, 1), cable(3, 0, 5, 0)};
  patch.binary64_signals = binary64;
  if (binary64) patch.schema_version = 44;
  patch.voice.attack_ms = 1.0f;
  patch.voice.release_ms = 5.0f;
  return patch;
}

// 0.25 plus the delayed sum: Constant -> Math(a), UnitDelay -> Math(b), Math -> UnitDelay
// and Output.
ModularPatch feedback_patch(float constant, float scale = 1.0f) {
  ModularPatch patch;
  patch.nodes = {node_of(1, NodeKindCode::Constant), node_of(2, NodeKindCode::Math),
                 node_of(3, NodeKindCode::UnitDelay), node_of(4, NodeKindCode::Output)};
  patch.nodes[0].parameters.write_binary32(ParameterKeyCode::Value, 0, constant);
  patch.output_node = NodeId{4};
  patch.cables = {cable(1, 0, 2, 0, scale), cable(3, 0, 2, 1), cable(2, 0, 3, 0),
                  cable(2, 0, 4, 0)};
  return patch;
}

// The frequency (Hz) of the strongest bin of a DFT of `x`, 1 Hz resolution.
double spectral_peak(const std::vector<float>& x, double rate) {
  double best = 0.0;
  double best_hz = 0.0;
  for (int hz = 100; hz <= 2000; ++hz) {
    double re = 0.0;
    double im = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n) {
      const double w = 2.0 * std::numbers::pi * hz * static_cast<double>(n) / rate;
      re += x[n] * std::cos(w);
      im -= x[n] * std::sin(w);
    }
    const double m = re * re + im * im;
    if (m > best) best = m, best_hz = hz;
  }
  return best_hz;
}

TEST(ModularVoice, NoteStartSanitisesPitchAndVelocity) {
  Voice v = voice_of(saw_patch(false));
  struct Case {
    std::uint8_t key;
    float cents;
    float velocity;
    float note;
    float stored_velocity;
  } cases[] = {{60, kNaN, 1.7f, 60.0f, 1.0f},
               {60, 20000.0f, -0.2f, 156.0f, 0.0f},
               {200, 0.0f, kNaN, 127.0f, 0.0f},
               {69, -50.0f, 0.5f, 68.5f, 0.5f}};
  for (const Case& c : cases) {
    v.voice->start_note(c.key, c.cents, c.velocity, std::nullopt);
    EXPECT_EQ(v.voice->pitch().note_number, c.note) << int(c.key);
    EXPECT_EQ(v.voice->velocity(), c.stored_velocity);
    EXPECT_TRUE(v.voice->key_gated());
    EXPECT_EQ(v.voice->envelope().stage(), AdsrStage::Attack);
  }
  EXPECT_EQ(v.voice->note_serial(), 4u);
}

TEST(ModularVoice, KeyTableVoicePlaysItsEntriesAndRefusesUnmappedKeys) {
  ModularPatch patch = saw_patch(false);
  AbsoluteTuning table;
  table.keys.assign(128, std::nullopt);
  table.keys[60] = 261.6;
  table.keys[69] = 440.0;
  patch.tuning_table = TuningSource{table};
  Voice v = voice_of(patch);
  v.voice->start_note(60, 0.0f, 1.0f, std::nullopt);
  std::vector<float> l(4800, 0.0f), r(4800, 0.0f);
  v.voice->render(l, r);
  EXPECT_EQ(v.voice->pitch().cached_frequency, 261.6f);
  EXPECT_DEATH(v.voice->start_note(61, 0.0f, 1.0f, std::nullopt), "host accepts only mapped keys");
}

TEST(ModularVoice, SoundingVoiceStartsLegatoAndAResetVoiceSnaps) {
  Voice v = voice_of(saw_patch(false));
  const std::array<float, 4> first{2.0f, 0.0f, 0.0f, 0.0f};
  const std::array<float, 4> second{4.0f, 0.0f, 0.0f, 0.0f};
  v.voice->start_note(69, 0.0f, 1.0f, first);
  EXPECT_EQ(v.voice->pitch().performance[0].current, 2.0f);
  std::vector<float> l(8, 0.0f), r(8, 0.0f);
  v.voice->render(l, r);
  v.voice->start_note(72, 0.0f, 1.0f, second);  // still sounding: the bend glides
  EXPECT_EQ(v.voice->pitch().performance[0].current, 2.0f);
  EXPECT_EQ(v.voice->pitch().performance[0].target, 4.0f);
  v.voice->reset();
  EXPECT_FALSE(v.voice->sounding());
  v.voice->start_note(72, 0.0f, 1.0f, second);
  EXPECT_EQ(v.voice->pitch().performance[0].current, 4.0f);
}

TEST(ModularVoice, MonophonicStateGlidesTheOneVoice) {
  ModularPatch patch = saw_patch(false);
  patch.mono = MonoControls{GlideLaw::Linear, 1200.0f, 1200.0f, 1, 0, 0, 0};  // every note glides
  Voice v = voice_of(patch);
  ASSERT_TRUE(v.voice->pitch().glide);
  MonoVoiceState<ModularVoice> mono(std::move(*v.voice), patch.mono);
  ModularVoice& voice = mono.voice();
  voice.start(MonoVoiceStart{std::nullopt, 0.0f, 1.0f, 69, false, false, false});
  std::vector<float> l(1, 0.0f), r(1, 0.0f);
  voice.render(l, r);
  EXPECT_EQ(voice.pitch().cached_frequency, 440.0f);
  voice.start(MonoVoiceStart{std::nullopt, 0.0f, 1.0f, 81, true, true, false});
  voice.render(l, r);
  // 1200 st/s at 48 kHz: a fortieth of a semitone per frame.
  EXPECT_NEAR(voice.pitch().glide->current, 0.025, 1e-12);
  std::vector<float> rest(24000, 0.0f), rest_r(24000, 0.0f);
  voice.render(rest, rest_r);
  EXPECT_EQ(voice.pitch().cached_frequency, 880.0f);
}

TEST(ModularVoice, ClockWrapsThroughTheVoiceInBothPrecisions) {
  for (const bool binary64 : {false, true}) {
    ModularPatch patch = feedback_patch(0.25f);
    patch.nodes.push_back(node_of(5, NodeKindCode::MusicalClock));
    patch.binary64_signals = binary64;
    if (binary64) patch.schema_version = 44;
    Voice v = voice_of(patch);
    v.voice->start_note(69, 0.0f, 1.0f, std::nullopt);
    v.voice->transport().frame_position = ~static_cast<unsigned __int128>(0);
    std::vector<float> l(1, 0.0f), r(1, 0.0f);
    v.voice->render(l, r);
    EXPECT_TRUE(v.voice->transport().frame_position == 1) << binary64;
    EXPECT_EQ(v.voice->transport().beat_position, 120.0 * 0x1p128 / (48000.0 * 60.0));
    v.voice->transport().playing = 0;
    v.voice->render(l, r);
    EXPECT_TRUE(v.voice->transport().frame_position == 1) << binary64;
  }
}

TEST(ModularVoice, NoteStartRelaunchesASamplePlayerWithoutAGateCable) {
  ModularPatch patch;
  patch.nodes = {node_of(1, NodeKindCode::SamplePlayer), node_of(2, NodeKindCode::Output)};
  patch.nodes[0].kind.asset = 9;
  patch.output_node = NodeId{2};
  patch.cables = {cable(1, 0, 2, 0)};
  SampleAsset sample;
  sample.id = 9;
  sample.points.assign(4096, 0.25f);
  patch.sample_banks = {sample};
  Voice v = voice_of(patch);
  v.voice->start_note(69, 0.0f, 1.0f, std::nullopt);
  std::vector<float> l(100, 0.0f), r(100, 0.0f);
  v.voice->render(l, r);
  const double played = v.voice->node_output(0, 2).first;
  ASSERT_GT(played, 0.0);
  // Legato: the note gate never falls, so only the note start can relaunch the sample.
  v.voice->start_note(69, 0.0f, 1.0f, std::nullopt);
  std::vector<float> one(1, 0.0f), one_r(1, 0.0f);
  v.voice->render(one, one_r);
  EXPECT_LT(v.voice->node_output(0, 2).first, played / 10.0);
}

TEST(ModularVoice, ParameterTargetsMarkTheirActivityBlocks) {
  ModularPatch patch;
  patch.nodes = {node_of(1, NodeKindCode::Additive, 8), node_of(2, NodeKindCode::Output)};
  patch.output_node = NodeId{2};
  ASSERT_GT(patch.nodes[0].kind.parameter_specs().size(), 70u);
  Voice v = voice_of(patch);
  NodeState& s = v.voice->nodes()[0];
  std::fill(s.activity.begin(), s.activity.end(), 0);
  s.summary_mask = 0;
  v.voice->set_parameter_target(0, 70, ParameterValue{0.5f});
  EXPECT_EQ(s.activity[0], 0u);
  EXPECT_EQ(s.activity[1], std::uint64_t{1} << 6);
  EXPECT_EQ(s.summary_mask, 1u);
  v.voice->set_parameter_target(0, 3, ParameterValue{0.5f});
  EXPECT_EQ(s.activity[0], 8u);
}

TEST(ModularVoice, UnitDelayCyclePublishesThePreviousInternalFrame) {
  struct Case {
    float constant;
    float scale;
    std::vector<float> frames;
  } cases[] = {{0.25f, 1.0f, {0.25f, 0.5f, 0.75f, 1.0f}},
               {1000000.0f, 5.0f, {1000000.0f, 1000000.0f, 1000000.0f}}};
  for (const Case& c : cases) {
    Voice v = voice_of(feedback_patch(c.constant, c.scale));
    v.voice->start_note(69, 0.0f, 1.0f, std::nullopt);
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      std::array<float, 4> values{};
      ASSERT_TRUE(v.voice->sounding());
      dsp::PhaseMixtureWorkTotals tally{};
      (void)tally;
      std::vector<float> l(1, 0.0f), r(1, 0.0f);
      v.voice->render(l, r);
      EXPECT_EQ(v.voice->node_output(1, 0).first, c.frames[i]) << i;
      (void)values;
    }
    // A reset publishes 0 again on the next frame.
    v.voice->reset();
    v.voice->start_note(69, 0.0f, 1.0f, std::nullopt);
    std::vector<float> l(1, 0.0f), r(1, 0.0f);
    v.voice->render(l, r);
    EXPECT_EQ(v.voice->node_output(1, 0).first, std::min(c.constant * c.scale, 1000000.0f));
  }
}

TEST(ModularVoice, RenderFactorFourCountsFourInternalFrames) {
  ModularPatch patch = feedback_patch(0.25f);
  patch.nodes.push_back(node_of(5, NodeKindCode::MusicalClock));
  patch.render_quality = 2;
  Voice v = voice_of(patch);
  ASSERT_TRUE(v.voice->advances_clock());
  EXPECT_EQ(v.voice->oversampling_factor(), 4u);
  v.voice->start_note(69, 0.0f, 1.0f, std::nullopt);
  std::vector<float> l(3, 0.0f), r(3, 0.0f);
  v.voice->render(l, r);
  EXPECT_TRUE(v.voice->transport().frame_position == 12);
  EXPECT_EQ(v.voice->transport().internal_rate, 192000.0);
  // Nothing reads the clock's quadrature outputs: a probe computes them from its phase.
  const double phase = std::get<MusicalClockState>(v.voice->nodes()[4].runtime).last_phase;
  EXPECT_EQ(v.voice->node_output(4, 2).first,
            static_cast<float>(std::sin(2.0 * std::numbers::pi * phase)));
  EXPECT_EQ(v.voice->node_output(4, 3).first,
            static_cast<float>(std::cos(2.0 * std::numbers::pi * phase)));
  // Twelve internal frames of the feedback sum.
  EXPECT_EQ(v.voice->node_output(1, 0).first, 3.0);
}

// Binary32 voices keep the gate in their timing ring after any cable lines; binary64
// carriers keep it in a line of its own beside their history, which may hold no cable
// line at all (a late node reading only the note gate).
TEST(ModularVoice, TimedVoiceReadsTheNoteGateAsLateAsCompiled) {
  for (const bool wide : {false, true}) {
    for (const std::uint64_t cable_lines : {0u, 8u}) {
      ModularPatch patch;
      patch.nodes = {node_of(1, NodeKindCode::Envelope), node_of(2, NodeKindCode::Output)};
      patch.output_node = NodeId{2};
      patch.cables = {cable(1, 0, 2, 0)};
      patch.binary64_signals = wide;
      if (wide) patch.schema_version = 44;
      auto compiled = compile_patch(patch);
      ASSERT_TRUE(compiled);
      for (const std::uint32_t delay : {0u, 3u}) {
        std::optional<TimingPlan> timing;
        if (delay != 0) {
          timing.emplace();
          timing->required = true;
          timing->ring_size = 8;
          timing->ring_storage = cable_lines;
          timing->note_gate_delays = {NoteGateDelay{0, delay}};
        }
        const SharedProgram program = with_timing(*compiled, std::move(timing));
        const auto plan = VoiceStoragePlan::build(*program, 48000.0f, 1, kPolyphonic);
        ASSERT_TRUE(plan);
        ASSERT_EQ(plan->gate_history.has_value() || (plan->carrier && plan->carrier->wide_timing),
                  delay != 0);
        ASSERT_EQ(plan->carrier.has_value(), wide);
        ModularVoice voice(program, 48000.0f, 0, nullptr, *plan);
        voice.start_note(69, 0.0f, 1.0f, std::nullopt);
        std::vector<float> l(6, 0.0f), r(6, 0.0f);
        voice.render(l, r);
        for (std::size_t i = 0; i < l.size(); ++i) {
          EXPECT_EQ(l[i] == 0.0f, i < delay)
              << wide << " " << cable_lines << " " << delay << " " << i;
        }
      }
    }
  }
}

TEST(ModularVoice, CarrierVoiceReadsADelayedCableFromItsHistory) {
  ModularPatch patch;
  patch.nodes = {node_of(1, NodeKindCode::Constant), node_of(2, NodeKindCode::Output)};
  patch.nodes[0].parameters.write_binary32(ParameterKeyCode::Value, 0, 0.5f);
  patch.output_node = NodeId{2};
  patch.cables = {cable(1, 0, 2, 0)};
  patch.binary64_signals = true;
  patch.schema_version = 44;
  auto compiled = compile_patch(patch);
  ASSERT_TRUE(compiled);
  for (const std::uint32_t delay : {0u, 3u}) {
    TimingPlan timing;
    timing.required = true;
    timing.ring_size = 8;
    timing.ring_storage = 8;
    timing.line_sources = {(*compiled)->layout.nodes[0].first_output};
    timing.cables = {DelayedCable{1, 0, 0, delay, 0}};
    const SharedProgram program = with_timing(*compiled, timing);
    const auto plan = VoiceStoragePlan::build(*program, 48000.0f, 1, kPolyphonic);
    ASSERT_TRUE(plan && plan->carrier);
    ASSERT_EQ(plan->carrier->wide_history, 8u);
    ModularVoice voice(program, 48000.0f, 0, nullptr, *plan);
    voice.start_note(69, 0.0f, 1.0f, std::nullopt);
    dsp::PhaseMixtureWorkTotals tally{};
    for (std::uint32_t i = 0; i < 6; ++i) {
      const WideFrame f = voice.render_wide_epoch(tally, true, false);
      ASSERT_TRUE(f);
      EXPECT_EQ(f->first, i < delay ? 0.0f : 0.5f) << delay << " " << i;
    }
  }
}

// A ramp (the feedback sum, 0.25 more each frame) reaches the left output through a cable
// the timing delays by 3 frames, and an Envelope reads the note gate 2 frames late into the
// right output. A binary32 voice keeps both lines in its timing ring, a binary64 voice in
// its carrier: both see the same delayed signal, frame for frame.
TEST(ModularVoice, DelayedCableAndGateArriveAsLateInBothWidths) {
  constexpr std::uint32_t kCableDelay = 3;
  constexpr std::uint32_t kGateDelay = 2;
  std::vector<std::pair<double, double>> seen[2];
  for (const bool wide : {false, true}) {
    ModularPatch patch = feedback_patch(0.25f);
    patch.nodes.push_back(node_of(5, NodeKindCode::Envelope));
    patch.cables.push_back(cable(5, 0, 4, 1));
    patch.binary64_signals = wide;
    if (wide) patch.schema_version = 44;
    auto compiled = compile_patch(patch);
    ASSERT_TRUE(compiled) << compiled.error().message();
    TimingPlan timing;
    timing.required = true;
    timing.ring_size = 8;
    timing.ring_storage = 8;
    timing.line_sources = {(*compiled)->layout.nodes[1].first_output};
    timing.cables = {DelayedCable{3, 0, 0, kCableDelay, 0}};
    timing.note_gate_delays = {NoteGateDelay{4, kGateDelay}};
    const SharedProgram program = with_timing(*compiled, timing);
    const auto plan = VoiceStoragePlan::build(*program, 48000.0f, 1, kPolyphonic);
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->carrier.has_value(), wide);
    ModularVoice voice(program, 48000.0f, 0, nullptr, *plan);
    voice.start_note(69, 0.0f, 1.0f, std::nullopt);
    for (std::uint32_t i = 0; i < 12; ++i) {
      float l = 0.0f, r = 0.0f;
      testing_support::AllocationCounter counter;
      voice.render(std::span(&l, 1), std::span(&r, 1));
      const double left = voice.node_output(3, 0).first;
      const double right = voice.node_output(3, 1).first;
      counter.pause();
      ASSERT_EQ(counter.allocations(), 0u);
      EXPECT_EQ(left, i < kCableDelay ? 0.0 : 0.25 * (i - kCableDelay + 1)) << wide << " " << i;
      EXPECT_EQ(right == 0.0, i < kGateDelay) << wide << " " << i;
      seen[wide].emplace_back(left, right == 0.0 ? 0.0 : 1.0);
    }
  }
  EXPECT_EQ(seen[0], seen[1]);
}

// A program with reconstructed sources returns through the prepared coefficient table;
// its voice keeps sounding after the envelope is idle until the return's tail is out, and
// a note started meanwhile is legato.
TEST(ModularVoice, DecimatedReturnKeepsAnIdleVoiceSoundingUntilItsTailIsOut) {
  ModularPatch patch;
  patch.nodes = {node_of(1, NodeKindCode::Constant), node_of(2, NodeKindCode::Output)};
  patch.nodes[0].parameters.write_binary32(ParameterKeyCode::Value, 0, 0.5f);
  patch.output_node = NodeId{2};
  patch.cables = {cable(1, 0, 2, 0)};
  patch.render_quality = 1;
  patch.voice.attack_ms = 1.0f;
  patch.voice.release_ms = 5.0f;
  auto compiled = compile_patch(patch);
  ASSERT_TRUE(compiled) << compiled.error().message();
  TimingPlan timing;
  timing.required = true;
  timing.output_latency_samples = 3;
  const SharedProgram program = with_timing(*compiled, timing);
  auto plan = VoiceStoragePlan::build(*program, 48000.0f, 1, kPolyphonic);
  ASSERT_TRUE(plan);
  // As for a patch with a reconstructed source.
  plan->reconstructed_return = true;
  plan->return_layout = ReturnOutputLayout{true, program->layout.timing->output_latency_samples, 0};
  PreparedResources resources;
  resources.generator_return.emplace(std::nullopt, GeneratorReturnPlan::build());
  ModularVoice voice(program, 48000.0f, 0, &resources, *plan);
  const DecimatedReturn* d = voice.graph_return().decimated();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->gain_ring.size(), 3u);
  EXPECT_EQ(d->tail_frames, (3 + return_decimator_latency(**resources.generator_return, 1)) / 2);
  EXPECT_EQ(resources.generator_return->strong_count(), 3u);  // one share per lane

  // Note, release, and on to the envelope's idle stage: the tail still has frames to give.
  auto play_to_idle_envelope = [&](const std::array<float, 4>& values) {
    voice.start_note(69, 0.0f, 1.0f, values);
    std::vector<float> l(64, 0.0f), r(64, 0.0f);
    voice.render(l, r);
    voice.release();
    for (int i = 0; i < 10000 && voice.envelope().stage() != AdsrStage::Idle; ++i) {
      float a = 0.0f, b = 0.0f;
      voice.render(std::span(&a, 1), std::span(&b, 1));
    }
    ASSERT_EQ(voice.envelope().stage(), AdsrStage::Idle);
    ASSERT_GT(voice.graph_return().tail_left(), 0u);
    EXPECT_TRUE(voice.sounding());
  };
  play_to_idle_envelope({2.0f, 0.0f, 0.0f, 0.0f});
  const std::uint64_t in_flight = voice.graph_return().tail_left();
  std::uint64_t frames = 0;
  for (; voice.sounding() && frames < 10000; ++frames) {
    float a = 0.0f, b = 0.0f;
    voice.render(std::span(&a, 1), std::span(&b, 1));
  }
  EXPECT_EQ(frames, in_flight);

  play_to_idle_envelope({2.0f, 0.0f, 0.0f, 0.0f});
  voice.start_note(72, 0.0f, 1.0f, std::array<float, 4>{4.0f, 0.0f, 0.0f, 0.0f});
  EXPECT_EQ(voice.pitch().performance[0].current, 2.0f);  // legato: the bend glides
  voice.reset();
  EXPECT_EQ(voice.graph_return().tail_left(), 0u);
  EXPECT_FALSE(voice.sounding());
}

// The compiler's own timing: a reconstructed FM source is 56 samples late at the left
// output, so the constant's cable to the right output is delayed as long. The built
// binary32 voice reads it that late and returns through the decimated return.
TEST(ModularVoice, CompiledTimingDelaysTheEarlyCableOfABinary32Voice) {
  ModularPatch patch;
  patch.nodes = {node_of(1, NodeKindCode::FmOperator), node_of(2, NodeKindCode::Constant),
                 node_of(3, NodeKindCode::Output)};
  patch.nodes[0].phase_source_law = PhaseSourceLaw::Reconstructed20;
  patch.nodes[1].parameters.write_binary32(ParameterKeyCode::Value, 0, 0.5f);
  patch.output_node = NodeId{3};
  patch.cables = {cable(1, 0, 3, 0), cable(2, 0, 3, 1)};
  patch.schema_version = 44;
  auto program = compile_patch(patch);
  ASSERT_TRUE(program) << program.error().message();
  const std::optional<TimingPlan>& timing = (**program).layout.timing;
  ASSERT_TRUE(timing && timing->required);
  ASSERT_EQ(timing->cables.size(), 1u);
  const std::uint32_t late = timing->cables[0].delay_samples;
  EXPECT_EQ(late, 56u);
  auto host = ModularInstrument::build(std::move(*program), 48000.0f, 1);
  ASSERT_NE(host, nullptr);
  ModularVoice& voice = host->bank().voice(0);
  ASSERT_EQ(voice.wide_carrier(), nullptr);
  ASSERT_NE(voice.graph_return().decimated(), nullptr);
  EXPECT_EQ(voice.graph_return().decimated()->gain_ring.size(), 56u);
  voice.start_note(69, 0.0f, 1.0f, std::nullopt);
  for (std::uint32_t i = 0; i < late + 4; ++i) {
    float l = 0.0f, r = 0.0f;
    voice.render(std::span(&l, 1), std::span(&r, 1));
    EXPECT_EQ(voice.node_output(2, 1).first, i < late ? 0.0 : 0.5) << i;
  }
}

TEST(ModularVoice, QuickFadeEndsInAResetAndLeavesTheRestOfTheBlock) {
  Voice v = voice_of(feedback_patch(0.25f));
  v.voice->start_note(69, 0.0f, 1.0f, std::nullopt);
  std::vector<float> l(16, 0.0f), r(16, 0.0f);
  v.voice->render(l, r);
  v.voice->begin_fade();
  ASSERT_TRUE(v.voice->fading());
  std::vector<float> fl(512, 7.0f), fr(512, 7.0f);
  v.voice->render(fl, fr);
  std::size_t last = 0;
  while (last < fl.size() && fl[last] != 7.0f) ++last;
  EXPECT_NEAR(static_cast<double>(last), 144.0, 1.0);
  EXPECT_NE(fl[last - 1], 7.0f);  // the frame that ended the fade is still output
  for (std::size_t i = last; i < fl.size(); ++i) ASSERT_EQ(fl[i], 7.0f) << i;
  EXPECT_FALSE(v.voice->sounding());
  EXPECT_FALSE(v.voice->fading());
}

TEST(ModularVoice, WideEpochRoundsTheOutputLanesToBinary32) {
  ModularPatch patch;
  patch.nodes = {node_of(1, NodeKindCode::Constant), node_of(2, NodeKindCode::Output)};
  patch.output_node = NodeId{2};
  patch.binary64_signals = true;
  patch.binary64_parameters = true;
  patch.binary64_targets = true;
  patch.precise_controls = true;
  patch.schema_version = 44;
  patch.cables = {cable(1, 0, 2, 0)};
  for (ModularPatchNode& n : patch.nodes) n.parameters.set_domain(ParameterDomain::Binary64);
  patch.nodes[0].parameters.write(ParameterKeyCode::Value, 0, ParameterValue{1.0000000001});
  Voice v = voice_of(patch);
  ASSERT_NE(v.voice->wide_carrier(), nullptr);
  v.voice->start_note(69, 0.0f, 1.0f, std::nullopt);
  dsp::PhaseMixtureWorkTotals tally{};
  const WideFrame f = v.voice->render_wide_epoch(tally, false, false);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->first, 1.0f);
  EXPECT_EQ(f->second, 1.0f);
  EXPECT_EQ(v.voice->node_output(0, 0).first, 1.0000000001);
  EXPECT_TRUE(v.voice->node_output(0, 0).second);
}

// The epoch loop takes an Output's frame without the call through the node kinds: its two
// outputs are still the gain and balance products disciplined to the signal limit, on both
// native roads (binary64 parameters and binary32 ones). A gain of 3 takes inputs near the
// limit past it, on either side.
TEST(ModularVoice, WideEpochOutputFrameKeepsItsProductsWithinTheLimit) {
  constexpr double kLimit = 1000000.0;
  struct Case {
    double gain, balance, left, right;
  };
  const Case cases[] = {{1.0, 0.0, 0.3, -0.7},           {0.8, 0.25, 0.3, -0.7},
                        {3.0, 0.0, 999999.0, -999999.0}, {4.0, -0.5, 400000.0, -300000.0},
                        {2.5, 0.75, -1e6, 1e6},          {0.5, -1.0, 0.125, 0.25}};
  for (const bool binary64 : {false, true}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(testing::Message() << (binary64 ? "binary64 " : "binary32 ") << k.gain << " "
                                      << k.balance << " " << k.left << " " << k.right);
      ModularPatch patch;
      patch.nodes = {node_of(1, NodeKindCode::Constant), node_of(2, NodeKindCode::Output),
                     node_of(3, NodeKindCode::Constant)};
      patch.output_node = NodeId{2};
      patch.cables = {cable(1, 0, 2, 0), cable(3, 0, 2, 1)};
      patch.binary64_signals = true;
      patch.schema_version = 44;
      const std::pair<ParameterKeyCode, double> writes[3][2] = {
          {{ParameterKeyCode::Value, k.left}, {ParameterKeyCode::Value, k.left}},
          {{ParameterKeyCode::Gain, k.gain}, {ParameterKeyCode::Pan, k.balance}},
          {{ParameterKeyCode::Value, k.right}, {ParameterKeyCode::Value, k.right}}};
      if (binary64) {
        patch.binary64_parameters = true;
        patch.binary64_targets = true;
        patch.precise_controls = true;
      }
      for (std::size_t n = 0; n < 3; ++n) {
        ModularPatchNode& node = patch.nodes[n];
        if (binary64) node.parameters.set_domain(ParameterDomain::Binary64);
        for (const auto& [key, value] : writes[n]) {
          if (binary64)
            node.parameters.write(key, 0, ParameterValue{value});
          else
            node.parameters.write_binary32(key, 0, static_cast<float>(value));
        }
      }
      Voice v = voice_of(patch);
      ASSERT_NE(v.voice->wide_carrier(), nullptr);
      v.voice->start_note(69, 0.0f, 1.0f, std::nullopt);
      dsp::PhaseMixtureWorkTotals tally{};
      for (int frame = 0; frame < 3; ++frame) {
        const WideFrame f = v.voice->render_wide_epoch(tally, false, false);
        ASSERT_TRUE(f);
        // Binary32 parameters hold the values rounded.
        const auto held = [binary64](double x) {
          return binary64 ? x : static_cast<double>(static_cast<float>(x));
        };
        const double g = held(k.gain);
        const double b = held(k.balance);
        const double raw[] = {g * held(k.left) * std::sqrt(1.0 - b),
                              g * held(k.right) * std::sqrt(1.0 + b)};
        const float got[] = {f->first, f->second};
        for (std::size_t i = 0; i < 2; ++i) {
          const float want = static_cast<float>(std::clamp(raw[i], -kLimit, kLimit));
          EXPECT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want))
              << "frame " << frame << ", output " << i << ": " << got[i] << " against " << want;
        }
      }
    }
  }
}

// A mapping may swap in a program whose cables differ: the binary64 epoch is planned again
// for it, in the room the voice already has, and the voice then plays bit for bit as one
// built on that program.
TEST(ModularVoice, WideVoiceAfterAMappingSwapPlaysAsOneBuiltOnTheNewProgram) {
  ModularPatch patch = saw_patch(true);
  patch.precise_controls = true;
  ModularPatch quieter = patch;
  quieter.cables[1] = cable(2, 0, 3, 0, 0.375f);
  Voice swapped = voice_of(patch);
  Voice direct = voice_of(quieter);
  ASSERT_NE(swapped.voice->wide_carrier(), nullptr);
  MappingVoiceEntry entry;
  entry.program = direct.program;
  swapped.voice->install_mapping(entry, {});
  ASSERT_EQ(&swapped.voice->program(), &*direct.program);
  std::vector<float> l(256, 0.0f), r(256, 0.0f), want_l(256, 0.0f), want_r(256, 0.0f);
  swapped.voice->start_note(60, 0.0f, 1.0f, std::nullopt);
  direct.voice->start_note(60, 0.0f, 1.0f, std::nullopt);
  testing_support::AllocationCounter counter;
  swapped.voice->render(l, r);
  counter.pause();
  EXPECT_EQ(counter.allocations(), 0u);
  direct.voice->render(want_l, want_r);
  for (std::size_t i = 0; i < l.size(); ++i) {
    ASSERT_EQ(std::bit_cast<std::uint32_t>(l[i]), std::bit_cast<std::uint32_t>(want_l[i])) << i;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(r[i]), std::bit_cast<std::uint32_t>(want_r[i])) << i;
  }
  EXPECT_NE(l[200], 0.0f);
}

// A binary64 voice around a moment source: the source's late output makes the timing
// delay the feedback sum's cable to the right output (a history line), a UnitDelay holds
// the sum and a clock follows the transport. A checked epoch whose source faults (here
// the processor flushes denormals, an arithmetic the certified integration refuses) names
// the source and moves none of them; with the arithmetic back the epoch goes through.
TEST(ModularVoice, CheckedWideEpochFaultNamesItsNodeAndMovesNothing) {
  ModularPatch patch = feedback_patch(0.25f);
  patch.nodes.push_back(node_of(5, NodeKindCode::MusicalClock));
  patch.nodes.push_back(node_of(7, NodeKindCode::Wavetable));
  patch.nodes.back().kind.asset = 9;
  patch.nodes.back().phase_source_law = PhaseSourceLaw::Moment20;
  WavetableBank sine;
  sine.id = 9;
  sine.frames.assign(1, std::vector<float>(256));
  for (int j = 0; j < 256; ++j)
    sine.frames[0][j] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * j / 256.0));
  patch.wavetable_banks = {sine};
  patch.cables.back() = cable(7, 0, 4, 0);  // the source to the left output
  patch.cables.push_back(cable(2, 0, 4, 1));
  patch.binary64_signals = true;
  patch.schema_version = 44;
  auto program = compile_patch(patch);
  ASSERT_TRUE(program) << program.error().message();
  auto host = ModularInstrument::build(std::move(*program), 48000.0f, 1);
  ASSERT_NE(host, nullptr);
  ModularVoice& voice = host->bank().voice(0);
  ASSERT_NE(voice.wide_carrier(), nullptr);
  ASSERT_FALSE(voice.wide_carrier()->history.empty());
  ASSERT_TRUE(voice.advances_clock());
  auto held = [&] { return std::get<WideValueNode>(voice.nodes()[2].runtime).delay()->delayed; };

  voice.start_note(69, 0.0f, 1.0f, std::nullopt);
  dsp::PhaseMixtureWorkTotals tally{};
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(voice.render_wide_epoch(tally, true, true)) << i;
  const std::uint64_t head = voice.history_head();
  const double sum = held();
  const auto frame = voice.transport().frame_position;
  ASSERT_EQ(sum, 1.25);
  ASSERT_TRUE(frame == 5);

  const unsigned saved = _mm_getcsr();
  _mm_setcsr(saved | 0x8000u);
  const WideFrame fault = voice.render_wide_epoch(tally, true, true);
  _mm_setcsr(saved);
  ASSERT_FALSE(fault);
  EXPECT_EQ(fault.error().node, 7u);
  EXPECT_TRUE(std::holds_alternative<MomentSourceUnsupportedArithmetic>(
      std::get<RenderFaultPhase>(fault.error().cause).error));
  EXPECT_EQ(voice.history_head(), head);
  EXPECT_EQ(held(), sum);
  EXPECT_TRUE(voice.transport().frame_position == frame);

  ASSERT_TRUE(voice.render_wide_epoch(tally, true, true));
  EXPECT_EQ(voice.history_head(), head + 1);
  EXPECT_EQ(held(), 1.5);
  EXPECT_TRUE(voice.transport().frame_position == frame + 1);
}

TEST(ModularVoice, SawVoiceSoundsAtItsNoteAndFallsSilentAfterRelease) {
  for (const bool binary64 : {false, true}) {
    Voice v = voice_of(saw_patch(binary64));
    EXPECT_EQ(v.voice->wide_carrier() != nullptr, binary64);
    v.voice->start_note(69, 0.0f, 1.0f, std::nullopt);
    std::vector<float> l(4800, 0.0f), r(4800, 0.0f);
    v.voice->render(l, r);
    EXPECT_EQ(spectral_peak(l, 48000.0), 440.0) << binary64;
    EXPECT_EQ(l, r);
    v.voice->release();
    std::vector<float> tail(4800, 0.0f), tail_r(4800, 0.0f);
    v.voice->render(tail, tail_r);
    EXPECT_FALSE(v.voice->sounding());
    std::vector<float> silent(64, 3.0f), silent_r(64, 3.0f);
    v.voice->render(silent, silent_r);
    EXPECT_EQ(silent, std::vector<float>(64, 3.0f));
  }
}

// A binary64 voice whose performance signals have settled takes their settled values for
// the rest of a render call: a signal written between calls (here the pitch signal, one
// octave up at once) must reach the next call's epochs, on the unchecked and the checked road.
TEST(ModularVoice, PerformanceSignalWrittenBetweenRendersReachesTheNextFrames) {
  for (const bool checked : {false, true}) {
    Voice v = voice_of(saw_patch(true));
    ASSERT_NE(v.voice->wide_carrier(), nullptr);
    v.voice->start_note(69, 0.0f, 1.0f, std::nullopt);
    std::vector<float> l(4800, 0.0f), r(4800, 0.0f);
    v.voice->render(l, r);
    ASSERT_EQ(spectral_peak(l, 48000.0), 440.0);
    ASSERT_TRUE(v.voice->pitch().performance64.settled);
    v.voice->pitch().performance64.layers[0][0] = {12.0, 12.0, 1.0};
    std::vector<float> up(4800, 0.0f), up_r(4800, 0.0f);
    if (checked) {
      dsp::PhaseMixtureWorkTotals tally{};
      for (std::size_t i = 0; i < up.size(); ++i)
        ASSERT_TRUE(v.voice->render_checked_frame(up[i], up_r[i], tally));
    } else {
      v.voice->render(up, up_r);
    }
    EXPECT_EQ(spectral_peak(up, 48000.0), 880.0) << checked;
    if (checked) {
      // Bit for bit what a twin gives whose every frame was checked, from its first epoch.
      Voice twin = voice_of(saw_patch(true));
      twin.voice->start_note(69, 0.0f, 1.0f, std::nullopt);
      dsp::PhaseMixtureWorkTotals tally{};
      std::vector<float> tl(l.size(), 0.0f), tr(l.size(), 0.0f);
      for (std::size_t i = 0; i < tl.size(); ++i)
        ASSERT_TRUE(twin.voice->render_checked_frame(tl[i], tr[i], tally));
      ASSERT_EQ(tl, l);
      twin.voice->pitch().performance64.layers[0][0] = {12.0, 12.0, 1.0};
      for (std::size_t i = 0; i < tl.size(); ++i)
        ASSERT_TRUE(twin.voice->render_checked_frame(tl[i], tr[i], tally));
      EXPECT_EQ(tl, up);
    }
    // And back down within the next call.
    v.voice->pitch().performance64.layers[0][0] = {0.0, 0.0, 1.0};
    std::vector<float> down(4800, 0.0f), down_r(4800, 0.0f);
    v.voice->render(down, down_r);
    EXPECT_EQ(spectral_peak(down, 48000.0), 440.0) << checked;
  }
}

// The unison stack as the product plays it: a binary64 graph of a unison node into the
// Output, exact sums, binary64 parameters, 2x oversampling into the legacy return. Its
// voices render a block of frames' epochs in one loop, node after node. `Scaled` cables
// take the left side past the signal limit and the right one to zero; `Wide`, sixteen
// oscillators at 4x, has more epochs' lanes in a block than one run of them holds.
enum class UnisonVariant { Plain, Scaled, Wide };
ModularPatch binary64_unison_patch(bool mono, UnisonVariant variant = UnisonVariant::Plain) {
  ModularPatch patch = build_factory_patch(mono ? FactoryPatch::MonophonicStackedLead
                                                : FactoryPatch::IndependentUnison);
  if (variant == UnisonVariant::Scaled) {
    patch.cables.at(0).scale = MappingValue{1.0e6f};
    patch.cables.at(1).scale = MappingValue{0.0f};
  }
  if (variant == UnisonVariant::Wide) {
    patch.nodes.at(0).kind.size = 16;
    patch.render_quality = 2;
  }
  patch.precise_controls = true;
  patch.binary64_signals = patch.binary64_parameters = patch.binary64_targets = true;
  for (ModularPatchNode& n : patch.nodes) n.parameters.set_domain(ParameterDomain::Binary64);
  set_mapping_precision(patch, true);
  patch.schema_version = std::max<std::uint32_t>(patch.schema_version, 44);
  patch.voice.release_ms = 20.0f;
  return patch;
}

// A voice rendered a block at a time must give, bit for bit, what a twin gives whose every
// frame is checked (one epoch after another, the return one frame at a time), through what
// a block of epochs could get wrong: blocks of odd lengths, a pitch signal, a legato note, a
// tuning or control targets written between blocks, a release or a fade that ends the voice
// inside a block, and a node whose inlined frame no longer holds for its state.
TEST(ModularVoice, BlocksOfUnisonEpochsGiveTheBitsOfCheckedFrames) {
  using Action = void (*)(ModularVoice&);
  struct Case {
    const char* name;
    Action between;  // before the third block
  };
  const Case cases[] = {
      {"held", [](ModularVoice&) {}},
      {"pitch jump",
       [](ModularVoice& v) {
         v.pitch().performance64.layers[0][0] = {12.0, 12.0, 1.0};
       }},
      {"pitch smoothed",
       [](ModularVoice& v) {
         v.pitch().performance64.layers[0][0] = {0.0, -5.0, 0.002};
       }},
      {"legato note", [](ModularVoice& v) { v.start_note(76, 20.0f, 0.6f, std::nullopt); }},
      {"tuning moved",
       [](ModularVoice& v) {
         v.pitch().tuning = SignalSmoother{0.0, 0.5, 0.01};
         v.pitch().tuning_setpoint = 0.5;
         v.pitch().tuning_active = true;
       }},
      {"release", [](ModularVoice& v) { v.release(); }},
      {"fade", [](ModularVoice& v) { v.begin_fade(); }},
      {"controls moved",
       [](ModularVoice& v) {
         // Smoothed from here on: the unison's detune and first oscillator's level (which
         // its records keep while no frame reports a change) and the Output's gain and
         // balance.
         const std::vector<ExecutableNode>& nodes = v.program().layout.nodes;
         for (std::size_t i = 0; i < nodes.size(); ++i) {
           if (nodes[i].kind.code == NodeKindCode::Output) {
             v.set_parameter_target(i, 0, {0.5});
             v.set_parameter_target(i, 1, {0.3});
           }
           if (nodes[i].kind.code != NodeKindCode::Unison) continue;
           for (const ParameterKey key : {ParameterKey{ParameterKeyCode::UnisonDetune, 0},
                                          ParameterKey{ParameterKeyCode::UnisonLevel, 0}}) {
             const std::optional<std::size_t> k = nodes[i].kind.parameter_spec(key);
             ASSERT_TRUE(k);
             v.set_parameter_target(i, *k,
                                    {key.code == ParameterKeyCode::UnisonDetune ? 30.0 : 0.2});
           }
         }
       }},
      {"output road", [](ModularVoice& v) {
         // The Output's controls change width: the road planned for it no longer holds,
         // and its frame goes through the node evaluation with the same values.
         for (NodeState& state : v.nodes()) {
           const UtilityNode* u = std::get_if<UtilityNode>(&state.runtime);
           if (u == nullptr || u->kind != UtilityKind::Output) continue;
           if (state.wide_controls) {
             state.wide_controls.reset();
           } else {
             state.wide_controls.emplace(state.controls.begin(), state.controls.end());
           }
         }
       }}};
  // The long block lets moved controls settle, bit for bit, before the last one.
  constexpr std::size_t kBlocks[] = {37, 1, 32, 64, 100, 512, 3000, 16000, 512};
  using V = UnisonVariant;
  struct Patch {
    bool mono;
    V variant;
    float rate;
  };
  for (const auto& [mono, variant, rate] : {Patch{false, V::Plain, 48000.0f},
                                            {true, V::Plain, 48000.0f},
                                            {false, V::Scaled, 48000.0f},
                                            {false, V::Wide, 48000.0f},
                                            {false, V::Plain, 44100.0f},
                                            {true, V::Plain, 96000.0f}}) {
    const int shown = static_cast<int>(variant);
    const ModularPatch patch = binary64_unison_patch(mono, variant);
    for (const Case& c : cases) {
      Voice blocks = voice_of(patch, rate);
      Voice frames = voice_of(patch, rate);
      ASSERT_NE(blocks.voice->wide_carrier(), nullptr);
      ASSERT_EQ(blocks.voice->oversampling_factor(), variant == V::Wide ? 4u : 2u);
      for (Voice* v : {&blocks, &frames}) v->voice->start_note(60, 0.0f, 0.8f, std::nullopt);
      dsp::PhaseMixtureWorkTotals tally{};
      bool sounded = false;
      for (std::size_t b = 0; b < std::size(kBlocks); ++b) {
        if (b == 2) {
          c.between(*blocks.voice);
          c.between(*frames.voice);
        }
        std::vector<float> l(kBlocks[b], 0.0f), r(kBlocks[b], 0.0f);
        std::vector<float> want_l(kBlocks[b], 0.0f), want_r(kBlocks[b], 0.0f);
        testing_support::AllocationCounter counter;
        blocks.voice->render(l, r);
        counter.pause();
        ASSERT_EQ(counter.allocations(), 0u) << c.name;
        for (std::size_t i = 0; i < want_l.size(); ++i) {
          const CheckedFrame f = frames.voice->render_checked_frame(want_l[i], want_r[i], tally);
          ASSERT_TRUE(f) << c.name;
          if (!*f) break;
        }
        // render adds its frames into the buffers (a -0 frame leaves +0 there).
        for (std::size_t i = 0; i < l.size(); ++i) {
          ASSERT_EQ(std::bit_cast<std::uint32_t>(l[i]),
                    std::bit_cast<std::uint32_t>(0.0f + want_l[i]))
              << c.name << " mono " << mono << " variant " << shown << " rate " << rate << " block "
              << b << " frame " << i;
          ASSERT_EQ(std::bit_cast<std::uint32_t>(r[i]),
                    std::bit_cast<std::uint32_t>(0.0f + want_r[i]))
              << c.name << " mono " << mono << " variant " << shown << " rate " << rate << " block "
              << b << " frame " << i;
          sounded = sounded || l[i] != 0.0f;
        }
        ASSERT_EQ(blocks.voice->sounding(), frames.voice->sounding()) << c.name << " " << b;
        // And every node's output lanes, signed zeros included, where the block ended.
        const std::vector<ExecutableNode>& nodes = blocks.program->layout.nodes;
        for (std::size_t n = 0; n < nodes.size(); ++n) {
          for (std::size_t o = 0; o < nodes[n].output_count; ++o) {
            ASSERT_EQ(std::bit_cast<std::uint64_t>(blocks.voice->node_output(n, o).first),
                      std::bit_cast<std::uint64_t>(frames.voice->node_output(n, o).first))
                << c.name << " variant " << shown << " block " << b << " node " << n << " " << o;
          }
        }
      }
      EXPECT_TRUE(sounded) << c.name;
      const bool ends = std::string_view(c.name) == "release" || std::string_view(c.name) == "fade";
      EXPECT_EQ(blocks.voice->sounding(), !ends) << c.name << " mono " << mono;
    }
  }
}

TEST(ModularVoice, BroadcastVoiceSettingsReachTheGainSmoothers) {
  Voice v = voice_of(feedback_patch(0.25f));
  PatchVoiceSettings settings;
  settings.voice_gain = 2.0f;
  settings.velocity_amount = 0.0f;
  apply_voice_settings_to(*v.voice, PatchVoiceSettings::sanitized(settings));
  v.voice->start_note(69, 0.0f, 0.5f, std::nullopt);
  EXPECT_EQ(v.voice->amplitude().level.current, 2.0f);
  EXPECT_EQ(v.voice->amplitude().velocity_depth.current, 0.0f);
}

TEST(ModularVoice, TwinCopiedFromAPlayingVoiceRendersTheSameBits) {
  for (const bool binary64 : {false, true}) {
    Voice a = voice_of(saw_patch(binary64));
    ModularVoice twin(a.program, 48000.0f, 1, nullptr, a.plan);
    a.voice->start_note(64, 10.0f, 0.7f, std::nullopt);
    std::vector<float> l(300, 0.0f), r(300, 0.0f);
    a.voice->render(l, r);
    testing_support::AllocationCounter counter;
    ASSERT_TRUE(twin.copy_state_from(*a.voice));
    counter.pause();
    EXPECT_EQ(counter.allocations(), 0u);
    std::vector<float> la(256, 0.0f), ra(256, 0.0f), lb(256, 0.0f), rb(256, 0.0f);
    a.voice->render(la, ra);
    twin.render(lb, rb);
    EXPECT_EQ(la, lb) << binary64;
    Voice other = voice_of(feedback_patch(0.25f));
    EXPECT_FALSE(twin.copy_state_from(*other.voice));
  }
}

TEST(ModularVoice, AudioThreadOperationsAllocateNothing) {
  for (const bool binary64 : {false, true}) {
    Voice v = voice_of(saw_patch(binary64));
    std::vector<float> l(512, 0.0f), r(512, 0.0f);
    testing_support::AllocationCounter counter;
    v.voice->start_note(69, 0.0f, 1.0f, std::array<float, 4>{0.5f, 0.1f, 0.2f, 0.3f});
    v.voice->set_parameter_target(1, 0, ParameterValue{2.0f});
    v.voice->render(l, r);
    (void)v.voice->node_output(1, 0);
    v.voice->start_note(72, 0.0f, 1.0f, std::nullopt);
    v.voice->render(l, r);
    v.voice->reset();
    counter.pause();
    EXPECT_EQ(counter.allocations(), 0u) << binary64;
  }
}

// Voices of a ladder patch render together, the ladder solved across them and the nodes
// around it run in lanes; nodes that can't (the performance utility, whose lanes a lane
// does not carry, and a slew) run voice by voice between them. Every voice must sound bit for bit
// as it does alone, added in the order the voices add theirs, through a voice that stops while the
// others go on, a cutoff moved after its smoothing settled (in the other voices first) and the end
// of each voice's sound, a pitch bend gliding after the frequencies held, four and five voices a
// group (a whole oscillator vector and a part-filled one), into either return.
TEST(ModularVoice, LockstepVoicesWithNodesOutsideTheLanesSoundAsEachAlone) {
  ModularPatch patch = build_factory_patch(FactoryPatch::DrivenLadder);
  const auto port = [&](std::uint32_t id, bool output, std::string_view name) {
    for (const ModularPatchNode& n : patch.nodes) {
      if (n.id.value != id) continue;
      const std::span<const PortSpec> ports = output ? n.kind.output_ports() : n.kind.input_ports();
      for (std::size_t i = 0; i < ports.size(); ++i)
        if (ports[i].name == name) return static_cast<std::uint32_t>(i);
    }
    ADD_FAILURE() << "no port " << name << " on node " << id;
    return std::uint32_t{0};
  };
  patch.nodes.push_back(node_of(7, NodeKindCode::Performance));
  patch.cables.push_back(cable(7, port(7, true, "velocity"), 3, port(3, false, "input_3"), 0.25f));
  // And a slew of the first oscillator, which gathers its voice's input outside the lanes.
  patch.nodes.push_back(node_of(8, NodeKindCode::Slew));
  patch.cables.push_back(cable(1, port(1, true, "audio"), 8, port(8, false, "target")));
  patch.cables.push_back(cable(8, port(8, true, "value"), 3, port(3, false, "input_4"), 0.5f));
  // The binary64 graph the product plays it in: oscillators, ladder, parameters and cables.
  for (ModularPatchNode& n : patch.nodes) {
    if (n.kind.code == NodeKindCode::Oscillator)
      n.accurate_phase = n.binary64_tuning = n.binary64_oscillator = true;
    if (n.kind.code == NodeKindCode::LadderFilter) n.binary64_filter = true;
    n.parameters.set_domain(ParameterDomain::Binary64);
  }
  patch.precise_controls = true;
  patch.binary64_signals = patch.binary64_parameters = patch.binary64_targets = true;
  set_mapping_precision(patch, true);
  patch.schema_version = std::max<std::uint32_t>(patch.schema_version, 45);
  // A short release, so that the voice released first stops inside a block while the
  // others go on: the group closes up around the gap.
  patch.voice.release_ms = 20.0f;
  const SharedProgram program = testing_patch::program_of(patch);
  // The ladder's cutoff, moved once its smoothing has settled.
  std::size_t ladder = program->layout.nodes.size(), cutoff = 0;
  for (std::size_t i = 0; i < program->layout.nodes.size(); ++i) {
    const ExecutableNode& n = program->layout.nodes[i];
    if (n.kind.code != NodeKindCode::LadderFilter) continue;
    ladder = i;
    const std::span<const ParameterSpec> specs = n.kind.parameter_specs();
    while (cutoff < specs.size() && specs[cutoff].key.code != ParameterKeyCode::Cutoff) ++cutoff;
  }
  ASSERT_LT(ladder, program->layout.nodes.size());
  constexpr float kRate = 48000.0f;
  constexpr std::size_t kFrames = 256;
  // Both returns: the legacy one, which takes a voice's frames a block at a time, and the
  // decimated one (as for a patch with a reconstructed source), which takes them one by one.
  PreparedResources resources;
  resources.generator_return.emplace(std::nullopt, GeneratorReturnPlan::build());
  for (const bool decimated : {false, true})
    for (const std::uint32_t count : {4u, 5u}) {
      SCOPED_TRACE(testing::Message() << count << " voices, decimated " << decimated);
      auto plan = VoiceStoragePlan::build(*program, kRate, count, kPolyphonic);
      ASSERT_TRUE(plan);
      ASSERT_TRUE(plan->carrier);
      if (decimated) {
        plan->reconstructed_return = true;
        plan->return_layout = ReturnOutputLayout{true, 0, 0};
      }
      std::vector<ModularVoice> together, alone;
      for (std::uint32_t v = 0; v < count; ++v) {
        together.emplace_back(program, kRate, v, &resources, *plan);
        alone.emplace_back(program, kRate, v, &resources, *plan);
        ASSERT_EQ(together.back().graph_return().decimated() != nullptr, decimated);
      }
      for (std::uint32_t v = 0; v < count; ++v) {
        const auto key = static_cast<std::uint8_t>(33 + 7 * v);
        const float velocity = 0.4f + 0.1f * static_cast<float>(v);
        together[v].start_note(key, 0.0f, velocity, std::nullopt);
        alone[v].start_note(key, 0.0f, velocity, std::nullopt);
      }
      float peak = 0.0f;
      bool closed_up = false;  // a voice stopped while the voice after it still sounded
      for (int block = 0; block < 24; ++block) {
        // A pitch bend that glides: every voice's frequency moves from epoch to epoch inside
        // the blocks that follow, after blocks in which it held.
        if (block == 3) {
          for (std::uint32_t v = 0; v < count; ++v) {
            together[v].pitch().performance64.layers[0][0] = {0.0, 2.0, 0.999};
            alone[v].pitch().performance64.layers[0][0] = {0.0, 2.0, 0.999};
          }
        }
        if (block == 6) {
          together[1].release();
          alone[1].release();
        }
        // Every voice's cutoff but the first's moves, then the first's: a group whose first
        // voice has settled still refreshes the others.
        if (block == 10 || block == 12) {
          for (std::uint32_t v = block == 10 ? 1 : 0; v < (block == 10 ? count : 1); ++v) {
            together[v].set_parameter_target(ladder, cutoff, {900.0});
            alone[v].set_parameter_target(ladder, cutoff, {900.0});
          }
        }
        if (block == 16) {
          for (ModularVoice& v : together) v.release();
          for (ModularVoice& v : alone) v.release();
        }
        std::vector<float> left(kFrames, 0.0f), right(kFrames, 0.0f);
        ModularVoice::render_voices(together, left, right);
        closed_up = closed_up || (!together[1].sounding() && together[2].sounding());
        std::vector<float> want_left(kFrames, 0.0f), want_right(kFrames, 0.0f);
        std::vector<std::vector<float>> l(count, std::vector<float>(kFrames, 0.0f)), r = l;
        for (std::uint32_t v = 0; v < count; ++v) {
          if (alone[v].sounding()) alone[v].render(l[v], r[v]);
        }
        for (std::size_t i = 0; i < kFrames; ++i) {
          for (std::uint32_t v = 0; v < count; ++v) {
            want_left[i] += l[v][i];
            want_right[i] += r[v][i];
          }
          peak = std::max(peak, std::abs(want_left[i]));
          ASSERT_EQ(std::bit_cast<std::uint32_t>(left[i]),
                    std::bit_cast<std::uint32_t>(want_left[i]))
              << "block " << block << ", frame " << i;
          ASSERT_EQ(std::bit_cast<std::uint32_t>(right[i]),
                    std::bit_cast<std::uint32_t>(want_right[i]))
              << "block " << block << ", frame " << i;
        }
      }
      EXPECT_GT(peak, 1e-3f);
      EXPECT_TRUE(closed_up);
    }
}

}  // namespace
}  // namespace synth
