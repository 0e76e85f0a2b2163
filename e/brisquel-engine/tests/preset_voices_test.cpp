// The preview synthesizer with the product's instrument: the built-in presets play
// host notes and the score's clip, the chosen preset is the one that sounds, and the
// audio thread never allocates, whichever preset was chosen last.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "brisquel/service/pluginsynth/preset_voices.h"
#include "brisquel/service/presets/builtin_catalog.h"
#include "engine_fixture.h"
#include "testing/allocation_counter.h"

namespace brisquel {
namespace {

using testing::Block;
using testing::score_of;

constexpr std::size_t kFrames = 512;
constexpr double kBlockSeconds = static_cast<double>(kFrames) / 48000.0;

// Runs host blocks at 120 BPM from position 0 for `seconds`; every sample must be
// finite. Returns each block's peak; `midi` gives the host notes of block b.
template <typename Midi>
std::vector<float> run_blocks(MelodyEngine& e, double seconds, bool host_playing, Midi midi) {
  std::vector<float> peaks;
  Block b(kFrames);
  b.transport.playing = host_playing;
  b.transport.position_valid = true;
  for (std::size_t i = 0; static_cast<double>(i) * kBlockSeconds < seconds; ++i) {
    b.midi_in = midi(i);
    b.transport.position = static_cast<double>(i) * kBlockSeconds * 2.0;
    b.run(e);
    float peak = 0.0f;
    for (std::size_t j = 0; j < kFrames; ++j) {
      EXPECT_TRUE(std::isfinite(b.out_left[j]) && std::isfinite(b.out_right[j])) << i;
      peak = std::max({peak, std::abs(b.out_left[j]), std::abs(b.out_right[j])});
    }
    peaks.push_back(peak);
  }
  return peaks;
}

std::size_t block_at(double seconds) { return static_cast<std::size_t>(seconds / kBlockSeconds); }

// Sounding in the middle of every note; then, once the release has faded, exact
// silence to the end.
void expect_notes_then_silence(const std::vector<float>& peaks,
                               const std::vector<double>& note_middles, double last_end) {
  for (double t : note_middles) EXPECT_GT(peaks[block_at(t)], 1e-3f) << "at " << t << " s";
  std::size_t quiet = block_at(last_end);
  while (quiet < peaks.size() && peaks[quiet] != 0.0f) ++quiet;
  ASSERT_LT(quiet + block_at(0.5), peaks.size()) << "the release never ends";
  for (std::size_t i = quiet; i < peaks.size(); ++i) EXPECT_EQ(peaks[i], 0.0f) << i;
}

TEST(PresetPreview, HostNotesAndTheClipSoundThenFallSilent) {
  {
    SCOPED_TRACE("host MIDI, no score");
    MelodyEngine e(48000);
    e.set_parameter(3, 1.0f);  // preview synth on
    e.set_parameter(4, 0.0f);  // audio thru off: the output is the synth alone
    const std::size_t off_block = block_at(0.4);
    const auto peaks = run_blocks(e, 6.0, false, [&](std::size_t i) {
      std::vector<vst3::HostMidiEvent> midi;
      if (i == 0) midi.push_back(vst3::make_note_on(10, 0, 64, 0.8f));
      if (i == off_block) midi.push_back(vst3::HostMidiEvent{5, 0.0f, 0, 64, false});
      return midi;
    });
    expect_notes_then_silence(peaks, {0.2}, 0.4);
  }
  {
    SCOPED_TRACE("the clip of a score, host playing");
    MelodyEngine e(48000);
    e.set_parameter(3, 1.0f);
    e.set_parameter(4, 0.0f);
    e.apply_command(command::ReplaceScore{score_of(3)});  // 0.4 s notes at 0, 0.5, 1.0 s
    const auto peaks = run_blocks(e, 7.0, true, [](std::size_t) {
      return std::vector<vst3::HostMidiEvent>{};
    });
    expect_notes_then_silence(peaks, {0.2, 0.7, 1.2}, 1.4);
  }
}

// What the preview renders for one held note, and what the catalog's own instrument
// for `id` renders at `rate` scaled by the mix gain: the two must agree sample for
// sample when the preview loaded that preset at that rate.
void expect_plays_preset(PreviewSynth& synth, const PresetCatalog& catalog, const std::string& id,
                         std::uint32_t rate) {
  SCOPED_TRACE(id);
  auto reference = synth::Instrument::build(static_cast<float>(rate), catalog.specs.at(id),
                                            nullptr, false);
  ASSERT_TRUE(reference.has_value());
  std::vector<float> l(kFrames, 0.0f), r(kFrames, 0.0f), rl(kFrames, 0.0f), rr(kFrames, 0.0f);
  const vst3::HostMidiEvent on[] = {vst3::make_note_on(0, 0, 60, 0.8f)};
  synth.render(on, l, r, 1.0f);
  (**reference).note_on(60, 0.0f, 0.8f);
  (**reference).render(rl, rr);
  float peak = 0.0f;
  for (std::size_t i = 0; i < kFrames; ++i) {
    const float want_l = std::clamp(rl[i] * 0.72f, -0.98f, 0.98f);
    const float want_r = std::clamp(rr[i] * 0.72f, -0.98f, 0.98f);
    ASSERT_EQ(l[i], want_l) << i;
    ASSERT_EQ(r[i], want_r) << i;
    peak = std::max(peak, std::abs(l[i]));
  }
  EXPECT_GT(peak, 0.0f);
  const vst3::HostMidiEvent off[] = {vst3::HostMidiEvent{0, 0.0f, 0, 60, false}};
  std::fill(l.begin(), l.end(), 0.0f);
  synth.render(off, l, r, 1.0f);
}

TEST(PresetPreview, TheChosenPresetIsTheOneThatSounds) {
  const PresetCatalog catalog = builtin_catalog();
  PreviewSynth synth(48000);
  EXPECT_EQ(synth.preset_id(), "qvx-unison-lead");
  expect_plays_preset(synth, catalog, "qvx-unison-lead", 48000);

  struct Case {
    std::string asked;
    std::string loaded;
  };
  const Case cases[] = {
      {"  qvx-fm-bell  ", "qvx-fm-bell"},
      {"", "qvx-unison-lead"},
      {"qvx-ladder-bass", "qvx-ladder-bass"},
      {"qvx-no-such-preset", "qvx-unison-lead"},
      {"qvx-mono-lead", "qvx-mono-lead"},
      {std::string(65, 'q'), "qvx-unison-lead"},
      {"QVX-FM-BELL", "qvx-unison-lead"},  // ids are exact
  };
  for (const Case& c : cases) {
    synth.select_preset(c.asked);
    EXPECT_EQ(synth.preset_id(), c.loaded) << c.asked;
    expect_plays_preset(synth, catalog, c.loaded, 48000);
  }

  synth.select_preset("qvx-fm-bell");
  synth.set_sample_rate(500'000);  // rebuilt at the top rate, same preset
  EXPECT_EQ(synth.preset_id(), "qvx-fm-bell");
  expect_plays_preset(synth, catalog, "qvx-fm-bell", 384000);
  synth.set_sample_rate(22050);
  expect_plays_preset(synth, catalog, "qvx-fm-bell", 22050);
}

TEST(PresetPreview, TheAudioThreadAllocatesNothingWhicheverPresetWasChosen) {
  const PresetCatalog catalog = builtin_catalog();
  PreviewSynth synth(48000);
  std::vector<float> l(kFrames), r(kFrames);
  const vst3::HostMidiEvent chord[] = {
      vst3::make_note_on(0, 0, 60, 0.8f), vst3::make_note_on(0, 0, 64, 0.8f),
      vst3::make_note_on(100, 0, 67, 0.8f), vst3::HostMidiEvent{300, 0.0f, 0, 64, false}};
  const vst3::HostMidiEvent release[] = {vst3::HostMidiEvent{0, 0.0f, 0, 60, false},
                                         vst3::HostMidiEvent{0, 0.0f, 0, 67, false}};
  for (const PresetEntry& entry : catalog.entries) {
    SCOPED_TRACE(entry.id);
    synth.select_preset(entry.id);  // built here, off the audio thread
    ASSERT_EQ(synth.preset_id(), entry.id);
    testing_support::AllocationCounter counter;
    synth.render(chord, l, r, 0.8f);
    for (int b = 0; b < 4; ++b) synth.render({}, l, r, 0.8f);
    synth.render(release, l, r, 0.8f);
    synth.render({}, l, r, 0.8f);
    synth.reset();
    synth.render({}, l, r, 0.8f);
    const std::size_t allocations = counter.allocations();
    const std::size_t frees = counter.frees();
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);
  }
}

}  // namespace
}  // namespace brisquel
