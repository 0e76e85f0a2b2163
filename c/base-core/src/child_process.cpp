/*
 * Runs a program to its end and returns its exit code, or an errno value if it cannot be started
 * or waited for. The argument and environment arrays point into local strings, which stay alive
 * because spawning and waiting happen in the same call.
 */
#include "base/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace base {
namespace {

// The '=' test keeps PATH from matching PATHEXT=x. It runs only after the prefix matched, so the
// index stays inside the entry.
bool names_variable(const char* entry, const std::string& name) {
  return std::strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=';
}

}  // namespace

std::expected<int, int> run_child(const ChildSpec& spec) {
  std::vector<std::string> added;
  for (const auto& [name, value] : spec.environment) added.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    bool replaced = false;
    for (const auto& variable : spec.environment)
      replaced = replaced || names_variable(*e, variable.first);
    if (!replaced) envp.push_back(*e);
  }
  // Pointers are taken once added is complete; growing it later could move the strings and leave
  // envp dangling.
  for (auto& entry : added) envp.push_back(entry.data());
  envp.push_back(nullptr);

  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept.
  std::string name = spec.program.substr(spec.program.rfind('/') + 1);
  std::vector<std::string> arguments = spec.arguments;
  std::vector<char*> argv{name.data()};
  for (auto& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);

  SpawnSetup setup;
  if (spec.quiet) {
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // Descriptors the program opened without close-on-exec stay behind.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  // Blocked and ignored signals are inherited through exec, so the child gets an empty mask and
  // default handling instead of the caller's settings.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  sigset_t all;
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setsigdefault(&setup.attributes, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (spec.new_session) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&setup.attributes, flags);

  pid_t pid = 0;
  const int rc = spec.search_path ? ::posix_spawnp(&pid, spec.program.c_str(), &setup.actions,
                                                   &setup.attributes, argv.data(), envp.data())
                                  : ::posix_spawn(&pid, spec.program.c_str(), &setup.actions,
                                                  &setup.attributes, argv.data(), envp.data());
  if (rc != 0) return std::unexpected(rc);
  int status = 0;
  // A signal handler may interrupt the wait; giving up then would leave the child unreaped.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(errno);
  }
  // Follows the shell convention: death by SIGKILL (9) gives 137, the same as a program that exits
  // with 137 itself.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace base
