// A voice the pool resets (its sound ended, or it is taken for another note) plays its next
// note as a voice just built does: the Ladder Synth Bass keeps its ladder's memory in
// binary64, and none of the last note's filter state may reach the next one.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "brisquel/service/presets/builtin_catalog.h"
#include "synth/modular_instrument.h"
#include "synth/modular_voice.h"

namespace brisquel {
namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kFrames = 4096;

std::vector<float> frames_of(synth::ModularVoice& voice, std::size_t n) {
  std::vector<float> left(n, 0.0f), right(n, 0.0f);
  voice.render(left, right);
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

TEST(PresetVoiceReset, TheLadderSynthBassPlaysItsNextNoteAsAFreshVoice) {
  const PresetCatalog catalog = builtin_catalog();
  std::string id;
  for (const auto& e : catalog.entries) {
    if (e.name == "Ladder Synth Bass") id = e.id;
  }
  ASSERT_FALSE(id.empty());
  const auto spec = catalog.specs.find(id);
  ASSERT_NE(spec, catalog.specs.end());
  ASSERT_NE(spec->second.program, nullptr);
  auto live_instrument = synth::ModularInstrument::build(spec->second.program->clone(), kRate, 1);
  auto fresh_instrument = synth::ModularInstrument::build(spec->second.program->clone(), kRate, 1);
  ASSERT_NE(live_instrument, nullptr);
  ASSERT_NE(fresh_instrument, nullptr);
  synth::ModularVoice& live = live_instrument->bank().voice(0);
  synth::ModularVoice& fresh = fresh_instrument->bank().voice(0);
  ASSERT_TRUE(std::any_of(live.nodes().begin(), live.nodes().end(), [](const auto& n) {
    return std::holds_alternative<synth::PreciseLadderAdapter>(n.runtime);
  }));

  live.start_note(33, 0.0f, 0.9f, std::nullopt);
  (void)frames_of(live, kFrames);
  live.reset();
  live.start_note(45, 0.0f, 0.7f, std::nullopt);
  fresh.start_note(45, 0.0f, 0.7f, std::nullopt);
  const std::vector<float> got = frames_of(live, kFrames);
  const std::vector<float> want = frames_of(fresh, kFrames);

  float peak = 0.0f;
  for (std::size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want[i]))
        << "frame " << i << ": " << got[i] << " against " << want[i];
    peak = std::max(peak, std::abs(want[i]));
  }
  EXPECT_GT(peak, 0.01f);
}

}  // namespace
}  // namespace brisquel
