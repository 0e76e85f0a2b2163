#pragma once
// SIGTERM and SIGINT end the standalone program promptly, as a logout, `kill` or
// Ctrl+C in a terminal expect: the window loop stops without asking about unsaved
// edits, which are dropped (nothing saved is touched). The handler only notes the
// signal; a watcher thread then wakes the window loop, which ends at its next frame.
//
// [ui thread] install and the destructor; requested from any thread.

#include <functional>
#include <memory>

namespace tamblin::app {

class TerminationSignals {
 public:
  // Installs the handlers (before the window opens: SDL then keeps its own away) and
  // starts the watcher, which calls `wake` once a signal arrived. None when the
  // process cannot get a pipe or a thread; the signals then keep their defaults.
  static std::unique_ptr<TerminationSignals> install(std::function<void()> wake);
  ~TerminationSignals();  // puts the previous handlers back and stops the watcher
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // Whether SIGTERM or SIGINT arrived since install. [any thread]
  bool requested() const;

  struct Impl;

 private:
  explicit TerminationSignals(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tamblin::app
