/*
 * Runs outside programs through the shell and turns what they print or write into test data: pitch
 * tracks from Praat and a drum pattern from sox. run_shell captures the output, checked_output
 * adds the expectation of a zero status, and the rest build on that. A failed command marks the
 * test as failed but does not stop the caller, which goes on with the output it got.
 */
#include "testing/commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace testing_support {

CommandResult run_shell(const std::string& command) {
  CommandResult result;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  // pclose waits for the command and gives a wait status, not the bare exit code: exit 1 shows as
  // 256 on Linux, while success is still 0.
  result.status = ::pclose(pipe);
  return result;
}

std::string checked_output(const std::string& command) {
  CommandResult result = run_shell(command);
  EXPECT_EQ(result.status, 0) << command;
  return std::move(result.output);
}

std::string shell_quoted(const std::filesystem::path& path) {
  std::string quoted = "'";
  for (char c : path.string()) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the string is closed, an escaped quote
      // added and a new string opened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string run_praat(const std::filesystem::path& folder, std::string_view script,
                      const std::vector<std::string>& arguments) {
  // Shared by all calls in the process, so two scripts in one folder get different names,
  // script0.praat and script1.praat.
  static std::atomic<int> written{0};
  const std::filesystem::path file = folder / ("script" + std::to_string(written++) + ".praat");
  {
    // The inner scope closes the stream, and so flushes the script, before Praat reads it.
    std::ofstream out(file, std::ios::binary);
    out << script;
    EXPECT_TRUE(out.good()) << "cannot write " << file;
  }
  // Praat keeps its preferences under $HOME; a test's run of it keeps them in its folder.
  std::string command = "HOME=" + shell_quoted(folder) + " praat --run " + shell_quoted(file);
  for (const std::string& argument : arguments) command += " " + shell_quoted(argument);
  return checked_output(command + " 2>/dev/null");
}

std::vector<PitchEstimate> read_pitch_estimates(const std::string& text) {
  std::vector<PitchEstimate> out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string t, f;
    if (!(words >> t >> f)) continue;
    PitchEstimate e;
    e.seconds = std::stod(t);
    // A frame without pitch prints a word instead of a number. It keeps its time and gets 0 Hz, so
    // the frames stay complete.
    try {
      e.hz = std::stod(f);
    } catch (const std::exception&) {
      e.hz = 0.0;
    }
    // stod also accepts "nan" and "inf"; the negated comparison catches NaN, which compares false
    // with everything.
    if (!(e.hz > 0.0) || !std::isfinite(e.hz)) e.hz = 0.0;
    out.push_back(e);
  }
  return out;
}

std::vector<PitchEstimate> praat_pitch(const std::filesystem::path& folder,
                                       const std::filesystem::path& wav, double floor_hz,
                                       double ceiling_hz) {
  std::ostringstream script;
  script << "form Pitch\n  sentence file\nendform\n"
            "Read from file: file$\n"
            "To Pitch: 0.0, "
         << floor_hz << ", " << ceiling_hz
         << "\n"
            "n = Get number of frames\n"
            "for i to n\n"
            "  t = Get time from frame number: i\n"
            "  hz = Get value in frame: i, \"Hertz\"\n"
            "  appendInfoLine: fixed$(t, 6), \" \", fixed$(hz, 4)\n"
            "endfor\n";
  return read_pitch_estimates(run_praat(folder, script.str(), {wav.string()}));
}

std::filesystem::path sox_drum_pattern(const std::filesystem::path& folder, const std::string& name,
                                       int channels) {
  const auto in = [&](const std::string& file) { return shell_quoted(folder / file); };
  // -R makes sox's random numbers repeat, so the noise is the same in each run. Both hits are
  // padded to 0.5 s (0.25 + 0.25 and 0.15 + 0.35), so a bar lasts 1 s.
  checked_output("sox -R -n -r 44100 -c 1 -b 16 " + in("k.wav") +
                 " synth 0.25 sine 60 vol 0.9 fade q 0.001 0.25 0.2 pad 0 0.25");
  checked_output("sox -R -n -r 44100 -c 1 -b 16 " + in("s.wav") +
                 " synth 0.15 whitenoise vol 0.5 fade l 0.001 0.15 0.149 pad 0 0.35");
  checked_output("sox -R " + in("k.wav") + " " + in("s.wav") + " " + in("bar.wav"));
  const std::string layout = channels == 1 ? "" : " -c " + std::to_string(channels);
  // The bar plus 15 repeats gives 16 s, after 0.25 s of leading silence.
  checked_output("sox -R " + in("bar.wav") + layout + " " + in(name) + " repeat 15 pad 0.25");
  return folder / name;
}

}  // namespace testing_support
