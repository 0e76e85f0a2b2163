// The formant shifter against an outside analyser: Praat's Burg formant tracker
// and its pitch tracker on a synthetic vowel shifted by +3 semitones. scripts/setup
// installs Praat.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "codec/wav_export.h"
#include "fx/formant/plan.h"
#include "testing/commands.h"
#include "testing/signals.h"
#include "testing/temp_dir.h"

namespace fx {
namespace {

struct Analysis {
  double f1 = 0, f2 = 0, pitch = 0;  // Hz, means over the steady middle
};

// Praat's mean F1, F2 and pitch between 0.2 s and 1.3 s of a WAV file. The vowel
// has exactly two resonances, so Burg's analysis is asked for two formants (below
// 3000 Hz, which the shifted second one stays under); a higher order splits them
// into spurious pairs.
Analysis praat_analysis(const std::filesystem::path& wav, const std::filesystem::path& folder) {
  const std::string out = testing_support::run_praat(
      folder,
      "form Analyse\n  sentence file\nendform\n"
      "sound = Read from file: file$\n"
      "formant = To Formant (burg): 0, 2, 3000, 0.025, 50\n"
      "f1 = Get mean: 1, 0.2, 1.3, \"hertz\"\n"
      "f2 = Get mean: 2, 0.2, 1.3, \"hertz\"\n"
      "selectObject: sound\n"
      "pitch = To Pitch: 0, 75, 600\n"
      "f0 = Get mean: 0.2, 1.3, \"Hertz\"\n"
      "appendInfoLine: fixed$(f1, 3), \" \", fixed$(f2, 3), \" \", fixed$(f0, 4)\n",
      {wav.string()});
  Analysis a;
  std::istringstream words(out);
  EXPECT_TRUE(words >> a.f1 >> a.f2 >> a.pitch) << out;
  return a;
}

TEST(FormantShiftOutside, PraatSeesTheFormantsRiseAndThePitchStay) {
  constexpr std::uint32_t kRate = 48000;
  const pcm::AudioBuffer vowel(pcm::ChannelLayout::mono(),
                               testing_support::vowel(kRate, 72000, 150.0, 800.0, 1400.0), kRate);
  const FormantPlan plan = *FormantPlan::create(kRate);
  auto shifted =
      plan.apply(vowel, 0, vowel.frames(), 0, vowel.frames(),
                 FormantSettingsSource::constant({3.0f, 0.0f, 0.0f}), pcm::CancelToken());
  ASSERT_TRUE(shifted) << shifted.error();

  testing_support::TempDir dir;
  ASSERT_TRUE(codec::write_wav_export(dir / "vowel.wav", vowel));
  ASSERT_TRUE(codec::write_wav_export(dir / "shifted.wav", *shifted));
  const Analysis before = praat_analysis(dir / "vowel.wav", dir.path());
  const Analysis after = praat_analysis(dir / "shifted.wav", dir.path());

  const double ratio = std::exp2(3.0 / 12.0);
  EXPECT_NEAR(after.f1 / before.f1, ratio, 0.1 * ratio) << before.f1 << " -> " << after.f1;
  EXPECT_NEAR(after.f2 / before.f2, ratio, 0.1 * ratio) << before.f2 << " -> " << after.f2;
  EXPECT_LT(std::fabs(1200.0 * std::log2(after.pitch / before.pitch)), 5.0)
      << before.pitch << " -> " << after.pitch;
}

}  // namespace
}  // namespace fx
