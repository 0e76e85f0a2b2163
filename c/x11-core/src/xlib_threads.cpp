#include "x11core/xlib_threads.h"

#include <X11/Xlib.h>

namespace x11core {

void init_xlib_threads() noexcept {
  // A failure (an Xlib without thread support) leaves Xlib as it was; every connection
  // of ours then stays on the thread that opened it, which is how our windows use them.
  static const bool once = (static_cast<void>(XInitThreads()), true);
  (void)once;
}

}  // namespace x11core
