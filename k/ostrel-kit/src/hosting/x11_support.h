#pragma once
// What the kit's X11 windows share: the error trap of the suite's X11 library (every
// kit request runs under one, so that no error of a kit connection reaches the host's
// handler or Xlib's default one, which ends the process), the clipboard atoms, and
// serving clipboard text to other programs.

#include <X11/Xlib.h>

#include <string>

#include "x11core/error_trap.h"

namespace ostrel::x11 {

using ::x11core::XErrorTrap;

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
