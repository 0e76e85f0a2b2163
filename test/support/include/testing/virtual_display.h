#pragma once
// An Xvfb server for window tests and benchmarks: it picks a free display number
// itself, and is stopped when the object goes away.
//
// [ui thread] Start it before opening windows; environment changes are process-wide.

#include <sys/types.h>

#include <expected>
#include <string>

namespace testing_support {

class VirtualDisplay {
 public:
  // Starts `Xvfb -screen 0 WxHx24` and points DISPLAY at it, with SDL on X11 and Mesa's
  // software renderer. The error tells what failed.
  static std::expected<VirtualDisplay, std::string> start(int width = 1280, int height = 800);
  VirtualDisplay(VirtualDisplay&& other) noexcept;
  VirtualDisplay& operator=(VirtualDisplay&&) = delete;
  ~VirtualDisplay();
  const std::string& display() const { return display_; }

 private:
  VirtualDisplay(pid_t pid, std::string display) : pid_(pid), display_(std::move(display)) {}
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace testing_support
