// The presets' sound within -100 dB of a committed reference. Where the platform math
// library's last bits may differ (the vector forms of tanh, exp, expm1 and sin chosen by
// the processor's features), the recorded hashes pin one road only; this test pins the
// sound on every road. Each reference holds every 16th frame of both channels of eight
// blocks (binary32, little-endian), rendered from the scalar forms.
//
// BRISQUEL_RECORD_REFERENCE_RENDERS=1 writes the references again instead of comparing.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "brisquel/service/pluginproc/preview_synth.h"

namespace brisquel {
namespace {

constexpr int kBlocks = 8;
constexpr std::size_t kFrames = 512;
constexpr std::size_t kStride = 16;

struct Step {
  int block;
  vst3::HostMidiEvent event;
};

// A chord whose top note is released and a note that starts late: attack, sustain and
// release pass through every preset's oscillators, filters and envelopes.
std::vector<float> render_decimated(const char* preset) {
  using vst3::make_note_off;
  using vst3::make_note_on;
  const Step steps[] = {{0, make_note_on(0, 0, 45, 0.9f)},
                        {0, make_note_on(0, 0, 57, 0.7f)},
                        {1, make_note_on(100, 0, 64, 0.8f)},
                        {4, make_note_off(250, 0, 64)},
                        {6, make_note_on(30, 0, 69, 1.0f)}};
  PreviewSynth synth(48000);
  synth.select_preset(preset);
  std::vector<float> l(kFrames), r(kFrames), out;
  for (int b = 0; b < kBlocks; ++b) {
    std::vector<vst3::HostMidiEvent> events;
    for (const Step& s : steps) {
      if (s.block == b) events.push_back(s.event);
    }
    synth.render(events, l, r, 0.78f);
    for (std::size_t i = 0; i < kFrames; i += kStride) {
      out.push_back(l[i]);
      out.push_back(r[i]);
    }
  }
  return out;
}

std::filesystem::path reference_path(const char* preset) {
  return std::filesystem::path(BRISQUEL_SOURCE_ROOT) / "e/brisquel-engine/tests/data" /
         "reference_renders" / (std::string(preset) + ".f32");
}

std::vector<float> read_reference(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<float> out;
  std::uint32_t word = 0;
  unsigned char bytes[4];
  while (in.read(reinterpret_cast<char*>(bytes), 4)) {
    word = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::uint32_t{bytes[3]} << 24);
    out.push_back(std::bit_cast<float>(word));
  }
  return out;
}

void write_reference(const std::filesystem::path& path, const std::vector<float>& samples) {
  std::filesystem::create_directories(path.parent_path());
  const std::filesystem::path temp = path.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    for (float x : samples) {
      const std::uint32_t w = std::bit_cast<std::uint32_t>(x);
      const char bytes[4] = {static_cast<char>(w), static_cast<char>(w >> 8),
                             static_cast<char>(w >> 16), static_cast<char>(w >> 24)};
      out.write(bytes, 4);
    }
  }
  std::filesystem::rename(temp, path);
}

// 10 log10 of the difference's energy over the reference's: -inf when equal.
double difference_db(const std::vector<float>& now, const std::vector<float>& reference) {
  double error = 0.0, level = 0.0;
  for (std::size_t i = 0; i < reference.size(); ++i) {
    const double d = static_cast<double>(now[i]) - reference[i];
    error += d * d;
    level += static_cast<double>(reference[i]) * reference[i];
  }
  return 10.0 * std::log10(error / level);
}

TEST(PreviewSynthReference, EveryPresetStaysWithinMinus100DbOfItsReference) {
  const char* presets[] = {"qvx-fm-bell",     "qvx-analog-sub",    "qvx-additive",
                           "qvx-filter-bank", "qvx-wavetable-pad", "qvx-ladder-bass",
                           "qvx-unison-lead", "qvx-mono-lead"};
  const bool record = std::getenv("BRISQUEL_RECORD_REFERENCE_RENDERS") != nullptr;
  for (const char* preset : presets) {
    const std::vector<float> now = render_decimated(preset);
    if (record) {
      write_reference(reference_path(preset), now);
      continue;
    }
    const std::vector<float> reference = read_reference(reference_path(preset));
    ASSERT_EQ(reference.size(), now.size()) << preset << ": reference missing or short";
    double level = 0.0;
    for (float x : reference) level += static_cast<double>(x) * x;
    ASSERT_GT(level, 0.0) << preset << ": silent reference";
    const double db = difference_db(now, reference);
    EXPECT_LT(db, -100.0) << preset;
    std::printf("%s: %.1f dB\n", preset, db);
  }
}

// The measure itself: a copy is -inf, one sample moved by 1e-5 of the level is caught.
TEST(PreviewSynthReference, DifferenceMeasureCatchesASmallChange) {
  std::vector<float> reference(512);
  for (std::size_t i = 0; i < reference.size(); ++i) reference[i] = std::sin(0.05f * i);
  EXPECT_EQ(difference_db(reference, reference), -INFINITY);
  std::vector<float> moved = reference;
  moved[100] += 0.01f;  // energy ratio 1e-4 / 256: about -64 dB
  EXPECT_GT(difference_db(moved, reference), -100.0);
}

}  // namespace
}  // namespace brisquel
