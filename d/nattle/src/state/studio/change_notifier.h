#pragma once
// The studio's change notifier: one callback, shared with work that finishes off the
// ui thread (the studio's file worker), that tells the editor something changed. While
// an editor runs it asks the editor's frame for a repaint through the context's repaint
// signal (the toolkit's one thread-safe request: a ui context itself never leaves its
// thread); while none runs it only sets a flag that the editor reads later.
//
// Threads: notify from any thread; the installers on the ui thread. The slot's lock
// is held only to swap or copy the notifier, never while it runs.

#include <atomic>
#include <functional>
#include <memory>

#include "base/poison_mutex.h"

namespace ui {
class RepaintSignal;
}

namespace nattle::studio {

// Called from any thread; never blocks.
using ChangeNotifier = std::function<void()>;

struct NotifierSlot {
  base::PoisonMutex lock;
  std::shared_ptr<const ChangeNotifier> notifier;  // under lock; none until installed
};

// Calls the installed notifier, if any; a poisoned slot calls nothing. [any thread]
void notify_change(NotifierSlot& slot);

// Installs a notifier that requests one repaint of `signal` per call; a poisoned slot
// keeps the old notifier. Either way the old one's references go when nothing calls it.
// [ui thread]
void set_repaint_notifier(NotifierSlot& slot, std::shared_ptr<ui::RepaintSignal> signal);
// Installs a notifier that sets `flag` to true (its owner clears it); a poisoned slot
// keeps the old notifier. [ui thread]
void set_flag_notifier(NotifierSlot& slot, std::shared_ptr<std::atomic<bool>> flag);

}  // namespace nattle::studio
