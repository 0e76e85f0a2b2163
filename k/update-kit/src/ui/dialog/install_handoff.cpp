/*
 * Starts the install hand-off: a shell script that is given this process's id, the installer's
 * path and the expected SHA-256. start_install_handoff checks the cached installer, builds the
 * shell command and runs it; the Windows functions just build a command for their caller. The
 * script texts are constants, and the changing values travel as environment variables, so no path
 * is ever parsed as script code.
 */
#include "update/install_handoff.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/child_process.h"
#include "update/installer_cache.h"

namespace update {
namespace {

std::vector<std::pair<std::string, std::string>> handoff_environment(
    long parent_pid, const std::filesystem::path& installer, const Download& download) {
  return {{std::string(kParentVariable), std::to_string(parent_pid)},
          {std::string(kInstallerVariable), installer.string()},
          {std::string(kShaVariable), download.sha256}};
}

}  // namespace

std::string windows_shell_path(std::string_view system_root) {
  std::string path(system_root);
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  return path + std::string(kPowerShellRelativePath);
}

std::expected<HandoffCommand, std::string> windows_handoff_command(
    std::optional<std::string_view> system_root, long parent_pid,
    const std::filesystem::path& installer, const Download& download) {
  // Without a system directory there is no full path for PowerShell, so the command is refused
  // rather than left to a search by name.
  if (!system_root) return std::unexpected(std::string(kNoWindowsDirectoryText));
  return HandoffCommand{
      windows_shell_path(*system_root),
      {"-NoProfile", "-NonInteractive", "-Command", std::string(kPowerShellHandoffScript)},
      handoff_environment(parent_pid, installer, download)};
}

HandoffCommand shell_handoff_command(long parent_pid, const std::filesystem::path& installer,
                                     const Download& download) {
  return HandoffCommand{"/bin/sh",
                        {"-c", std::string(kShellHandoffScript)},
                        handoff_environment(parent_pid, installer, download)};
}

std::expected<void, std::string> start_install_handoff(const std::filesystem::path& installer,
                                                       const Download& download) {
  // The check against the download comes before anything is started, so a file that does not match
  // leaves no process behind.
  if (!cached_installer_matches(installer, download)) {
    return std::unexpected(std::string(kInstallerFailedVerificationText));
  }
  // The script runs the path it is given; an absolute one is never looked up in $PATH.
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(installer, ec);
  if (ec) return std::unexpected(ec.message());
  HandoffCommand command = shell_handoff_command(static_cast<long>(::getpid()), absolute, download);
  // The hand-off gets a session of its own, so it does not belong to this program's terminal or
  // process group while it waits.
  auto status = base::run_child(base::ChildSpec{.program = std::move(command.program),
                                                .arguments = std::move(command.arguments),
                                                .environment = std::move(command.environment),
                                                .new_session = true});
  // ECHILD: the program reaps its children itself (SIGCHLD ignored); the shell started.
  if (!status && status.error() != ECHILD) {
    return std::unexpected(std::string(std::strerror(status.error())));
  }
  // The shell ends as soon as the waiting part runs; anything else means it could not.
  if (status && *status != 0) {
    return std::unexpected(fmt::format("The install hand-off shell failed (status {}).", *status));
  }
  // Success means that the waiting part was started, not that anything has been installed yet.
  return {};
}

}  // namespace update
