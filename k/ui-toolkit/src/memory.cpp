/*
 * Erases entries whose last_pass lags pass_ by more than max_idle_passes; zero disables this.
 */
#include "ui/memory.h"

namespace ui {

void Memory::drop_idle(std::uint64_t max_idle_passes) {
  if (max_idle_passes == 0) return;
  std::erase_if(entries_,
                [&](const auto& kv) { return kv.second.last_pass + max_idle_passes < pass_; });
}

}  // namespace ui
