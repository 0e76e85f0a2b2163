#pragma once
// Xlib serves several connections on several threads (an editor thread with its own
// Display beside the program's window, a plug-in's own connection) only after
// XInitThreads, which must come before any other Xlib call of the process.

namespace x11core {

// Calls XInitThreads once per process; later calls return at once. Call it before the
// first Xlib call: every window start does, and so do tests before their own
// connection. [any thread]
void init_xlib_threads() noexcept;

}  // namespace x11core
