/*
 * Builds small instruments from hand-made patches and checks what their host-facing calls answer
 * and leave behind. A patch goes through compile_patch into ModularInstrument::build; notes,
 * events, controls and clocks are then fed in, and rendering moves time on so that envelopes,
 * glides and releases can run their course. Results are read back from the instrument itself or
 * from the voices in its bank, where broadcasts must arrive even when no note sounds. Each test
 * builds its own instruments, so no state passes between tests. Within a test the order of calls
 * matters, since many checks depend on what earlier writes left.
 */
#include "synth/modular_instrument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "patch_builders.h"
#include "testing/allocation_counter.h"

namespace synth {
namespace {

using testing_patch::node_of;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The 24 is the rising rate in semitones per second. The third of the four flags limits the glide
// to overlapping notes, which the legato test relies on.
constexpr MonoControls kLinearGlide{GlideLaw::Linear, 24.0f, 36.0f, 1, 0, 1, 0};
// Node 2 is the oscillator of saw_patch. It sits at index 1 of the node list and its level at
// index 3 of that node's parameters, hence the [1] and [3] in the tests that read values back.
const ParameterAddress kOscLevel{NodeId{2}, ParameterKey{ParameterKeyCode::Level, 0}};

// The first mapping value is the scale: 1 passes the source on at its own level.
Cable cable(std::uint32_t from, std::uint32_t out, std::uint32_t to, std::uint32_t in) {
  return Cable{{NodeId{from}, out}, {NodeId{to}, in}, MappingValue{1.0f}, MappingValue{0.0f}};
}

// Performance -> Oscillator (saw) -> Vca <- Envelope, Vca -> Output; keys 60 and 69..72
// mapped, every other key unmapped; macro 7 drives the oscillator level.
ModularPatch saw_patch(bool mono, std::uint8_t quality = 0) {
  ModularPatch patch;
  patch.nodes = {node_of(1, NodeKindCode::Performance), node_of(2, NodeKindCode::Oscillator, 1),
                 node_of(3, NodeKindCode::Vca), node_of(4, NodeKindCode::Envelope),
                 node_of(5, NodeKindCode::Output)};
  patch.output_node = NodeId{5};
  patch.cables = {cable(1, 0, 2, 0), cable(2, 0, 3, 0), cable(4, 0, 3, 1), cable(3, 0, 5, 0)};
  // The short attack and release let a released note die well inside 4800 frames, which is 100 ms
  // at 48 kHz. Tests that render 4800 frames and then expect an idle instrument need this.
  patch.voice.attack_ms = 1.0f;
  patch.voice.release_ms = 5.0f;
  patch.render_quality = quality;
  AbsoluteTuning table;
  table.keys.assign(128, std::nullopt);
  table.keys[60] = 261.6255653005986;
  // Equal temperament from 440 Hz at key 69, so key 72 gets 440 * 2^(3/12), about 523.25 Hz.
  for (int k = 69; k <= 72; ++k) table.keys[k] = 440.0 * std::exp2((k - 69) / 12.0);
  // Key 127 needs an entry because out-of-range keys are clamped to it. Without one, a note on key
  // 200 would be dropped as unmapped and the clamp could not be observed.
  table.keys[127] = 12543.85;
  patch.tuning_table = TuningSource{table};
  PatchMacro macro;
  macro.id = 7;
  // This starting value shows up again in the macro test, where a NaN write must leave 0.25 in
  // place.
  macro.value = MappingValue{0.25f};
  macro.routes = {MacroRoute{MappingValue{1.0f}, kOscLevel}};
  patch.macros = {macro};
  if (mono) patch.mono = kLinearGlide;
  return patch;
}

// Rate and polyphony go to the build unchanged, so a test can pass a NaN or fractional rate to see
// how the instrument corrects it.
std::unique_ptr<ModularInstrument> instrument_of(const ModularPatch& patch, float rate = 48000.0f,
                                                 std::uint64_t polyphony = 4) {
  auto program = compile_patch(patch);
  if (!program) {
    // The fatal ASSERT macros need a function returning void, so the failure is recorded here and
    // the process is then aborted. Going on would dereference a program that does not exist.
    ADD_FAILURE() << program.error().message();
    std::abort();
  }
  return ModularInstrument::build(*program, rate, polyphony);
}

// Used to let time pass: the samples are thrown away. The buffers start at zero because voices add
// their frames to what a buffer already holds.
void render(ModularInstrument& host, std::size_t frames) {
  std::vector<float> l(frames, 0.0f), r(frames, 0.0f);
  host.render(l, r);
}

// The parameter is handed to saw_patch: true gives the one-voice glide form and false the
// polyphonic one, so each TEST_P below runs once for both.
class BothTopologies : public ::testing::TestWithParam<bool> {};
INSTANTIATE_TEST_SUITE_P(MonoAndPoly, BothTopologies, ::testing::Bool());

TEST_P(BothTopologies, NoteOnSanitisesVelocityAndKeyAndIgnoresUnmappedKeys) {
  auto host = instrument_of(saw_patch(GetParam()));
  host->note_on(60, 0.0f, 1.0f);
  EXPECT_TRUE(host->is_note_active(60));
  host->note_on(60, 0.0f, 0.003f);  // rounds to 0 of 127: a note-off
  render(*host, 4800);
  EXPECT_FALSE(host->is_note_active(60));
  EXPECT_TRUE(host->is_idle());
  // 0.004 * 127 = 0.508 rounds to 1, the smallest velocity that still starts a note, whereas 0.003
  // * 127 = 0.381 rounds to 0.
  host->note_on(60, 0.0f, 0.004f);
  EXPECT_TRUE(host->is_note_active(60));
  // Clears key 60 first, so that the activity seen next can come only from key 200.
  host->reset();
  host->note_on(200, 0.0f, 1.0f);
  EXPECT_TRUE(host->is_note_active(127));
  EXPECT_TRUE(host->is_note_active(255));  // a key beyond 127 reads as 127
  host->reset();
  host->note_on(61, 0.0f, 1.0f);  // unmapped
  EXPECT_TRUE(host->is_idle());
  EXPECT_EQ(host->active_voice_count(), 0u);
}

TEST_P(BothTopologies, RenderAdvancesTheClockByTheShorterBuffer) {
  auto host = instrument_of(saw_patch(GetParam()));
  host->note_on(69, 0.0f, 1.0f);
  // Unequal lengths on purpose: only the 60 frames both buffers can hold are rendered, and the
  // last 40 of the left one must stay untouched.
  std::vector<float> l(100, 0.0f), r(60, 0.0f);
  host->render(l, r);
  EXPECT_EQ(host->clock().frames, 60u);
  for (std::size_t i = 60; i < 100; ++i) ASSERT_EQ(l[i], 0.0f) << i;
  // Shows that the note was really sounding. Without it the zeros at the end of the left buffer
  // would also pass for an instrument that renders nothing.
  double energy = 0.0;
  for (float x : r) energy += x * x;
  EXPECT_GT(energy, 0.0);
}

TEST_P(BothTopologies, ResetLeavesSilenceAndTheInitialClock) {
  auto host = instrument_of(saw_patch(GetParam()));
  host->note_on(60, 0.0f, 1.0f);
  host->note_on(70, 0.0f, 1.0f);
  render(*host, 256);
  host->reset();
  EXPECT_TRUE(host->is_idle());
  EXPECT_EQ(host->active_voice_count(), 0u);
  // The fields are frames, beats, tempo, sample rate and playing. The extra parentheses are needed
  // because the preprocessor would split the macro arguments at the commas inside the braces.
  EXPECT_EQ(host->clock(), (TransportClock{0, 0.0, 120.0, 48000.0, true}));
}

TEST_P(BothTopologies, IdentifiedNotesStartAndReleaseByTheirId) {
  auto host = instrument_of(saw_patch(GetParam()));
  EXPECT_TRUE(host->handle_voice_event({VoiceEvent::Kind::Start, 9, 0.8f, 0.0f}, 0, 0));
  EXPECT_TRUE(host->is_voice_active(9));
  EXPECT_FALSE(host->is_note_active(60));  // not a keyed note
  // A Global event is refused even though it carries the id of a sounding note, and it must not
  // disturb that note: the release that follows still finds it.
  EXPECT_FALSE(host->handle_voice_event({VoiceEvent::Kind::Global, 9, 0.0f, 1.0f}, 0, 0));
  EXPECT_TRUE(host->handle_voice_event({VoiceEvent::Kind::Release, 9, 0.0f, 0.0f}, 0, 0));
  render(*host, 4800);
  EXPECT_FALSE(host->is_voice_active(9));
  EXPECT_TRUE(host->is_idle());
}

// Both calls drop the key gate, but only stop_all starts the quick fade. release_all leaves the
// envelope to run its own release.
TEST_P(BothTopologies, ReleaseAllReleasesAndStopAllFades) {
  const struct {
    bool stop;
    bool fading;
  } cases[] = {{false, false}, {true, true}};
  for (const auto& c : cases) {
    auto host = instrument_of(saw_patch(GetParam()));
    host->note_on(69, 0.0f, 1.0f);
    render(*host, 64);
    c.stop ? host->stop_all() : host->release_all();
    const ModularVoice& v = host->bank().voice(0);
    EXPECT_FALSE(v.key_gated()) << c.stop;
    EXPECT_EQ(v.fading(), c.fading) << c.stop;
    // Neither call cuts the sound at once. The voice stays busy until its release or fade has been
    // rendered, so a host must keep rendering after either call.
    EXPECT_FALSE(host->is_idle());
    render(*host, 4800);
    EXPECT_TRUE(host->is_idle()) << c.stop;
  }
}

TEST(ModularInstrument, ContractAnswersOfTheModularKind) {
  auto host = instrument_of(saw_patch(true));
  const dsp::ResourcePool pool(dsp::ResourceLimits{1u << 30, 1u << 20});
  // Built without a pool, staged rendering is admitted without a reservation.
  EXPECT_TRUE(host->enable_staged_rendering(pool));
  EXPECT_EQ(host->try_enable_staged_rendering(pool), true);
  EXPECT_NE(host->staged_state(), nullptr);
  // Admission was granted without booking anything, so the pool must still show an empty
  // reservation.
  EXPECT_EQ(pool.reserved(), (dsp::StorageSize{}));
  EXPECT_EQ(host->staged_renderer(), static_cast<StagedRenderer*>(host.get()));
  EXPECT_EQ(host->program_summary(), host->program().record.work);
  ASSERT_TRUE(host->performance_controls().has_value());
  EXPECT_TRUE(host->performance_controls()->monophonic());
  EXPECT_TRUE(host->supports_expression() && host->supports_voice_events() &&
              host->handles_sustain() && host->one_voice_per_note());
  // Out-of-range input is corrected and still accepted: the second value, 2, is clamped to 1 and
  // the NaN in the fourth becomes 0.
  EXPECT_TRUE(host->set_expression(1.0f, 2.0f, 0.5f, kNaN));
  EXPECT_EQ(host->performance(), (std::array<float, 4>{1.0f, 1.0f, 0.5f, 0.0f}));
  EXPECT_FALSE(host->mono_voice_sounding());
  host->note_on(69, 0.0f, 1.0f);
  EXPECT_TRUE(host->mono_voice_sounding());
  EXPECT_FALSE(instrument_of(saw_patch(false))->performance_controls()->monophonic());
}

TEST(ModularInstrument, ClockRatesFoldingAndOverflow) {
  // An unusable rate falls back to 48000 and a fractional one is rounded, so 44100.4 becomes
  // 44100.
  EXPECT_EQ(instrument_of(saw_patch(false), kNaN)->clock().sample_rate, 48000.0);
  EXPECT_EQ(instrument_of(saw_patch(false), 44100.4f)->clock().sample_rate, 44100.0);

  auto host = instrument_of(saw_patch(false));
  // The clock comes at a rate other than the instrument's, so its frames are folded into beats:
  // 4410 / 44100 = 0.1 s, at 120 beats per minute 0.2 beats, added to 1.0. The frame count then
  // restarts at 0 at 48000.
  host->set_transport_clock({4410, 1.0, 120.0, 44100.0, true});
  EXPECT_EQ(host->clock(), (TransportClock{0, 1.2, 120.0, 48000.0, true}));
  // This clock already has the instrument's rate, so its 4800 frames are kept as they are.
  host->set_transport_clock({4800, 1.0, 120.0, 48000.0, false});
  render(*host, 64);  // a stopped clock stays
  EXPECT_EQ(host->clock().frames, 4800u);

  // The highest 128-bit frame count, so the next render overflows it. A plain wrap would leave 511
  // after 512 frames. The expected 512 shows that the full count is moved into beats first and
  // counting restarts from 0, so no musical time is lost.
  const unsigned __int128 max = ~static_cast<unsigned __int128>(0);
  host->set_transport_clock({max, 0.0, 60.0, 48000.0, true});
  render(*host, 512);
  EXPECT_EQ(host->clock().frames, 512u);
  EXPECT_EQ(host->clock().beats, static_cast<double>(max) * 60.0 / (60.0 * 48000.0));
}

TEST(ModularInstrument, AClockedProgramHandsTheClockToEveryVoice) {
  ModularPatch patch = saw_patch(false, 2);
  // The clock node has no cables. Its presence in the patch is enough for the voices to be handed
  // the transport.
  patch.nodes.push_back(node_of(6, NodeKindCode::MusicalClock));
  auto host = instrument_of(patch);
  host->set_transport_clock({100, 2.0, 90.0, 48000.0, true});
  render(*host, 64);  // no voice sounds: each keeps the window it was handed
  for (std::size_t v = 0; v < host->bank().voice_count(); ++v) {
    const TransportWindow& w = host->bank().voice(v).transport();
    EXPECT_TRUE(w.frame_position == 400) << v;  // 100 output frames at factor 4
    EXPECT_EQ(w.beat_position, 2.0);
    EXPECT_EQ(w.tempo, 90.0);
    EXPECT_EQ(w.internal_rate, 192000.0);
  }
  // The instrument's own clock has moved on by the 64 rendered frames, while the silent voices
  // still hold the window from the start of that render.
  EXPECT_EQ(host->clock().frames, 164u);
}

TEST(ModularInstrument, LatencyFollowsRenderQuality) {
  const struct {
    std::uint8_t quality;
    // Latency can be a half sample, as at quality 2, so it is a float. All three values are exact
    // in binary, which allows the comparison for equality.
    float latency;
  } cases[] = {{0, 0.0f}, {1, 19.0f}, {2, 24.5f}};
  for (const auto& c : cases) {
    EXPECT_EQ(instrument_of(saw_patch(false, c.quality))->latency_samples(), c.latency)
        << int(c.quality);
  }
}

TEST(ModularInstrument, LegatoOverlapKeepsGlidingAndADetachedNoteJumps) {
  auto host = instrument_of(saw_patch(true));
  host->note_on(69, 0.0f, 1.0f);
  render(*host, 480);
  host->note_on(72, 0.0f, 1.0f);  // overlaps the held 69
  render(*host, 480);
  // Bound by reference and read again after the detached note below, so it follows the glide of
  // the one voice through all later notes. Its values are semitones: 69 to 72 makes the target 3,
  // and 480 frames at 24 per second cover only 0.24.
  const PitchGlide& glide = *host->bank().mono().voice().pitch().glide;
  EXPECT_LT(glide.current, glide.target - 1.0);  // 10 ms at 24 st/s: far from 3 st

  host->note_off(69);
  host->note_off(72);
  render(*host, 4800);
  ASSERT_TRUE(host->is_idle());
  host->note_on(69, 0.0f, 1.0f);  // overlapping notes only: a detached note jumps
  render(*host, 16);
  // 16 frames of gliding would cover just 0.008 semitones, so equality here can only come from a
  // jump.
  EXPECT_EQ(glide.current, glide.target);

  // Exponential with a 0.005 ms rise is outside its range: nothing changes.
  const MonoControls before = host->bank().mono().controls();
  // A refused control must leave the earlier settings whole, which is why the complete control set
  // is compared with the copy taken before.
  EXPECT_FALSE(host->apply_host_control(
      {HostControl::Glide{{GlideLaw::Exponential, 0.005f, 80.0f, 1, 0, 1, 0}}}));
  EXPECT_TRUE(same_controls(host->bank().mono().controls(), before));
}

TEST(ModularInstrument, AChangeToAnUnmappedKeyKeepsTheVoiceOnItsNote) {
  auto host = instrument_of(saw_patch(true));
  host->note_on(69, 0.0f, 1.0f);
  // The change goes directly to the voice because note_on drops unmapped keys before they reach
  // it. The voice has to cope by itself: with no frequency for key 61 it stays on 69 and keeps
  // sounding.
  ModularVoice& voice = host->bank().mono().voice();
  MonoVoiceStart change;
  change.note = 61;
  change.velocity = 1.0f;
  change.legato = true;
  voice.start(change);
  EXPECT_EQ(voice.pitch().note_number, 69.0f);
  EXPECT_TRUE(voice.sounding());
}

TEST(ModularInstrument, ParameterAndMacroWrites) {
  auto host = instrument_of(saw_patch(false));
  // The patch holds binary32 parameters, and a value of the other width is refused, not converted.
  // The next writes fail on an unknown node, a parameter the oscillator lacks, an unknown macro id
  // and again the width.
  EXPECT_FALSE(host->write_parameter(kOscLevel, ParameterValue{2.0}));  // binary64 value
  EXPECT_FALSE(host->write_parameter({NodeId{9}, kOscLevel.parameter}, ParameterValue{2.0f}));
  EXPECT_FALSE(
      host->write_parameter({NodeId{2}, {ParameterKeyCode::Value, 0}}, ParameterValue{2.0f}));
  EXPECT_FALSE(host->write_macro(8, ParameterValue{0.5f}));
  EXPECT_FALSE(host->write_macro(7, ParameterValue{0.5}));

  // A reference into the instrument's stored values, so each accepted write can be seen here
  // without fetching them again.
  const auto& base = std::get<std::vector<float>>(host->parameter_values()[1]);
  EXPECT_TRUE(host->write_parameter(kOscLevel, ParameterValue{9.0f}));
  EXPECT_EQ(base[3], 4.0f);  // the catalog range
  // Puts the level back to 1, the base value that the macro cases below pass to the control law.
  EXPECT_TRUE(host->write_parameter(kOscLevel, ParameterValue{1.0f}));
  EXPECT_EQ(base[3], 1.0f);

  const auto& slots = std::get<std::array<float, kMacroSlots>>(host->macros().values);
  const auto& effective = std::get<std::vector<float>>(host->effective_values()[1]);
  const struct {
    float written;
    // The order counts: NaN comes first and keeps the initial 0.25. After it 1.5 and -0.25 are
    // clamped to 1 and 0, and 0.5 is stored as written.
    float stored;
  } cases[] = {{kNaN, 0.25f}, {1.5f, 1.0f}, {-0.25f, 0.0f}, {0.5f, 0.5f}};
  for (const auto& c : cases) {
    EXPECT_TRUE(host->write_macro(7, ParameterValue{c.written}));
    EXPECT_EQ(slots[0], c.stored) << c.written;
    // Recomputes the level from its base and the macros as they now stand. The instrument's cached
    // value must agree, and so must the smoother target in every voice, sounding or not; otherwise
    // a later note would start from an old level.
    const ParameterValue expected = ControlLaw::effective_value(
        host->program(), ParameterValue{1.0f}, host->macros(), 48000.0f, 1, 3);
    EXPECT_EQ(effective[3], std::get<float>(expected.value)) << c.written;
    for (std::size_t v = 0; v < host->bank().voice_count(); ++v) {
      const auto target = host->bank().voice(v).nodes()[1].smoothers.target(3).value;
      EXPECT_EQ(std::get<float>(target), effective[3]);
    }
  }
}

TEST(ModularInstrument, EnvelopeAndPerformanceControlsAreSanitised) {
  auto host = instrument_of(saw_patch(false));
  // Each field is corrected by itself: the attack rises from 0.1 to 0.5, the NaN becomes 0.7 and
  // the gain drops from 9 to 4, while valid fields pass unchanged.
  EXPECT_TRUE(
      host->apply_host_control({HostControl::Envelope{{0.1f, 150.0f, kNaN, 250.0f, 1.0f, 9.0f}}}));
  EXPECT_EQ(host->envelope_settings(),
            (VoiceEnvelopeSettings{0.5f, 150.0f, 0.7f, 250.0f, 1.0f, 4.0f}));
  // Voice 2 has no note, yet it must already hold the corrected gain for when one starts.
  EXPECT_EQ(host->bank().voice(2).broadcast_state().voice_gain, 4.0f);

  // The first value reaches up to 120, unlike the second, which the contract test sees clamped at
  // 1. Negative and NaN input both end at 0.
  EXPECT_TRUE(host->apply_host_control({HostControl::Performance{{200.0f, 0.5f, -1.0f, kNaN}}}));
  EXPECT_EQ(host->performance(), (std::array<float, 4>{120.0f, 0.5f, 0.0f, 0.0f}));
  EXPECT_EQ(host->bank().voice(0).broadcast_state().expression_lanes_32,
            (std::array<float, 4>{120.0f, 0.5f, 0.0f, 0.0f}));
}

TEST(ModularInstrument, SnapshotsKeepTheTopologyAndRetuneEveryVoice) {
  auto host = instrument_of(saw_patch(false));
  PerformanceControls mono = host->settings_snapshot();
  // The instrument was built polyphonic, and a snapshot cannot turn it into a one-voice
  // instrument, so the whole snapshot is refused.
  mono.active_mono = kLinearGlide;
  EXPECT_FALSE(host->apply_settings_snapshot(mono));

  PerformanceControls s = host->settings_snapshot();
  s.override_reference = true;
  // Moving the reference from 440 to 432 Hz is a retune of 12 * log2(432 / 440), about -0.3177
  // semitones, for each voice.
  s.override_frequency = 432.0;
  EXPECT_TRUE(host->apply_host_control({HostControl::Snapshot{s}}));
  for (std::size_t v = 0; v < host->bank().voice_count(); ++v) {
    EXPECT_NEAR(host->bank().voice(v).pitch().tuning_setpoint, 12.0 * std::log2(432.0 / 440.0),
                1e-12);
    EXPECT_NEAR(host->bank().voice(v).pitch().tuning.target, -0.3177, 1e-4);
  }
  // A single-setting change of the play mode is refused; other settings are kept.
  EXPECT_FALSE(host->apply_host_control({HostControl::Setting{1.0, 6}}));
  const struct {
    std::uint8_t index;
    double value;
  } settings[] = {{0, 12.0}, {12, 50.0}, {15, 300.0}, {16, -3.0}};
  for (const auto& c : settings) {
    EXPECT_TRUE(host->apply_host_control({HostControl::Setting{c.value, c.index}})) << int(c.index);
    EXPECT_EQ(host->settings_snapshot().signal(c.index), c.value) << int(c.index);
  }
  EXPECT_EQ(host->envelope_settings().attack_ms, 12.0f);
  // Setting 16 adds to the reference offset from the snapshot and does not replace it: -3 - 0.3177
  // gives about -3.3177 semitones.
  EXPECT_EQ(host->bank().voice(1).pitch().tuning_setpoint, -3.0 + 12.0 * std::log2(432.0 / 440.0));
}

// The failures come in a fixed order: an empty request, an entry that names nothing, no voice to
// read, and a voice that has not rendered since its note. Each step repairs one cause to uncover
// the next.
TEST(ModularInstrument, ProbesAnswerTheirCodes) {
  auto host = instrument_of(saw_patch(false));
  HostProbeRequest request;
  EXPECT_EQ(host->probe_values(request).error(),
            (HostProbeError{.code = HostProbeFailure::EmptyRequest}));
  request.entries[0] = ProbeNodeOutput{NodeId{2}, 0};
  // Slot 1 stays empty on purpose. Gaps are allowed, and the error reports the position in the
  // request, 2, not the count of filled entries.
  request.entries[2] = ProbeNodeOutput{NodeId{42}, 0};
  EXPECT_EQ(host->probe_values(request).error(),
            (HostProbeError{.code = HostProbeFailure::UnresolvedEntry, .position = 2}));
  request.entries[2] = kOscLevel;
  EXPECT_EQ(host->probe_values(request).error(),
            (HostProbeError{.code = HostProbeFailure::NoVoice}));
  host->note_on(69, 0.0f, 1.0f);
  EXPECT_EQ(host->probe_values(request).error(),
            (HostProbeError{.code = HostProbeFailure::NotRenderedSinceNote}));
  render(*host, 64);
  auto result = host->probe_values_narrow(request);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->readings[0].present);
  EXPECT_FALSE(result->readings[1].present);
  EXPECT_TRUE(result->readings[2].parameter);
  EXPECT_EQ(std::get<float>(result->readings[2].base.value), 1.0f);
  // The key is still held, so the reading must not be marked as coming from a released voice.
  EXPECT_FALSE(result->released);
}

TEST(ModularInstrument, ProbesReadTheVoiceTheSelectorNames) {
  auto host = instrument_of(saw_patch(false));
  ASSERT_TRUE(host->handle_voice_event({VoiceEvent::Kind::Start, 9, 0.8f, 0.0f}, 0, 0));
  render(*host, 64);
  ASSERT_TRUE(host->handle_voice_event({VoiceEvent::Kind::Start, 11, 0.8f, 0.0f}, 0, 0));
  // Needed after the second start as well: a voice that has not rendered since its note answers
  // with an error, which would look like a missing note here.
  render(*host, 64);
  HostProbeRequest request;
  request.entries[0] = kOscLevel;
  const auto note_of = [&](ProbeVoiceSelector voice) -> std::optional<std::uint64_t> {
    request.voice = voice;
    const auto result = host->probe_values(request);
    // A refused probe and a voice without a note id both come out as nullopt, so the table can
    // state "no such voice" as a plain value.
    return result ? result->note_id : std::nullopt;
  };
  const std::optional<std::uint64_t> first = note_of({.kind = ProbeVoice::AtIndex, .index = 0});
  const std::optional<std::uint64_t> second = note_of({.kind = ProbeVoice::AtIndex, .index = 1});
  // The two indexes hold the two notes, in whichever slots the bank gave them.
  ASSERT_TRUE(first && second);
  EXPECT_EQ(std::min(*first, *second), 9u);
  EXPECT_EQ(std::max(*first, *second), 11u);
  const struct {
    const char* what;
    ProbeVoiceSelector voice;
    std::optional<std::uint64_t> note;
  } cases[] = {
      {"newest", {.kind = ProbeVoice::Newest}, 11},
      {"of note 9", {.kind = ProbeVoice::OfNote, .note_id = 9}, 9},
      {"of note 11", {.kind = ProbeVoice::OfNote, .note_id = 11}, 11},
      {"of no sounding note", {.kind = ProbeVoice::OfNote, .note_id = 5}, std::nullopt},
      {"at an index past the bank", {.kind = ProbeVoice::AtIndex, .index = 200}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(note_of(c.voice), c.note) << c.what;
}

TEST(ModularInstrument, OnlyConstructionAllocates) {
  auto host = instrument_of(saw_patch(false));
  auto mono = instrument_of(saw_patch(true));
  // Everything that allocates by itself, such as buffers, snapshot and request, is made before the
  // counter starts.
  std::vector<float> l(512), r(512);
  PerformanceControls s = host->settings_snapshot();
  s.master_transpose = 2.0f;
  HostProbeRequest request;
  request.entries[0] = kOscLevel;
  testing_support::AllocationCounter counter;
  // Both forms go through the same calls, since they keep their voices differently. The return
  // values are ignored: what counts is that no call allocates, whether it is accepted or refused.
  for (ModularInstrument* h : {host.get(), mono.get()}) {
    for (int n = 0; n < 8; ++n) {
      h->note_on(static_cast<std::uint8_t>(69 + n % 4), 0.0f, 0.8f);
      h->render(l, r);
      h->write_parameter(kOscLevel, ParameterValue{0.5f + 0.1f * n});
      h->write_macro(7, ParameterValue{0.1f * n});
      h->apply_host_control({HostControl::Envelope{{2.0f, 100.0f, 0.5f, 50.0f, 1.0f, 1.0f}}});
      h->set_performance_controls({1.0f, 0.5f, 0.0f, 0.0f});
      (void)h->probe_values(request);
      h->note_off(static_cast<std::uint8_t>(69 + n % 4));
    }
    h->apply_settings_snapshot(s);
    h->apply_host_control({HostControl::Setting{300.0, 0}});
    h->apply_host_control({HostControl::Tuning{1, 432.0, 1.0f, 5.0f}});
    h->apply_host_control({HostControl::Glide{{GlideLaw::Linear, 12.0f, 12.0f, 1, 1, 0, 0}}});
    h->handle_voice_event({VoiceEvent::Kind::Start, 3, 0.7f, 0.0f}, 0, 0);
    h->handle_voice_event({VoiceEvent::Kind::Value, 3, 0.0f, 0.5f}, 0, 0);
    h->handle_voice_event({VoiceEvent::Kind::Release, 3, 0.0f, 0.0f}, 0, 0);
    h->set_transport({4800, 1.0, 90.0, 44100.0f, true});
    h->set_sustain(true);
    h->set_sustain(false);
    h->release_all();
    h->stop_all();
    h->reset();
  }
  // Stops the count before the check, so that allocations made by the test framework are not
  // charged to the instrument.
  counter.pause();
  EXPECT_EQ(counter.allocations(), 0u);
}

TEST(ModularInstrument, ATooSmallPoolRefusesAndKeepsNothing) {
  auto program = compile_patch(saw_patch(false));
  ASSERT_TRUE(program);
  // Far too small for four voices. The refusal must also give back whatever was reserved on the
  // way, so the pool ends empty.
  const dsp::ResourcePool pool(dsp::ResourceLimits{64, 1});
  auto built = ModularInstrument::build_within(*program, 48000.0f, 4, pool, false);
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().kind, InstrumentBuildError::Kind::LimitExceeded);
  EXPECT_EQ(pool.reserved(), (dsp::StorageSize{}));

  const dsp::ResourcePool roomy(dsp::ResourceLimits{1u << 30, 1u << 20});
  auto host = ModularInstrument::build_within(*program, 48000.0f, 4, roomy, false);
  ASSERT_TRUE(host) << debug_text(host.error());
  EXPECT_GT(roomy.reserved().bytes, 0u);
  (*host)->note_on(69, 0.0f, 1.0f);
  render(**host, 128);
  EXPECT_EQ((*host)->active_voice_count(), 1u);
  // This is the reset of the owning pointer and destroys the instrument; the instrument's own
  // reset would be reached through (*host)->reset(). Destruction must return the whole reservation
  // to the pool, which has to outlive the instrument for the check.
  host->reset();
  EXPECT_EQ(roomy.reserved(), (dsp::StorageSize{}));
}

}  // namespace
}  // namespace synth
