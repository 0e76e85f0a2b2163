/*
 * Shows file and folder dialogs by running zenity as a child process and reading the chosen path
 * from its standard output. The public calls build an argument list and pass it through run to
 * ask, which blocks its thread until the child has ended. Meanwhile cancel_pending may be called
 * from another thread; the two share the set of running pids, guarded by the mutex.
 */
#include "ostrel/hosting/zenity_dialog.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "base/child_process.h"

extern char** environ;

namespace ostrel {

namespace {

// Bytes of a path zenity may print before the answer is taken as broken.
constexpr std::size_t kMaxAnswerBytes = 64 * 1024;

// Changes a to z only, whatever the locale, so the bytes of UTF-8 characters stay as they are.
std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace

std::vector<std::string> zenity_arguments(std::string_view title,
                                          std::span<const FileFilter> filters, bool save,
                                          std::string_view suggested_name) {
  // "--title=<text>" keeps a title that starts with "-" one value, never an option.
  std::vector<std::string> args = {"--file-selection", "--title=" + std::string(title)};
  if (save) {
    args.emplace_back("--save");
    args.emplace_back("--confirm-overwrite");
    args.push_back("--filename=" + std::string(suggested_name));
  }
  for (const FileFilter& filter : filters) {
    std::string text = "--file-filter=" + std::string(filter.name) + " |";
    // Globs are case-sensitive here, so each extension is listed in both cases
    // (a Windows dialog would show "SONG.WAV" under "*.wav").
    for (const std::string_view ext : filter.extensions) {
      // A filter named "Audio" with "wav" and "MP3" becomes "--file-filter=Audio | *.wav *.WAV
      // *.MP3": "MP3" is already upper case and is listed once.
      text += " *." + std::string(ext);
      const std::string upper = ascii_upper(ext);
      if (upper != ext) text += " *." + upper;
    }
    args.push_back(std::move(text));
  }
  return args;
}

std::vector<std::string> zenity_folder_arguments(std::string_view title) {
  return {"--file-selection", "--directory", "--title=" + std::string(title)};
}

std::optional<std::filesystem::path> ZenityFileDialog::choose_folder(std::string_view title) {
  return run(zenity_folder_arguments(title));
}

std::optional<std::filesystem::path> ZenityFileDialog::open_file(
    std::string_view title, std::span<const FileFilter> filters) {
  return run(zenity_arguments(title, filters, false, {}));
}

std::optional<std::filesystem::path> ZenityFileDialog::save_file(
    std::string_view title, std::span<const FileFilter> filters, std::string_view suggested_name) {
  return run(zenity_arguments(title, filters, true, suggested_name));
}

void ZenityFileDialog::cancel_pending() {
  // A pid in the set has not been reaped yet, so under the lock the signal can't hit an unrelated
  // process. The set stays unchanged here; each ask removes its own pid.
  std::lock_guard lock(mutex_);
  for (const pid_t pid : running_) kill(pid, SIGTERM);
}

namespace {

bool names_utf8(std::string_view locale) {
  std::string lower;
  for (char c : locale)
    lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

}  // namespace

// Copies the environment and makes sure the child runs in a UTF-8 locale. LC_ALL wins over
// LC_CTYPE, and that over LANG, with an empty value counting as unset. With LC_CTYPE=C and
// LANG=en_US.UTF-8, "C" is in force, so LC_ALL=C.UTF-8 is added.
std::vector<std::string> zenity_environment(char** environment) {
  std::vector<std::string> env;
  std::string_view all, ctype, lang;
  for (char** e = environment; e && *e; ++e) {
    const std::string_view entry(*e);
    if (entry.starts_with("LC_ALL=")) all = entry.substr(7);
    if (entry.starts_with("LC_CTYPE=")) ctype = entry.substr(9);
    if (entry.starts_with("LANG=")) lang = entry.substr(5);
    env.emplace_back(entry);
  }
  const std::string_view in_force = !all.empty() ? all : !ctype.empty() ? ctype : lang;
  if (names_utf8(in_force)) return env;
  // An old LC_ALL must go first, or the child would get two entries and might use the old one.
  std::erase_if(env, [](const std::string& e) { return e.starts_with("LC_ALL="); });
  env.emplace_back("LC_ALL=C.UTF-8");
  return env;
}

std::optional<std::filesystem::path> ZenityFileDialog::run(std::vector<std::string> arguments) {
  // Drops the failure and its detail: a cancel and a zenity that is not installed both give no
  // path. Callers that must tell them apart need ask.
  return ask(std::move(arguments)).path;
}

ZenityAnswer ZenityFileDialog::ask(std::vector<std::string> arguments) {
  ZenityAnswer failed;
  failed.failure = ZenityAnswer::Failure::Failed;
  int out[2];
  // Close-on-exec keeps both ends out of other programs started meanwhile; a stray copy of the
  // write end would hold back the end of file that ends the read loop. The dup2 copy made for the
  // child's stdout does not carry the flag.
  if (pipe2(out, O_CLOEXEC) != 0) {
    failed.detail = "no pipe for zenity";
    return failed;
  }
  std::string program = "zenity";
  std::vector<char*> argv = {program.data()};
  // These pointers lead into `arguments`, and those of `env` into `env_text`, so neither may
  // change before the spawn returns.
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = zenity_environment(environ);
  std::vector<char*> env;
  for (std::string& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);

  base::SpawnSetup setup;
  posix_spawn_file_actions_adddup2(&setup.actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  int started = 0;
  {
    // Registered before anything can cancel, so a cancel never misses a dialog.
    std::lock_guard lock(mutex_);
    started =
        posix_spawnp(&pid, "zenity", &setup.actions, &setup.attributes, argv.data(), env.data());
    if (started == 0) running_.insert(pid);
  }
  // With our own write end still open, read would never see the end of the output.
  close(out[1]);
  if (started != 0) {
    close(out[0]);
    if (started == ENOENT) return {std::nullopt, ZenityAnswer::Failure::Missing, {}};
    failed.detail = std::string("zenity could not start: ") + std::strerror(started);
    return failed;
  }

  std::string answer;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n > 0) {
      // Past the limit the output is still read but dropped, so that zenity can't block on a full
      // pipe and never exit.
      if (answer.size() < kMaxAnswerBytes) answer.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  close(out[0]);
  // Waited for without reaping first: until it leaves the set, a cancel may still
  // signal the pid, which must not yet be free for another process.
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  {
    std::lock_guard lock(mutex_);
    running_.erase(pid);
  }
  int status = 0;
  pid_t reaped = 0;
  do {
    reaped = waitpid(pid, &status, 0);
  } while (reaped < 0 && errno == EINTR);
  // Exit status 1 is the user's cancel, and so is the end a cancel_pending brings.
  if (reaped != pid || (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)) return {};
  if (!WIFEXITED(status)) {
    failed.detail = "zenity ended abnormally";
    return failed;
  }
  if (WEXITSTATUS(status) == 1) return {};
  if (WEXITSTATUS(status) != 0) {
    failed.detail = "zenity exited with status " + std::to_string(WEXITSTATUS(status));
    return failed;
  }
  // An answer at the limit may be cut short, so it is given up instead of being used as a path.
  if (answer.size() >= kMaxAnswerBytes) return {};
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
  if (answer.empty()) return {};
  return {std::filesystem::path(answer), ZenityAnswer::Failure::None, {}};
}

}  // namespace ostrel
