/*
 * Runs a set of audio processors inside one allocation-counting window and requires that nothing
 * is allocated or freed there. Setup comes first, because construction and prepare may allocate;
 * then the same noise goes through the processors in blocks of several sizes, followed by new
 * settings and resets. Only the two counts are checked, not the sound.
 */
#include <gtest/gtest.h>

#include <limits>
#include <span>
#include <vector>

#include "fx/de_esser.h"
#include "fx/drive_stage.h"
#include "fx/exciter.h"
#include "fx/limiter.h"
#include "fx/noise_gate.h"
#include "fx/peak_compressor.h"
#include "fx/tone_equalizer.h"
#include "testing/allocation_counter.h"
#include "testing/signals.h"

using namespace fx;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Everything a chain does on the audio thread once its processors are built and
// prepared for 1024 frames: blocks of up to 1024, new settings, resets.
TEST(Processors, PreparedProcessingAndResetsAllocateNothing) {
  const float rate = 48000.0f;
  ToneEqualizer eq = build_tone_equalizer({80, 16000, 160, 2, 2800, 3, 1.2f, 7500, 2}, rate);
  std::vector<DriveStage> drives;
  // Every pairing of curves 0 to 6 with oversampling 0 to 2 gets its own stage, 21 in all, stored
  // so that index = 3 * curve + oversampling.
  for (std::uint8_t curve = 0; curve <= 6; ++curve) {
    for (std::uint8_t oversampling = 0; oversampling <= 2; ++oversampling) {
      DriveSettings s{12, 0.1f, 0.4f, 2600, 10, 1, 3, 750, curve, oversampling};
      drives.emplace_back(rate, s).prepare(1024);
    }
  }
  NoiseGate gate(rate);
  DeEsser de_esser(rate, 6500.0f);
  PeakLimiter limiter(rate, 0.95f, 60.0f);
  PeakCompressor compressor(rate, -18.0f, 2.5f, 10.0f, 90.0f);
  Exciter exciter(rate);
  exciter.prepare(1024);
  const auto input = testing_support::noise(1024, 6, 4.0);
  std::vector<float> block(1024);

  testing_support::AllocationCounter counter;
  // Going back to 1024 after 1 and 517 would catch a processor that shrank its storage for a short
  // block and had to grow it again.
  for (std::size_t frames : {1024u, 1u, 517u, 1024u}) {
    const std::span<float> part(block.data(), frames);
    for (auto& d : drives) {
      // Processing is in place, so the input is copied again for each stage; otherwise one stage
      // would feed the next.
      std::copy_n(input.begin(), frames, block.begin());
      d.process(part);
    }
    std::copy_n(input.begin(), frames, block.begin());
    gate.process(part);
    exciter.process(part, 0.4f, 0.2f, 0.6f);
    for (std::size_t i = 0; i < frames; ++i) {
      float l = de_esser.process(eq.process(block[i])), r = -l;
      compressor.process(l, r);
      limiter.process(l, r);
      block[i] = l;
    }
  }
  DriveSettings drive_settings{kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, 9, 9};
  // Index 4 is curve 1 with oversampling 1. The new settings carry 9 for both, beyond the ranges
  // built above, and NaN elsewhere.
  drives[4].configure(drive_settings);
  GateSettings gate_settings{kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN};
  gate.configure(gate_settings);
  LimiterSettings limiter_settings{kNaN, kNaN, kNaN, kNaN};
  limiter.configure(limiter_settings);
  de_esser.set_frequency(7000.0f);
  compressor.set_makeup_db(3.0f);
  eq.reset();
  for (auto& d : drives) d.reset();
  gate.reset();
  de_esser.reset();
  limiter.reset();
  compressor.reset();
  exciter.reset(0.4f, 0.2f);
  counter.pause();
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_EQ(counter.frees(), 0u);
}

}  // namespace
