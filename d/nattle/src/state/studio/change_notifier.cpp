#include "state/studio/change_notifier.h"

#include <utility>

namespace nattle::studio {

void set_notifier(NotifierSlot& slot, ChangeNotifier notifier) {
  auto incoming = std::make_shared<const ChangeNotifier>(std::move(notifier));
  std::shared_ptr<const ChangeNotifier> previous;
  // The old notifier is released after the lock, so its last references never go
  // while the slot is held.
  (void)slot.lock.with_lock([&] { previous = std::exchange(slot.notifier, std::move(incoming)); });
}

void notify_change(NotifierSlot& slot) {
  std::shared_ptr<const ChangeNotifier> notifier;
  (void)slot.lock.with_lock([&] { notifier = slot.notifier; });
  if (notifier != nullptr && *notifier) (*notifier)();
}

void set_flag_notifier(NotifierSlot& slot, std::shared_ptr<std::atomic<bool>> flag) {
  if (flag == nullptr) return;
  set_notifier(slot, [flag = std::move(flag)] { flag->store(true, std::memory_order_release); });
}

}  // namespace nattle::studio
