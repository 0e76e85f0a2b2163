#pragma once
// Copying text out of an editor: whether copied text reaches a clipboard in the current
// runner (kit controls confirm a copy only when it does), and the clipboard owner that an
// editor without a window of its own copies through.

#include <expected>
#include <memory>
#include <string_view>

#include "ostrel/hosting/native_child_window.h"
#include "ui/context.h"

namespace ostrel {

// Whether text the frame copies reaches a clipboard. Absent: true (a window runner with a
// clipboard of its own). Written before every frame by runners that may have none.
// [ui thread]
bool clipboard_reachable(ui::Context& ctx);
void set_clipboard_reachable(ui::Context& ctx, bool reachable);

// Owns the system clipboard for text copied by an editor that draws into a surface of the
// host: on Linux a hidden window on a connection of its own, which serves the text to
// other programs until another owner takes over or this object goes.
//
// [ui thread] Every call on the thread that opened it.
class ClipboardOwner {
 public:
  static std::expected<ClipboardOwner, ChildWindowError> open();
  ClipboardOwner(ClipboardOwner&&) noexcept;
  ClipboardOwner& operator=(ClipboardOwner&&) noexcept;
  ~ClipboardOwner();

  // Takes the clipboard with `text` (65,537 bytes or more: ClipboardTooLarge).
  std::expected<void, ChildWindowError> set_text(std::string_view text);
  // Answers the requests other programs have made so far; never waits.
  void serve();
  // Readable when requests wait: a caller that sleeps may wake for it and call serve.
  int connection_fd() const;

  struct Impl;

 private:
  explicit ClipboardOwner(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace ostrel
