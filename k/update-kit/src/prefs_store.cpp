/*
 * Keeps one product's update preferences in updates.json under the user's configuration folder.
 * The functions taking a product resolve it to a path and call their counterpart ending in _at,
 * which does the work. Changes go through update_prefs_locked, which takes the lock, reloads the
 * file, applies a callback and writes the result back, so a change is made to the current contents
 * and not to an earlier copy. Plain reads take no lock. Errors travel back as text in
 * std::expected.
 */
#include "update/prefs_store.h"

#include <cerrno>
#include <system_error>

#include "base/atomic_file.h"
#include "base/lock_file.h"
#include "base/read_file.h"
#include "base/user_dirs.h"
#include "write_error_text.h"

namespace update {
namespace {

// The file holds three short values; anything far larger is not ours.
constexpr std::uint64_t kPrefsFileLimit = 1u << 20;

// F must accept a path and return a std::expected whose error can be built from a string, since a
// failed path lookup is returned as that type without calling f.
template <class F>
auto with_product(std::string_view product, F&& f) -> decltype(f(std::filesystem::path{})) {
  auto path = prefs_path(product);
  if (!path) return std::unexpected(std::move(path.error()));
  return f(*path);
}

}  // namespace

// Times before 1970 become 0, as a cast of a negative count to unsigned would give a huge number.
// Fractions are dropped: 1.9 seconds gives 1.
std::uint64_t unix_seconds(std::chrono::system_clock::time_point time) {
  const auto since = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch());
  return since.count() < 0 ? 0 : static_cast<std::uint64_t>(since.count());
}

std::expected<std::filesystem::path, std::string> prefs_path(std::string_view product) {
  auto base = base::xdg_base_dir("XDG_CONFIG_HOME", ".config");
  if (!base) return std::unexpected(std::string(kNoConfigDirText));
  return *base / "orvath-software" / std::string(product) / "updates.json";
}

std::expected<Prefs, std::string> load_prefs(const std::filesystem::path& path) {
  auto text = base::read_regular_file(path, {.max_bytes = kPrefsFileLimit});
  if (!text) {
    const auto& e = text.error();
    // A file that does not exist yet means default preferences. Other read failures stay errors;
    // were they defaults too, update_prefs_locked would overwrite a file it could not read.
    if (e.kind == base::ReadFileError::Kind::System &&
        (e.os_error == ENOENT || e.os_error == ENOTDIR)) {
      return Prefs{};
    }
    return std::unexpected(e.message());
  }
  auto prefs = read_prefs(*text);
  if (!prefs) return std::unexpected(prefs.error().text());
  return *prefs;
}

std::expected<Prefs, std::string> update_prefs_locked(const std::filesystem::path& path,
                                                      const std::function<void(Prefs&)>& change) {
  const std::filesystem::path folder = path.parent_path();
  // A bare "updates.json" has an empty parent and "/cfg/" has no file name; both are refused
  // before anything is created.
  if (folder.empty() || !path.has_filename()) {
    return std::unexpected(std::string(kInvalidSettingsDirText));
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(ec.message());
  // Closing the lock file (on every return below) releases the lock.
  auto lock = base::LockFile::open(folder / "updates.lock");
  if (!lock) return std::unexpected(std::move(lock.error()));
  if (auto held = lock->lock_exclusive(); !held) return std::unexpected(std::move(held.error()));

  // Loading must come after locking, or a change saved by another instance in between would be
  // lost. If loading fails, the file is left as it was.
  auto prefs = load_prefs(path);
  if (!prefs) return prefs;
  change(*prefs);
  auto text = write_prefs(*prefs);
  if (!text) return std::unexpected(text.error().text());
  auto written = base::write_file_atomically(path, *text, detail::kUpdaterFileWrite);
  if (!written) return std::unexpected(detail::write_error_text(written.error()));
  return prefs;
}

std::expected<Prefs, std::string> set_automatic_at(const std::filesystem::path& path,
                                                   bool automatic) {
  return update_prefs_locked(path, [&](Prefs& p) { p.automatic = automatic; });
}
std::expected<Prefs, std::string> set_automatic(std::string_view product, bool automatic) {
  return with_product(product, [&](const auto& path) { return set_automatic_at(path, automatic); });
}

std::expected<Prefs, std::string> set_pending_at(const std::filesystem::path& path,
                                                 std::string_view version) {
  return update_prefs_locked(path, [&](Prefs& p) { p.pending = std::string(version); });
}
std::expected<Prefs, std::string> set_pending(std::string_view product, std::string_view version) {
  return with_product(product, [&](const auto& path) { return set_pending_at(path, version); });
}

std::expected<Prefs, std::string> clear_pending_if_at(const std::filesystem::path& path,
                                                      std::string_view version) {
  return update_prefs_locked(path, [&](Prefs& p) {
    // Exact text comparison: with 1.5.0 stored, a call for 1.4.0 changes nothing, so a version
    // recorded later survives.
    if (p.pending && *p.pending == version) p.pending.reset();
  });
}
std::expected<Prefs, std::string> clear_pending_if(std::string_view product,
                                                   std::string_view version) {
  return with_product(product,
                      [&](const auto& path) { return clear_pending_if_at(path, version); });
}

// Stamps last_check before the caller does the check, so a check that then fails still counts. If
// the preferences cannot be saved, the caller gets an error and no decision.
std::expected<CheckDecision, std::string> begin_check_at(const std::filesystem::path& path,
                                                         bool scheduled, const SystemClock& clock) {
  bool run = false;
  auto prefs = update_prefs_locked(path, [&](Prefs& p) {
    // Read under the lock, so instances sharing the file check at most once a day.
    const std::uint64_t now = unix_seconds(clock());
    if (!scheduled) {
      run = true;
    } else if (!p.automatic) {
      run = false;
    } else if (now < p.last_check) {
      run = true;  // the clock went back
    } else {
      // now is at least last_check here, so the unsigned subtraction cannot wrap. A gap of exactly
      // the interval runs.
      run = now - p.last_check >= kCheckIntervalSeconds;
    }
    // A refused attempt leaves last_check alone; otherwise frequent starts could postpone the
    // check forever.
    if (run) p.last_check = now;
  });
  if (!prefs) return std::unexpected(std::move(prefs.error()));
  return CheckDecision{std::move(*prefs), run};
}
std::expected<CheckDecision, std::string> begin_check(std::string_view product, bool scheduled,
                                                      const SystemClock& clock) {
  return with_product(product,
                      [&](const auto& path) { return begin_check_at(path, scheduled, clock); });
}

std::expected<StartPrefs, std::string> load_prefs_at_start_at(const std::filesystem::path& path,
                                                              std::string_view current_version) {
  auto first = load_prefs(path);
  if (!first) return std::unexpected(std::move(first.error()));
  if (!first->pending) return StartPrefs{std::move(*first), std::nullopt};
  const auto pending = SemVer::parse(*first->pending);
  const auto current = SemVer::parse(current_version);
  // Pending 1.5.0 with current 1.4.0 stays, as the update has not taken effect. Pending 1.4.0 with
  // current 1.4.0 or 1.5.0 goes on to be cleared. Text that does not parse is left in the file.
  if (!pending || !current || *current < *pending) {
    return StartPrefs{std::move(*first), std::nullopt};
  }
  // Cleared only when the file still names what was read without the lock: another
  // instance may have handed off another version meanwhile.
  bool cleared = false;
  auto written = update_prefs_locked(path, [&](Prefs& p) {
    if (p.pending == first->pending) {
      p.pending.reset();
      cleared = true;
    }
  });
  if (!written) return std::unexpected(std::move(written.error()));
  return StartPrefs{std::move(*written), cleared ? pending : std::nullopt};
}
std::expected<StartPrefs, std::string> load_prefs_at_start(std::string_view product,
                                                           std::string_view current_version) {
  return with_product(
      product, [&](const auto& path) { return load_prefs_at_start_at(path, current_version); });
}

}  // namespace update
