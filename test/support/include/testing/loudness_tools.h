#pragma once
// Loudness readings of a WAV file by outside meters (ffmpeg's ebur128 filter and
// bs1770gain), for tests that check our meters against them.

#include <filesystem>
#include <string>

namespace testing_support {

// The number in the first group of `pattern` found in `text` (a failed
// expectation and NaN when it is not there).
double number_after(const std::string& text, const std::string& pattern);

struct OutsideLoudness {
  double integrated;  // LUFS
  double true_peak;   // dBTP
};

// ffmpeg -af ebur128=peak=true: the summary's I and true peak.
OutsideLoudness ffmpeg_loudness(const std::filesystem::path& file);
// bs1770gain --suppress-progress -it: integrated loudness and true peak.
OutsideLoudness bs1770gain_loudness(const std::filesystem::path& file);
// Whether bs1770gain is on the PATH.
bool have_bs1770gain();

}  // namespace testing_support
