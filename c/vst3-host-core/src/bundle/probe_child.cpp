// The child side of a probe: every probe child is the program itself, started again
// with "--vst3-probe <bundle> <module>" (or "--vst3-presets …"), answering through
// the pipe it received as standard input.

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <limits>

#include "base/utf8.h"
#include "discovery/reply.h"
#include "vst3host/host_error.h"
#include "vst3host/hosted_plugin.h"
#include "vst3host/module_registry.h"
#include "vst3host/probe.h"
#include "vst3host/program_list.h"

namespace vst3host {

namespace fs = std::filesystem;

namespace {

constexpr int kExitReplied = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Writes the whole reply and closes the channel; false on any failure. A parent that
// has gone shows as EPIPE here (SIGPIPE is ignored by the caller).
bool send(int channel, const std::optional<std::string>& reply) {
  bool ok = reply.has_value();
  if (ok) {
    std::string_view rest = *reply;
    while (!rest.empty()) {
      const ssize_t n = write(channel, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = false;
        break;
      }
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  if (close(channel) != 0 && errno != EINTR) ok = false;
  return ok;
}

// Opens the channel; nothing is written when there is none.
std::optional<int> open_channel_or_fail() {
  // A parent that vanishes must end the child with exit code 1, not a signal.
  signal(SIGPIPE, SIG_IGN);
  auto channel = open_scan_channel();
  if (!channel) return std::nullopt;
  return *channel;
}

int run_probe(const std::string& bundle, const std::string& module) {
  auto channel = open_channel_or_fail();
  if (!channel) return kExitFailed;
  auto classes = inspect_module(fs::path(bundle), fs::path(module));
  const std::optional<std::string> reply = classes
                                               ? encode_reply_ok(factory_classes_value(*classes))
                                               : encode_reply_err(to_string(classes.error()));
  return send(*channel, reply) ? kExitReplied : kExitFailed;
}

// A decimal floating-point text, all of it, an optional leading "+" allowed.
std::optional<double> parse_rate(std::string_view text) {
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+')
    text.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// An unsigned decimal integer text, an optional leading "+" allowed.
std::optional<std::uint64_t> parse_block_size(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The program list of the class, or the text of the first failure.
std::expected<std::vector<ProgramEntry>, Vst3HostError> class_programs(
    std::span<const std::string> args, double rate, std::uint64_t block) {
  auto uid = parse_class_uid(args[3]);
  if (!uid) return std::unexpected(std::move(uid.error()));
  auto handle = open_module_handle(fs::path(args[2]));
  if (!handle) return std::unexpected(std::move(handle.error()));
  auto classes =
      list_factory_classes((*handle)->factory(), fs::path(args[1]), fs::path(args[2]), {});
  if (!classes) return std::unexpected(std::move(classes.error()));
  for (PluginDescriptor& d : *classes) {
    if (auto other = parse_class_uid(d.uid); !other || *other != *uid) continue;
    auto plugin = HostedPlugin::create((*handle)->shared(), std::move(d), args[4],
                                       ProcessConfig{rate, block, false});
    if (!plugin) return std::unexpected(std::move(plugin.error()));
    return list_programs((*plugin)->component(), (*plugin)->controller(), kMaxListedPrograms);
  }
  return std::unexpected(Vst3HostError{Vst3HostError::ClassNotFound{args[3]}});
}

int run_presets(std::span<const std::string> args) {
  if (args.size() != 7 || !base::is_valid_utf8(args[3]) || !base::is_valid_utf8(args[4]))
    return kExitUsage;
  const std::optional<double> rate = parse_rate(args[5]);
  const std::optional<std::uint64_t> block = parse_block_size(args[6]);
  if (!rate || !block) return kExitUsage;
  auto channel = open_channel_or_fail();
  if (!channel) return kExitFailed;
  // The instance and its module are gone before the reply is written.
  auto programs = class_programs(args, *rate, *block);
  const std::optional<std::string> reply = programs ? encode_reply_ok(programs_value(*programs))
                                                    : encode_reply_err(to_string(programs.error()));
  return send(*channel, reply) ? kExitReplied : kExitFailed;
}

}  // namespace

std::expected<int, std::string> open_scan_channel() {
  const int channel = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  if (channel < 0) {
    if (errno == EBADF) return std::unexpected(std::string("missing plug-in scan channel"));
    return std::unexpected(system_error_text({errno, std::system_category()}));
  }
  struct stat st {};
  if (fstat(channel, &st) != 0 || !S_ISFIFO(st.st_mode)) {
    close(channel);
    return std::unexpected(std::string("missing plug-in scan channel"));
  }
  // Standard input now reads the null device: what the plug-in does with it cannot
  // touch the reply.
  if (const int null = open("/dev/null", O_RDONLY | O_CLOEXEC); null >= 0) {
    dup2(null, STDIN_FILENO);
    close(null);
  }
  return channel;
}

std::optional<int> probe_child_main(std::span<const std::string> args) {
  if (args.empty() || !base::is_valid_utf8(args[0])) return std::nullopt;
  if (args[0] == kProbeFlag) {
    if (args.size() != 3) return kExitUsage;
    return run_probe(args[1], args[2]);
  }
  if (args[0] == kPresetsFlag) return run_presets(args);
  return std::nullopt;
}

}  // namespace vst3host
