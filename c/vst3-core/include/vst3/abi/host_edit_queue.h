#pragma once
// HostEditQueue: the parameter gestures an editor makes (begin, perform, end), its
// restart requests and the programs it chose, kept in order until they are delivered to the host's
// IComponentHandler. An editor pushes
// from its own thread; delivery happens on the host's ui thread, with no lock of the
// queue held while the host is called. Each product says how many edits it keeps and
// what one more does to a full queue.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "base/poison_mutex.h"
#include "vst3/abi/com_ptr.h"
#include "vst3/abi/edit_controller.h"

namespace vst3::abi {

struct HostEdit {
  // Restart asks the host to reread what `parameter` holds as restartComponent flags
  // (kParamValuesChanged and the others), for changes no single perform describes.
  // ProgramChosen tells a host that offers IUnitHandler that the plug-in chose program
  // `value` of list `parameter` itself; a host without it hears nothing.
  enum class Kind : std::uint32_t {
    Begin = 0,
    Perform = 1,
    End = 2,
    Restart = 3,
    ProgramChosen = 4
  };
  Kind kind = Kind::Begin;
  // The parameter id; the restart flags for Restart; the program list for ProgramChosen.
  std::uint32_t parameter = 0;
  double value = 0.0;  // Perform; the program's index for ProgramChosen
  friend bool operator==(const HostEdit&, const HostEdit&) = default;
};

struct HostEditRules {
  enum class Overflow : std::uint8_t {
    // Once `capacity` edits wait, each further edit is lost.
    DropNewest,
    // From `capacity` waiting edits on, each new edit first makes room: the oldest
    // perform goes, else the oldest gesture with nothing between its begin and end.
    // When neither exists the queue grows.
    EvictOldest,
    // From `capacity` waiting edits on, each new edit pushes out the oldest one,
    // whatever it is (a host tolerates an end without its begin).
    DropOldest,
  };
  std::size_t capacity = 0;
  Overflow overflow = Overflow::DropNewest;
  // A perform right after a perform of the same parameter replaces its value.
  bool merge_performs = false;
  // Room reserved up front, so the first edits do not grow the queue.
  std::size_t initial_room = 0;
};

class HostEditQueue {
 public:
  explicit HostEditQueue(HostEditRules rules);

  // Appends by the rules; false when the edit was dropped (full, or a poisoned or
  // failing queue). [any thread]
  bool push(HostEdit edit) noexcept;

  // Delivers every waiting edit, oldest first. Each edit asks `take_handler` (a
  // callable giving a ComPtr<IComponentHandler>, empty when there is none) for the
  // host's handler; the first edit that finds none ends the flush and the rest of the
  // batch is dropped. [ui thread]
  template <class TakeHandler>
  void flush(TakeHandler&& take_handler) {
    for (const HostEdit& edit : take_all()) {
      ComPtr<IComponentHandler> handler = take_handler();
      if (!handler) return;
      deliver(*handler.get(), edit);
    }
  }

  // A copy of the waiting edits (tests and diagnostics). [any thread]
  std::vector<HostEdit> queued() const;

 private:
  std::deque<HostEdit> take_all() noexcept;
  static void deliver(IComponentHandler& handler, const HostEdit& edit) noexcept;

  HostEditRules rules_;
  mutable base::PoisonMutex mutex_;
  std::deque<HostEdit> queue_;  // under mutex_
};

}  // namespace vst3::abi
