#pragma once
// What the kit's X11 windows share: trapping the protocol errors of the kit's own
// connections, the clipboard atoms, and serving clipboard text to other programs.
//
// Xlib's default error handler ends the process, and inside a host any request to a
// window the host just destroyed can fail. Every kit request therefore runs under an
// XErrorTrap, which also synchronises before it ends, so that no error of a kit
// connection ever reaches the host's handler or the default one.

#include <X11/Xlib.h>

#include <string>

namespace ostrel::x11 {

class XErrorTrap {
 public:
  // Installs the kit's handler (once per thread, however deeply traps nest) for errors
  // of `display`; errors of other connections go to the handler that was installed.
  explicit XErrorTrap(Display* display);
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;
  // Waits until the server has handled every request so far; the code of the first
  // error since the trap began or since the last sync (0 for none).
  int sync();

 private:
  Display* display_;
};

struct ClipboardAtoms {
  Atom clipboard = None;
  Atom utf8_string = None;
  Atom targets = None;
  Atom incr = None;
  Atom paste_property = None;  // where the kit asks owners to put pasted text

  static ClipboardAtoms intern(Display* display);
};

// Answers one request for the clipboard that `text` holds (nothing: refuse all):
// TARGETS lists TARGETS and UTF8_STRING, UTF8_STRING gives the text, anything else is
// refused.
void serve_selection_request(Display* display, const ClipboardAtoms& atoms,
                             const XSelectionRequestEvent& request, const std::string* text);

}  // namespace ostrel::x11
