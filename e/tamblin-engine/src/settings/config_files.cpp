// Settings and project files on disk.

#include "tamblin/config_files.h"

#include <cerrno>
#include <system_error>

#include "base/atomic_file.h"
#include "base/json.h"
#include "base/lock_file.h"
#include "base/read_file.h"
#include "base/user_dirs.h"
#include "tamblin/chord_timeline_cleanup.h"
#include "tamblin/session_json.h"
#include "tamblin/waveform_overview.h"
#include "text_util.h"

namespace tamblin {
namespace {

constexpr std::string_view kMakerFolder = "orvath-software";
constexpr std::string_view kProductFolder = "tamblin";
constexpr std::string_view kSettingsFile = "settings.json";
// The lock has a file of its own because saving replaces settings.json by a rename. A lock held on
// the replaced file would not keep out a process that opens the new one.
constexpr std::string_view kSettingsLockName = "settings.lock";
constexpr std::string_view kSettingsPrefix = ".wendra-settings-";
constexpr std::string_view kProjectPrefix = ".wendra-";

// The whole file as a JSON text: never waiting on a FIFO, refusing what is not
// a regular file or is larger than `max_bytes`, one leading byte order mark
// (which editors write and JSON lets readers drop) skipped.
std::expected<std::string, base::ReadFileError> read_json_file(const std::filesystem::path& path,
                                                               std::uint64_t max_bytes) {
  return base::read_regular_file(path, {.max_bytes = max_bytes, .skip_utf8_bom = true});
}

}  // namespace

// Only works out the path and creates nothing. It lies one folder deeper than the configuration
// root that resource_roots searches, so the two are different places.
std::optional<std::filesystem::path> user_config_dir() {
  auto base = base::xdg_base_dir("XDG_CONFIG_HOME", ".config");
  if (!base) return std::nullopt;
  return *base / kMakerFolder / kProductFolder;
}

std::optional<std::filesystem::path> settings_path() {
  auto dir = user_config_dir();
  if (!dir) return std::nullopt;
  return *dir / kSettingsFile;
}

// Has three outcomes: nullopt when there is no file or no configuration folder, an error when a
// file is there but cannot be used, and otherwise the settings. Callers need the difference, since
// defaults may take the place of a missing file but not of a broken one.
SettingsLoad load_app_settings() {
  const auto path = settings_path();
  if (!path) return std::nullopt;
  auto bytes = read_json_file(*path, kMaxSettingsFileBytes);
  if (!bytes) {
    const base::ReadFileError& e = bytes.error();
    // Only a file that does not exist counts as missing. Denied permission, for example, is
    // reported as an error.
    if (e.kind == base::ReadFileError::Kind::System && e.os_error == ENOENT) return std::nullopt;
    return std::expected<AppSettings, std::string>(std::unexpect,
                                                   "Could not read settings: " + e.message());
  }
  auto settings = AppSettings::from_json(*bytes);
  if (!settings) {
    return std::expected<AppSettings, std::string>(
        std::unexpect, "Settings file is malformed: " + settings.error().text());
  }
  return std::expected<AppSettings, std::string>(std::move(*settings));
}

// Replaces the whole file and takes no lock. To change some fields while other processes may be
// saving, go through update_app_settings.
std::expected<void, std::string> save_app_settings(const AppSettings& settings) {
  const auto path = settings_path();
  if (!path) return std::unexpected(std::string("User configuration directory is unavailable"));
  return write_file_atomically(*path, kSettingsPrefix, settings.to_json());
}

// Holds the lock from loading to saving. Without it two processes could read the same file, each
// add a recent file, and the later save would drop the other's entry. The change function runs
// under the lock, so it should be short and must not call update_app_settings itself.
std::expected<void, std::string> update_app_settings(
    const std::function<void(AppSettings&)>& change, const AppSettings& when_missing) {
  const auto path = settings_path();
  if (!path) return std::unexpected(std::string("User configuration directory is unavailable"));
  std::error_code ec;
  // The result is not looked at here, because a folder that could not be made shows up as a
  // failure to open the lock file.
  std::filesystem::create_directories(path->parent_path(), ec);
  const std::filesystem::path lock_path = path->parent_path() / kSettingsLockName;
  // Released when `lock` closes, on every return below.
  auto lock = base::LockFile::open(lock_path);
  if (!lock)
    return std::unexpected("Could not lock settings: " + lock.error() + ": " + lock_path.string());
  if (auto held = lock->lock_exclusive(); !held)
    return std::unexpected("Could not lock settings: " + held.error() + ": " + lock_path.string());
  SettingsLoad loaded = load_app_settings();
  // A file that exists but cannot be read or parsed ends the update, so it is not overwritten with
  // defaults.
  if (loaded && !*loaded) return std::unexpected(std::move(loaded->error()));
  AppSettings settings = loaded ? std::move(**loaded) : when_missing;
  if (change) change(settings);
  return save_app_settings(settings);
}

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target,
                                                       std::string_view temporary_prefix,
                                                       std::string_view bytes) {
  const base::AtomicWriteOptions options{temporary_prefix, ".tmp", true};
  auto written = base::write_file_atomically(target, bytes, options);
  if (written) return {};
  // The writer's texts name the path: "Permission denied: /home/u/.config/…".
  const base::AtomicWriteError& e = written.error();
  // A failed rename gets an introduction of its own; errors from the other stages pass on
  // unchanged.
  if (e.stage == base::AtomicWriteError::Stage::Rename) {
    return std::unexpected("failed to persist temporary file: " + e.message);
  }
  return std::unexpected(e.message);
}

// Judges by the name alone and ignores case: Song.JSON counts and song.mp3 does not, whatever the
// files hold.
bool is_project_file(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const std::size_t dot = extension_dot(name);
  if (dot == std::string::npos) return false;
  const std::string_view ext = std::string_view(name).substr(dot + 1);
  return ascii_iequals(ext, "wendra") || ascii_iequals(ext, "json");
}

// An accepted extension stays, and another one is replaced: song.json is returned unchanged, while
// song.mp3 becomes song.wendra.
std::filesystem::path with_project_extension(const std::filesystem::path& path) {
  if (is_project_file(path)) return path;
  const std::string name = path.filename().string();
  const std::size_t dot = extension_dot(name);
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  return path.parent_path() / (stem + ".wendra");
}

// Returns the path really written, which can differ from the one given, so the caller should
// remember the result and not its own argument.
std::expected<std::filesystem::path, std::string> save_project(const std::filesystem::path& path,
                                                               const PracticeSession& session) {
  const std::filesystem::path target = with_project_extension(path);
  PracticeSession copy = session;
  // Cleared in the copy, so the file does not record a running playback while the live session
  // plays on.
  copy.playerState.playing = false;
  auto text = write_session_json(copy);
  if (!text) return std::unexpected(text.error().text());
  auto written = write_file_atomically(target, kProjectPrefix, *text);
  if (!written) return std::unexpected(std::move(written.error()));
  return target;
}

std::expected<PracticeSession, std::string> open_project(const std::filesystem::path& path) {
  auto bytes = read_json_file(path, kMaxProjectFileBytes);
  if (!bytes) return std::unexpected(bytes.error().message());
  // Tested before parsing, so that badly encoded text gets a message of its own and not a JSON
  // error.
  if (!base::json::is_valid_utf8(*bytes)) {
    return std::unexpected(std::string("stream did not contain valid UTF-8"));
  }
  auto session = read_session_json(*bytes);
  if (!session) return std::unexpected(session.error().text());
  // Cleared on reading as well as on saving, because a file from elsewhere may hold true and
  // opening a project should not start playback.
  session->playerState.playing = false;
  session->normalize();
  // A project written elsewhere (or by an older build) may hold a raw chord list.
  session->chordTimeline = clean_chord_timeline(session->chordTimeline);
  // Worked out from the waveform and not taken from the file, so it has to follow the steps that
  // settle the session's content.
  session->overviewLevels = build_overview_levels(session->waveform);
  return std::move(*session);
}

// Tries the song's own folder, then a stems folder in the user's configuration, then the temporary
// folder. A bare file name has no folder part and goes straight to the second choice. Nothing is
// created here; separate_into_stem_folder makes the base folder it is given.
std::filesystem::path default_stems_base_dir(const std::filesystem::path& audio_path) {
  const std::filesystem::path folder = audio_path.parent_path();
  std::error_code ec;
  if (!folder.empty() && std::filesystem::is_directory(folder, ec)) return folder;
  if (auto dir = user_config_dir()) return *dir / "stems";
  auto tmp = std::filesystem::temp_directory_path(ec);
  // By now ec holds the outcome of temp_directory_path, not that of the folder test above.
  return ec ? std::filesystem::path("/tmp") : tmp;
}

}  // namespace tamblin
