#include "base/thread_name.h"

#include <fmt/format.h>
#include <pthread.h>

#include <cstdint>

#include "base/fnv1a.h"

namespace base {

namespace {
constexpr std::size_t kMaxBytes = 15;
}  // namespace

std::string os_thread_name(std::string_view name) {
  if (name.size() <= kMaxBytes) return std::string(name);
  // 10-byte prefix, '~', 4 hex digits of the whole name's hash = 15 bytes.
  auto hash = fmt::format("{:04x}", fnv1a32(name) & 0xffffu);
  std::string prefix(name.substr(0, kMaxBytes - 1 - hash.size()));
  // Never cut a UTF-8 sequence in half.
  while (!prefix.empty() && (static_cast<unsigned char>(prefix.back()) & 0xC0) == 0x80)
    prefix.pop_back();
  if (!prefix.empty() && (static_cast<unsigned char>(prefix.back()) & 0x80)) prefix.pop_back();
  return prefix + "~" + hash;
}

void set_current_thread_name(std::string_view name) noexcept {
  try {
    auto n = os_thread_name(name);
    (void)pthread_setname_np(pthread_self(), n.c_str());
  } catch (...) {
  }
}

}  // namespace base
