#pragma once
// A built plug-in bundle in the suite's own VST3 host, as the standalone program
// embeds it: the bundle's one class loaded and instantiated, and the frames its
// frame-surface editor presents.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "vst3host/embedded_editor.h"
#include "vst3host/shared_plugin.h"

namespace plugin_testing {

// The bundle's one class, instantiated with the program's host name; a step that
// fails is a test failure and gives nothing. [ui thread]
std::optional<vst3host::SharedPlugin> load_in_suite_host(const std::string& bundle);

// The editor's first frame newer than `serial` (which moves on), waiting up to 10 s:
// under the thread sanitizer on a loaded machine a first frame can take seconds; a
// frame that never comes gives nothing. [ui thread]
std::optional<vst3host::EmbeddedFrame> next_frame(vst3host::EmbeddedEditor& editor,
                                                  std::uint64_t& serial);

// A bundle's editor embedded as the standalone program embeds it, with its first frame.
struct EmbeddedSession {
  std::optional<vst3host::SharedPlugin> plugin;
  std::shared_ptr<vst3host::EmbeddedEditor> editor;
  std::uint64_t serial = 0;  // of the newest frame taken
  vst3host::EmbeddedFrame first;
};

// Loads the bundle's class, attaches its frame-surface editor at scale 1 and takes the
// first frame, which must be `width` x `height` opaque pixels; its picture is kept as
// `picture`. Failures are fatal to the current test. [ui thread]
void open_embedded_editor(const std::string& bundle, std::uint32_t width, std::uint32_t height,
                          const std::string& picture, EmbeddedSession& session);

// The frame as a PPM picture in the build tree (testing/plugin/pictures.h).
void keep_frame_picture(const vst3host::EmbeddedFrame& frame, const std::string& name);

}  // namespace plugin_testing
