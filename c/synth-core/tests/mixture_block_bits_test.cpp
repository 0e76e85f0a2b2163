// The general mixture method's rows are pinned: faster forms of its steps must give the
// same bits. Each case hashes every bound, midpoint and radius of a block's 32 rows
// together with the block's work counters; the hashes were recorded from the plain
// step-by-step forms. Cases without an anchor (curve 0 unbounded) keep the block off the
// derivative-anchor route.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "synth/phase_reconstruction/integration/mixture_completion.h"
#include "synth/wavetable/mixture.h"
#include "synth/wavetable/rate_plan.h"
#include "testing/bits_hash.h"

namespace synth {
namespace {

using dsp::Enclosure;
constexpr double kRate = 48000.0;

// `frames` frames of 256 samples, each the first `harmonics` harmonics at 1/h, frame i
// scaled by 1 - 0.15 i.
std::shared_ptr<const WavetableMixture> table(int harmonics, int frames) {
  // With five frames the scales are 1, 0.85, 0.7, 0.55 and 0.4, so a morph between neighbours
  // changes the level as well as the position.
  WavetableBank bank;
  bank.id = 17;
  for (int i = 0; i < frames; ++i) {
    std::vector<float> f(256);
    for (int j = 0; j < 256; ++j) {
      double v = 0.0;
      for (int h = 1; h <= harmonics; ++h) v += std::sin(2 * M_PI * h * j / 256.0) / h;
      f[j] = static_cast<float>(v * (1.0 - 0.15 * i));
    }
    bank.frames.push_back(std::move(f));
  }
  auto bound = ReconstructionBound::compute(
      PreparedReconstruction::build(*ReconstructionShape::plan(bank), std::nullopt));
  return *WavetableMixture::prepare(*bound);
}

// The first two rows differ only in vector_kernels and share one hash: the scalar and vector
// kernels must agree to the bit.
struct BitsCase {
  const char* name;
  int harmonics, frames;
  double frequency, start, position;
  bool glide;
  bool vector_kernels;
  bool anchored;
  std::uint64_t expected;
};

TEST(MixtureBlockBits, RowsAndCountersKeepTheirBits) {
  const BitsCase cases[] = {
      {"sine 440 Hz", 1, 1, 440.0, 0.3, 0.0, false, true, false, 0xdae88dda74bd3e3a},
      {"sine 440 Hz, scalar kernels", 1, 1, 440.0, 0.3, 0.0, false, false, false,
       0xdae88dda74bd3e3a},
      {"sine 3 Hz (reader route)", 1, 1, 3.0, 0.3, 0.0, false, true, false, 0xa044b00e9bdb3d9e},
      {"24 harmonics gliding", 24, 1, 440.0, -0.2, 0.0, true, true, false, 0x7be1d0fafc9f801d},
      {"five frames morphing, gliding", 24, 5, 440.0, 0.45, 0.3, true, true, false,
       0xb17285d2cdf315e5},
      {"three frames at 2 kHz", 6, 3, 2000.0, 0.1, 0.7, false, true, false, 0x9413ebcb96218f2e},
      {"three frames at 2 kHz, anchored at 0", 6, 3, 2000.0, 0.1, 0.7, false, true, true,
       0x26e2ad49fb9fa1a7},
  };
  for (const BitsCase& c : cases) {
    const MixtureRatePlan plan =
        *MixtureRatePlan::bind(table(c.harmonics, c.frames), kRate, 7, 7 * 32, std::nullopt);
    MixtureIntegrationRequest r;
    r.geometry = &plan;
    r.controls.phase.has_samples = true;
    r.controls.phase.coefficients[0] = Enclosure::point(c.start);
    // Phase is in cycles and the curve's variable runs from 0 to 1 over the 32 samples of a block,
    // so this is the advance per block: 32 * 440 / 48000, about 0.293 cycles.
    r.controls.phase.coefficients[1] = Enclosure::point(32.0 * c.frequency / kRate);
    ControlCurve frequency = ControlCurve::constant_of(Enclosure::point(c.frequency));
    if (c.glide) {
      // The frequency rises by 6 % over the block, from 440 to 466.4 Hz. Its integral adds half of
      // that rise as the square term, 0.0088 cycles at 440 Hz. Phase and frequency curves describe
      // the same motion, so change both together.
      r.controls.phase.coefficients[2] = Enclosure::point(0.5 * 32.0 * 0.06 * c.frequency / kRate);
      frequency.has_samples = true;
      frequency.coefficients[0] = Enclosure::point(c.frequency);
      frequency.coefficients[1] = Enclosure::point(0.06 * c.frequency);
    }
    r.controls.curves[0] =
        ControlCurve::constant_of(c.anchored ? Enclosure{0.0, 0.0} : Enclosure::whole());
    r.controls.curves[1] = ControlCurve::constant_of({1.0, 1.0});
    r.controls.curves[2] = frequency;
    r.controls.curves[3] = ControlCurve::constant_of(Enclosure::point(c.position));
    r.controls.scale = {1.0, 1.0};
    r.limits = {1e-6, 0.5, 4000000, 4000000, 256, 52};
    r.vector_kernels = c.vector_kernels;
    // Fresh for every case, so the hashed counters belong to this block alone.
    PhaseMixtureWork work;
    const auto block = run_mixture_integration(r, work);
    // Must stop the test on failure, because the block is dereferenced below.
    ASSERT_TRUE(block) << c.name << ": " << block.error().display();
    testing_support::BitsHash f;
    // Each row feeds 33 values in a fixed order: lower, upper, midpoint and radius for eight
    // channels, then the panel count. The recorded hashes belong to this sequence, so adding or
    // leaving out a value means recording them again.
    for (const MixtureIntervalResult& row : block->intervals) {
      for (int k = 0; k < 8; ++k) {
        f.add(row.channels[k].lower);
        f.add(row.channels[k].upper);
        f.add(row.midpoints[k]);
        f.add(row.radii[k]);
      }
      f.add(std::uint64_t{row.panels});
    }
    // The counters pin the route as well as the result: a form that gives equal rows but falls
    // back more often still fails.
    for (std::uint32_t v :
         {work.candidate_panels, work.stable_panels, work.boundary_panels, work.component_attempts,
          work.taylor_completion_attempts, work.taylor_completion_failures,
          work.reader_polynomial_admitted_panels, work.reader_polynomial_fallbacks}) {
      f.add(std::uint64_t{v});
    }
    // Prints the new hash in hex, the form used in the table above.
    EXPECT_EQ(f.h, c.expected) << c.name << std::hex << ": 0x" << f.h;
  }
}

}  // namespace
}  // namespace synth
