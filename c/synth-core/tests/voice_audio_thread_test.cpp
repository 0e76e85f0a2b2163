// Note starts, retuning, sanitizing and voice rendering run on the audio thread: none of
// them may allocate.

#include <gtest/gtest.h>

#include <vector>

#include "synth/fm_voice.h"
#include "synth/instrument_controls.h"
#include "synth/modal_piano.h"
#include "testing/allocation_counter.h"

namespace synth {
namespace {

TEST(VoiceAudioThread, StartsRendersAndRetunesDoNotAllocate) {
  FmVoice fm(48000.0f);
  PianoVoice piano = PianoVoice::create(48000.0f, PianoSettings{});
  std::vector<float> left(512, 0.0f), right(512, 0.0f);
  const std::vector<float> table{0.0f, 1.0f, 0.5f, -1.0f};
  FmParams fm_params;
  fm_params.algorithm = 2;

  // Starts after the voices, buffers and table exist, so that their own allocations are not
  // counted.
  testing_support::AllocationCounter counter;
  float sink = 0.0f;
  for (int n = 0; n < 128; ++n) {
    fm.apply_params(fm_params.sanitized());
    fm.start(static_cast<std::uint8_t>(n), 3.0f, 0.7f);
    fm.render(left, right);
    if (n % 16 == 0) fm.release();
    // Each multiple of 32 is also one of 16, so here the fade begins on a voice that was released
    // just before.
    if (n % 32 == 0) fm.begin_stop_fade();
    // retune takes no arguments, so the note and velocity have to be stored first.
    piano.modal->note = static_cast<std::uint8_t>(n);
    piano.modal->velocity = 0.6f;
    piano.modal->retune();
    // Adding up the results uses every returned value. The read position climbs to about 47, far
    // past the four-entry table, so positions beyond its end are covered too.
    sink += SubtractiveParams{}.sanitized(44100.0f).cutoff_hz + AdditiveParams{}.sanitized().level +
            SamplerSettings{}.sanitized(1000).output_gain + piano.level.advance(64) +
            catmull_rom_sample(table, n * 0.37);
  }
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_GT(sink, 0.0f);
}

}  // namespace
}  // namespace synth
