/*
 * Serves the kit's text to X11 programs that ask for the clipboard. The atoms are interned once
 * per display and passed to each request; a request writes the data into a property of the asking
 * window and then notifies that window.
 */
#include "hosting/x11_support.h"

#include <X11/Xatom.h>

namespace ostrel::x11 {

ClipboardAtoms ClipboardAtoms::intern(Display* display) {
  ClipboardAtoms a;
  a.clipboard = XInternAtom(display, "CLIPBOARD", False);
  a.utf8_string = XInternAtom(display, "UTF8_STRING", False);
  a.targets = XInternAtom(display, "TARGETS", False);
  a.incr = XInternAtom(display, "INCR", False);
  a.paste_property = XInternAtom(display, "OSTREL_PASTE", False);
  return a;
}

void serve_selection_request(Display* display, const ClipboardAtoms& atoms,
                             const XSelectionRequestEvent& request, const std::string* text) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = display;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.time = request.time;
  // None means refused; only a branch that has written the property replaces it.
  reply.property = None;
  // Clients of the old protocol leave the property out: the target names it then.
  const Atom property = request.property == None ? request.target : request.property;
  if (text && request.selection == atoms.clipboard) {
    if (request.target == atoms.targets) {
      const Atom list[] = {atoms.targets, atoms.utf8_string};
      // For format 32 Xlib expects an array of long, also where long has 64 bits, and Atom has
      // that width.
      XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(list), 2);
      reply.property = property;
    } else if (request.target == atoms.utf8_string) {
      XChangeProperty(display, request.requestor, property, atoms.utf8_string, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text->data()),
                      static_cast<int>(text->size()));
      reply.property = property;
    }
  }
  // Sent last and on refusal too: the requestor waits for this event before it reads the property.
  XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
}

}  // namespace ostrel::x11
