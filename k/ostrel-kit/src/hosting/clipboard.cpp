#include "ostrel/hosting/clipboard.h"

#include "ostrel/state/keys.h"
#include "ostrel/state/kit_memory.h"

namespace ostrel {

bool clipboard_reachable(ui::Context& ctx) {
  return state::read_or<bool>(ctx, key_fixed(keys::kClipboardReachable), true);
}

void set_clipboard_reachable(ui::Context& ctx, bool reachable) {
  state::write<bool>(ctx, key_fixed(keys::kClipboardReachable), reachable);
}

}  // namespace ostrel
