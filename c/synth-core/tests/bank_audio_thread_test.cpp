// The voice bank's copies, the monophonic state's events, performance changes, prepared
// reads and the sampler and piano run on the audio thread: none of them may allocate.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "synth/performance_controls.h"
#include "synth/piano.h"
#include "synth/prepared_sample.h"
#include "synth/sampler.h"
#include "synth/voice_bank.h"
#include "testing/allocation_counter.h"

namespace synth {
namespace {

// A voice without heap state.
struct PlainVoice {
  bool on = false;
  double node = 0.0;
  PerformanceSmoothers perf;
  TransportWindow window;
  AdsrControls controls{5.0f, 150.0f, 0.7f, 250.0f};
  AdsrLaw env{48000.0f, controls, false};
  VoiceBroadcastState broadcast;

  bool sounding() const { return on; }
  bool key_gated() const { return on; }
  bool fading() const { return false; }
  void release() { on = false; }
  void start(const MonoVoiceStart& s) {
    on = true;
    perf.begin_voice_values(s.legato, s.values);
  }
  void configure_glide(const MonoControls&) {}
  PerformanceSmoothers& smoothers() { return perf; }
  // The voice owns no heap memory, so plain assignment is a full copy and cannot allocate. It has
  // no case in which a copy is refused.
  bool copy_state_from(const PlainVoice& o) {
    *this = o;
    return true;
  }
  bool same_topology(const PlainVoice&) const { return true; }
  TransportWindow& transport() { return window; }
  const TransportWindow& transport() const { return window; }
  std::uint32_t oversampling_factor() const { return 2; }
  AdsrLaw& envelope() { return env; }
  VoiceBroadcastState& broadcast_state() { return broadcast; }
};

std::shared_ptr<const SampleData> sine(std::size_t frames) {
  std::vector<float> l(frames);
  // The step is 0.01 radian a frame, so one period takes about 628 frames and 4800 frames hold
  // about 7.6 periods.
  for (std::size_t i = 0; i < frames; ++i) l[i] = static_cast<float>(std::sin(0.01 * i));
  return *SampleData::create(l, l, 48000);
}

TEST(BankAudioThread, CopiesEventsReadsAndRendersDoNotAllocate) {
  using Bank = VoiceBank<PlainVoice>;
  auto make = [](std::size_t) { return PlainVoice{}; };
  // Each twin comes from the same spec and the same maker as its source, so the copies below go
  // between banks of equal shape.
  Bank poly = Bank::create(BankSpec::poly(16), make);
  Bank twin = Bank::create(BankSpec::poly(16), make);
  Bank mono = Bank::create(BankSpec::monophonic(MonoControls{}), make);
  Bank mono_twin = Bank::create(BankSpec::monophonic(MonoControls{}), make);
  // The cold frame brings a bank of its own, with 16 voices like poly, and it is built here, ahead
  // of the counter.
  ColdFrame<PlainVoice> frame{Bank::create(BankSpec::poly(16), make), {}, true};
  PerformanceControls controls = PerformanceControls::from_settings(
      {}, {GlideLaw::Polyphonic, 0, 0, 1, 0, 1, 0}, {}, std::nullopt, 440.0);
  SampleAsset asset;
  asset.points.assign(1000, 0.25f);
  const auto prepared = PreparedLevels::build(asset);
  SamplerInstrument sampler(48000.0f, 4, sine(4800), SamplerSettings{});
  auto bank = std::make_shared<PianoBank>();
  bank->layers = std::make_shared<const std::vector<PianoLayer>>(
      std::vector<PianoLayer>{PianoLayer{sine(4800), 0.0f, 1.0f, 60}});
  // All entries are 0, the index of the single layer above.
  bank->zone_map = std::make_shared<const std::vector<std::uint16_t>>(PianoBank::kZoneEntries, 0);
  PianoInstrument sampled_piano(48000.0f, 4, bank, {});
  // The null bank leaves this piano without samples, so a piano with layers and one without both
  // run under the counter.
  PianoInstrument modal_piano(48000.0f, 4, nullptr, {});
  std::vector<float> left(300), right(300);

  testing_support::AllocationCounter counter;
  float sink = 0.0f;
  for (int n = 0; n < 32; ++n) {
    // The notes run from 40 to 71 without repeating. Poly has 16 voices and releases none of them,
    // so from the 17th round on a note-on meets a full bank.
    const std::uint8_t note = static_cast<std::uint8_t>(40 + n);
    poly.pool().note_on(note, [](PlainVoice& v) { v.start({}); });
    twin.copy_state_from(poly);
    poly.capture_cold_frame(frame);
    poly.restore_cold_frame(frame);
    // The cast comes before the product, so the position is worked out in 128 bits; round 31 gives
    // 15872.
    poly.set_transport({static_cast<unsigned __int128>(n) * 512, 1.0, 120.0, 48000.0, 1});
    poly.apply_expression({1.0f, 0.5f, 0.0f, 0.0f});
    poly.apply_voice_settings(PatchVoiceSettings::sanitized({}));
    mono.mono().note_on(note, 0.0f, 0.7f);
    mono.mono().start_identified({{}, static_cast<std::uint64_t>(n), 0.0f, 0.5f, note}, {});
    mono.mono().release(NoteIdentity::by_note(note), n % 2 == 0, 3);
    // The pedal is set after the release, so a release meets the pedal of the round before: the
    // one in round 1 finds it down, as round 0 set it.
    mono.mono().set_sustain(n % 3 == 0);
    mono_twin.copy_state_from(mono);
    controls.set_signal(11, n % 3);
    controls.set_signal(12, 10.0 + n);
    controls.apply_change({PerformanceChange::Tuning{1.0f, 2.0f, 432.0}});
    // The sum makes use of what is read, and the finite check at the end uses the sum. The last
    // round reads at 102.3, well inside the 1000 points.
    sink += prepared->levels->read(n * 3.3, n * 0.2).left;
    sink += prepared->levels->read_lanes8({}, {1, 2, 3, 4, 5, 6, 7, 8})[3].left;
    sampler.note_on(note, 0.0f, 0.8f);
    sampler.render(left, right);
    sampled_piano.note_on(note, 0.0f, 0.8f);
    sampled_piano.render(left, right);
    modal_piano.note_on(note, 0.0f, 0.8f);
    modal_piano.render(left, right);
    // This happens after rounds 7, 15, 23 and 31, so notes pile up for eight rounds first. One
    // piano is released and the other stopped, which counts both ways of ending notes.
    if (n % 8 == 7) {
      sampler.stop_all();
      sampled_piano.release_all();
      modal_piano.stop_all();
    }
  }
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace synth
