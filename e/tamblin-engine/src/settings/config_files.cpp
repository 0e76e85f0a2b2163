// Settings and project files on disk.

#include "tamblin/config_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "base/atomic_file.h"
#include "base/json.h"
#include "tamblin/chord_timeline_cleanup.h"
#include "tamblin/session_json.h"
#include "tamblin/waveform_overview.h"
#include "text_util.h"

namespace tamblin {
namespace {

constexpr std::string_view kMakerFolder = "orvath-software";
constexpr std::string_view kProductFolder = "tamblin";
constexpr std::string_view kSettingsFile = "settings.json";
constexpr std::string_view kSettingsPrefix = ".wendra-settings-";
constexpr std::string_view kProjectPrefix = ".wendra-";

std::string system_text(int error) {
  return std::strerror(error);
}

// The whole file, or the errno of the failing step.
std::expected<std::string, int> read_whole_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  std::string out;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return std::unexpected(error);
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

const char* non_empty_env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? v : nullptr;
}

}  // namespace

std::optional<std::filesystem::path> user_config_dir() {
  std::filesystem::path base;
  // A relative XDG_CONFIG_HOME is invalid by the XDG rules and is ignored.
  if (const char* xdg = non_empty_env("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else if (const char* home = non_empty_env("HOME")) {
    base = std::filesystem::path(home) / ".config";
  } else {
    return std::nullopt;
  }
  return base / kMakerFolder / kProductFolder;
}

std::optional<std::filesystem::path> settings_path() {
  auto dir = user_config_dir();
  if (!dir) return std::nullopt;
  return *dir / kSettingsFile;
}

SettingsLoad load_app_settings() {
  const auto path = settings_path();
  if (!path) return std::nullopt;
  auto bytes = read_whole_file(*path);
  if (!bytes) {
    if (bytes.error() == ENOENT) return std::nullopt;
    return std::expected<AppSettings, std::string>(
        std::unexpect, "Could not read settings: " + system_text(bytes.error()));
  }
  auto settings = AppSettings::from_json(*bytes);
  if (!settings) {
    return std::expected<AppSettings, std::string>(
        std::unexpect, "Settings file is malformed: " + settings.error().text());
  }
  return std::expected<AppSettings, std::string>(std::move(*settings));
}

std::expected<void, std::string> save_app_settings(const AppSettings& settings) {
  const auto path = settings_path();
  if (!path) return std::unexpected(std::string("User configuration directory is unavailable"));
  return write_file_atomically(*path, kSettingsPrefix, settings.to_json());
}

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target,
                                                       std::string_view temporary_prefix,
                                                       std::string_view bytes) {
  const base::AtomicWriteOptions options{temporary_prefix, ".tmp", true};
  auto written = base::write_file_atomically(target, bytes, options);
  if (written) return {};
  const base::AtomicWriteError& e = written.error();
  if (e.stage == base::AtomicWriteError::Stage::Rename) {
    return std::unexpected("failed to persist temporary file: " + system_text(e.os_error));
  }
  return std::unexpected(e.os_error != 0 ? system_text(e.os_error) : e.message);
}

bool is_project_file(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const std::size_t dot = extension_dot(name);
  if (dot == std::string::npos) return false;
  const std::string_view ext = std::string_view(name).substr(dot + 1);
  return ascii_iequals(ext, "wendra") || ascii_iequals(ext, "json");
}

std::filesystem::path with_project_extension(const std::filesystem::path& path) {
  if (is_project_file(path)) return path;
  const std::string name = path.filename().string();
  const std::size_t dot = extension_dot(name);
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  return path.parent_path() / (stem + ".wendra");
}

std::expected<std::filesystem::path, std::string> save_project(const std::filesystem::path& path,
                                                               const PracticeSession& session) {
  const std::filesystem::path target = with_project_extension(path);
  PracticeSession copy = session;
  copy.playerState.playing = false;
  auto text = write_session_json(copy);
  if (!text) return std::unexpected(text.error().text());
  auto written = write_file_atomically(target, kProjectPrefix, *text);
  if (!written) return std::unexpected(std::move(written.error()));
  return target;
}

std::expected<PracticeSession, std::string> open_project(const std::filesystem::path& path) {
  auto bytes = read_whole_file(path);
  if (!bytes) return std::unexpected(system_text(bytes.error()));
  if (!base::json::is_valid_utf8(*bytes)) {
    return std::unexpected(std::string("stream did not contain valid UTF-8"));
  }
  auto session = read_session_json(*bytes);
  if (!session) return std::unexpected(session.error().text());
  session->playerState.playing = false;
  session->normalize();
  // A project written elsewhere (or by an older build) may hold a raw chord list.
  session->chordTimeline = clean_chord_timeline(session->chordTimeline);
  session->overviewLevels = build_overview_levels(session->waveform);
  return std::move(*session);
}

std::filesystem::path default_stems_base_dir(const std::filesystem::path& audio_path) {
  const std::filesystem::path folder = audio_path.parent_path();
  std::error_code ec;
  if (!folder.empty() && std::filesystem::is_directory(folder, ec)) return folder;
  if (auto dir = user_config_dir()) return *dir / "stems";
  auto tmp = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : tmp;
}

}  // namespace tamblin
