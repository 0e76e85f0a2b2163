/*
 * Drives the export path end to end on a generated signal and leaves a mix and a JSON report in an
 * existing directory. The signal is written to a temporary WAV, its waveform overview goes into a
 * practice session, and the session is exported from that WAV. Steps run in order, and the first
 * that fails ends the run with its message. The report text is also the return value.
 */
#include "tamblin/acceptance_smoke.h"

#include <cmath>
#include <vector>

#include "base/atomic_file.h"
#include "base/json.h"
#include "codec/wav_export.h"
#include "export/temporary_file.h"
#include "tamblin/export_job.h"
#include "tamblin/practice_session.h"
#include "tamblin/waveform_overview.h"

namespace tamblin {

namespace {

namespace fs = std::filesystem;

// The time step in smoke_signal repeats this rate as a literal, so the two have to change
// together.
constexpr std::uint32_t kRate = 44100;

// One second of interleaved stereo, left at even and right at odd indexes. The amplitudes add up
// to at most 0.40 on the left and 0.36 on the right, so the samples stay well inside full scale.
pcm::AudioBuffer smoke_signal() {
  std::vector<float> samples(2 * kRate);
  for (std::uint32_t n = 0; n < kRate; ++n) {
    const float t = static_cast<float>(n) / 44100.0f;
    samples[2 * n] = 0.25f * std::sin(1382.3008f * t) + 0.15f * std::sin(2073.4512f * t);
    samples[2 * n + 1] = 0.22f * std::sin(1382.3008f * t) + 0.14f * std::sin(2764.6016f * t);
  }
  return pcm::AudioBuffer(pcm::ChannelLayout::stereo(), std::move(samples), kRate);
}

}  // namespace

std::expected<std::string, std::string> run_acceptance_smoke(const fs::path& output_dir) {
  std::error_code ec;
  // The overload with an error code does not throw. A missing path or a failed lookup yields a
  // status that is not a directory, which the second check below turns into an error.
  const fs::file_status status = fs::status(output_dir, ec);
  if (fs::exists(status) && !fs::is_directory(status))
    return std::unexpected("acceptance output directory is not a directory: " +
                           output_dir.string());
  if (!fs::is_directory(status))
    return std::unexpected("acceptance output directory does not exist: " + output_dir.string());

  const pcm::AudioBuffer signal = smoke_signal();
  const fs::path source = output_dir / ".source-smoke.wav";
  // The intermediate is never left behind, whichever step fails.
  struct RemoveSource {
    // Refers to the path declared just above, which outlives this guard because locals are
    // destroyed in reverse order.
    const fs::path& path;
    ~RemoveSource() { remove_quietly(path); }
  } remove_source{source};
  if (auto written = codec::write_wav_export(source, signal); !written)
    return std::unexpected(written.error().message());

  const WaveformOverview overview = build_waveform_overview(signal);

  PracticeSession session;
  session.currentAudioPath = source.string();
  session.waveform = overview.points;
  session.overviewLevels = overview.levels;
  session.speedFactor = 0.85;
  session.masterVolume = 0.9f;
  session.pitchShift = 2.0f;

  // The session names its audio by path, so the temporary WAV has to exist until this call
  // returns; the guard deletes it only on leaving the function.
  auto exported = export_mix_blocking(session, ExportRequest{}, output_dir / "mix.wav");
  if (!exported) return std::unexpected(std::move(exported.error()));

  base::json::Value report = base::json::Value::object();
  report.set("exportDurationMs", exported->durationMs);
  report.set("exportFormat", exported->format);
  report.set("product", "tamblin");
  report.set("schema", kSmokeSchema);
  report.set("sourceCount", exported->sourceCount);
  report.set("version", kProgramVersion);
  report.set("waveformPoints", static_cast<std::uint64_t>(overview.points->size()));
  auto text = base::json::write(report, base::json::WriteOptions{.pretty = true});
  if (!text) return std::unexpected(text.error().message);

  // The saved report ends in a newline, the returned text does not.
  if (auto saved = base::write_file_atomically(output_dir / "report.json", *text + "\n"); !saved)
    return std::unexpected(std::move(saved.error().message));
  return *text;
}

}  // namespace tamblin
