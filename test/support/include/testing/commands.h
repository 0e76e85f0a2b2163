#pragma once
// Outside programs run by tests (sox, praat, aubio, …) through /bin/sh.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

struct CommandResult {
  int status = -1;     // as pclose reports it; -1 when the command could not start
  std::string output;  // everything the command wrote to its standard output
};

// Runs `command` through /bin/sh and collects its standard output.
CommandResult run_shell(const std::string& command);

// The standard output of `command`, failing the current test when it cannot start
// or exits nonzero.
std::string checked_output(const std::string& command);

// `path` in single quotes for the shell (a quote inside is closed, escaped, reopened).
std::string shell_quoted(const std::filesystem::path& path);

// Writes `script` into `folder` and runs it with `praat --run`, passing each
// argument quoted; returns Praat's info output (checked like checked_output).
std::string run_praat(const std::filesystem::path& folder, std::string_view script,
                      const std::vector<std::string>& arguments);

// One frame of an outside pitch tracker.
struct PitchEstimate {
  double seconds = 0.0;
  double hz = 0.0;  // 0: unvoiced
};

// Lines of "<seconds> <hz>"; a pitch that is not a positive number (Praat's
// "--undefined--") reads as unvoiced, a line without two words is skipped.
std::vector<PitchEstimate> read_pitch_estimates(const std::string& text);

// Praat's To Pitch of `wav` (its 10 ms frames, autocorrelation between `floor_hz` and
// `ceiling_hz`), run from `folder`.
std::vector<PitchEstimate> praat_pitch(const std::filesystem::path& folder,
                                       const std::filesystem::path& wav, double floor_hz,
                                       double ceiling_hz);

// Writes `name` into `folder` with sox in its repeatable mode: eight bars of 120 BPM
// 44.1 kHz 16-bit drums from 0.25 s on (16.25 s), a decaying 60 Hz burst on the
// beats 1 and 3 and a log-faded noise burst on 2 and 4, in `channels` equal
// channels. Also leaves k.wav, s.wav and bar.wav there. Returns the file's path.
std::filesystem::path sox_drum_pattern(const std::filesystem::path& folder, const std::string& name,
                                       int channels = 1);

}  // namespace testing_support
