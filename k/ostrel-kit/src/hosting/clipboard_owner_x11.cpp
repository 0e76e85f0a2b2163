#include <X11/Xlib.h>

#include <cerrno>

#include "base/utf8.h"
#include "hosting/x11_support.h"
#include "ostrel/hosting/clipboard.h"
#include "x11core/xlib_threads.h"

namespace ostrel {

struct ClipboardOwner::Impl {
  Display* display = nullptr;
  ::Window window = 0;
  x11::ClipboardAtoms atoms;
  std::optional<std::string> text;

  ~Impl() {
    if (!display) return;
    {
      x11::XErrorTrap trap(display);
      if (window) XDestroyWindow(display, window);
    }
    XCloseDisplay(display);
  }
};

std::expected<ClipboardOwner, ChildWindowError> ClipboardOwner::open() {
  auto impl = std::make_unique<Impl>();
  x11core::init_xlib_threads();
  errno = 0;
  impl->display = XOpenDisplay(nullptr);
  if (!impl->display) return std::unexpected(ChildWindowError::os_call("XOpenDisplay", errno));
  x11::XErrorTrap trap(impl->display);
  // Never mapped: it only carries the selection.
  impl->window =
      XCreateSimpleWindow(impl->display, DefaultRootWindow(impl->display), 0, 0, 1, 1, 0, 0, 0);
  if (const int code = trap.sync(); code != 0 || !impl->window) {
    impl->window = 0;
    return std::unexpected(ChildWindowError::os_call("XCreateSimpleWindow", code));
  }
  impl->atoms = x11::ClipboardAtoms::intern(impl->display);
  return ClipboardOwner(std::move(impl));
}

ClipboardOwner::ClipboardOwner(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ClipboardOwner::ClipboardOwner(ClipboardOwner&&) noexcept = default;
ClipboardOwner& ClipboardOwner::operator=(ClipboardOwner&&) noexcept = default;
ClipboardOwner::~ClipboardOwner() = default;

std::expected<void, ChildWindowError> ClipboardOwner::set_text(std::string_view text) {
  if (text.size() >= kClipboardMaxBytes)
    return std::unexpected(ChildWindowError::of(ChildWindowError::Kind::ClipboardTooLarge));
  Impl& s = *impl_;
  serve();
  x11::XErrorTrap trap(s.display);
  XSetSelectionOwner(s.display, s.atoms.clipboard, s.window, CurrentTime);
  if (XGetSelectionOwner(s.display, s.atoms.clipboard) != s.window)
    return std::unexpected(ChildWindowError::os_call("XSetSelectionOwner", trap.sync()));
  s.text = base::utf8_lossy(text);
  return {};
}

void ClipboardOwner::serve() {
  Impl& s = *impl_;
  x11::XErrorTrap trap(s.display);
  while (XPending(s.display) > 0) {
    XEvent event;
    XNextEvent(s.display, &event);
    if (event.type == SelectionRequest) {
      x11::serve_selection_request(s.display, s.atoms, event.xselectionrequest,
                                   s.text ? &*s.text : nullptr);
    } else if (event.type == SelectionClear &&
               event.xselectionclear.selection == s.atoms.clipboard) {
      s.text.reset();
    }
  }
}

int ClipboardOwner::connection_fd() const {
  return ConnectionNumber(impl_->display);
}

}  // namespace ostrel
