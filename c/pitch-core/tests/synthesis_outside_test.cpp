// Resynthesis checked by an outside pitch tracker: Praat's To Pitch on the
// synthetic vowel raised by 3 semitones in each mode. scripts/setup installs Praat.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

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
    const std::string out = testing_support::run_praat(dir.path(),
                                                       "form Pitch\n  sentence file\nendform\n"
                                                       "Read from file: file$\n"
                                                       "To Pitch: 0, 75, 600\n"
                                                       "n = Get number of frames\n"
                                                       "for i to n\n"
                                                       "  t = Get time from frame number: i\n"
                                                       "  if t >= 0.3 and t <= 0.7\n"
                                                       "    hz = Get value in frame: i, \"Hertz\"\n"
                                                       "    appendInfoLine: fixed$(hz, 4)\n"
                                                       "  endif\n"
                                                       "endfor\n",
                                                       {wav.string()});
    std::istringstream lines(out);
    std::string line;
    int voiced = 0;
    while (std::getline(lines, line)) {
      double hz = 0.0;
      try {
        hz = std::stod(line);
      } catch (const std::exception&) {
        continue;  // "--undefined--"
      }
      ++voiced;
      EXPECT_LT(std::fabs(1200.0 * std::log2(hz / target_hz)), 10.0) << hz << " Hz";
    }
    EXPECT_GE(voiced, 35);
  }
}

}  // namespace
}  // namespace pitch
