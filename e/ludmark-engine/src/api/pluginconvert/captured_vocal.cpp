/*
 * Saves a recorded mono take as a stereo float WAV in a per-user cache folder and passes that file
 * to the vocal import. The folder is created and checked on each write, before any audio is
 * copied. Failures travel up as plain text.
 */
#include "ludmark/api/pluginconvert/captured_vocal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "base/user_dirs.h"
#include "ludmark/api/delivery/delivery.h"
#include "ludmark/api/pluginoutput/analysis_jobs.h"

namespace ludmark {

namespace {

// Shared by the whole process; together with the process id it keeps file names apart, so the
// first take of process 4242 becomes captured-vocal-4242-0.wav.
std::atomic<std::uint64_t> captures{0};

std::unexpected<std::string> dir_failure(const std::string& why) {
  return std::unexpected("Failed creating plugin cache dir: " + why);
}

}  // namespace

std::expected<std::filesystem::path, std::string> captured_vocal_dir() {
  const auto cache = base::xdg_base_dir("XDG_CACHE_HOME", ".cache");
  if (!cache) return dir_failure("no cache folder (neither XDG_CACHE_HOME nor HOME is set)");
  const std::filesystem::path dir = *cache / "orvath-ludmark-plugin";
  std::error_code ec;
  // Only the parent is made here. The last folder comes from mkdir below, so that it has its
  // owner-only mode from the moment it exists.
  std::filesystem::create_directories(*cache, ec);
  if (ec) return dir_failure(ec.message());
  // An existing folder is the normal case after the first take; the checks below decide whether it
  // can be used.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return dir_failure(std::strerror(errno));
  struct stat info {};
  // lstat does not follow a symbolic link, so a link at this path fails the folder test even when
  // it points to a folder.
  if (::lstat(dir.c_str(), &info) != 0) return dir_failure(std::strerror(errno));
  if (!S_ISDIR(info.st_mode)) return dir_failure(dir.string() + " is not a folder");
  if (info.st_uid != ::geteuid()) return dir_failure(dir.string() + " belongs to another user");
  // Mode 0755 passes, 0775 does not.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return dir_failure(dir.string() + " is writable by other users");
  return dir;
}

std::expected<std::filesystem::path, std::string> write_captured_vocal(
    const RenderRuntime& runtime, std::span<const float> samples, std::uint32_t rate,
    const pcm::CancelToken& cancel) {
  // Tested first, so an empty take creates nothing on disk.
  if (samples.empty()) return std::unexpected(std::string(kEmptyTakeText));
  auto dir = captured_vocal_dir();
  if (!dir) return std::unexpected(std::move(dir.error()));
  std::vector<float> stereo;
  stereo.reserve(samples.size() * 2);
  // Repeats each sample for left and right: 0.1, 0.2 becomes 0.1, 0.1, 0.2, 0.2.
  for (float s : samples) {
    stereo.push_back(s);
    stereo.push_back(s);
  }
  const pcm::AudioBuffer buffer(pcm::ChannelLayout::stereo(), std::move(stereo), rate);
  const std::uint64_t n = captures.fetch_add(1);
  const std::filesystem::path path =
      *dir / ("captured-vocal-" + std::to_string(::getpid()) + "-" + std::to_string(n) + ".wav");
  ExportOutputSpec spec;
  spec.destination = path;
  spec.encoding = ExportAudioEncoding::WavFloat;
  if (auto written = write_export_file(runtime, buffer, spec, false, cancel); !written)
    return std::unexpected(written.error().text());
  return path;
}

std::expected<VocalImport, std::string> import_captured_vocal(RenderRuntime& runtime,
                                                              const vst3::CapturedAudio& captured,
                                                              std::uint32_t processing_rate,
                                                              const pcm::CancelToken& cancel,
                                                              vst3::JobProgress& progress) {
  progress.set_stage(0);
  // The file keeps the rate of the capture; processing_rate matters only to the import that
  // follows.
  auto path = write_captured_vocal(runtime, captured.samples, captured.sample_rate, cancel);
  if (!path) return std::unexpected(std::move(path.error()));
  return import_vocal(runtime, *path, "Captured Vocal", processing_rate, cancel, progress);
}

}  // namespace ludmark
