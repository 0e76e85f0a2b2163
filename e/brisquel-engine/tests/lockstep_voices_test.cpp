// Voices of one program render frame by frame together, their ladder filters solved across
// voices: every voice must sound bit for bit as it does alone. A chord of N notes is
// compared with N instruments that each play one of its notes, their blocks added in the
// order the voices add theirs, on both roads of the vector math; one note is released
// part-way, and at the end every voice's quick fade ends it inside a block.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "brisquel/service/pluginsynth/preset_voices.h"
#include "brisquel/service/presets/builtin_catalog.h"
#include "filter/vector_math.h"

namespace brisquel {
namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kFrames = 512;
constexpr int kBlocks = 12;
constexpr int kReleaseBlock = 4;
constexpr int kStopBlock = 10;  // every voice's quick fade
constexpr std::uint8_t kNotes[8] = {33, 45, 52, 40, 57, 36, 48, 43};

struct Rendered {
  std::vector<float> left, right;
};

// Blocks of `notes` on one instrument of the ladder preset: note 1 (when there is one) is
// released at kReleaseBlock, and all sound stops at kStopBlock.
Rendered render(const PresetCatalog& catalog, const std::string& id,
                const std::vector<std::uint8_t>& notes, bool has_released_note) {
  BuiltPreviewInstrument built = build_instrument(catalog, id, kRate);
  synth::Instrument& instrument = *built.instrument;
  for (std::uint8_t n : notes) instrument.note_on(n, 0.0f, 0.5f + 0.05f * (n % 7));
  Rendered out;
  std::vector<float> left(kFrames), right(kFrames);
  for (int b = 0; b < kBlocks; ++b) {
    if (b == kReleaseBlock && has_released_note) instrument.note_off(kNotes[1]);
    if (b == kStopBlock) instrument.stop_all();
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    instrument.render(left, right);
    out.left.insert(out.left.end(), left.begin(), left.end());
    out.right.insert(out.right.end(), right.begin(), right.end());
  }
  return out;
}

TEST(LockstepVoices, LadderVoicesTogetherKeepTheBitsOfEachVoiceAlone) {
  const PresetCatalog catalog = builtin_catalog();
  std::string id;
  for (const auto& e : catalog.entries) {
    if (e.name == "Ladder Synth Bass") id = e.id;
  }
  ASSERT_FALSE(id.empty());
  int roads = 0;
  for (const bool wide : {true, false}) {
    if (!filter::choose_vector_math_road(wide)) continue;
    ++roads;
    for (const std::size_t voices : {1u, 3u, 4u, 5u, 8u}) {
      const std::vector<std::uint8_t> chord(kNotes, kNotes + voices);
      const Rendered together = render(catalog, id, chord, voices > 1);
      std::vector<float> left(together.left.size(), 0.0f), right(together.right.size(), 0.0f);
      for (std::size_t v = 0; v < voices; ++v) {
        const Rendered alone = render(catalog, id, {kNotes[v]}, v == 1);
        for (std::size_t i = 0; i < left.size(); ++i) {
          left[i] += alone.left[i];
          right[i] += alone.right[i];
        }
      }
      float peak = 0.0f;
      for (std::size_t i = 0; i < left.size(); ++i) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(together.left[i]),
                  std::bit_cast<std::uint32_t>(left[i]))
            << "wide " << wide << ", " << voices << " voices, frame " << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(together.right[i]),
                  std::bit_cast<std::uint32_t>(right[i]))
            << "wide " << wide << ", " << voices << " voices, frame " << i;
        peak = std::max(peak, std::abs(left[i]));
      }
      EXPECT_GT(peak, 1e-3f) << voices;
    }
  }
  filter::choose_vector_math_road(true);
  EXPECT_GT(roads, 0);
}

}  // namespace
}  // namespace brisquel
