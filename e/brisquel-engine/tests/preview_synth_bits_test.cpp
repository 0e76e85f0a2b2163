// The unison presets' sound is pinned: faster forms of the unison step and of the
// oscillators under it must give the same bits. Each case plays notes through the
// built-in catalog's instrument (held chords, a note change, a legato glide) and hashes
// every output sample; the hashes were recorded from the plain per-sample step.

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <vector>

#include "brisquel/service/pluginproc/preview_synth.h"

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
  std::uint64_t h = 1469598103934665603ull;
  const auto add = [&h](float x) {
    const auto v = std::bit_cast<std::uint32_t>(x);
    for (int b = 0; b < 4; ++b) {
      h ^= (v >> (8 * b)) & 0xFF;
      h *= 1099511628211ull;
    }
  };
  for (int b = 0; b < blocks; ++b) {
    std::vector<vst3::HostMidiEvent> events;
    for (const Step& s : k.steps) {
      if (s.block == b) events.push_back(s.event);
    }
    synth.render(events, l, r, 0.78f);
    for (std::size_t i = 0; i < l.size(); ++i) {
      add(l[i]);
      add(r[i]);
    }
  }
  return h;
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

}  // namespace
}  // namespace brisquel
