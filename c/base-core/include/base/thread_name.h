#pragma once
// Thread names for debuggers and profilers. Linux keeps at most 15 bytes, so
// longer names are shortened deterministically to a prefix plus a short hash of
// the whole name, keeping distinct names distinct ("brq-plugin-worker" and
// "brq-plugin-worker-drain" stay apart).

#include <string>
#include <string_view>

namespace base {

// The name as the OS will hold it (at most 15 bytes).
std::string os_thread_name(std::string_view name);

// Names the calling thread; failure is ignored. [any thread]
void set_current_thread_name(std::string_view name) noexcept;

}  // namespace base
