// The presets' sound is pinned: faster forms of the unison step, the oscillators, the
// filters and the modular runtime under them must give the same bits. Each case plays
// notes through the built-in catalog's instrument (held chords, a note change, a legato
// glide) and hashes every output sample; the hashes were recorded from the plain
// per-sample forms.

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <vector>

#include "brisquel/service/pluginproc/preview_synth.h"
#include "testing/bits_hash.h"

namespace brisquel {
namespace {

struct Step {
  int block;
  vst3::HostMidiEvent event;
};

struct BitsCase {
  const char* preset;
  std::vector<Step> steps;
  std::uint64_t expected;
};

std::uint64_t render_hash(const BitsCase& k, int blocks) {
  PreviewSynth synth(48000);
  synth.select_preset(k.preset);
  std::vector<float> l(512), r(512);
  testing_support::BitsHash hash;
  for (int b = 0; b < blocks; ++b) {
    std::vector<vst3::HostMidiEvent> events;
    for (const Step& s : k.steps) {
      if (s.block == b) events.push_back(s.event);
    }
    synth.render(events, l, r, 0.78f);
    for (std::size_t i = 0; i < l.size(); ++i) {
      hash.add(l[i]);
      hash.add(r[i]);
    }
  }
  return hash.h;
}

TEST(PreviewSynthBits, UnisonPresetsKeepTheirBits) {
  using vst3::make_note_off;
  using vst3::make_note_on;
  const BitsCase cases[] = {
      {"qvx-unison-lead",
       {{0, make_note_on(0, 0, 60, 0.8f)},
        {0, make_note_on(0, 0, 64, 0.8f)},
        {0, make_note_on(0, 0, 67, 0.8f)}},
       0x096e5caeedc69f36},
      {"qvx-unison-lead",
       {{0, make_note_on(17, 0, 48, 0.5f)},
        {2, make_note_on(300, 0, 55, 1.0f)},
        {4, make_note_off(100, 0, 48)},
        {5, make_note_on(0, 0, 72, 0.9f)},
        {7, make_note_off(511, 0, 55)}},
       0x38d68387aee81ef0},
      {"qvx-mono-lead",
       {{0, make_note_on(0, 0, 57, 0.8f)},
        {2, make_note_on(40, 0, 69, 0.8f)},  // legato: glides up an octave
        {4, make_note_off(0, 0, 57)},
        {6, make_note_on(200, 0, 62, 0.6f)},
        {7, make_note_off(0, 0, 69)}},
       0xf1ee1a6a5cf4af7f},
  };
  for (const BitsCase& k : cases) {
    const std::uint64_t h = render_hash(k, 10);
    EXPECT_EQ(h, k.expected) << k.preset;
    if (h != k.expected) {
      std::printf("%s: 0x%016llx\n", k.preset, static_cast<unsigned long long>(h));
    }
  }
}

// The other presets, pinned the same way: a chord whose top note is released and a
// note that starts late, so that attack, sustain and release all pass through each
// preset's filters, oscillators and envelopes.
TEST(PreviewSynthBits, EveryPresetKeepsItsBits) {
  using vst3::make_note_off;
  using vst3::make_note_on;
  const std::vector<Step> notes = {{0, make_note_on(0, 0, 45, 0.9f)},
                                   {0, make_note_on(0, 0, 57, 0.7f)},
                                   {1, make_note_on(100, 0, 64, 0.8f)},
                                   {4, make_note_off(250, 0, 64)},
                                   {6, make_note_on(30, 0, 69, 1.0f)}};
  const BitsCase cases[] = {
      {"qvx-fm-bell", notes, 0xc18d7eac4abbe45f},
      {"qvx-analog-sub", notes, 0x754ce5e5a54b05f3},
      {"qvx-additive", notes, 0x79766f3892c5bf07},
      {"qvx-filter-bank", notes, 0x73302f55d7f55c8f},
      {"qvx-wavetable-pad", notes, 0x6896dcda58ee029f},
      {"qvx-ladder-bass", notes, 0x5a16b890872dfacb},
  };
  for (const BitsCase& k : cases) {
    const std::uint64_t h = render_hash(k, 10);
    EXPECT_EQ(h, k.expected) << k.preset;
    if (h != k.expected) {
      std::printf("%s: 0x%016llx\n", k.preset, static_cast<unsigned long long>(h));
    }
  }
}

}  // namespace
}  // namespace brisquel
