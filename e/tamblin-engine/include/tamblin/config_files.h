#pragma once
// The engine's records on disk: the configuration folder, "settings.json", project
// files (".wendra") and the fallback stems folder. Every file is replaced
// atomically. Nothing is cached: each call looks the folder up again.
// [ui thread for settings, worker for projects; blocking I/O]

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "tamblin/app_settings.h"
#include "tamblin/practice_session.h"

namespace tamblin {

// The largest files read as settings and as projects, far above any real one (a
// settings file is a few kB; a project with a one-hour song's overview and chord
// timeline is a few MB), so that a path naming a device or a giant cannot make the
// reader take unbounded memory. A larger file fails with "file is larger than
// <limit> bytes: <path>".
inline constexpr std::uint64_t kMaxSettingsFileBytes = 1u << 20;  // 1 MiB
inline constexpr std::uint64_t kMaxProjectFileBytes = 64u << 20;  // 64 MiB

// $XDG_CONFIG_HOME (else ~/.config) / "orvath-software" / "tamblin"; nothing when
// neither names a folder. Only computes the path.
std::optional<std::filesystem::path> user_config_dir();
// The configuration folder / "settings.json".
std::optional<std::filesystem::path> settings_path();

// No folder or no file: nothing (start from the defaults without a message);
// otherwise the settings or the error text ("Could not read settings: …",
// "Settings file is malformed: …"). A FIFO, device or folder in the file's place
// is refused without waiting on it ("Could not read settings: not a regular file:
// <path>"); one leading byte order mark is skipped.
using SettingsLoad = std::optional<std::expected<AppSettings, std::string>>;
SettingsLoad load_app_settings();
// "User configuration directory is unavailable", or write_file_atomically's text.
std::expected<void, std::string> save_app_settings(const AppSettings& settings);

// One read-change-write of settings.json under an exclusive advisory lock on
// "settings.lock" beside it (the folder is created), so that two editors (two plug-in
// instances, or plug-in and program) saving at once never lose each other's field.
// `change` edits the stored settings, or `when_missing` when there is no file yet.
// A file that exists but cannot be read or parsed is never written: its load error
// is returned. Other errors: as save_app_settings, or "Could not lock settings: …".
// Blocks while another writer holds the lock.
std::expected<void, std::string> update_app_settings(
    const std::function<void(AppSettings&)>& change, const AppSettings& when_missing);

// Writes through a temporary "<prefix><6 letters or digits>.tmp" in the target's
// folder (created with its ancestors), flushed and renamed over the target; a
// replaced file keeps its permission bits and a symbolic link is written through.
// Errors are the system's text and the path ("Permission denied: <path>"); a failed
// rename is "failed to persist temporary file: …". The temporary never outlives a
// failure.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target,
                                                       std::string_view temporary_prefix,
                                                       std::string_view bytes);

// Whether the final component's extension is "wendra" or "json" (ASCII case
// ignored); ".wendra" alone has no extension, "..wendra" has.
bool is_project_file(const std::filesystem::path& path);
// The path with its extension replaced by (or given) "wendra" unless it is a project.
std::filesystem::path with_project_extension(const std::filesystem::path& path);

// Saves a copy with "playing" false as compact JSON; returns the final path.
std::expected<std::filesystem::path, std::string> save_project(const std::filesystem::path& path,
                                                               const PracticeSession& session);
// Reads, sets "playing" false, normalises, cleans the chord timeline and builds the
// overview levels. Errors are the system's or the reader's text without a prefix;
// what is not a regular file or is above kMaxProjectFileBytes is refused unread, one
// leading byte order mark skipped.
std::expected<PracticeSession, std::string> open_project(const std::filesystem::path& path);

// The audio file's folder when it exists, else "stems" in the configuration folder,
// else the system temporary folder.
std::filesystem::path default_stems_base_dir(const std::filesystem::path& audio_path);

}  // namespace tamblin
