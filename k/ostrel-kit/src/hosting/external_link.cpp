/*
 * Opens web and mail addresses with the desktop's xdg-open. An address must pass a check of its
 * first character, control bytes and scheme before it goes, as one argument and without a shell,
 * to the new process.
 */
#include "ostrel/hosting/external_link.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <string>
#include <thread>

extern char** environ;

namespace ostrel {

std::string_view link_error_text(LinkError error) {
  switch (error) {
    case LinkError::Refused:
      return "the link is not a web or mail address";
    case LinkError::StartFailed:
      return "the link opener could not be started";
  }
  return "";
}

bool is_openable_link(std::string_view address) {
  // The opener could take a leading '-' for an option.
  if (address.empty() || address.front() == '-') return false;
  for (const char c : address) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return false;
  }
  std::string scheme;
  for (const char c : address.substr(0, address.find(':')))
    scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  if (address.find(':') == std::string_view::npos) return false;
  return scheme == "https" || scheme == "http" || scheme == "mailto";
}

std::expected<void, LinkError> open_external_link(std::string_view address) {
  if (!is_openable_link(address)) return std::unexpected(LinkError::Refused);
  std::string program = "xdg-open";
  std::string argument(address);
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  // Success means that the process was started, not that the link was opened.
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
    return std::unexpected(LinkError::StartFailed);
  // The opener returns quickly but may linger; reap it off the caller's thread.
  std::thread([pid] {
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so EINTR tries again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace ostrel
