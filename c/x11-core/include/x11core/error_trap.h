#pragma once
// Trapping the protocol errors of one of our own X connections.
//
// Xlib's default error handler ends the process, and any request to a window that
// someone else just destroyed can fail (a host destroying a plug-in's parent, a plug-in
// or a window manager destroying a window of ours). Every request of ours therefore runs
// under an XErrorTrap, which also synchronises before it ends, so that no error of our
// connection ever reaches another handler or the default one.

struct _XDisplay;  // Xlib's Display

namespace x11core {

class XErrorTrap {
 public:
  // Installs the trap's handler (once per thread, however deeply traps nest) for errors
  // of `display`; errors of other connections go to the handler that was installed.
  explicit XErrorTrap(_XDisplay* display);
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;
  // Waits until the server has handled every request so far; the code of the first
  // error since the trap began or since the last sync (0 for none).
  int sync();

 private:
  _XDisplay* display_;
};

}  // namespace x11core
