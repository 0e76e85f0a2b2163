#pragma once
// The studio's change notifier: one callback, shared with work that finishes off the
// ui thread (the file and preset workers, the native dialogs), that tells the editor
// something changed. The editor installs one that sets the flag its host polls for a
// frame (a plug-in editor draws when its host's timer finds the flag set).
//
// Threads: notify from any thread; the installers on the ui thread. The slot's lock
// is held only to swap or copy the notifier, never while it runs.

#include <atomic>
#include <functional>
#include <memory>

#include "base/poison_mutex.h"

namespace nattle::studio {

// Called from any thread; never blocks.
using ChangeNotifier = std::function<void()>;

struct NotifierSlot {
  base::PoisonMutex lock;
  std::shared_ptr<const ChangeNotifier> notifier;  // under lock; none until installed
};

// Calls the installed notifier, if any; a poisoned slot calls nothing. [any thread]
void notify_change(NotifierSlot& slot);

// Installs `notifier`; a poisoned slot keeps the old one. Either way the old one's
// references go when nothing calls it. [ui thread]
void set_notifier(NotifierSlot& slot, ChangeNotifier notifier);
// Installs a notifier that sets `flag` to true (its owner clears it); a poisoned slot
// keeps the old notifier. [ui thread]
void set_flag_notifier(NotifierSlot& slot, std::shared_ptr<std::atomic<bool>> flag);

}  // namespace nattle::studio
