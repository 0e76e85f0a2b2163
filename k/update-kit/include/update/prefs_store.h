#pragma once
// The update preferences of one product in "updates.json" under the user's
// configuration folder ($XDG_CONFIG_HOME, else ~/.config, then
// "orvath-software/<product>"). Every change is a read-modify-write of the whole
// file under an exclusive lock on "updates.lock" beside it, written through a
// temporary ".tmp" + 6 characters that is flushed and renamed over the file, so
// program instances and threads changing it at once lose nothing, and an
// interrupted write never leaves half a file. A damaged file is never rewritten:
// every operation fails with the reader's text until it is fixed or removed.
//
// The store keeps nothing in memory; every call reads the file again. Each changing
// operation has a product form (prefs_path) and a form taking the file's path.
// [any thread, blocking I/O: waits while another holder keeps the lock]

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "update/records.h"
#include "update/semver.h"

namespace update {

inline constexpr std::string_view kNoConfigDirText = "No user configuration directory";
inline constexpr std::string_view kInvalidSettingsDirText = "Invalid update settings directory";

// The wall clock the 24-hour rule reads; tests fix it.
using SystemClock = std::function<std::chrono::system_clock::time_point()>;

// Whole seconds since 1970-01-01 00:00 UTC; 0 for a time before that.
std::uint64_t unix_seconds(std::chrono::system_clock::time_point time);

// A scheduled check is due once this many seconds have passed since the last one.
inline constexpr std::uint64_t kCheckIntervalSeconds = 86'400;

// "<config>/orvath-software/<product>/updates.json", or kNoConfigDirText.
std::expected<std::filesystem::path, std::string> prefs_path(std::string_view product);

// The file's record; the defaults when it (or a folder on its path) does not exist;
// the system's text for another read failure; the reader's text (with line and
// column) for content that is not a Prefs record. Takes no lock.
std::expected<Prefs, std::string> load_prefs(const std::filesystem::path& path);

// Under the lock: reads the file (its error ends the operation, the file untouched),
// applies `change`, writes the record back (also when nothing changed) and returns
// it. Creates the folder and the lock file when missing.
std::expected<Prefs, std::string> update_prefs_locked(const std::filesystem::path& path,
                                                      const std::function<void(Prefs&)>& change);

std::expected<Prefs, std::string> set_automatic(std::string_view product, bool automatic);
std::expected<Prefs, std::string> set_automatic_at(const std::filesystem::path& path,
                                                   bool automatic);

std::expected<Prefs, std::string> set_pending(std::string_view product, std::string_view version);
std::expected<Prefs, std::string> set_pending_at(const std::filesystem::path& path,
                                                 std::string_view version);

// Clears "pending" only when it equals `version` as text ("1.4.0" leaves "1.4.0+2").
std::expected<Prefs, std::string> clear_pending_if(std::string_view product,
                                                   std::string_view version);
std::expected<Prefs, std::string> clear_pending_if_at(const std::filesystem::path& path,
                                                      std::string_view version);

struct CheckDecision {
  Prefs prefs;       // as written
  bool run = false;  // the check goes ahead
};

// A check the user asked for (`scheduled` false) always runs and stamps last_check.
// A scheduled one runs only with automatic checking on and 24 hours past last_check
// (or the clock behind it), and stamps last_check only when it runs.
std::expected<CheckDecision, std::string> begin_check(std::string_view product, bool scheduled,
                                                      const SystemClock& clock);
std::expected<CheckDecision, std::string> begin_check_at(const std::filesystem::path& path,
                                                         bool scheduled, const SystemClock& clock);

struct StartPrefs {
  Prefs prefs;
  // The pending version the running program has now reached (and cleared).
  std::optional<SemVer> reached;
};

// At start: when a pending version parses and the running version is not lower
// (pre-release and build metadata counted), clears it under the lock, unless another
// instance changed it meanwhile. Otherwise writes nothing.
std::expected<StartPrefs, std::string> load_prefs_at_start(std::string_view product,
                                                           std::string_view current_version);
std::expected<StartPrefs, std::string> load_prefs_at_start_at(const std::filesystem::path& path,
                                                              std::string_view current_version);

}  // namespace update
