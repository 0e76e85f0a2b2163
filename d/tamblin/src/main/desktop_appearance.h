#pragma once
// The desktop's light or dark preference, as the XDG desktop portal's Settings
// interface tells it over the session bus ("org.freedesktop.appearance",
// "color-scheme"): read once at start and followed through its change signal, on a
// thread of its own. Without a bus or a portal the preference stays unknown, which
// the theme's System appearance draws light.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "ui/style.h"

namespace tamblin::app {

// The portal's colour-scheme value: 1 prefers dark, 2 prefers light, anything else
// (0, no preference) is unknown.
ui::SystemTheme color_scheme_theme(std::uint32_t value) noexcept;

class DesktopAppearance {
 public:
  // Connects to the session bus (or to `bus_address`), asks the portal and then
  // follows its changes; `changed` runs on the watcher's thread after every answer
  // that differs from the one before. [ui thread]
  static std::unique_ptr<DesktopAppearance> start(std::function<void()> changed,
                                                  std::optional<std::string> bus_address = {});
  ~DesktopAppearance();  // stops and joins the thread (within a fifth of a second)
  DesktopAppearance(const DesktopAppearance&) = delete;
  DesktopAppearance& operator=(const DesktopAppearance&) = delete;

  // The latest answer. [any thread]
  ui::SystemTheme current() const noexcept { return current_.load(); }
  // The first question has been answered (or could not be asked). [any thread]
  bool settled() const noexcept { return settled_.load(); }

 private:
  DesktopAppearance() = default;
  void run(std::optional<std::string> bus_address);
  void publish(ui::SystemTheme theme);

  std::function<void()> changed_;
  std::atomic<ui::SystemTheme> current_{ui::SystemTheme::unknown};
  std::atomic<bool> settled_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace tamblin::app
