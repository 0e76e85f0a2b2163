#pragma once
// Listing the classes of a bundle in a child process: the program starts itself again
// with "--vst3-probe <bundle> <module>", the child loads the module, writes one JSON
// reply into the pipe it received as standard input and exits. A plug-in that
// crashes, hangs or prints while loading costs one failed probe, never the host.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <variant>
#include <vector>

#include "vst3host/host_error.h"
#include "vst3host/plugin_descriptor.h"

namespace vst3host {

inline constexpr std::string_view kProbeFlag = "--vst3-probe";
inline constexpr std::string_view kPresetsFlag = "--vst3-presets";
// Largest reply either side sends or accepts, and most classes the parent accepts.
inline constexpr std::size_t kMaxReplyBytes = 4'194'304;
inline constexpr std::size_t kMaxReplyClasses = 4096;

struct ProbeConfig {
  std::filesystem::path program;     // started as the probe child
  std::chrono::nanoseconds timeout;  // for one probe, from the child's start
};

// How a child ended: its exit code, or the signal that ended it.
struct ChildExit {
  bool signalled = false;
  int value = 0;  // exit code or signal number
};

struct Vst3ScanError {
  struct Host {
    Vst3HostError error;  // the bundle has no module
  };
  struct Launch {
    std::string program;
    std::error_code error;
  };
  struct Io {
    std::error_code error;
  };
  struct ExitStatus {
    ChildExit exit;
  };
  struct TimedOut {
    std::chrono::nanoseconds timeout;
  };
  struct ReplyTooLarge {
    std::size_t limit;
  };
  struct InvalidReply {
    std::string detail;
  };
  struct InspectionFailed {
    std::string detail;  // the child's "Err" text
  };
  using Variant = std::variant<Host, Launch, Io, ExitStatus, TimedOut, ReplyTooLarge, InvalidReply,
                               InspectionFailed>;
  Variant value;

  template <class V>
  requires std::is_constructible_v<Variant, V> &&
      (!std::is_same_v<std::remove_cvref_t<V>, Vst3ScanError>)Vst3ScanError(V&& v)
      : value(std::forward<V>(v)) {}
};

// "VST3 scan timed out after 8s", "VST3 scanner exited with signal: 11 (SIGSEGV)", …
std::string to_string(const Vst3ScanError& error);
std::ostream& operator<<(std::ostream& os, const Vst3ScanError& error);

// "exit code: 3", "signal: 11 (SIGSEGV)".
std::string to_string(const ChildExit& exit);
// A duration as the messages write it: "8s", "1.5s", "300ms", "250µs", "7ns".
std::string format_duration(std::chrono::nanoseconds duration);

// Probes one bundle: its path made absolute, its module resolved, the child started
// with the pipe on its standard input and the null device on its output, the reply
// read within the time-out and turned into descriptors. The child (and anything it
// started) is killed and reaped on every way out. [any thread, blocking]
std::expected<std::vector<PluginDescriptor>, Vst3ScanError> probe_bundle(
    const ProbeConfig& config, const std::filesystem::path& bundle_path);

// The child side, given the arguments after the program path: nothing when they are
// not a probe request, else the exit code to end the process with (0 after an orderly
// reply, 1 when no reply could be written, 2 for wrong arguments). The program entry
// calls this before anything else. [ui thread]
std::optional<int> probe_child_main(std::span<const std::string> args);

// The reply channel of a probe child: a duplicate of standard input, which must be a
// pipe. The error is "missing plug-in scan channel" or the system's text. Standard
// input itself is pointed at the null device, so the plug-in cannot reach the pipe.
std::expected<int, std::string> open_scan_channel();

}  // namespace vst3host
