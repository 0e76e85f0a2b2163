#pragma once
// The command line's acceptance smoke test: a one-second stereo test signal is
// written, its waveform overview built and a full-mix export with speed 0.85 and
// pitch +2 made into the given directory, which then holds "mix.wav" and
// "report.json" (schema "tamblin.acceptance-smoke.v1"). Runs on the calling thread.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tamblin {

inline constexpr std::string_view kProgramVersion = "0.2.4";
inline constexpr std::string_view kSmokeSchema = "tamblin.acceptance-smoke.v1";

// The report text (two-space indented JSON, keys in ascending order), or the
// failure text of the first failing step: "acceptance output directory does not
// exist: <path>", or "… is not a directory: <path>" for another kind of file.
// The intermediate ".source-smoke.wav" is removed whether the test passes or fails.
std::expected<std::string, std::string> run_acceptance_smoke(
    const std::filesystem::path& output_dir);

}  // namespace tamblin
