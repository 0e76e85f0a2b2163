// Resynthesis checked by an outside pitch tracker: Praat's To Pitch on the
// synthetic vowel raised by 3 semitones in each mode. scripts/setup installs Praat.

#include <gtest/gtest.h>

#include <cmath>

#include "codec/wav_export.h"
#include "pitch/synthesis/render.h"
#include "pitch_test/synthesis_fixtures.h"
#include "testing/commands.h"
#include "testing/temp_dir.h"

namespace pitch {
namespace {

using namespace pitch_test;

TEST(RenderOutside, PraatHearsTheTargetPitchInBothModes) {
  const pcm::AudioBuffer audio = vowel_mono();
  const SourcePitchCurve curve = flat_curve(kVoiced);
  const SourcePitchCurve up = shifted(curve, {12000, 36000}, 3.0);
  const double target_hz = kVowelHz * std::exp2(3.0 / 12.0);
  testing_support::TempDir dir;
  for (RenderMode mode : {RenderMode::Natural, RenderMode::Classic}) {
    SCOPED_TRACE(render_mode_name(mode));
    auto r = render_source(mode, {std::nullopt, audio, curve, up, 0}, pcm::CancelToken());
    ASSERT_TRUE(r) << r.error();
    const auto wav = dir / (std::string(render_mode_name(mode)) + ".wav");
    ASSERT_TRUE(codec::write_wav_export(wav, r->audio));
    // Praat's frames every 10 ms inside the steady part of the raised note.
    int voiced = 0;
    for (const testing_support::PitchEstimate& e :
         testing_support::praat_pitch(dir.path(), wav, 75, 600)) {
      if (e.seconds < 0.3 || e.seconds > 0.7 || e.hz == 0.0) continue;
      ++voiced;
      EXPECT_LT(std::fabs(1200.0 * std::log2(e.hz / target_hz)), 10.0) << e.hz << " Hz";
    }
    EXPECT_GE(voiced, 35);
  }
}

}  // namespace
}  // namespace pitch
